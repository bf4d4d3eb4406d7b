#pragma once
// Stock dispatch (库存数据下发) and stock receipt (库存数据接收), without a window.
//
// The dispatch at the head office puts every row of its 产品 table, with its stock figures and
// its own 产品编码, into the emptied exchange file, compacts it and saves it as
// "总店(2013年11月19日)下发库存数据Qelvo2.mdb". The receipt at a branch takes every product
// of such a file over: the branch's product with the same 产品编码 gets the file's values from
// the second column on (a null value keeps the branch's), a product the branch lacks is added
// with the head office's 产品编码. Branch products absent from the file stay; no other table
// changes. The stock figures go through the stock writer; the receipt is one unit of work.

#include "save/SaveOutcome.h"

#include <QDate>
#include <QString>

class CDbConnection;

namespace StockExchange {

// "当前仓库为空，不能下发数据"
QString NoWarehouseText();

// Copies every product of main into exchange (emptied, same layout), 产品编码 included.
void FillExchange(CDbConnection& main, CDbConnection& exchange);

// The whole dispatch on the program folder's exchange file; warehouse is the current
// warehouse's name. Saved with the notice "今日数据已经保存到<path>中!", else Refused or Failed.
CSaveOutcome SendStock(CDbConnection& main, const QString& appDir, const QString& warehouse, const QDate& today);

// What a receipt did.
struct Counts {
    int updated = 0, added = 0;
};
// Takes the products of the exchange file open on exchange into main: check (layout, values,
// 产品编码 of every row), then one unit of work.
CSaveOutcome ReceiveStock(CDbConnection& main, CDbConnection& exchange, Counts* counts = nullptr);

} // namespace StockExchange
