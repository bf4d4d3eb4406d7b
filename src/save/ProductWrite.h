#pragma once
// The saves of one product from the product editor's texts (a new product, an edit) under
// the save contract: every number is read with the one reader before anything is written,
// the first refusal returned with its message and field; then one unit of work writes the
// row, and the counts go through the stock writer.

#include "core/SaveContext.h"
#include "db/Recordset.h"
#include "save/ProductRecord.h"
#include "save/SaveOutcome.h"

#include <QHash>
#include <QString>

// SetFieldValue and the length test of a product field inside a write: a refused text is
// thrown as a CDbException carrying the field's message.
void WriteProductText(CRecordset& rs, const QString& field, const QString& text);
// The number a text gives a count field (门店数, 仓库数, 库存数, 入库数, 出库数) under the
// quantity rules; a refused text is thrown as a CDbException carrying the field's message.
double ProductCountValue(const QString& field, const QString& text);
// 库存数 of two count texts (each a decimal number, empty = 0): their sum, below 0 too, so
// that 库存数 = 仓库数 + 门店数 holds for every product the editor writes.
double CatalogStockSum(const QString& storeQty, const QString& warehouseQty);

// The number texts of the editor (成本价, 门店基数, 系数1, 系数2, 最后进价, 零售价, 门店数,
// 仓库数) under the one reader; an empty text passes. The first refusal carries the field's
// message and the field; Done when every one is sound.
CSaveOutcome CheckProductNumbers(const CProductDetailData& d);

// What the new-product operation (增加新名称) gives back.
struct NewProductResult {
    QString code;  // 产品编码 as GetFieldText reads it
    QString order; // 序号 as finally stored
    CProductDetailData data;
};

// The editor's prefill for a new product: the category, the template's name and model,
// the name's pinyin code, factors 1 and 1 and the context's default unit.
void PrefillNewProduct(const CSaveContext& context, CProductDetailData& d, const QString& category,
                       const QString& name, const QString& model);
// A new 产品 row from confirmed editor texts, all or nothing: 序号 is the previous
// product's 序号 + 1 (when there is one), else its own code. Refused (nothing written)
// when a number is not one; Failed with "保存失败，数据没有改变：" and the database's
// message. Written on the context's connection (so is an edit).
CSaveOutcome SaveNewProduct(const CSaveContext& context, const CProductDetailData& d, bool hasPrevious,
                            const QString& previousOrder, NewProductResult& out);
// An edit of the product with that code: the texts, the numbers that are not empty,
// 库存数 from the counts stored after the edit, the new picture when one was chosen; all or
// nothing. storedTexts receives the stored values of the number fields (by field name)
// after the write. Refused and Failed as SaveNewProduct; Stopped (no message) when the
// product is gone (*found false).
CSaveOutcome SaveProductEdit(const CSaveContext& context, const QString& code, const CProductDetailData& d,
                             QHash<QString, QString>* storedTexts, bool* found = nullptr);
