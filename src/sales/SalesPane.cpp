// The catalogue pane's commands on the entry: tree copy, opening fill, category filter,
// picks, finding, narrowing and new products.
#include "sales/SalesPane.h"

#include "core/Utf8.h"
#include "sales/SalesBill.h"
#include "sales/BillFields.h"

#include "common/ChoiceGridCtrl.h"
#include "core/LoginService.h"
#include "core/OperatorFiles.h"
#include "core/TextFile.h"
#include "core/VendaronApp.h"
#include "save/ProductWrite.h"

#include <QFile>
#include <QTemporaryFile>

// Runs the product catalogue beside a bill: lists are replaced through CSalesBill's fill, search
// and narrow calls, and a pick or a new product ends as a line on the bill. Most state is shared
// through m_bill: m_cat holds the rows, chosen row and category, m_strFind the find text,
// m_strNarrowedPick the product to choose again while a list is read. m_strSearched is the text of
// the last search and is cleared when another kind of list replaces it. OpenCatalogue gives m_cat
// its grid, SQL and columns before the first fill; typing enters through OnFindTextChanged, which
// narrows the rows or hands over to OnFind.
QString CSalesPane::PrepareTreeFile()
{
    const QString source = theApp.m_strDataDir + T("产品类别.txt");
    if (!QFile::exists(source))
        return {};
    // The copy is written on each call, for an administrator too, although an administrator is
    // then given the source file itself.
    if (OperatorFiles::IsFileNameSafe(theApp.m_strUser)) {
        theApp.WriteOperatorTreeCopy(T("产品类别.txt"), m_bill.m_bWarehouseAllowed);
        return IsAdministrator() ? source : theApp.OperatorCopyPath(theApp.m_strDataDir, T("产品类别.txt"));
    }
    if (IsAdministrator())
        return source;
    // a name that cannot stand in a file name gets no copy files: the same lines, kept aside
    bool ok = false;
    const QByteArray bytes = theApp.OperatorTreeCopyBytes(T("产品类别.txt"), m_bill.m_bWarehouseAllowed, &ok);
    if (!ok)
        return {};
    // The member keeps the temporary file alive: QTemporaryFile deletes its file when destroyed,
    // so the returned path holds only until the member is replaced, as the next call that gets
    // here does.
    m_treeInMemory = std::make_shared<QTemporaryFile>();
    if (!m_treeInMemory->open())
        return {};
    m_treeInMemory->write(bytes);
    // The file stays open here, so the bytes must leave the buffer before a reader opens it by
    // name.
    m_treeInMemory->flush();
    return m_treeInMemory->fileName();
}

void CSalesPane::OpenCatalogue()
{
    const bool trading = theApp.m_bTradingEdition != 0;
    m_bill.m_cat.SetGrid(m_bill.m_gridCatalogue);
    m_bill.m_cat.BuildCatalogueSql(g_nRights, m_bill.m_bWarehouseAllowed, trading);
    m_bill.m_cat.SetUpColumns(trading);
    // PickCatalogueRow ignores clicks while this is false. It turns true once FillCatalogue
    // returns, which does not mean all rows are read: IsFilling tells that separately.
    m_bill.m_cat.m_bCatalogueReady = false;
    m_strSearched.clear();
    // The first argument is true only for an order bill outside the trading edition.
    m_bill.FillCatalogue(m_bill.m_cat.OpeningQuery(!trading && m_bill.IsOrderKind(), theApp.m_strWarehouseCode));
    m_bill.m_cat.m_bCatalogueReady = true;
}

// Lists one category and remembers it in m_strCategory, which OnNewProduct later needs. The held
// pick and the searched text belong to the list being replaced, so both are dropped before the
// fill.
void CSalesPane::FilterCategory(const QString& path)
{
    m_bill.FirstActionWait();
    m_bill.m_cat.m_strCategory = path;
    m_bill.m_cat.m_bCatalogueReady = false;
    m_bill.m_strNarrowedPick.clear();
    m_strSearched.clear();
    m_bill.FillCatalogue(m_bill.m_cat.CategoryQuery(path, false, true));
    m_bill.m_cat.m_bCatalogueReady = true;
    m_bill.m_cat.ChooseRow(0); // the category's products listed: none chosen
    m_bill.RedrawCatalogue();
}

// Makes the clicked product the held one and adds it to the bill. Row 0 is the heading, so valid
// rows run from 1 to m_nRows - 1; with m_nRows at 1 there is nothing to pick.
void CSalesPane::PickCatalogueRow(int r)
{
    m_bill.FirstActionWait();
    if (!m_bill.m_cat.m_bCatalogueReady || r < 1 || r >= m_bill.m_cat.m_nRows)
        return;
    // The window's fields are read in first, so that UpdateData(false) further down does not put
    // back older values; m_strFind is then replaced by the product's name.
    m_bill.UpdateData(true);
    m_bill.m_strFind = m_bill.CatCell(r, "产品名称");
    // the row picked is the one the catalogue shows chosen (the click has chosen it already)
    if (m_bill.m_cat.ChosenRow() != r)
        m_bill.m_cat.ChooseRow(r);
    HoldPickWhileFilling(r);
    if (!m_bill.m_cat.m_pRecordset || m_bill.m_cat.m_pRecordset->IsEmpty())
        return;
    const QString code = m_bill.CatCell(r, "产品编码");
    if (code.isEmpty()) {
        m_bill.ShowOutcome(CSaveOutcome::Refusal(T("编码为空，请检查数据")));
        return;
    }
    if (m_bill.m_cat.FindProduct(code)) {
        const QVariant picture = m_bill.m_cat.m_pRecordset->GetValue(T("图片"));
        const QByteArray bytes = picture.typeId() == QMetaType::QByteArray ? picture.toByteArray() : QByteArray();
        // s_bProductPicture remembers that a picture is showing, so the view is blanked once when
        // a product without one follows, not at each such pick. A value that is not a byte array
        // counts as no picture.
        if (!bytes.isEmpty()) {
            m_bill.ShowPicture(bytes);
            CSalesBill::s_bProductPicture = true;
        } else if (CSalesBill::s_bProductPicture) {
            m_bill.ShowPicture({});
            CSalesBill::s_bProductPicture = false;
        }
    }
    m_bill.UpdateData(false);
    // AddPickedProduct takes no arguments, so quantity and price must be in m_held before it is
    // called: one unit at the row's retail price.
    m_bill.m_held.quantity = 1.0;
    m_bill.m_held.retailPriceText = m_bill.CatCell(r, "零售价");
    m_bill.m_held.price = SalesValue(m_bill.m_held.retailPriceText);
    m_bill.AddPickedProduct();
}

// Searches the find text, or adds a product when the text ends in a blank and m_bPopup is set.
// Text of blanks alone ends up empty and leaves the list as it is.
void CSalesPane::OnFind()
{
    m_bill.UpdateData(true);
    int b = 0;
    while (b < m_bill.m_strFind.size() && m_bill.m_strFind[b] == QLatin1Char(' '))
        ++b;
    m_bill.m_strFind = m_bill.m_strFind.mid(b);
    if (m_bill.m_strFind.isEmpty())
        return;
    const QString trimmed = TextFile::TrimTrailingBlanks(m_bill.m_strFind);
    // A trailing blank works as the add key: "  ab " loses its two leading blanks, then trims from
    // "ab " to "ab", and the differing lengths set removed.
    const bool removed = trimmed.size() != m_bill.m_strFind.size();
    m_bill.m_strFind = trimmed;
    if (removed && m_bill.m_bPopup) {
        // the product shown chosen is added again; right after the search of this text, its
        // first row, which then shows chosen; else the text is searched
        int row = m_bill.m_cat.ChosenRow();
        // With m_bPopup set and no row chosen, a first "ab " after narrowing finds m_strSearched
        // empty and searches. A second blank then matches the searched "ab", chooses the first row
        // and adds it.
        if (row < 1 && !m_strSearched.isEmpty() && m_strSearched == m_bill.m_strFind && m_bill.m_gridCatalogue) {
            m_bill.m_gridCatalogue->ChooseFirstIfNone();
            row = m_bill.m_cat.ChosenRow();
        }
        if (row >= 1) {
            HoldPickWhileFilling(row);
            m_bill.AddPickedProduct();
            return;
        }
    }
    // a list still being read is given up: the search reads its own beside the window
    m_bill.m_cat.EndFill();
    m_bill.m_cat.m_bCatalogueReady = false;
    m_bill.m_strNarrowedPick.clear();
    const int rows = m_bill.SearchCatalogue(m_bill.m_strFind);
    // The rows no longer belong to one category, so OnNewProduct refuses until a category is
    // chosen again.
    m_bill.m_cat.m_strCategory.clear();
    m_strSearched = m_bill.m_strFind;
    m_bill.m_cat.ChooseRow(0); // the products found listed: none chosen
    if (rows == 0) {
        CSalesBill::s_bProductPicture = false;
        m_bill.ShowPicture({});
    }
    m_bill.RedrawCatalogue();
    m_bill.FocusFind();
    m_bill.m_cat.m_bCatalogueReady = true;
}

// Text that is neither empty, a number nor ending in a blank narrows the rows. The rest goes to
// OnFind if m_bPopup is set or the last character is a blank: "ab" narrows, "ab " is searched or
// added. Otherwise nothing happens.
void CSalesPane::OnFindTextChanged()
{
    m_bill.FirstActionWait();
    m_bill.UpdateData(true);
    const QString t = m_bill.m_strFind;
    const bool number = theApp.IsNumber(t);
    const bool lastBlank = !t.isEmpty() && t.back() == QLatin1Char(' ');
    // while the list is still read (or narrowed beside the window) the rows shown are
    // narrowed now, the whole list when it is there
    const bool filling = m_bill.m_cat.IsFilling();
    // The heading counts in m_nRows, so more than 1 means at least one product is listed; a
    // running fill also qualifies, as its rows may still be coming.
    if (!number && (m_bill.m_cat.m_nRows > 1 || filling) && !t.isEmpty() && !lastBlank) {
        // the rows listed again, narrowed: none chosen (销售 then refuses rather than selling
        // the product that moved into the chosen row), nor one picked before waited for
        m_bill.m_strNarrowedPick.clear();
        m_strSearched.clear();
        m_bill.NarrowCatalogue(t);
        m_bill.m_cat.ChooseRow(0);
        m_bill.RedrawCatalogue();
        return;
    }
    if (m_bill.m_bPopup || lastBlank)
        OnFind();
}

// Returns true only when the product was saved. The order matters: category, editor, duplicate
// check and save may each end it, and neither the catalogue nor the bill gets a row before the
// save succeeds.
bool CSalesPane::OnNewProduct()
{
    const QString category = m_bill.m_cat.m_strCategory;
    if (category.isEmpty()) {
        m_bill.ShowOutcome(CSaveOutcome::Refusal(T("请选择一个类别!")));
        return false;
    }
    CProductDetailData d;
    PrefillNewProduct(theApp.SaveContext(), d, category, QString(), QString());
    m_bill.m_strFind = category;
    // These defaults follow PrefillNewProduct so that they override what it set, and precede the
    // editor so that the operator can change them.
    d.m_strPinyin = theApp.GetPinyinCode(category);
    d.m_strUnitOne = d.m_strUnitMidQty = d.m_strUnitBaseQty = T("1");
    d.m_strUnit = g_strDefaultUnit;
    d.m_strCostPrice = T("1");
    if (!m_bill.m_pfnRunProductEditor || !m_bill.m_pfnRunProductEditor(d))
        return false;
    try {
        const QString duplicate = m_bill.m_cat.DuplicateMessage(d.m_strName, d.m_strModel);
        if (!duplicate.isEmpty()) {
            m_bill.ShowOutcome(CSaveOutcome::Refusal(duplicate));
            return false;
        }
    } catch (const CDbException& e) {
        m_bill.ShowOutcome(CSaveOutcome::Failure(e.Description()));
        return false;
    }
    // a list still being read is read again after the save, so that it holds the new product
    const bool filling = m_bill.m_cat.IsFilling();
    const bool searching = m_bill.m_cat.IsSearching();
    // With no row chosen the first product row stands in. If m_nRows is 1 there is no such row,
    // hasPrevious is false and an empty text is passed instead.
    const int previousRow = std::max(m_bill.m_cat.ChosenRow(), 1); // the chosen product's 序号, else the first's
    const bool hasPrevious = m_bill.m_cat.m_nRows > 1;
    NewProductResult out;
    const CSaveOutcome saved =
        SaveNewProduct(theApp.SaveContext(), d, hasPrevious,
                       hasPrevious ? m_bill.m_cat.CellText(previousRow, PF_ORDER) : QString(), out);
    m_bill.ShowOutcome(saved);
    if (!saved)
        return false;

    if (filling) {
        m_bill.m_cat.EndFill();
        m_bill.m_strNarrowedPick.clear();
        const QString query = m_bill.m_cat.m_strQuery;
        const SqlText list = m_bill.m_cat.LastFillQuery();
        if (searching)
            m_bill.SearchCatalogue(query);
        else
            m_bill.FillCatalogue(list);
        // Set again after the relisting, so that another new product can follow in the same
        // category.
        m_bill.m_cat.m_strCategory = category;
        m_bill.m_cat.ChooseRow(0); // listed again: none chosen
        // After a repeated search the searched text still describes the list, so it is kept; after
        // a plain fill it does not.
        if (!searching)
            m_strSearched.clear();
        m_bill.RedrawCatalogue();
        AddNewProductLine(d, category, out.code);
        return true;
    }

    // the new catalogue row
    const int row = m_bill.m_cat.m_nRows++;
    if (m_bill.m_gridCatalogue) {
        m_bill.m_gridCatalogue->ResizeRows(m_bill.m_cat.m_nRows);
        m_bill.m_gridCatalogue->SetRowPixels(row, 18);
        m_bill.m_gridCatalogue->SetCellText(row, 0, QString::asprintf("%d", row));
    }
    // Columns are found by field name, so these calls do not depend on the column order.
    auto cell = [&](const char* field, const QString& text) { m_bill.m_cat.SetCellText(row, m_bill.m_cat.FieldPosition(T(field)), text); };
    cell("序号", out.order);
    cell("产品类别", category);
    cell("产品名称", d.m_strName);
    cell("产品代号", d.m_strAlias);
    cell("拼音码", d.m_strPinyin);
    cell("规格型号", d.m_strModel);
    cell("门店基数", d.m_strStoreBase);
    if (!d.m_strProductNo.isEmpty())
        cell("产品编号", d.m_strProductNo);
    cell("成本价", d.m_strCostPrice);
    cell("颜色", d.m_strColor);
    cell("仓库代号", d.m_strWarehouseCode);
    cell("产品编码", out.code);
    cell("单位", d.m_strUnit);
    cell("中间单位", d.m_strUnitMid);
    cell("最大单位", d.m_strUnitMax);
    cell("系数1", d.m_strUnitMidQty);
    cell("系数2", d.m_strUnitBaseQty);
    cell("最后进价", d.m_strLastCost);
    cell("零售价", d.m_strRetailPrice);
    cell("门店数", d.m_strStoreQty);
    cell("仓库数", d.m_strWarehouseQty);
    cell("生产厂家", d.m_strMaker);
    cell("供应商", d.m_strSupplier);
    cell("备注", d.m_strRemark);
    m_bill.RedrawCatalogue();
    AddNewProductLine(d, category, out.code);
    return true;
}

// Does nothing once the list is complete, as the rows then stay put. The code is held rather than
// the row number, which could point to another product after a rewrite.
void CSalesPane::HoldPickWhileFilling(int row)
{
    // the list still read may rewrite the rows: the pick is shown chosen again by its product
    if (m_bill.m_cat.IsFilling())
        m_bill.m_strNarrowedPick = m_bill.CatCell(row, "产品编码");
}

// Puts the saved product on the bill with quantity 1. Sales bills and orders use different column
// sets, hence the two branches; a decoration order gets no line, only the redraw.
void CSalesPane::AddNewProductLine(const CProductDetailData& d, const QString& category, const QString& code)
{
    if (m_bill.IsSalesBill()) {
        const int line = m_bill.AddBillRow();
        m_bill.SetBillCell(line, SalesField::Link, m_bill.m_strBillCode);
        m_bill.SetBillCell(line, SalesField::Code, code);
        m_bill.SetBillCell(line, SalesField::Category, category);
        m_bill.SetBillCell(line, SalesField::Name, d.m_strName);
        m_bill.SetBillCell(line, SalesField::Spec, d.m_strModel);
        m_bill.SetBillCell(line, SalesField::Date, m_bill.m_strBillDate);
        m_bill.SetBillCell(line, SalesField::Qty, T("1"));
        m_bill.SetBillCell(line, SalesField::Unit, d.m_strUnit);
        m_bill.SetBillCell(line, SalesField::Place, theApp.GetWarehouseName(d.m_strWarehouseCode));
        // Credit is tested first and wins if both flags are set; with neither, the settlement cell
        // is not written.
        if (m_bill.m_bCredit)
            m_bill.SetBillCell(line, SalesField::Settle, T("赊帐"));
        else if (m_bill.m_bCash)
            m_bill.SetBillCell(line, SalesField::Settle, T("现金"));
        m_bill.SetBillCell(line, SalesField::ProductNo, d.m_strProductNo);
        m_bill.SetBillCell(line, SalesField::Remark, d.m_strRemark);
        m_bill.SetBillCell(line, SalesField::WarehouseCode, d.m_strWarehouseCode);
    } else if (!m_bill.IsDecoration()) {
        const int line = m_bill.AddBillRow();
        m_bill.SetBillCell(line, OrderField::Link, m_bill.m_strBillCode);
        m_bill.SetBillCell(line, OrderField::Code, code);
        m_bill.SetBillCell(line, OrderField::Category, category);
        m_bill.SetBillCell(line, OrderField::Name, d.m_strName);
        m_bill.SetBillCell(line, OrderField::Spec, d.m_strModel);
        m_bill.SetBillCell(line, OrderField::State, T("未下单"));
        m_bill.SetBillCell(line, OrderField::Qty, T("1"));
        m_bill.SetBillCell(line, OrderField::Unit, d.m_strUnit);
        m_bill.SetBillCell(line, OrderField::Delivery, m_bill.m_strDeliveryDate);
        m_bill.SetBillCell(line, OrderField::WarehouseCode, d.m_strWarehouseCode);
        m_bill.SetBillCell(line, OrderField::Date, m_bill.m_strBillDate);
        m_bill.SetBillCell(line, OrderField::Customer, m_bill.m_strOrderCustomer);
    }
    m_bill.m_lines.RedrawBill();
    // Also brings the find text to the window, which OnNewProduct had set to the category.
    m_bill.UpdateData(false);
}
