#pragma once
// Stock dispatch (库存数据下发) and stock receipt (库存数据接收), without a window.
//
// The dispatch at the head office puts every row of its 产品 table, with its stock figures and
// its own 产品编码, into a new exchange file, compacts it and saves it as
// "总店(2013年11月19日)下发库存数据Qelvo2.mdb". The receipt at a branch takes the products
// of such a file over: the branch's product with the same 产品编码 and the same 产品名称 gets
// the file's values from the second column on (a null value keeps the branch's), a product
// the branch lacks is added with the head office's 产品编码. A branch product whose code the
// file gives to a product of another name is the branch's own and is left alone, and the
// receipt lists its code. Branch products absent from the file stay; no other table changes.
// The products go through the stock writer; the receipt is one unit of work, the file read a
// slice at a time.

#include "save/SaveOutcome.h"

#include <QDate>
#include <QList>
#include <QString>

class CDbConnection;
class CJobProgress;

namespace StockExchange {

// "当前仓库为空，不能下发数据"
QString NoWarehouseText();

// Copies every product of main into exchange (empty, same layout), 产品编码 included; job,
// when given, sees the progress and may stop it between slices.
void FillExchange(CDbConnection& main, CDbConnection& exchange, CJobProgress* job = nullptr);

// The whole dispatch on the program folder's exchange file; warehouse is the current
// warehouse's name. Saved with the notice "今日数据已经保存到<path>中!", else Refused or Failed.
// A product whose row breaks the rule the receipt holds every row to (below) refuses the
// dispatch, named by its name and code, and nothing is saved: no branch would take the file.
CSaveOutcome SendStock(CDbConnection& main, const QString& appDir, const QString& warehouse, const QDate& today,
                       CJobProgress* job = nullptr);

// What a receipt did.
struct Counts {
    int updated = 0, added = 0;
    QList<qlonglong> leftAlone; // branch products whose code the file gives to another product
};
// The notice of the codes left alone (empty when there are none).
QString LeftAloneText(const QList<qlonglong>& codes);
// lead, a line break and codes (the first 50, then their number); empty without codes.
QString CodeListText(const QString& lead, const QList<qlonglong>& codes);
// Takes the products of the exchange file open on exchange into main: the layout checked,
// then one unit of work in which each row read is made fit for its columns and each count
// must be empty or a finite number (ProductCountRule::Holds; 库存数 may stand apart from
// 门店数 + 仓库数, and is taken as it comes): a row that breaks this refuses the file, named by
// the product's name and code, nothing written. Saved with LeftAloneText as its notice; job,
// when given, sees the progress and may stop it before it commits.
CSaveOutcome ReceiveStock(CDbConnection& main, CDbConnection& exchange, Counts* counts = nullptr,
                          CJobProgress* job = nullptr);

} // namespace StockExchange
