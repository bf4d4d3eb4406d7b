// Totals with piece lists, the settlement boxes and the header fields copied into the lines.
#include "sales/SalesTotals.h"

#include "core/Utf8.h"
#include "sales/SalesBill.h"
#include "sales/BillFields.h"

#include "core/VendaronApp.h"
#include "save/StockModel.h"
#include "db/DbValues.h"

// The texts 12. and 12.0 wait, because 12.05 may follow; a lone minus sign fails the digit test,
// while -5 passes. Whether the text is a number is not checked.
bool CSalesTotals::TotalsGuardPasses(const QString& t)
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

bool CSalesTotals::RecalcTotals()
{
    return RecalcTotalsImpl(true, m_bill.m_strOtherIncomeText);
}

bool CSalesTotals::RecalcTotalsPlain()
{
    return RecalcTotalsImpl(false, m_bill.m_strOtherExpenseText);
}

// True means that no piece list was refused, not that totals were made: an order, or a guard text
// not yet ready, returns true with nothing changed.
bool CSalesTotals::RecalcTotalsImpl(bool pieces, const QString& guardText)
{
    if (!m_bill.IsSalesBill())
        return true;
    if (!TotalsGuardPasses(guardText))
        return true;
    m_bill.UpdateData(true);
    m_bill.m_dOtherIncome = SalesValue(m_bill.m_strOtherIncomeText.trimmed());
    m_bill.m_dOtherExpense = SalesValue(m_bill.m_strOtherExpenseText.trimmed());
    // Other income and expense count once per bill: 20 and 5 start the sum at 15, and a line of 2
    // at 10 brings it to 35.
    double sum = m_bill.m_dOtherIncome - m_bill.m_dOtherExpense;
    for (int r = 1; r < m_bill.m_nBillRows; ++r) {
        if (pieces) {
            const QString list = m_bill.BillCell(r, SalesField::PieceList);
            // A line with a piece list has its piece count and quantity rewritten from it; one
            // with an empty list keeps the quantity in its cell.
            if (!list.isEmpty()) {
                const StockModel::Pieces p = StockModel::ParsePieces(list);
                if (!p.ok) {
                    m_bill.ShowOutcome(CSaveOutcome::Refusal(StockModel::BadPieceText(p.badToken)));
                    // Lines above the refused one already hold their new quantity and amount, so
                    // the grid is redrawn before leaving; m_dTotal is not recomputed.
                    m_bill.m_lines.RedrawBill();
                    return false;
                }
                m_bill.SetBillCell(r, SalesField::Pieces, QString::asprintf("%d", p.count));
                m_bill.SetBillCell(r, SalesField::Qty, SalesTrimZeros(QString::asprintf("%f", p.total)));
            }
        }
        const double amount = SalesValue(m_bill.BillCell(r, SalesField::Qty).trimmed()) * SalesValue(m_bill.BillCell(r, SalesField::Price).trimmed());
        m_bill.SetBillCell(r, SalesField::Amount, DbValues::CentsText(amount, 8));
        // The product itself is added, not the cell's text, so the sum passes through CentsText
        // just once, at the end.
        sum += amount;
    }
    m_bill.m_lines.RedrawBill();
    m_bill.m_dTotal = SalesValue(DbValues::CentsText(sum, 8).trimmed());
    m_bill.UpdateData(false);
    return true;
}

// ---- Settlement boxes ---------------------------------------------------------------------------

void CSalesTotals::SetSettlementCells(bool cash)
{
    for (int r = 1; r < m_bill.m_nBillRows; ++r)
        m_bill.SetBillCell(r, SalesField::Settle, cash ? T("现金") : T("赊帐"));
}

// Reads m_bCredit, so callers settle the flags first and call UpdateData(false) afterwards.
// Without credit the advance is zeroed as its boxes are hidden, so no unseen amount stays in
// m_dAdvance.
void CSalesTotals::ApplyAdvanceRule()
{
    if (m_bill.m_bCredit) {
        m_bill.ShowControl(IDC_SALES_ADVANCE, true);
        m_bill.ShowControl(IDC_SALES_ADVANCE_LABEL, true);
        m_bill.m_bBank = 0;
    } else {
        m_bill.m_dAdvance = 0;
        m_bill.ShowControl(IDC_SALES_ADVANCE, false);
        m_bill.ShowControl(IDC_SALES_ADVANCE_LABEL, false);
    }
}

void CSalesTotals::OnCreditClicked()
{
    m_bill.UpdateData(true);
    SetSettlementCells(!m_bill.m_bCredit);
    m_bill.m_bCash = m_bill.m_bCredit ? 0 : 1;
    ApplyAdvanceRule();
    if (!m_bill.m_bBank)
        m_bill.m_strBankCaption = T("银行");
    m_bill.UpdateData(false);
    m_bill.m_lines.RedrawBill();
}

void CSalesTotals::OnCashClicked()
{
    m_bill.UpdateData(true);
    // A click on cash ends a bank choice either way: ticked, it clears m_bBank below; unticked,
    // credit is on and ApplyAdvanceRule clears it.
    m_bill.m_bCredit = m_bill.m_bCash ? 0 : 1;
    SetSettlementCells(!m_bill.m_bCredit);
    if (m_bill.m_bCash)
        m_bill.m_bBank = 0;
    ApplyAdvanceRule();
    if (!m_bill.m_bBank)
        m_bill.m_strBankCaption = T("银行");
    m_bill.UpdateData(false);
    m_bill.m_lines.RedrawBill();
}

void CSalesTotals::OnBankClicked()
{
    m_bill.UpdateData(true);
    // Bank payment counts as cash, so the cash box is set and locked. Credit must go off before
    // ApplyAdvanceRule, which would otherwise clear m_bBank, and the chooser would be skipped.
    if (m_bill.m_bBank) {
        m_bill.m_bCash = 1;
        m_bill.EnableControl(IDC_SALES_CASH, false);
        m_bill.m_bCredit = 0;
    } else {
        m_bill.EnableControl(IDC_SALES_CASH, true);
    }
    ApplyAdvanceRule();
    if (m_bill.m_bBank) {
        // No chooser, or an answer outside 0 to 4, means that no bank was picked, and m_bBank is
        // withdrawn.
        const int bank = m_bill.m_pfnChooseBank ? m_bill.m_pfnChooseBank() : -1;
        if (bank >= 0 && bank < 5) {
            theApp.GetBankColumn(theApp.m_strBankName[bank]);
            m_bill.m_strBankCaption = theApp.m_strBankName[bank];
        } else {
            m_bill.m_bBank = 0;
        }
    }
    if (!m_bill.m_bBank)
        m_bill.m_strBankCaption = T("银行");
    SetSettlementCells(m_bill.m_bCash);
    m_bill.UpdateData(false);
    m_bill.m_lines.RedrawBill();
}

// ---- Header fields into the lines ------------------------------------------------------------------

void CSalesTotals::OnBillDateChanged()
{
    m_bill.UpdateData(true);
    // Sales bills and orders have line field numbers of their own, so the date's column depends on
    // the kind.
    const int field = m_bill.IsSalesBill() ? SalesField::Date : OrderField::Date;
    for (int r = 1; r < m_bill.m_nBillRows; ++r)
        m_bill.SetBillCell(r, field, m_bill.m_strBillDate);
    m_bill.m_lines.RedrawBill();
}

void CSalesTotals::OnDeliveryDateChanged()
{
    m_bill.UpdateData(true);
    // field 14 of a sales line is its 拼音码: only orders carry the delivery date there
    if (m_bill.IsSalesBill())
        return;
    for (int r = 1; r < m_bill.m_nBillRows; ++r)
        m_bill.SetBillCell(r, OrderField::Delivery, m_bill.m_strDeliveryDate);
    m_bill.m_lines.RedrawBill();
}

void CSalesTotals::OnDocNoChanged()
{
    m_bill.UpdateData(true);
    m_bill.m_strDocNo = m_bill.m_strDocNo.trimmed();
    // Trimmed first, so only a space inside counts: a trailing space passes, 12 3 is refused.
    if (m_bill.m_strDocNo.contains(QLatin1Char(' ')))
        m_bill.ShowOutcome(CSaveOutcome::Refusal(T("单据编号中不能有空格")));
    m_bill.m_lines.RedrawBill();
}
