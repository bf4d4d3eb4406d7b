#pragma once
// The value prompt "金额" (amount), "数量" (quantity) or "修改价格" (price change):
//
//   CAmountDlg dlg;
//   dlg.m_nMode = 3; dlg.m_strValue = oldPrice;
//   if (dlg.DoModal() == IDOK) newPrice = dlg.m_strValue2;
//
// The prompt accepts any text; the opener converts it.

#include "common/ModalHook.h"
#include "common/ResizableDlg.h"

#include <QString>

#include <functional>

class QLabel;
class QLineEdit;

// What a mode shows: 2 = quantity, 3 = price change, any other = amount.
struct AmountForm {
    QString caption;
    QString label1;        // label 1007 before edit 1006
    QString label2;        // label 1083 before edit 1072
    bool secondShown;      // label 1083 and edit 1072 shown
    bool firstEnabled;     // edit 1006 can be changed
    bool focusSecond;      // edit 1072 takes the focus
};
AmountForm AmountFormFor(int mode);

class CAmountDlg : public CResizableDlg, public CModalHook<CAmountDlg> {
    Q_OBJECT
public:
    enum { IDD = 149 };
    explicit CAmountDlg(QWidget* pParent = nullptr);

    // IDOK or IDCANCEL.
    // A test hook (SetModalHook) sets the members and returns IDOK or IDCANCEL.
    int DoModal();

    int m_nMode = 0;       // 2 quantity, 3 price change, other amount
    QString m_strValue;    // edit 1006: amount or quantity entered, or the old price shown
    QString m_strValue2;   // edit 1072: the new price (mode 3)

    // The form of the mode, the members into the edits, the focus.
    bool OnInitDialog() override;
    // The OK button: both edits into the members, close with IDOK.
    void OnOK() override;

private:
    QLabel* m_label1 = nullptr;
    QLabel* m_label2 = nullptr;
    QLineEdit* m_edit1 = nullptr;
    QLineEdit* m_edit2 = nullptr;
};
