#pragma once
// A fresh account set with two warehouses, processes, employees, products, open order lines
// and wage rates, and the grid rows the workshop reads (fields by position).
#include "support/InsertRow.h"
#include "support/AppFixture.h"
#include "support/TableQuestions.h"
#include "support/Utf8Text.h"

#include "core/Rights.h"
#include "db/Connection.h"
#include "db/Recordset.h"

#include <QStringList>
#include <initializer_list>
#include <utility>

class WorkshopFixture : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        g_nRights = RIGHTS_ADMIN;
        theApp.m_strUser = U("张三");
        // Must agree with the number of code and name entries filled below; their codes are the
        // 仓库代号 values the rows use.
        g_nWarehouseCount = 2;
        g_strWarehouseCode[0] = U("001");
        g_strWarehouseName[0] = U("成品仓");
        g_strWarehouseCode[1] = U("002");
        g_strWarehouseName[1] = U("原料仓");
        // products: 1 沙发 (ordered), 2 木架 (semi-finished), 3 布料, 4 木条 (materials)
        Product(1, "沙发", "", "001", 10);
        Product(2, "木架", "大", "001", 5);
        Product(3, "布料", "", "002", 100);
        Product(4, "木条", "", "002", 50);
        // processes: 3 裁剪 (workshop 3, material mark), 5 打磨 (workshop 0)
        Insert("工序", {{"工序编码", 3}, {"工序类别", U("扪工车位")}, {"责任工序", U("裁剪组")}, {"名称", U("裁剪")},
                        {"工资/工时", 2.0}, {"仓库代号", U("001")}, {"半成品编码", 9}, {"半成品名称", U("默认件")},
                        {"半成品工资", 0.5}, {"车间号", 3}});
        Insert("工序", {{"工序编码", 5}, {"工序类别", U("木工")}, {"名称", U("打磨")}, {"工资/工时", 0.0},
                        {"仓库代号", U("002")}, {"半成品工资", 1.0}, {"车间号", 0}});
        Insert("员工", {{"员工编码", 1}, {"姓名", U("李四")}, {"工号", U("A01")}, {"仓库代号", U("001")}});
        Insert("员工", {{"员工编码", 2}, {"姓名", U("王五")}, {"工号", U("A02")}, {"仓库代号", U("002")}});
        // order lines: 10 (生产明细) and 20 (配件明细)
        for (const char* table : {"生产明细", "配件明细"}) {
            // Both line tables get the same order line, but under different keys and with the
            // order number in a column of another name, so a test can tell which table was
            // written.
            const bool parts = QString::fromUtf8(table) == U("配件明细");
            Insert(table, {{"序号", parts ? 20 : 10}, {parts ? "配件单编码" : "生产单编码", 7}, {"产品编码", 1},
                           {"产品名称", U("沙发")}, {"数量", 4.0}, {"完成情况", U("未完成")}, {"规格", U("三人")},
                           {"仓库代号", U("001")}});
        }
        Insert("产品工序工资", {{"产品编码", 1}, {"产品名称", U("沙发")}, {"工序编码", 3}, {"工序名称", U("裁剪")},
                              {"工时工资", 0.0}, {"计件工资", 3.0}, {"仓库代号", U("001")}});
    }

    // The whole count lies in the warehouse: 库存数 and 仓库数 start equal, 门店数 at 0, so a warehouse
    // movement should change both by the same amount.
    void Product(int code, const char* name, const char* spec, const char* warehouse, double count)
    {
        Insert("产品", {{"产品编码", code}, {"产品类别", U("成品沙发")}, {"产品名称", U(name)}, {"规格型号", U(spec)},
                        {"单位", U("个")}, {"库存数", count}, {"仓库数", count}, {"门店数", 0.0}, {"入库数", 0.0},
                        {"出库数", 0.0}, {"仓库代号", U(warehouse)}, {"序号", code}});
    }

    void Insert(const char* table, std::initializer_list<std::pair<const char*, QVariant>> values)
    {
        InsertRow(Db(), U(table), values, true);
    }

    // The first row of a query as the grids show it: index = field position, 0 empty.
    QStringList GridRow(const QString& sql, const QVariantList& params = {})
    {
        CRecordset rs;
        rs.Open(Db(), sql, params);
        // The empty first entry shifts the fields by one, so field 0 of the query stands at index
        // 1, as in a grid with a header column. A query without rows gives an empty list, without
        // even that entry.
        QStringList row{QString()};
        if (rs.IsEOF())
            return {};
        for (int i = 0; i < rs.GetFieldCount(); ++i)
            row << theApp.GetFieldText(rs, i);
        return row;
    }
    QStringList Line(int key, const char* table = "生产明细")
    {
        // SELECT * makes the index follow the table's column order, so reordering the schema's
        // columns moves every cell.
        return GridRow(U("SELECT * FROM ") + U(table) + U(" WHERE 序号=?"), {key});
    }
    QStringList Process(int code) { return GridRow(U("SELECT * FROM 工序 WHERE 工序编码=?"), {code}); }
    QStringList Worker(int code) { return GridRow(U("SELECT * FROM 员工 WHERE 员工编码=?"), {code}); }
    QString Text(const QString& sql, const QVariantList& params = {}) { return Db().QueryValue(sql, params).toString(); }
    double Number(const QString& sql, const QVariantList& params = {}) { return Db().QueryValue(sql, params).toDouble(); }
};
