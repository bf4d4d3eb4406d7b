#pragma once
// The totals of a sales bill (with or without reading the piece lists), the settlement
// boxes (赊帐, 现金, 银行) and the header fields copied into the lines. Window-free: cells
// through the bill's field numbers.

#include <QString>

class CSalesBill;

class CSalesTotals {
public:
    explicit CSalesTotals(CSalesBill& bill) : m_bill(bill) {}
    CSalesTotals(const CSalesTotals&) = delete;
    CSalesTotals& operator=(const CSalesTotals&) = delete;

    // The 其它收入 handler: totals with piece lists. False when a piece list was refused.
    bool RecalcTotals();
    // The 其它支出 handler: totals without piece lists.
    bool RecalcTotalsPlain();
    // Whether a text typed into 其它收入 / 其它支出 is far enough along to total: not empty,
    // not ending in "." or ".0", and a negative one ending in a digit 1..9.
    static bool TotalsGuardPasses(const QString& text);
    void OnCreditClicked();
    void OnCashClicked();
    void OnBankClicked();
    void OnBillDateChanged();
    void OnDeliveryDateChanged();
    void OnDocNoChanged();

private:
    bool RecalcTotalsImpl(bool pieces, const QString& guardText);
    void SetSettlementCells(bool cash);
    void ApplyAdvanceRule();

    CSalesBill& m_bill;
};
