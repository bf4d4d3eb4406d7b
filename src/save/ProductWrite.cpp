/*
 * Checks the texts of the product editor and writes them to a 产品 row, either a new one or an
 * existing one. Both saves check all numbers before they open a unit of work, and then write texts
 * and plain numbers through the recordset. The counts are gathered in StockWriter::CountValues and
 * handed to SetProductCounts after the row is updated, before the commit. The write helpers report
 * bad values by throwing CDbException, which each save turns into a failure outcome.
 */
#include "save/ProductWrite.h"

#include "core/Utf8.h"
#include "save/ListedRows.h"
#include "save/StockWriter.h"
#include "save/Values.h"

#include "core/RecordFields.h"
#include "db/Connection.h"
#include "db/DbErrors.h"

// A refused value is thrown, so that one bad field abandons the whole save. The length check reads
// the field from the recordset and so must follow the Set.
void WriteProductText(CRecordset& rs, const QString& field, const QString& text)
{
    const QString refusal = RecordFields::Set(rs, field, text);
    if (!refusal.isEmpty())
        throw CDbException(refusal);
    CheckTextLength(rs, field);
}

double ProductCountValue(const QString& field, const QString& text)
{
    const std::optional<double> v = Values::Number(text, Values::LimitOf(field));
    if (!v)
        throw CDbException(Values::FieldNumberMessage(field, text));
    return *v;
}

// A text that does not read as a quantity counts as 0 instead of raising an error: "3" and "4.5"
// give 7.5, "abc" and "4" give 4.
double CatalogStockSum(const QString& storeQty, const QString& warehouseQty)
{
    const std::optional<double> store = Values::Number(storeQty, Values::Limit::Quantity);
    const std::optional<double> warehouse = Values::Number(warehouseQty, Values::Limit::Quantity);
    return store.value_or(0.0) + warehouse.value_or(0.0);
}

namespace {

// Pairs a column with the member that holds its text, so the saves can loop over the tables below
// and read each text as d.*f.member.
struct FieldText {
    const char* field;
    QString CProductDetailData::*member;
};

// Text fields written also when empty, in the order of the writes.
const FieldText kTexts[] = {
    {"颜色", &CProductDetailData::m_strColor},         {"仓库代号", &CProductDetailData::m_strWarehouseCode},
    {"产品类别", &CProductDetailData::m_strCategory},  {"产品名称", &CProductDetailData::m_strName},
    {"产品代号", &CProductDetailData::m_strAlias},     {"拼音码", &CProductDetailData::m_strPinyin},
    {"规格型号", &CProductDetailData::m_strModel},     {"单位", &CProductDetailData::m_strUnit},
    {"中间单位", &CProductDetailData::m_strUnitMid},   {"最大单位", &CProductDetailData::m_strUnitMax},
    {"产品编号", &CProductDetailData::m_strProductNo},
};
// These follow the numbers in both saves and, like the texts above, also overwrite a stored value
// with an empty one.
const FieldText kTrailingTexts[] = {
    {"生产厂家", &CProductDetailData::m_strMaker},
    {"供应商", &CProductDetailData::m_strSupplier},
    {"备注", &CProductDetailData::m_strRemark},
};
// Number fields: "0" (new product) or unchanged (edit) when empty.
const FieldText kNumbers[] = {
    {"系数1", &CProductDetailData::m_strUnitMidQty},    {"系数2", &CProductDetailData::m_strUnitBaseQty},
    {"最后进价", &CProductDetailData::m_strLastCost},   {"零售价", &CProductDetailData::m_strRetailPrice},
    {"门店数", &CProductDetailData::m_strStoreQty},     {"仓库数", &CProductDetailData::m_strWarehouseQty},
};

void Write(CRecordset& rs, const char* field, const QString& text)
{
    WriteProductText(rs, T(field), text);
}

// Decides the path of a number: counts are collected for StockWriter, the others are written
// straight to the row.
bool IsCount(const char* field)
{
    return StockWriter::IsCountField(T(field));
}

double CountValue(const char* field, const QString& text)
{
    return ProductCountValue(T(field), text);
}

void SetCount(StockWriter::CountValues& counts, const char* field, double value)
{
    counts.Set(T(field), value);
}

// The message says that the data has not changed, so it fits only where the unit of work was left
// without a completed commit, as in the two catch blocks below.
CSaveOutcome WriteError(const CDbException& e)
{
    return CSaveOutcome::Failure(DbNotSavedText(T("保存失败，数据没有改变："), e.Description()));
}

} // namespace

// Stops at the first number that does not read or breaks its field's limit, so the order of the
// list decides which field is reported. The outcome carries that field's name.
CSaveOutcome CheckProductNumbers(const CProductDetailData& d)
{
    const std::pair<const char*, QString CProductDetailData::*> numbers[] = {
        {"成本价", &CProductDetailData::m_strCostPrice},     {"门店基数", &CProductDetailData::m_strStoreBase},
        {"系数1", &CProductDetailData::m_strUnitMidQty},     {"系数2", &CProductDetailData::m_strUnitBaseQty},
        {"最后进价", &CProductDetailData::m_strLastCost},    {"零售价", &CProductDetailData::m_strRetailPrice},
        {"门店数", &CProductDetailData::m_strStoreQty},      {"仓库数", &CProductDetailData::m_strWarehouseQty},
    };
    for (const auto& [name, member] : numbers) {
        const QString field = T(name);
        const QString& text = d.*member;
        if (!Values::Number(text, Values::LimitOf(field)))
            return CSaveOutcome::Refusal(Values::FieldNumberMessage(field, text), -1, field);
    }
    return CSaveOutcome::Done();
}

// Sets only the members named here; the others keep what d already held. Both unit factors start
// at 1.
void PrefillNewProduct(const CSaveContext& context, CProductDetailData& d, const QString& category, const QString& name,
                       const QString& model)
{
    d.m_strCategory = category;
    d.m_strName = name;
    d.m_strModel = model;
    d.m_strPinyin = context.PinyinCode(name);
    d.m_strUnitMidQty = T("1");
    d.m_strUnitBaseQty = T("1");
    d.m_strUnitOne = T("1");
    d.m_strUnit = context.defaultUnit;
}

CSaveOutcome SaveNewProduct(const CSaveContext& context, const CProductDetailData& d, bool hasPrevious,
                            const QString& previousOrder, NewProductResult& out)
{
    CDbConnection& conn = context.Connection();
    const CSaveOutcome checked = CheckProductNumbers(d);
    if (!checked)
        return checked;
    try {
        CUnitOfWork work(conn);
        CRecordset rs;
        // Opens the table without any row, only to have its fields for AddNew.
        rs.Open(conn, T("SELECT * FROM 产品 Where false "));
        rs.AddNew();
        // An empty 成本价 is left unset, while an empty 门店基数 is written as 0.
        if (!d.m_strCostPrice.isEmpty())
            Write(rs, "成本价", d.m_strCostPrice);
        Write(rs, "门店基数", d.m_strStoreBase.isEmpty() ? T("0") : d.m_strStoreBase);
        for (const FieldText& f : kTexts)
            Write(rs, f.field, d.*f.member);
        StockWriter::CountValues counts;
        for (const FieldText& f : kNumbers) {
            const QString v = d.*f.member;
            if (IsCount(f.field))
                SetCount(counts, f.field, CountValue(f.field, v.isEmpty() ? T("0") : v));
            else
                Write(rs, f.field, v.isEmpty() ? T("0") : v);
        }
        // The total is formed from the same two texts as the counts above, so 库存数 starts as 门店数 +
        // 仓库数: 5 and 8 give 13.
        counts.total = CatalogStockSum(d.m_strStoreQty, d.m_strWarehouseQty);
        counts.stockIn = 0;
        counts.stockOut = 0;
        // Written only where the table has these columns.
        for (const char* zero : {"批发价", "上期盘存"})
            if (rs.HasField(T(zero)))
                Write(rs, zero, T("0"));
        for (const FieldText& f : kTrailingTexts)
            Write(rs, f.field, d.*f.member);
        QString order = T("1");
        // The new product follows the previous one: a previous 序号 of "41" gives "42".
        if (hasPrevious)
            order = QString::asprintf("%d", int(Values::Lenient(previousOrder)) + 1);
        Write(rs, "序号", order);
        if (!d.m_strPicturePath.isEmpty())
            RecordFields::SavePicture(rs, d.m_strPicturePath);
        rs.Update();
        // The row's 产品编码 is read only after Update, and SetProductCounts needs it to find the
        // product. The counts therefore cannot be written before the row exists.
        out.code = RecordFields::Text(rs, T("产品编码"));
        StockWriter::SetProductCounts(conn, rs.GetValue(T("产品编码")).toLongLong(), counts, context.warehouseName,
                                      T("产品"));
        // An order of 1 means there was no number to continue from, so the product takes its own
        // code as 序号, which needs a second Update. A previous 序号 of "0" ends here too.
        if (order == T("1")) {
            order = out.code;
            Write(rs, "序号", order);
            rs.Update();
        }
        // out is filled before the commit, and its code even earlier, so the caller may rely on it
        // only when the outcome is Done.
        out.order = order;
        out.data = d;
        work.Commit();
    } catch (const CDbException& e) {
        return WriteError(e);
    }
    return CSaveOutcome::Done();
}

// storedTexts and found may both be null. found stays false when a number is refused, as well as
// when the code has no row, so the outcome is needed to tell the two apart.
CSaveOutcome SaveProductEdit(const CSaveContext& context, const QString& code, const CProductDetailData& d,
                             QHash<QString, QString>* storedTexts, bool* found)
{
    CDbConnection& conn = context.Connection();
    if (found)
        *found = false;
    const CSaveOutcome checked = CheckProductNumbers(d);
    if (!checked)
        return checked;
    try {
        CUnitOfWork work(conn);
        CRecordset rs;
        // Leaves without a commit; nothing has been written at this point.
        if (!OpenProductByCode(conn, rs, code))
            return CSaveOutcome::Stop();
        if (found)
            *found = true;
        if (!d.m_strCostPrice.isEmpty())
            Write(rs, "成本价", d.m_strCostPrice);
        // Unlike in a new product, an empty number here means "leave the stored value", so no 0 is
        // written.
        if (!d.m_strStoreBase.isEmpty())
            Write(rs, "门店基数", d.m_strStoreBase);
        for (const FieldText& f : kTexts)
            Write(rs, f.field, d.*f.member);
        StockWriter::CountValues counts; // only the counts edited, and 库存数
        for (const FieldText& f : kNumbers) {
            if ((d.*f.member).isEmpty())
                continue;
            if (IsCount(f.field))
                SetCount(counts, f.field, CountValue(f.field, d.*f.member));
            else
                Write(rs, f.field, d.*f.member);
        }
        // 库存数 from the counts the row holds after the edit
        const double store = counts.store ? *counts.store : rs.GetValue(T("门店数")).toDouble();
        // A count not edited comes from the row, which still has its stored value because counts
        // are not written through rs. With 5 in the store and 8 in the warehouse, an edit of 门店数
        // to 7 alone gives 7 + 8 = 15.
        const double warehouse = counts.warehouse ? *counts.warehouse : rs.GetValue(T("仓库数")).toDouble();
        counts.total = store + warehouse; // 库存数 = 仓库数 + 门店数, below 0 too
        for (const FieldText& f : kTrailingTexts)
            Write(rs, f.field, d.*f.member);
        if (!d.m_strPicturePath.isEmpty())
            RecordFields::SavePicture(rs, d.m_strPicturePath);
        rs.Update();
        StockWriter::SetProductCounts(conn, rs.GetValue(T("产品编码")).toLongLong(), counts, context.warehouseName,
                                      T("产品"));
        // Hands back the texts as the row now holds them, so that the caller can show them without
        // reading the product again.
        if (storedTexts) {
            for (const char* name : {"成本价", "门店基数", "系数1", "系数2", "最后进价", "零售价"})
                (*storedTexts)[T(name)] = RecordFields::Text(rs, T(name));
            // The counts went through SetProductCounts and not through rs, so their texts are made
            // from the values computed above. All three are formatted by the type of 库存数.
            const int type = rs.GetFieldType(T("库存数"));
            (*storedTexts)[T("门店数")] = RecordFields::TextOf(store, type);
            (*storedTexts)[T("仓库数")] = RecordFields::TextOf(warehouse, type);
            (*storedTexts)[T("库存数")] = RecordFields::TextOf(*counts.total, type);
        }
        // storedTexts is already filled here, so it holds good only if the commit succeeds and the
        // outcome is Done.
        work.Commit();
    } catch (const CDbException& e) {
        return WriteError(e);
    }
    return CSaveOutcome::Done();
}
