#pragma once
#include "core/SaveContext.h"
// Products created and edited from the cost screen (增加, 修改): the record editor's pre-fill,
// the duplicate-name refusal, and the writes through the catalogue's product writers (库存数
// by the stock writer: 仓库数 + 门店数 as stored after the edit).

#include "core/Rights.h"
#include "save/ProductRecord.h"
#include "save/SaveOutcome.h"

#include <QString>
#include <QStringList>

#include <functional>

class CDbConnection;

namespace CostProducts {

inline QString NoCategoryText() { return QStringLiteral("请先选择一个类别!"); }
inline QString NoRowText() { return QStringLiteral("请选择要编辑的行！"); }
inline QString NoCodeText() { return QStringLiteral("编码为空，请检查数据"); }

// The product list of a category path (the root, "": every product), by 序号; the path is
// matched as a literal start.
SqlText CategoryQuery(const QString& categoryPath);
// The finished products the screen opens on: the list of the category path 成品 (on a server
// through the category's start index, so that a set without them finds none at once).
SqlText FinishedProductsQuery(const CDbConnection& conn);

// The editor's pre-fill for a new product of the category.
void PrefillNew(const CSaveContext& context, CProductDetailData& d, const QString& category);
// "“category”中已有“name”" when a product of that name exists, else "".
QString DuplicateName(CDbConnection& conn, const QString& name);

// The editor run: true after OK, with the data as confirmed.
using RunEditor = std::function<bool(CProductDetailData&)>;

struct Added {
    QString code, order;
    CProductDetailData data;
};
// 增加: the category must be chosen; the editor, the duplicate-name check, then the row
// (序号 = previousOrder + 1; none: its own code). Stopped when the operator cancelled.
CSaveOutcome AddProduct(const CSaveContext& context, int rights, const QString& category, const QString& previousOrder,
                        const RunEditor& run, Added& out);

// The editor's data from a product list row (cells by field name: titles[n] is the title of
// cells[n]).
CProductDetailData DataFromRow(const QStringList& titles, const QStringList& cells);
// The row's cells updated from the data; 库存数 shows 仓库数 + 门店数 ("%.4f" less ".0000"),
// below 0 too.
void DataToRow(const CProductDetailData& d, const QStringList& titles, QStringList& cells);
// 修改: the editor on the data, then the write to product code. Stopped when cancelled or the
// product is gone.
CSaveOutcome EditProduct(const CSaveContext& context, int rights, const QString& code, CProductDetailData& data, const RunEditor& run);

} // namespace CostProducts
