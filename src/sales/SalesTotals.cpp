// Totals with piece lists, the settlement boxes and the header fields copied into the lines.
#include "sales/SalesBill.h"

#include "common/ChoiceGridCtrl.h"
#include "core/MessageBox.h"
#include "core/VendaronApp.h"
#include "save/StockModel.h"
#include "db/DbValues.h"

namespace {

QString T(const char* s)
{
    return QString::fromUtf8(s);
}

} // namespace

bool CSalesBill::TotalsGuardPasses(const QString& t)
{
    if (t.isEmpty())
        return false;
    if (t.startsWith(QLatin1Char('-'))) {
        const QChar last = t.back();
        if (!(last >= QLatin1Char('1') && last <= QLatin1Char('9')))
            return false;
    }
    if (t.endsWith(QLatin1Char('.')))
        return false;
    if (t.endsWith(QLatin1String(".0")))
        return false;
    return true;
}

bool CSalesBill::RecalcTotals()
{
    return RecalcTotalsImpl(true, m_strOtherIncomeText);
}

bool CSalesBill::RecalcTotalsPlain()
{
    return RecalcTotalsImpl(false, m_strOtherExpenseText);
}

bool CSalesBill::RecalcTotalsImpl(bool pieces, const QString& guardText)
{
    if (!IsSalesBill())
        return true;
    if (!TotalsGuardPasses(guardText))
        return true;
    UpdateData(true);
    m_dOtherIncome = SalesValue(m_strOtherIncomeText.trimmed());
    m_dOtherExpense = SalesValue(m_strOtherExpenseText.trimmed());
    double sum = m_dOtherIncome - m_dOtherExpense;
    for (int r = 1; r < m_nBillRows; ++r) {
        if (pieces) {
            const QString list = BillCell(r, 25);
            if (!list.isEmpty()) {
                const StockModel::Pieces p = StockModel::ParsePieces(list);
                if (!p.ok) {
                    AfxMessageBox(StockModel::BadPieceText(p.badToken), MB_OK);
                    if (m_gridBill)
                        m_gridBill->Invalidate();
                    return false;
                }
                SetBillCell(r, 24, QString::asprintf("%d", p.count));
                SetBillCell(r, 7, SalesTrimZeros(QString::asprintf("%f", p.total)));
            }
        }
        const double amount = SalesValue(BillCell(r, 7).trimmed()) * SalesValue(BillCell(r, 9).trimmed());
        SetBillCell(r, 20, DbValues::CentsText(amount, 8));
        sum += amount;
    }
    if (m_gridBill)
        m_gridBill->Invalidate();
    m_dTotal = SalesValue(DbValues::CentsText(sum, 8).trimmed());
    UpdateData(false);
    return true;
}

// ---- Settlement boxes ---------------------------------------------------------------------------

void CSalesBill::SetSettlementCells(bool cash)
{
    for (int r = 1; r < m_nBillRows; ++r)
        SetBillCell(r, 11, cash ? T("现金") : T("赊帐"));
}

void CSalesBill::ApplyAdvanceRule()
{
    if (m_bCredit) {
        ShowControl(IDC_SALES_ADVANCE, true);
        ShowControl(IDC_SALES_ADVANCE_LABEL, true);
        m_bBank = 0;
    } else {
        m_dAdvance = 0;
        ShowControl(IDC_SALES_ADVANCE, false);
        ShowControl(IDC_SALES_ADVANCE_LABEL, false);
    }
}

void CSalesBill::OnCreditClicked()
{
    UpdateData(true);
    SetSettlementCells(!m_bCredit);
    m_bCash = m_bCredit ? 0 : 1;
    ApplyAdvanceRule();
    if (!m_bBank)
        m_strBankCaption = T("银行");
    UpdateData(false);
    if (m_gridBill)
        m_gridBill->Invalidate();
}

void CSalesBill::OnCashClicked()
{
    UpdateData(true);
    m_bCredit = m_bCash ? 0 : 1;
    SetSettlementCells(!m_bCredit);
    if (m_bCash)
        m_bBank = 0;
    ApplyAdvanceRule();
    if (!m_bBank)
        m_strBankCaption = T("银行");
    UpdateData(false);
    if (m_gridBill)
        m_gridBill->Invalidate();
}

void CSalesBill::OnBankClicked()
{
    UpdateData(true);
    if (m_bBank) {
        m_bCash = 1;
        EnableControl(IDC_SALES_CASH, false);
        m_bCredit = 0;
    } else {
        EnableControl(IDC_SALES_CASH, true);
    }
    ApplyAdvanceRule();
    if (m_bBank) {
        const int bank = m_pfnChooseBank ? m_pfnChooseBank() : -1;
        if (bank >= 0 && bank < 5) {
            theApp.GetBankColumn(theApp.m_strBankName[bank]);
            m_strBankCaption = theApp.m_strBankName[bank];
        } else {
            m_bBank = 0;
        }
    }
    if (!m_bBank)
        m_strBankCaption = T("银行");
    SetSettlementCells(m_bCash);
    UpdateData(false);
    if (m_gridBill)
        m_gridBill->Invalidate();
}

// ---- Header fields into the lines ------------------------------------------------------------------

void CSalesBill::OnBillDateChanged()
{
    UpdateData(true);
    const int field = IsSalesBill() ? 6 : 25;
    for (int r = 1; r < m_nBillRows; ++r)
        SetBillCell(r, field, m_strBillDate);
    if (m_gridBill)
        m_gridBill->Invalidate();
}

void CSalesBill::OnDeliveryDateChanged()
{
    UpdateData(true);
    // field 14 of a sales line is its 拼音码: only orders carry the delivery date there
    if (IsSalesBill())
        return;
    for (int r = 1; r < m_nBillRows; ++r)
        SetBillCell(r, 14, m_strDeliveryDate);
    if (m_gridBill)
        m_gridBill->Invalidate();
}

void CSalesBill::OnDocNoChanged()
{
    UpdateData(true);
    m_strDocNo = m_strDocNo.trimmed();
    if (m_strDocNo.contains(QLatin1Char(' ')))
        AfxMessageBox(T("单据编号中不能有空格"), MB_OK);
    if (m_gridBill)
        m_gridBill->Invalidate();
}
