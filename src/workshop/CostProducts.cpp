/*
 * Builds the product queries of the cost screen and carries a product between a list row, the
 * editor and the catalogue's writers. Adding runs from the pre-fill through the editor and the
 * duplicate-name check to the write. Editing starts from a row through DataFromRow, and DataToRow
 * brings the confirmed data back into that row. Both commands check the cost right before the
 * editor runs, and the editor itself is passed in as a function.
 */
#include "workshop/CostProducts.h"

#include "common/DetailListRules.h"
#include "core/LoginService.h"
#include "core/SchemaUpgrade.h"
#include "core/Utf8.h"
#include "db/Connection.h"
#include "db/Recordset.h"
#include "save/ProductWrite.h"
#include "save/Values.h"
#include "workshop/CostComposition.h"

#include <algorithm>

namespace CostProducts {

namespace {

// The editor's members by the field of 产品 they hold.
struct FieldMember {
    const char* field;
    QString CProductDetailData::*member;
};
// Read in both directions, by DataFromRow and DataToRow, so a field added here is both taken from
// the row and written back unless DataToRow excludes it. The names must equal the column titles
// exactly.
const FieldMember kFields[] = {
    {"产品编码", &CProductDetailData::m_strCode},        {"产品类别", &CProductDetailData::m_strCategory},
    {"产品名称", &CProductDetailData::m_strName},        {"产品代号", &CProductDetailData::m_strAlias},
    {"拼音码", &CProductDetailData::m_strPinyin},        {"规格型号", &CProductDetailData::m_strModel},
    {"单位", &CProductDetailData::m_strUnit},            {"中间单位", &CProductDetailData::m_strUnitMid},
    {"最大单位", &CProductDetailData::m_strUnitMax},     {"系数1", &CProductDetailData::m_strUnitMidQty},
    {"系数2", &CProductDetailData::m_strUnitBaseQty},    {"最后进价", &CProductDetailData::m_strLastCost},
    {"零售价", &CProductDetailData::m_strRetailPrice},   {"门店数", &CProductDetailData::m_strStoreQty},
    {"仓库数", &CProductDetailData::m_strWarehouseQty},  {"生产厂家", &CProductDetailData::m_strMaker},
    {"供应商", &CProductDetailData::m_strSupplier},      {"备注", &CProductDetailData::m_strRemark},
    {"门店基数", &CProductDetailData::m_strStoreBase},   {"产品编号", &CProductDetailData::m_strProductNo},
    {"成本价", &CProductDetailData::m_strCostPrice},     {"颜色", &CProductDetailData::m_strColor},
    {"仓库代号", &CProductDetailData::m_strWarehouseCode},
};

QString CountText(double v)
{
    QString s = QString::asprintf("%.4f", v);
    // Only a fraction that is all zeros goes, with its point: 12 becomes "12.0000" and then "12",
    // while 12.5 stays "12.5000".
    if (s.endsWith(T(".0000")))
        s.chop(5);
    return s;
}

} // namespace

SqlText CategoryQuery(const QString& categoryPath)
{
    SqlText q{T("SELECT * FROM 产品"), {}};
    if (!categoryPath.isEmpty()) {
        q.sql += T(" WHERE (产品类别 LIKE ? ESCAPE '!')");
        // Wildcards within the path are escaped first, so only the % added here matches freely.
        // The path 成品 thus finds itself and everything that begins with it.
        q.params << CDetailListRules::EscapeLike(categoryPath) + u'%';
    }
    q.sql += T(" Order by 序号, 产品编码");
    return q;
}

SqlText FinishedProductsQuery(const CDbConnection& conn)
{
    if (!conn.IsServer())
        return CategoryQuery(T("成品"));
    // the same rows, found through the category's start index rather than by reading every
    // product: the server's LIKE blind to case compares the texts in lower case
    return {T("SELECT * FROM 产品 WHERE (") + SchemaUpgrade::StartSearchExpression(T("产品类别"))
                + T(" ~~ lower(?)) Order by 序号, 产品编码"),
            {T("成品%")}};
}

void PrefillNew(const CSaveContext& context, CProductDetailData& d, const QString& category)
{
    // The reset drops whatever the caller's object held, so members not set below start at their
    // defaults.
    d = CProductDetailData{};
    d.m_strCategory = category;
    d.m_strPinyin = context.PinyinCode(category);
    d.m_strUnitOne = T("1");
    d.m_strUnitMidQty = T("1");
    d.m_strUnitBaseQty = T("1");
    d.m_strUnit = context.defaultUnit;
    d.m_strCostPrice = T("1");
}

// The returned text is also the answer: empty means the name is free. Otherwise it quotes the
// category of the first row that matches.
QString DuplicateName(CDbConnection& conn, const QString& name)
{
    CRecordset rs;
    rs.Open(conn, T("SELECT 产品类别, 产品名称 FROM 产品 WHERE 产品名称=?"), {name}, adOpenStatic, adLockReadOnly);
    for (; !rs.IsEOF(); rs.MoveNext()) // the same name exactly, whatever the engine's comparison
        if (rs.GetValue(1).toString().trimmed() == name.trimmed())
            return T("“") + rs.GetValue(0).toString().trimmed() + T("”中已有“") + name + T("”");
    return {};
}

CSaveOutcome AddProduct(const CSaveContext& context, int rights, const QString& category, const QString& previousOrder,
                        const RunEditor& run, Added& out)
{
    if (!CostComposition::HasCostRight(rights))
        return CSaveOutcome::Refusal(NoRightText());
    if (category.isEmpty())
        return CSaveOutcome::Refusal(NoCategoryText());
    CProductDetailData d;
    PrefillNew(context, d, category);
    // A missing editor function counts as cancelled, and nothing is written.
    if (!run || !run(d))
        return CSaveOutcome::Stop();
    const QString duplicate = DuplicateName(context.Connection(), d.m_strName);
    if (!duplicate.isEmpty())
        return CSaveOutcome::Refusal(duplicate, -1, T("产品名称"));
    NewProductResult written;
    // The flag says whether previousOrder counts: one made of blanks is treated as none, and "7"
    // gives the new row 8.
    const CSaveOutcome saved =
        SaveNewProduct(context, d, !previousOrder.trimmed().isEmpty(), previousOrder, written);
    if (!saved.Saved())
        return saved;
    // out is filled only after a successful save. The code comes from the writer's result, because
    // the new product's code is settled there and not in the editor.
    out.code = written.code;
    out.order = written.order;
    out.data = d;
    out.data.m_strCode = out.code;
    return CSaveOutcome::Done();
}

CProductDetailData DataFromRow(const QStringList& titles, const QStringList& cells)
{
    CProductDetailData d;
    for (const FieldMember& f : kFields) {
        // Columns are found by title, so their order is free. A missing column leaves the member
        // at its default, and a row shorter than the titles yields an empty text.
        const qsizetype c = titles.indexOf(T(f.field));
        if (c >= 0)
            d.*f.member = cells.value(c).trimmed();
    }
    d.m_strUnitOne = T("1");
    return d;
}

void DataToRow(const CProductDetailData& d, const QStringList& titles, QStringList& cells)
{
    // Pads a short row, since the writes below index cells by title position and need a cell for
    // each title.
    while (cells.size() < titles.size())
        cells << QString();
    for (const FieldMember& f : kFields) {
        const qsizetype c = titles.indexOf(T(f.field));
        // Category and code keep the row's own values, as EditProduct writes to the code it is
        // given and not to one taken from the data.
        if (c >= 0 && f.member != &CProductDetailData::m_strCategory && f.member != &CProductDetailData::m_strCode)
            cells[c] = d.*f.member;
    }
    // The stock total is no member of the editor's data, so it is worked out again from the two
    // counts: 3 and 4.5 show "7.5000", 3 and 4 show "7".
    const qsizetype total = titles.indexOf(T("库存数"));
    if (total >= 0)
        cells[total] = CountText(CatalogStockSum(d.m_strStoreQty, d.m_strWarehouseQty));
}

CSaveOutcome EditProduct(const CSaveContext& context, int rights, const QString& code, CProductDetailData& data, const RunEditor& run)
{
    if (!CostComposition::HasCostRight(rights))
        return CSaveOutcome::Refusal(NoRightText());
    if (code.trimmed().isEmpty())
        return CSaveOutcome::Refusal(NoCodeText());
    // The editor works on the caller's object itself, unlike in AddProduct, which edits its own
    // copy and hands it over after the save.
    if (!run || !run(data))
        return CSaveOutcome::Stop();
    return SaveProductEdit(context, code.trimmed(), data, nullptr); // Stopped when the product is gone
}

} // namespace CostProducts
