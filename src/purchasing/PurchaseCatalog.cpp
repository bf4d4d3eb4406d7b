/*
 * Arranges the product list for the purchase screen, builds its opening query and turns a grid row
 * into a typed product. SetUp has to run first: it prepares the base query and the two column maps
 * that the later listing and reading work on. Product finds its values by field position, so the
 * display order can change without touching it.
 */
#include "purchasing/PurchaseCatalog.h"

#include "save/ProductLineName.h"
#include "save/Values.h"

#include "common/GridCtrl.h"
#include "core/TextFile.h"
#include "core/VendaronApp.h"

#include <iterator>

namespace {

// display order of the product fields from grid column 1
const int kOrder[] = {1, 2, 3, 6, 7, 16, 17, 12, 19, 26, 23, 5, 8, 9, 10, 11, 4, 13, 14, 15, 27, 18, 22, 20, 24, 25, 21, 28};

} // namespace

void CPurchaseCatalog::SetUp(int rights, bool tradingEdition)
{
    InitRights(rights);
    BuildBaseQuery(rights);
    LoadFields();
    // Fields the table lacks are skipped without leaving a gap, and fields from 29 on follow in
    // table order. Field 6, for instance, lands in column 4.
    int j = 1;
    m_nColField[0] = 0;
    for (int k : kOrder)
        if (k <= m_nFields)
            m_nColField[j++] = k;
    for (int k = 29; k <= m_nFields; ++k)
        m_nColField[j++] = k;
    for (int c = 0; c <= m_nFields; ++c)
        m_nFieldCol[m_nColField[c]] = c;
    for (int k : {1, 2, 4, 5, 8, 9, 10, 11, 13, 14, 15, 16, 18, 21, 22, 24, 25, 27, 28, 29, 30, 31, 32, 33, 34})
        if (k <= m_nFields)
            m_nColWidth[k] = 0;
    const std::pair<int, int> widths[] = {{7, 40}, {12, 80}, {17, 50}, {19, 100}, {20, 230}, {23, 80}, {26, 80}};
    for (const auto& [k, w] : widths)
        if (k <= m_nFields)
            m_nColWidth[k] = w;
    // Has to follow both width lists, because it reverses what they set: field 16 was hidden and
    // 26 shown.
    if (tradingEdition) {
        m_nColWidth[16] = 50;
        m_nColWidth[26] = 0;
    }
    SetUpGrid();
    // one fixed column: the grid draws fixed columns as one row header, which would show
    // the hidden code and category in front of every name
    if (m_pGrid)
        m_pGrid->SetCellsEditable(false);
}

SqlText CPurchaseCatalog::OpeningList(const QString& currentWarehouseCode) const
{
    // Without a current warehouse the operator's rights alone limit the list. Otherwise the code
    // goes behind the base parameters, since its placeholder stands last in the text.
    if (currentWarehouseCode.isEmpty())
        return {m_strBaseSql + QStringLiteral(" Order by 序号"), m_baseParams};
    QVariantList params = m_baseParams;
    params << currentWarehouseCode;
    return {m_strBaseSql + QStringLiteral(" AND 仓库代号=? Order by 序号"), params};
}

void CPurchaseCatalog::List(const SqlText& query)
{
    OpenList(query);
    FillGrid();
}

CatalogProduct CPurchaseCatalog::Product(int row) const
{
    CatalogProduct p;
    auto cell = [&](int pos) { return TextFile::TrimTrailingBlanks(CellText(row, pos)); };
    p.code = cell(1);
    p.category = cell(2);
    p.name = cell(3);
    p.pinyin = cell(5);
    p.spec = cell(6);
    p.unit1 = cell(7);
    p.unit2 = cell(8);
    p.unit3 = cell(9);
    p.rate1 = Values::Lenient(cell(10));
    p.rate2 = Values::Lenient(cell(11));
    p.priceText = cell(12);
    p.price = Values::Lenient(p.priceText);
    p.warehouseQty = cell(17);
    p.maker = cell(18);
    p.supplier = cell(19);
    p.remark = cell(20);
    p.color = cell(26);
    p.warehouseCode = cell(27);
    p.store = theApp.GetWarehouseName(p.warehouseCode);
    return p;
}

QString ProductLineText(const QString& name, const QString& spec)
{
    return ProductLineName::Of(name, spec, {}, false);
}
