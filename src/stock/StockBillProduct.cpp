/*
 * Inserts a product from the card's texts, adds its counts, and reads the stored row back for the
 * caller. The numbers are checked before the unit of work opens; the insert, the counts and the
 * read-back then share it. The order matters: the counts are written against the new key, which is
 * read after Update, and Commit comes last. A CDbException on the way becomes a failed outcome
 * with an empty code.
 */
#include "stock/StockBillProduct.h"

#include "core/RecordFields.h"
#include "core/Utf8.h"
#include "db/Connection.h"
#include "db/DbErrors.h"
#include "db/Recordset.h"
#include "save/ProductRecord.h"
#include "save/ProductWrite.h"
#include "save/StockWriter.h"

#include <utility>

namespace StockBillProduct {

CSaveOutcome Write(CDbConnection& conn, const QString& branch, const CProductDetailData& d, const QString& category,
                   int order, QString* code, QStringList* values)
{
    // every number is read before the unit of work opens
    const CSaveOutcome checked = CheckProductNumbers(d);
    if (!checked)
        return checked;
    try {
        CUnitOfWork work(conn);
        CRecordset rs;
        // The condition matches no row, so the recordset brings only the field list that AddNew
        // needs.
        rs.Open(conn, T("SELECT * FROM 产品 Where false "));
        rs.AddNew();
        auto write = [&](const char* field, const QString& text) { WriteProductText(rs, T(field), text); };
        write("序号", QString::number(order));
        write("颜色", d.m_strColor);
        write("仓库代号", d.m_strWarehouseCode);
        if (!d.m_strCostPrice.isEmpty())
            write("成本价", d.m_strCostPrice);
        if (!d.m_strStoreBase.isEmpty())
            write("门店基数", d.m_strStoreBase);
        write("产品类别", category);
        write("产品名称", d.m_strName);
        write("产品代号", d.m_strAlias);
        write("拼音码", d.m_strPinyin);
        write("规格型号", d.m_strModel);
        write("单位", d.m_strUnit);
        write("中间单位", d.m_strUnitMid);
        write("最大单位", d.m_strUnitMax);
        const std::pair<const char*, QString> numbers[] = {
            {"系数1", d.m_strUnitMidQty}, {"系数2", d.m_strUnitBaseQty}, {"最后进价", d.m_strLastCost},
            {"零售价", d.m_strRetailPrice}, {"门店数", d.m_strStoreQty},  {"仓库数", d.m_strWarehouseQty}};
        // An empty count stays unset here but weighs 0 in the total: store 3 with no warehouse
        // count gives total 3.
        StockWriter::CountValues counts;
        for (const auto& [field, text] : numbers) {
            if (text.isEmpty())
                continue;
            // Counts are held back from the insert, since SetProductCounts takes the product's
            // key.
            if (StockWriter::IsCountField(T(field))) {
                const double v = ProductCountValue(T(field), text);
                counts.Set(T(field), v);
            } else {
                write(field, text);
            }
        }
        // the counts the card gave agree with their total
        counts.total = counts.store.value_or(0.0) + counts.warehouse.value_or(0.0);
        write("生产厂家", d.m_strMaker);
        write("供应商", d.m_strSupplier);
        write("备注", d.m_strRemark);
        write("产品编号", d.m_strProductNo);
        if (!d.m_strPicturePath.isEmpty())
            RecordFields::SavePicture(rs, d.m_strPicturePath);
        rs.Update();
        *code = RecordFields::Text(rs, T("产品编码"));
        const qlonglong key = rs.GetValue(T("产品编码")).toLongLong();
        StockWriter::SetProductCounts(conn, key, counts, branch, T("出入库单"));
        // Read after the counts are written, so the texts include them, in table field order.
        CRecordset stored;
        stored.Open(conn, T("SELECT * FROM 产品 WHERE 产品编码=?"), {key}, adOpenStatic);
        values->clear();
        for (int i = 0; i < stored.GetFieldCount(); ++i)
            *values << RecordFields::Text(stored, i);
        work.Commit();
    } catch (const CDbException& e) {
        // The code may already be set when a later step throws.
        code->clear();
        return CSaveOutcome::Failure(DbNotSavedText(T("保存失败，数据没有改变："), e.Description()));
    }
    return CSaveOutcome::Done();
}

} // namespace StockBillProduct
