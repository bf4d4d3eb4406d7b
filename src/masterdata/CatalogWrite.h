#pragma once
// Small helpers of the catalogue's writes.

#include "db/Recordset.h"
#include "save/ListedRows.h"

#include <QHash>
#include <QString>
#include <QVector>

#include <optional>

// SetFieldValue and the length test; false when SetFieldValue refused (message shown).
bool WriteProductField(CRecordset& rs, const QString& field, const QString& text);
// The number the text gives the count field (门店数, 仓库数, 库存数, 入库数, 出库数) under the
// quantity rules; nullopt with the field's message shown after the unit of work when refused.
// The counts themselves are written by the stock writer.
std::optional<double> CheckedProductCount(const QString& field, const QString& text);
// The same, throwing CDbException on a refused text.
double ProductCountValue(const QString& field, const QString& text);

// The listed-table helpers (OpenProductByCode, CheckTextLength, CListedRows, …) are the save
// layer's (save/ListedRows.h).

#include "masterdata/ProductDetailRules.h"

#include <functional>

// What the new-product operation (增加新名称) gives back.
struct NewProductResult {
    QString code;  // 产品编码 as GetFieldText reads it
    QString order; // 序号 as finally stored
    CProductDetailData data;
};

// The editor's prefill for a new product: the category, the template's name and model,
// the name's pinyin code, factors 1 and 1 and the default unit.
void PrefillNewProduct(CProductDetailData& d, const QString& category, const QString& name,
                       const QString& model);
// Writes a new 产品 row from confirmed editor texts, all or nothing: 序号 is the previous
// product's 序号 + 1 (when there is one), else its own code. False with the database's
// message shown.
bool WriteNewProduct(const CProductDetailData& d, bool hasPrevious, const QString& previousOrder,
                     NewProductResult& out);
// The new-product operation: prefill, run the editor (runEditor returns true on IDOK),
// write. False when the operator cancelled or the write failed.
bool AddNewProduct(const QString& category, const QString& templateName, const QString& templateModel,
                   bool hasPrevious, const QString& previousOrder,
                   const std::function<bool(CProductDetailData&)>& runEditor, NewProductResult& out);
// Writes an edit of the product with that code: the texts, the numbers that are not empty,
// 库存数 from the counts stored after the edit, the new picture when one was chosen; all or
// nothing. storedTexts receives the stored values of the number fields (by field name)
// after the write. False when the product is gone (no message) or the write failed
// (message shown).
bool WriteProductEdit(const QString& code, const CProductDetailData& d, QHash<QString, QString>* storedTexts,
                      bool* found = nullptr);
