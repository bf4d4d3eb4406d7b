/*
 * Keeps three edits and three members in step while the operator types. Each edit's signal runs a
 * handler that reads all three texts into the members, recomputes one of them through DiscountCalc
 * and writes the members back, except into the edit that has the focus. Price and discount
 * determine the discounted price, and typing a discounted price moves the list price; the discount
 * itself is not computed. The caller sets the members before the dialog opens and reads them after
 * OK.
 */
#include "sales/DiscountCalcDlg.h"

#include "common/CommandGuard.h"
#include "common/DlgItem.h"
#include "core/Utf8.h"
#include "sales/SalesBill.h"
#include "db/DbValues.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

QString Number(double v)
{
    return QString::number(v, 'g', 12);
}

} // namespace

CDiscountCalcDlg::CDiscountCalcDlg(QWidget* pParent) : CResizableDlg(IDD, pParent)
{
    m_bShowGrip = false;
    setWindowTitle(T("打折计算器"));
    m_editDiscount = new QLineEdit(this);
    m_editPrice = new QLineEdit(this);
    m_editDiscounted = new QLineEdit(this);
    SetDlgCtrlID(m_editDiscount, IDC_DISCOUNT);
    SetDlgCtrlID(m_editPrice, IDC_PRICE);
    SetDlgCtrlID(m_editDiscounted, IDC_DISCOUNTED);
    auto* fields = new QGridLayout;
    fields->addWidget(new QLabel(T("原    价"), this), 0, 0);
    fields->addWidget(m_editPrice, 0, 1);
    fields->addWidget(new QLabel(T("折    扣"), this), 1, 0);
    fields->addWidget(m_editDiscount, 1, 1);
    fields->addWidget(new QLabel(T("折后价"), this), 2, 0);
    fields->addWidget(m_editDiscounted, 2, 1);
    QPushButton* ok = nullptr;
    QPushButton* cancel = nullptr;
    QDialogButtonBox* buttons = MakeOkCancelButtons(this, &ok, &cancel);
    ConnectCommand(ok, this, [this] { OnOK(); });
    ConnectCommand(cancel, this, [this] { OnCancel(); });
    // textEdited comes from typing and not from setText, so the values ShowMembers writes do not
    // start another calculation.
    connect(m_editDiscount, &QLineEdit::textEdited, this, [this] { OnDiscountChange(); });
    connect(m_editPrice, &QLineEdit::textEdited, this, [this] { OnDiscountChange(); });
    connect(m_editDiscounted, &QLineEdit::textEdited, this, [this] { OnDiscountedChange(); });
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addWidget(buttons);
}

void CDiscountCalcDlg::ReadControls()
{
    m_dDiscount = SalesValue(m_editDiscount->text().trimmed());
    m_dPrice = SalesValue(m_editPrice->text().trimmed());
    m_dDiscounted = SalesValue(m_editDiscounted->text().trimmed());
}

// The members into the edits; the edit being typed in keeps its text.
void CDiscountCalcDlg::ShowMembers(QLineEdit* except)
{
    const struct {
        QLineEdit* edit;
        double value;
    } shown[] = {{m_editDiscount, m_dDiscount}, {m_editPrice, m_dPrice}, {m_editDiscounted, m_dDiscounted}};
    for (const auto& s : shown) {
        // An edit whose text already reads as the member's value keeps its spelling, so 200.0 is
        // not rewritten as 200.
        if (s.edit == except || SalesValue(s.edit->text().trimmed()) == s.value)
            continue;
        const QSignalBlocker block(s.edit);
        s.edit->setText(Number(s.value));
    }
}

bool CDiscountCalcDlg::OnInitDialog()
{
    CResizableDlg::OnInitDialog();
    m_editDiscount->setText(Number(m_dDiscount));
    m_editPrice->setText(Number(m_dPrice));
    m_editDiscounted->setText(Number(m_dDiscounted));
    // Must follow the three setText calls, since the handler reads the edits first; price 200 at
    // discount 85 then shows 170.
    OnDiscountChange();
    m_editDiscount->setFocus();
    m_editDiscount->selectAll();
    return true;
}

void CDiscountCalcDlg::OnDiscountChange()
{
    ReadControls();
    // A price of 0 or below computes nothing, and the discounted price stays as just read from its
    // edit.
    DiscountCalc::Discounted(m_dPrice, m_dDiscount, &m_dDiscounted);
    ShowMembers(qobject_cast<QLineEdit*>(focusWidget()));
}

void CDiscountCalcDlg::OnDiscountedChange()
{
    ReadControls();
    // With a discount of 0 the list price stays as read.
    DiscountCalc::ListPrice(m_dDiscounted, m_dDiscount, &m_dPrice);
    ShowMembers(qobject_cast<QLineEdit*>(focusWidget()));
}

void CDiscountCalcDlg::OnOK()
{
    ReadControls();
    DiscountCalc::Discounted(m_dPrice, m_dDiscount, &m_dDiscounted);
    CResizableDlg::OnOK();
}
