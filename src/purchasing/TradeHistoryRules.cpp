#include "purchasing/TradeHistoryRules.h"

#include "common/BoxDate.h"
#include "common/GridCtrl.h"
#include "common/PrintGlobals.h"
#include "core/Gbk.h"
#include "core/MessageBox.h"
#include "core/Rights.h"
#include "core/TextFile.h"
#include "core/Utf8.h"
#include "core/VendaronApp.h"
#include "db/Connection.h"
#include "save/StockModel.h"

#include <QDateTime>

#include <algorithm>

namespace {

constexpr unsigned kCentred = DT_CENTER | DT_WORDBREAK | DT_NOPREFIX;

} // namespace

CTradeHistoryModel::CTradeHistoryModel() = default;
CTradeHistoryModel::~CTradeHistoryModel() = default;

bool CTradeHistoryModel::PurchasesVisible() const
{
    return HasRight(RIGHT_RECEIPT_QUERY);
}

bool CTradeHistoryModel::SalesVisible() const
{
    return HasRight(RIGHT_SALES_QUERY);
}

int CTradeHistoryModel::PurchaseField(int col, int fields)
{
    if (fields >= 19 && col == 10)
        return 19;
    if (fields >= 19 && col == 19)
        return 10;
    return col;
}

void CTradeHistoryModel::SetUpGrid(CGridCtrl& grid, const CRecordset& rs, bool purchase)
{
    const int n = rs.GetFieldCount();
    grid.ResizeCols(n + 1);
    grid.ResizeRows(1);
    grid.SetHeaderRows(1);
    grid.SetHeaderCols(1);
    grid.SetCellsEditable(false);
    grid.SetBodyBkColor(purchase ? QColor(255, 255, 224) : QColor(204, 232, 207));
    for (int c = 0; c <= n; ++c) {
        const int k = purchase ? PurchaseField(c, n) : c;
        GRID_CELL cell;
        cell.nRow = 0;
        cell.nCol = c;
        cell.nMask = GRID_MASK_TEXT | GRID_MASK_FORMAT;
        cell.nFormat = kCentred;
        int width = 40;
        if (k == 0) {
            cell.strText = T("序号");
        } else {
            const CDbField& f = rs.GetField1(k);
            cell.strText = f.name;
            const int size = f.type == adDate ? 255 : f.definedSize;
            width = std::min(std::max(size, Gbk::ByteLength(f.name)), 15) * 10;
            if (k == 1 || k == 3 || k == 4 || k == 13 || k == 14)
                width = 0;
        }
        grid.SetCell(&cell);
        grid.SetColPixels(c, width);
    }
}

void CTradeHistoryModel::Fill(CGridCtrl& grid, CRecordset& rs, bool purchase)
{
    double& qty = purchase ? m_dPurchaseQty : m_dSalesQty;
    double& amount = purchase ? m_dPurchaseAmount : m_dSalesAmount;
    qty = amount = 0;
    grid.ResizeRows(1);
    const int n = rs.GetFieldCount();
    grid.ResizeRows(rs.GetRecordCount() + 1);
    const int qtyIndex = rs.FieldIndex(T("数量")), priceIndex = rs.FieldIndex(T("单价"));
    int r = 0;
    if (!rs.IsEmpty())
        rs.MoveFirst();
    for (; !rs.IsEmpty() && !rs.IsEOF(); rs.MoveNext()) {
        ++r;
        grid.SetRowPixels(r, 18);
        grid.SetCellText(r, 0, QString::number(r));
        for (int c = 1; c <= n; ++c) {
            GRID_CELL cell;
            cell.nRow = r;
            cell.nCol = c;
            cell.nMask = GRID_MASK_TEXT | GRID_MASK_FORMAT;
            cell.nFormat = kCentred;
            cell.strText = theApp.GetFieldText(rs, (purchase ? PurchaseField(c, n) : c) - 1);
            grid.SetCell(&cell);
        }
        // quantity and price by name: the line tables keep them at different positions
        const double q = qtyIndex >= 0 ? StockModel::Atof(theApp.GetFieldText(rs, qtyIndex)) : 0;
        const double u = priceIndex >= 0 ? StockModel::Atof(theApp.GetFieldText(rs, priceIndex)) : 0;
        qty += q;
        amount += q * u;
    }
    (purchase ? m_nPurchaseRows : m_nSalesRows) = r + 1;
}

void CTradeHistoryModel::OpenPurchases(const QString& table, const QString& tail, const QVariantList& params)
{
    if (!m_pPurchaseRs)
        m_pPurchaseRs = std::make_unique<CRecordset>();
    m_pPurchaseRs->Open(*theApp.m_pConnection, T("SELECT * FROM %1 WHERE 产品编码=?").arg(table) + tail,
                        QVariantList{m_nProductCode} + params);
}

void CTradeHistoryModel::OpenSales(const QString& tail, const QVariantList& params)
{
    if (!m_pSalesRs)
        m_pSalesRs = std::make_unique<CRecordset>();
    m_pSalesRs->Open(*theApp.m_pConnection, T("SELECT * FROM 销货明细 WHERE 产品编码=?") + tail,
                     QVariantList{m_nProductCode} + params);
}

void CTradeHistoryModel::Open()
{
    if (!m_today.isValid())
        m_today = QDate::currentDate();
    OpenPurchases(T("进货明细"), T(" order by 日期"), {});
    m_strFrom = QStringLiteral("%1-%2-01").arg(m_today.year()).arg(m_today.month());
    m_strTo = QStringLiteral("%1-%2-%3").arg(m_today.year()).arg(m_today.month()).arg(m_today.day());
    SetUpGrid(*m_pPurchaseGrid, *m_pPurchaseRs, true);
    Fill(*m_pPurchaseGrid, *m_pPurchaseRs, true);
    OpenSales(T(" order by 日期"), {});
    CRecordset& sales = *m_pSalesRs;
    if (!sales.IsEmpty()) {
        sales.MoveFirst();
        m_strFrom = theApp.GetFieldText(sales, T("日期")).section(QLatin1Char(' '), 0, 0);
        sales.MoveLast();
        m_strTo = theApp.GetFieldText(sales, T("日期")).section(QLatin1Char(' '), 0, 0);
    }
    SetUpGrid(*m_pSalesGrid, sales, false);
    Fill(*m_pSalesGrid, sales, false);
}

bool CTradeHistoryModel::Query()
{
    const QDate from = ParseBoxDate(m_strFrom), to = ParseBoxDate(m_strTo);
    if (!from.isValid() || !to.isValid())
        return false;
    const QString range = T(" AND (日期>=?) AND (日期<?) ORDER By 日期");
    const QVariantList params{QDateTime(from, QTime(0, 0)), QDateTime(to.addDays(1), QTime(0, 0))};
    // the period lists the ordinary purchase lines, also while 外购 is ticked
    OpenPurchases(T("进货明细"), range, params);
    Fill(*m_pPurchaseGrid, *m_pPurchaseRs, true);
    OpenSales(range, params);
    Fill(*m_pSalesGrid, *m_pSalesRs, false);
    return true;
}

void CTradeHistoryModel::OutsourcedSwitch(bool ticked)
{
    m_bOutsourced = ticked;
    OpenPurchases(ticked ? T("外购明细") : T("进货明细"), QString(), {});
    SetUpGrid(*m_pPurchaseGrid, *m_pPurchaseRs, true);
    Fill(*m_pPurchaseGrid, *m_pPurchaseRs, true);
}

bool CTradeHistoryModel::DeleteLine(int purchaseRow, int salesRow)
{
    const bool purchase = purchaseRow >= 1 && purchaseRow < m_nPurchaseRows;
    const bool sales = !purchase && salesRow >= 1 && salesRow < m_nSalesRows;
    if (!purchase && !sales) {
        AfxMessageBox(T("请选择要删除的行！"), MB_OK | MB_ICONINFORMATION);
        return false;
    }
    // each half is deleted from only by those who may see it
    if (!(purchase ? PurchasesVisible() : SalesVisible())) {
        AfxMessageBox(NoRightText(), MB_OK | MB_ICONINFORMATION);
        return false;
    }
    CRecordset& rs = purchase ? *m_pPurchaseRs : *m_pSalesRs;
    CGridCtrl& grid = purchase ? *m_pPurchaseGrid : *m_pSalesGrid;
    const int row = purchase ? purchaseRow : salesRow;
    // the line by its key (the grid's 序号 column), not by its position in the recordset
    const QString key = grid.GetCellText(row, 1).trimmed();
    bool found = false;
    if (!rs.IsEmpty())
        for (rs.MoveFirst(); !rs.IsEOF(); rs.MoveNext())
            if (theApp.GetFieldText(rs, 0) == key) {
                found = true;
                break;
            }
    if (!found || key.isEmpty())
        return false;
    if (theApp.GetFieldText(rs, T("结帐情况")) != T("现金")) {
        AfxMessageBox(T("未结帐，不能删除！"), MB_OK | MB_ICONINFORMATION);
        return false;
    }
    if (AfxMessageBox(T("确实要删除吗？"), MB_YESNO | MB_ICONINFORMATION) != IDYES)
        return false;
    try {
        rs.Delete();
    } catch (const CDbException& e) {
        AfxMessageBox(e.Description(), MB_OK | MB_ICONWARNING);
        return false;
    }
    Fill(grid, rs, purchase);
    return true;
}

void CTradeHistoryModel::PreparePurchasePrint()
{
    m_pPurchaseGrid->SetWindowText(T("进货单明细"));
    std::fill(std::begin(g_nPrintColumn), std::end(g_nPrintColumn), 0);
    const int n = m_pPurchaseGrid->GetCols() - 1;
    for (int k : {5, 6, 7, 8, 9, 17, 19})
        for (int c = 1; c <= n; ++c)
            if (PurchaseField(c, n) == k)
                g_nPrintColumn[c] = 1;
}

void CTradeHistoryModel::PrepareSalesPrint()
{
    CGridCtrl& grid = *m_pSalesGrid;
    const QString widthFile = theApp.m_strDataDir + T("打印销货查询列表宽.txt");
    const int n = grid.GetCols() - 1;
    bool ok = false;
    const QStringList lines = TextFile::ReadLines(widthFile, &ok);
    if (ok) {
        for (int i = 0; i <= n && i < lines.size(); ++i)
            grid.SetColPixels(i, std::max(0, lines[i].section(QLatin1Char(';'), 0, 0).trimmed().toInt()));
    } else {
        QStringList widths;
        for (int i = 0; i <= n; ++i)
            widths << QString::number(grid.GetColPixels(i));
        TextFile::WriteLines(widthFile, widths, LineEnd::CrCrLf);
    }
    grid.SetWindowText(T("销货单明细"));
    std::fill(std::begin(g_nPrintColumn), std::end(g_nPrintColumn), 0);
    for (int c : {5, 6, 7, 8, 9, 18, 20})
        if (c <= n)
            g_nPrintColumn[c] = 1;
}
