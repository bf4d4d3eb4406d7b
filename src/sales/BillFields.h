#pragma once
// The field numbers of the line tables the sales and order entry fills: a bill line's cell
// is addressed by its field number (the bill grid finds the field's column). The numbers
// are the tables' field order, which stored files, prints and other sites rely on.

// 销货明细 (sales bills).
namespace SalesField {
constexpr int Link = 2, Code = 3, Category = 4, Name = 5, Date = 6, Qty = 7, Unit = 8, Price = 9, Place = 10,
              Settle = 11, Customer = 12, Spare = 13, Pinyin = 14, Cost = 15, ProductNo = 16, Employee = 17,
              Remark = 18, WarehouseCode = 19, Amount = 20, Spec = 21, Audit = 22, OrderCode = 23, Pieces = 24,
              PieceList = 25;
}

// 生产明细 and 配件明细 (production, decoration and parts orders).
namespace OrderField {
constexpr int Link = 2, Code = 3, Category = 4, Name = 5, Unit = 6, Qty = 7, State = 8, Remark = 9, Spec = 10,
              Color = 11, Fabric = 12, TechReq = 13, Delivery = 14,
              Work = 15, // the first of the five workshop fields 车间1 .. 车间5
              Process = 20, Inspection = 21, WarehouseCode = 22, Price = 23, Amount = 24, Date = 25,
              Receipt = 26, CheckDate = 27, Checker = 28, Customer = 29, MainCode = 30, StoreDate = 31,
              OrderDate = 32, Size = 33, DoneDate = 34;
constexpr int WorkFields = 5;
}

// The fields at the same place in every line table of the entry.
namespace BillField {
constexpr int Link = 2, Code = 3, Category = 4, Name = 5, Qty = 7;
}
