#pragma once
// A product added from the stock bill screen's product card: its fields, counts and picture
// written as one new row of 产品.

#include "save/SaveOutcome.h"

#include <QString>
#include <QStringList>

class CDbConnection;
class CProductDetailData;

namespace StockBillProduct {

// Every number of the card is read first (the refusal of CheckProductNumbers, nothing
// written); then the row is added in one unit of work, in category with 序号 order, its
// counts agreeing with their total. Saved with *code the new 产品编码 and *values the texts
// of the stored row's fields; Failed with "保存失败，数据没有改变：" and the database's
// message (rolled back). At a branch (branch, the save's 仓库名称, not empty) the new
// product's counts are written as the branch's own change in the same unit of work.
CSaveOutcome Write(CDbConnection& conn, const QString& branch, const CProductDetailData& d, const QString& category,
                   int order, QString* code, QStringList* values);

} // namespace StockBillProduct
