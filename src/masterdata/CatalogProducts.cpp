// 增加 and 修改 of the catalogue: one product through the record editor.
#include "masterdata/CatalogModel.h"

#include "core/Utf8.h"
#include "masterdata/CatalogWrite.h"
#include "save/Values.h"

namespace {

// Pairs a grid column's name with the editor's text member, so one table serves copying in both
// directions, from grid to editor and back.
struct CellMember {
    const char* field;
    QString CProductDetailData::*member;
};

// The grid columns that 增加 and 修改 exchange with the editor.
const CellMember kCells[] = {
    {"产品类别", &CProductDetailData::m_strCategory},   {"产品名称", &CProductDetailData::m_strName},
    {"产品代号", &CProductDetailData::m_strAlias},      {"拼音码", &CProductDetailData::m_strPinyin},
    {"规格型号", &CProductDetailData::m_strModel},      {"单位", &CProductDetailData::m_strUnit},
    {"中间单位", &CProductDetailData::m_strUnitMid},    {"最大单位", &CProductDetailData::m_strUnitMax},
    {"系数1", &CProductDetailData::m_strUnitMidQty},    {"系数2", &CProductDetailData::m_strUnitBaseQty},
    {"最后进价", &CProductDetailData::m_strLastCost},   {"零售价", &CProductDetailData::m_strRetailPrice},
    {"门店数", &CProductDetailData::m_strStoreQty},     {"仓库数", &CProductDetailData::m_strWarehouseQty},
    {"生产厂家", &CProductDetailData::m_strMaker},      {"供应商", &CProductDetailData::m_strSupplier},
    {"备注", &CProductDetailData::m_strRemark},         {"门店基数", &CProductDetailData::m_strStoreBase},
    {"产品编号", &CProductDetailData::m_strProductNo},  {"成本价", &CProductDetailData::m_strCostPrice},
    {"颜色", &CProductDetailData::m_strColor},          {"仓库代号", &CProductDetailData::m_strWarehouseCode},
};

} // namespace

// Works in three stages: the editor is filled and run, the product is saved, and only then does
// the grid change. A cancelled editor or an unsuccessful save therefore returns before a row is
// inserted.
CSaveOutcome CCatalogModel::AddProduct()
{
    if (m_strCategory.isEmpty())
        return CSaveOutcome::Refusal(Catalog::NoCategoryText());
    FinishFill();
    m_strQuery = m_strCategory;
    QString name, model;
    const int chosen = ChosenRow();
    if (chosen >= 1) {
        name = CellText(chosen, PF_NAME);
        model = CellText(chosen, PF_MODEL);
    }
    CProductDetailData d;
    PrefillNewProduct(m_context, d, m_strCategory, name, model);
    // An editor that was not installed counts as cancelled; calling an empty std::function would
    // throw.
    if (!m_pfnRunEditor || !m_pfnRunEditor(d))
        return CSaveOutcome::Stop();

    // after the chosen product (the one the editor was shown), else at the end
    int cur = chosen;
    // Row 0 is the header, so products run from 1 to m_nRows - 1. With m_nRows 5 and nothing
    // chosen, cur becomes 4 and the new row 5; with the header alone (m_nRows 1), cur is 0, the
    // new row 1, and there is no previous order to pass on.
    if (cur < 1 || cur >= m_nRows)
        cur = m_nRows - 1;
    const int newRow = cur + 1;
    const bool hasPrevious = newRow - 1 >= 1;
    const QString previousOrder = hasPrevious ? CellText(newRow - 1, PF_ORDER) : QString();
    NewProductResult result;
    const CSaveOutcome outcome = SaveNewProduct(m_context, d, hasPrevious, previousOrder, result);
    if (!outcome)
        return outcome;

    // the rows from the new place on move down one row; their shown order numbers follow
    InsertGridRow(newRow);
    ChooseRow(newRow);
    const int orderCol = m_nFieldCol[PF_ORDER];
    // An order number below the new row goes up by one, so 12 shows as 13; a blank stays blank.
    // This loop changes only the grid and marks the field in m_edited by product code, for Save()
    // to write later. A row without a code cannot be marked, so its new number is only shown.
    for (int row = m_nRows - 1; row > newRow; --row) {
        const QString order = GridText(row, orderCol);
        if (order.isEmpty())
            continue;
        SetGridText(row, orderCol, QString::asprintf("%d", int(Values::Lenient(order)) + 1));
        const QString code = CellText(row, PF_CODE);
        if (!code.isEmpty())
            m_edited[code].insert(PF_ORDER);
    }
    SetCellText(newRow, PF_CATEGORY, m_strCategory);
    for (const CellMember& c : kCells) {
        // Already set above from m_strCategory, which the loop must not replace with the editor's
        // text.
        if (QString::fromUtf8(c.field) == T("产品类别"))
            continue;
        const int k = FieldPosition(T(c.field));
        if (k > 0)
            SetCellText(newRow, k, d.*c.member);
    }
    SetCellText(newRow, PF_STOCK, CatalogCountText(CatalogStockSum(d.m_strStoreQty, d.m_strWarehouseQty)));
    SetCellText(newRow, PF_ORDER, result.order);
    SetCellText(newRow, PF_CODE, result.code);
    RedrawGrid();
    return outcome;
}

// The editor gets its texts from the grid row; the database is asked only whether the product
// still exists and for its picture. After the save the row is brought in line with what was
// stored.
CSaveOutcome CCatalogModel::EditProduct(int row)
{
    if (row < 1)
        return CSaveOutcome::Refusal(T("请选择要编辑的行！"));
    FinishFill();
    if (ChosenRow() != row)
        ChooseRow(row);
    m_strCategory = CellText(row, PF_CATEGORY);
    const QString code = CellText(row, PF_CODE);
    if (code.isEmpty())
        return CSaveOutcome::Refusal(Catalog::NoCodeText(), row - 1);
    CProductDetailData d;
    {
        // The inner block ends the recordset's life before the editor runs, so it is not held
        // while the operator types.
        CRecordset rs;
        if (!OpenProductByCode(Connection(), rs, code))
            return CSaveOutcome::Stop();
        const QVariant picture = rs.GetValue(T("图片"));
        if (picture.typeId() == QMetaType::QByteArray)
            d.m_baPicture = picture.toByteArray();
    }
    d.m_strCode = code;
    // Taken from the grid, so cell edits not yet saved reach the editor and are saved with it.
    for (const CellMember& c : kCells)
        d.*c.member = CellText(row, T(c.field));
    if (!m_pfnRunEditor || !m_pfnRunEditor(d))
        return CSaveOutcome::Stop();
    QHash<QString, QString> stored;
    const CSaveOutcome outcome = SaveProductEdit(m_context, code, d, &stored);
    if (!outcome)
        return outcome;
    for (const CellMember& c : kCells) {
        const QString field = T(c.field);
        const int k = FieldPosition(field);
        if (k <= 0)
            continue;
        // an empty number leaves the stored value, which the grid then shows
        const QString text = (d.*c.member).isEmpty() && stored.contains(field) ? stored.value(field) : d.*c.member;
        SetCellText(row, k, text);
        // The product was just saved with this field, so its mark goes and Save() does not write
        // it again; marks on fields outside kCells stay.
        m_edited[code].remove(k);
    }
    SetCellText(row, PF_STOCK, CatalogCountText(stored.value(T("库存数")).toDouble()));
    // m_edited[code] above creates an entry even where there was none. Left behind empty, it would
    // make HasEdits() report edits that do not exist.
    if (m_edited.value(code).isEmpty())
        m_edited.remove(code);
    RedrawGrid();
    return outcome;
}
