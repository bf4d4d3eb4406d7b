/*
 * Builds the title, texts and column widths of a printed sales bill, and runs the print and Excel
 * commands of the bill screen. The SalesPrint functions work on plain values and files without
 * knowing the bill; CSalesBillPrint collects the values from m_bill and passes the results on.
 * Besides its arguments, PrintGrid is preceded by the grid's window text and the globals
 * g_strPrintRemark, g_dPrintAmount and g_nPrintColumn, so these must be set before the call. A
 * production order goes out through the m_pfnPrintSheet callback instead, and the workbook is
 * written from rows taken from the grid beforehand.
 */
#include "sales/SalesPrint.h"

#include "core/Utf8.h"
#include "db/ValueText.h"

#include "common/ChoiceGridCtrl.h"
#include "common/CustomerFirms.h"
#include "common/GridPrint.h"
#include "common/GridRowsTaken.h"
#include "common/GridWorkbook.h"
#include "common/PrintGlobals.h"
#include "common/PrintTitle.h"
#include "core/CompanyInfo.h"
#include "core/Gbk.h"
#include "core/TextFile.h"
#include "core/VendaronApp.h"
#include "sales/SalesBill.h"
#include "sales/BillFields.h"
#include "db/DbValues.h"

#include <QFile>

#include <memory>

namespace {

// Looked for in the finished title by OnPrint; a match leaves the settlement out of the customer
// line.
QString Crastel()
{
    return QStringLiteral("Crastel");
}

} // namespace

namespace SalesPrint {

// When the read fails, *line is emptied, so OnPrint can ignore the result and go on with an empty
// text.
bool ReadCompanyLine(QString* line)
{
    bool ok = false;
    const QString first = TextFile::ReadFirstLine(theApp.m_strDataDir + T("Info.txt"), &ok);
    *line = ok ? TextFile::TrimRight(first) : QString();
    return ok;
}

QString BillTitle(const QString& companyPart, const QString& mode)
{
    if (mode == T("销售单") && companyPart.contains(CustomerFirm::Ostrel()))
        return companyPart + T("批发送货单");
    return companyPart + mode;
}

QString CustomerText(const CustomerLine& line, bool withSettlement)
{
    // The blanks fill the field even for an empty name, so the text after it starts at a fixed
    // place. In GBK " 客户:" takes 6 of the 30 bytes, which leaves 24 for name, delivery mark and
    // blanks: a name of 4 Chinese characters without the mark is followed by 16 blanks.
    QString s = line.deliver ? T(" 客户:") + line.customer + T("(发货)") + QString(30, QLatin1Char(' '))
                             : T(" 客户:") + line.customer + QString(32, QLatin1Char(' '));
    s = Gbk::LeftBytes(s, 30);
    if (withSettlement) {
        // Any settlement other than 现金, an empty one included, prints as 月结; the bank flag
        // overrides both.
        QString word = line.settlement == T("现金") ? T("现金") : T("月结");
        if (line.bank)
            word = T("银行");
        s += T("结账方式:") + word + T("   ");
    }
    s += T("№:");
    if (!line.warehouseCode.isEmpty())
        s += line.warehouseCode + T("-");
    const QString docNo = TextFile::TrimRight(line.docNo);
    if (!docNo.isEmpty())
        s += docNo + T("-");
    // Bill code 123 prints as 000123, and a code longer than six characters stays whole. With
    // warehouse code A and document number 55 the end reads "№:A-55-000123".
    s += line.billCode.rightJustified(6, QLatin1Char('0'));
    return s;
}

QString AmountsText(const Amounts& a)
{
    QString s = T("制表人:") + a.handler + T("  财务:        送货:         收货人:        ");
    const struct {
        const char* label;
        double value;
    } parts[] = {{" 已收订金：", a.deposit}, {" 预收款：", a.advance}, {" 其它收入：", a.otherIncome},
                 {" 其它支出：", a.otherExpense}};
    for (const auto& p : parts)
        if (p.value > 0)
            s += T(p.label) + DbValues::PlainCentsText(p.value) + T("元");
    // Only positive prepayments reduce the balance: a total of 1000 with deposit 200 and advance
    // 300 leaves 500. With neither, balance still equals the total and no 余款 is printed.
    double balance = a.total;
    if (a.deposit > 0)
        balance -= a.deposit;
    if (a.advance > 0)
        balance -= a.advance;
    if (balance != a.total)
        s += T(" 余款：") + DbValues::PlainCentsText(balance) + T("元");
    return s;
}

QString WholesaleText(const QString& handler, const QString& address, const QString& phone)
{
    return T("制单:") + handler + T("   财务:         送货:        地址:") + address + T(" 电话/传真:") + phone;
}

bool ReadWidthFile(const QString& path, QVector<std::pair<int, int>>* fieldWidths)
{
    bool ok = false;
    const QStringList lines = TextFile::ReadLines(path, &ok);
    if (!ok)
        return false;
    int field = 1;
    for (QString line : lines) {
        if (field > 21)
            break;
        const int comment = line.indexOf(QLatin1Char(';'));
        if (comment >= 0)
            line = line.left(comment);
        if (line.trimmed().isEmpty())
            continue;
        // The field number advances only for lines that hold something: "200;x", ";y", "240" give
        // {1,200} and {2,240}.
        fieldWidths->push_back({field++, LeadingInt(line)});
    }
    // A readable file without any width still counts as read, so OnPrint does not fall back to the
    // default widths.
    return true;
}

QVector<std::pair<int, int>> DefaultWidths(bool ostrel, bool pieceDetail)
{
    using namespace SalesField;
    if (ostrel)
        return {{Name, 160}, {Spec, 130}, {Qty, 80}, {Unit, 70}, {Price, 120}, {Amount, 135}, {Remark, 600}};
    QVector<std::pair<int, int>> w{{Name, 200},  {Spec, 240},   {Qty, 100},   {Unit, 70},
                                   {Price, 140}, {Amount, 150}, {Remark, 400}};
    // Remark is listed a second time on purpose of order: OnPrint applies the pairs in sequence,
    // so the later 0 replaces the 400 and makes room for the two piece columns.
    if (pieceDetail)
        w << std::pair{Remark, 0} << std::pair{Pieces, 80} << std::pair{PieceList, 320};
    return w;
}

} // namespace SalesPrint

// ---- The screen's commands -------------------------------------------------------------------------

void CSalesBillPrint::OnPrint()
{
    m_bill.UpdateData(true);
    m_bill.RecalcTotalsPlain();
    g_strPrintRemark = m_bill.m_strRemark.isEmpty() ? QString() : T("备注：") + m_bill.m_strRemark;
    QString info;
    SalesPrint::ReadCompanyLine(&info);
    const QString company = CompanyTitle(info);
    const QString title = SalesPrint::BillTitle(company, m_bill.m_strMode);
    if (m_bill.IsProductionOrder()) {
        if (m_bill.Questions().Confirm(T("如果需要保存后再打印，请从订单查询中打印！\r\n确实要现在打印吗？")))
            PrintProductionSheet();
        g_strPrintRemark.clear();
        return;
    }
    if (m_bill.IsPartsOrder() || m_bill.IsDecoration()) {
        m_bill.ShowOutcome(CSaveOutcome::Refusal(m_bill.IsPartsOrder() ? T("请从配件单查询中打印") : T("请从装修单查询中打印")));
        g_strPrintRemark.clear();
        return;
    }
    if (!m_bill.IsSalesBill() || !m_bill.m_gridBill)
        return;
    const bool ostrel = title.contains(CustomerFirm::Ostrel());
    SalesPrint::CustomerLine line;
    line.customer = m_bill.BillCell(1, SalesField::Customer);
    line.deliver = m_bill.m_bDeliver != 0;
    line.settlement = m_bill.BillCell(1, SalesField::Settle);
    line.bank = m_bill.m_bBank != 0;
    line.warehouseCode = m_bill.BillCell(1, SalesField::WarehouseCode);
    line.docNo = m_bill.m_strDocNo;
    line.billCode = m_bill.BillCell(1, SalesField::Link);
    const QString text2 = SalesPrint::CustomerText(line, !title.contains(Crastel()));
    SalesPrint::Amounts amounts;
    amounts.handler = m_bill.m_strHandler;
    amounts.deposit = m_bill.m_dDeposit;
    amounts.advance = m_bill.m_dAdvance;
    amounts.otherIncome = m_bill.m_dOtherIncome;
    amounts.otherExpense = m_bill.m_dOtherExpense;
    amounts.total = m_bill.m_dTotal;
    QString text1 = SalesPrint::AmountsText(amounts);

    // The widths are global and outlast a print; without this reset, a column that gets no pair
    // below would keep its earlier width.
    std::fill(std::begin(g_nPrintColumn), std::end(g_nPrintColumn), 0);
    QVector<std::pair<int, int>> widths;
    // Whether the piece columns get widths is decided by the first bill line alone.
    if (!SalesPrint::ReadWidthFile(theApp.m_strAppDir + T("打印销售列表宽.txt"), &widths))
        widths = SalesPrint::DefaultWidths(ostrel, !m_bill.BillCell(1, SalesField::PieceList).isEmpty());
    for (const auto& [field, width] : widths) {
        if (field < 1 || field > m_bill.m_nBillFields)
            continue;
        // Widths are listed by field but printed by grid column, so each field is mapped to its
        // present column. The range checks here and above guard both array accesses, since field
        // numbers from the file may exceed the bill's fields.
        const int col = m_bill.m_nBillCol[field];
        if (col >= 0 && col < PRINT_COLUMNS)
            g_nPrintColumn[col] = width;
    }
    // The wholesale note replaces the amounts line built above; only the first line of the address
    // is used, and an unreadable telephone file leaves the number blank.
    if (ostrel) {
        const CompanyInfo::Info firm = CompanyInfo::Load(theApp.m_strDataDir, theApp.m_strCompany);
        const QString address = firm.address.section(T("\r\n"), 0, 0);
        bool ok = false;
        const QString phone = TextFile::ReadFirstLine(theApp.m_strAppDir + T("销售电话.txt"), &ok);
        text1 = SalesPrint::WholesaleText(m_bill.m_strHandler, address, ok ? TextFile::TrimRight(phone) : QString());
    }
    m_bill.m_gridBill->SetWindowText(title);
    g_dPrintAmount = m_bill.m_dTotal;
    PrintGrid(m_bill.m_gridBill, text1, text2, QString());
    // Reset so that this bill's remark and amount do not linger in the globals for a later print.
    g_strPrintRemark.clear();
    g_dPrintAmount = 0;
}

void CSalesBillPrint::PrintProductionSheet()
{
    // Row 0 is not a bill line, so a row count of 1 means there is nothing to print.
    if (m_bill.m_nBillRows <= 1 || !m_bill.m_pfnPrintSheet)
        return;
    PRODUCTION_SHEET_REQUEST request;
    request.grid = m_bill.m_gridBill;
    // the chosen line, or the first, then shown chosen
    request.row = m_bill.m_gridBill ? m_bill.m_gridBill->ChooseFirstIfNone() : -1;
    if (request.row < 1)
        return;
    // Hands over the column of each field, bounded by both array sizes.
    for (int k = 0; k < SALES_MAX_FIELDS && k < int(request.columnMap.size()); ++k)
        request.columnMap[size_t(k)] = m_bill.m_nBillCol[k];
    request.customer = m_bill.BillCell(request.row, OrderField::Customer);
    request.noSuffix = m_bill.m_strDocNo;
    QString info;
    request.title = SalesPrint::ReadCompanyLine(&info)
                        ? CompanyTitle(info) + T("生产制造单")
                        : CustomerFirm::Ostrel() + T("家具有限公司生产制造单");
    m_bill.m_pfnPrintSheet(request);
}

void CSalesBillPrint::OnExcel()
{
    if (!m_bill.m_gridBill || !m_bill.m_pfnChooseExcelFile)
        return;
    const QString path = m_bill.m_pfnChooseExcelFile();
    if (path.isEmpty())
        return;
    // the visible columns with their field titles, rows 1 … m_nBillRows-1 under them: taken
    // now, written row by row beside the window
    QStringList titles;
    // m_nBillOrder maps column to field, the reverse of m_nBillCol; column 0 gets an empty title
    // so that list positions equal column numbers.
    for (int col = 0; col <= m_bill.m_nBillFields; ++col)
        titles << (col > 0 ? m_bill.m_szBillField[m_bill.m_nBillOrder[col]] : QString());
    auto rows = std::make_shared<CGridRowsTaken>(*m_bill.m_gridBill);
    const GridSheetRows sheet =
        rows->VisibleSheet(m_bill.m_nBillFields, [&titles](int col) { return titles.value(col); });
    QString failure;
    // The lambda holds rows as well as sheet, although it returns only sheet, so the taken rows
    // live as long as the writer does.
    if (!ExportWorkbookBesideWindow(m_bill.m_gridBill, path, [rows, sheet] { return std::vector<GridSheetRows>{sheet}; },
                                    &failure)) {
        // An export can end without a failure text; then nothing is shown and the workbook is not
        // opened.
        if (!failure.isEmpty())
            m_bill.ShowOutcome(CSaveOutcome::Failure(failure));
        return;
    }
    ShowSavedWorkbook(path);
}
