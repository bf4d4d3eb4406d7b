// The catalogue pane's commands on the entry: tree copy, opening fill, category filter,
// picks, finding, narrowing and new products.
#include "sales/SalesBill.h"

#include "common/ChoiceGridCtrl.h"
#include "common/SaveBoxes.h"
#include "core/LoginService.h"
#include "core/MessageBox.h"
#include "core/OperatorFiles.h"
#include "core/TextFile.h"
#include "core/VendaronApp.h"
#include "save/ProductWrite.h"

#include <QFile>
#include <QTemporaryFile>

namespace {

QString T(const char* s)
{
    return QString::fromUtf8(s);
}

} // namespace

bool CSalesBill::s_bProductPicture = false;

QString CSalesBill::PrepareTreeFile()
{
    const QString source = theApp.m_strDataDir + T("产品类别.txt");
    if (!QFile::exists(source))
        return {};
    if (OperatorFiles::IsFileNameSafe(theApp.m_strUser)) {
        theApp.WriteOperatorTreeCopy(T("产品类别.txt"), m_bWarehouseAllowed);
        return IsAdministrator() ? source : theApp.OperatorCopyPath(theApp.m_strDataDir, T("产品类别.txt"));
    }
    if (IsAdministrator())
        return source;
    // a name that cannot stand in a file name gets no copy files: the same lines, kept aside
    bool ok = false;
    const QByteArray bytes = theApp.OperatorTreeCopyBytes(T("产品类别.txt"), m_bWarehouseAllowed, &ok);
    if (!ok)
        return {};
    m_treeInMemory = std::make_shared<QTemporaryFile>();
    if (!m_treeInMemory->open())
        return {};
    m_treeInMemory->write(bytes);
    m_treeInMemory->flush();
    return m_treeInMemory->fileName();
}

void CSalesBill::OpenCatalogue()
{
    const bool trading = theApp.m_bTradingEdition != 0;
    m_cat.SetGrid(m_gridCatalogue);
    m_cat.BuildCatalogueSql(g_nRights, m_bWarehouseAllowed, trading);
    m_cat.SetUpColumns(trading);
    m_cat.m_bCatalogueReady = false;
    FillCatalogue(m_cat.OpeningQuery(!trading && IsOrderKind(), theApp.m_strWarehouseCode));
    m_cat.m_bCatalogueReady = true;
}

void CSalesBill::FilterCategory(const QString& path)
{
    FirstActionWait();
    m_cat.m_strCategory = path;
    m_cat.m_bCatalogueReady = false;
    FillCatalogue(m_cat.CategoryQuery(path, false, true));
    m_cat.m_bCatalogueReady = true;
    m_nCatRow = m_cat.m_nRows > 1 ? 1 : 0;
    RedrawCatalogue();
}

void CSalesBill::PickCatalogueRow(int r)
{
    FirstActionWait();
    if (!m_cat.m_bCatalogueReady || r < 1 || r >= m_cat.m_nRows)
        return;
    UpdateData(true);
    m_strFind = CatCell(r, "产品名称");
    m_nCatRow = r;
    if (!m_cat.m_pRecordset || m_cat.m_pRecordset->IsEmpty())
        return;
    const QString code = CatCell(r, "产品编码");
    if (code.isEmpty()) {
        AfxMessageBox(T("编码为空，请检查数据"));
        return;
    }
    if (m_cat.FindProduct(code)) {
        const QVariant picture = m_cat.m_pRecordset->GetValue(T("图片"));
        const QByteArray bytes = picture.typeId() == QMetaType::QByteArray ? picture.toByteArray() : QByteArray();
        if (!bytes.isEmpty()) {
            ShowPicture(bytes);
            s_bProductPicture = true;
        } else if (s_bProductPicture) {
            ShowPicture({});
            s_bProductPicture = false;
        }
    }
    UpdateData(false);
    m_held.quantity = 1.0;
    m_held.retailPriceText = CatCell(r, "零售价");
    m_held.price = SalesValue(m_held.retailPriceText);
    AddPickedProduct();
}

void CSalesBill::OnFind()
{
    UpdateData(true);
    int b = 0;
    while (b < m_strFind.size() && m_strFind[b] == QLatin1Char(' '))
        ++b;
    m_strFind = m_strFind.mid(b);
    if (m_strFind.isEmpty())
        return;
    const QString trimmed = TextFile::TrimTrailingBlanks(m_strFind);
    const bool removed = trimmed.size() != m_strFind.size();
    m_strFind = trimmed;
    if (removed && m_nCatRow > 0 && m_bPopup) {
        AddPickedProduct();
        return;
    }
    CompleteCatalogueFill();
    m_cat.m_bCatalogueReady = false;
    const int rows = SearchCatalogue(m_strFind);
    m_cat.m_strCategory.clear();
    if (rows == 0) {
        m_nCatRow = 0;
        s_bProductPicture = false;
        ShowPicture({});
    } else {
        m_nCatRow = 1;
    }
    RedrawCatalogue();
    FocusFind();
    m_cat.m_bCatalogueReady = true;
}

void CSalesBill::OnFindTextChanged()
{
    FirstActionWait();
    UpdateData(true);
    const QString t = m_strFind;
    const bool number = theApp.IsNumber(t);
    const bool lastBlank = !t.isEmpty() && t.back() == QLatin1Char(' ');
    if (!number && !t.isEmpty() && !lastBlank)
        CompleteCatalogueFill();
    if (!number && m_cat.m_nRows > 1 && !t.isEmpty() && !lastBlank) {
        m_cat.Narrow(t);
        if (m_nCatRow >= m_cat.m_nRows)
            m_nCatRow = m_cat.m_nRows - 1;
        RedrawCatalogue();
        return;
    }
    if (m_bPopup || lastBlank)
        OnFind();
}

bool CSalesBill::OnNewProduct()
{
    const QString category = m_cat.m_strCategory;
    if (category.isEmpty()) {
        AfxMessageBox(T("请选择一个类别!"), MB_OK | MB_ICONINFORMATION);
        return false;
    }
    CProductDetailData d;
    PrefillNewProduct(theApp.SaveContext(), d, category, QString(), QString());
    m_strFind = category;
    d.m_strPinyin = theApp.GetPinyinCode(category);
    d.m_strUnitOne = d.m_strUnitMidQty = d.m_strUnitBaseQty = T("1");
    d.m_strUnit = g_strDefaultUnit;
    d.m_strCostPrice = T("1");
    if (!m_pfnRunProductEditor || !m_pfnRunProductEditor(d))
        return false;
    try {
        const QString duplicate = m_cat.DuplicateMessage(d.m_strName, d.m_strModel);
        if (!duplicate.isEmpty()) {
            AfxMessageBox(duplicate);
            return false;
        }
    } catch (const CDbException& e) {
        AfxMessageBox(e.Description(), MB_OK | MB_ICONWARNING);
        return false;
    }
    CompleteCatalogueFill();
    const int previousRow = m_nCatRow >= 1 && m_nCatRow < m_cat.m_nRows ? m_nCatRow : 1;
    const bool hasPrevious = m_cat.m_nRows > 1;
    NewProductResult out;
    const CSaveOutcome saved =
        SaveNewProduct(theApp.SaveContext(), d, hasPrevious,
                       hasPrevious ? m_cat.CellText(previousRow, PF_ORDER) : QString(), out);
    ShowSaveOutcome(saved);
    if (!saved)
        return false;

    // the new catalogue row
    const int row = m_cat.m_nRows++;
    if (m_gridCatalogue) {
        m_gridCatalogue->ResizeRows(m_cat.m_nRows);
        m_gridCatalogue->SetRowPixels(row, 18);
        m_gridCatalogue->SetCellText(row, 0, QString::asprintf("%d", row));
    }
    auto cell = [&](const char* field, const QString& text) { m_cat.SetCellText(row, m_cat.FieldPosition(T(field)), text); };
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
    RedrawCatalogue();

    // the line of the kind
    if (IsSalesBill()) {
        const int line = AddBillRow();
        SetBillCell(line, 2, m_strBillCode);
        SetBillCell(line, 3, out.code);
        SetBillCell(line, 4, category);
        SetBillCell(line, 5, d.m_strName);
        SetBillCell(line, 21, d.m_strModel);
        SetBillCell(line, 6, m_strBillDate);
        SetBillCell(line, 7, T("1"));
        SetBillCell(line, 8, d.m_strUnit);
        SetBillCell(line, 10, theApp.GetWarehouseName(d.m_strWarehouseCode));
        if (m_bCredit)
            SetBillCell(line, 11, T("赊帐"));
        else if (m_bCash)
            SetBillCell(line, 11, T("现金"));
        SetBillCell(line, 16, d.m_strProductNo);
        SetBillCell(line, 18, d.m_strRemark);
        SetBillCell(line, 19, d.m_strWarehouseCode);
    } else if (!IsDecoration()) {
        const int line = AddBillRow();
        SetBillCell(line, 2, m_strBillCode);
        SetBillCell(line, 3, out.code);
        SetBillCell(line, 4, category);
        SetBillCell(line, 5, d.m_strName);
        SetBillCell(line, 10, d.m_strModel);
        SetBillCell(line, 8, T("未下单"));
        SetBillCell(line, 7, T("1"));
        SetBillCell(line, 6, d.m_strUnit);
        SetBillCell(line, 14, m_strDeliveryDate);
        SetBillCell(line, 22, d.m_strWarehouseCode);
        SetBillCell(line, 25, m_strBillDate);
        SetBillCell(line, 29, m_strOrderCustomer);
    }
    if (m_gridBill)
        m_gridBill->Invalidate();
    UpdateData(false);
    return true;
}
