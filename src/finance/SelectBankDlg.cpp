/*
 * Offers the five bank names as radio buttons and publishes the choice through m_nBank and the
 * application object. OnInitDialog clears the last chosen column and name, OnOK sets them again
 * for a valid choice, and DoModal drops the index when the dialog ends without IDOK.
 */
#include "finance/SelectBankDlg.h"

#include "common/DlgItem.h"
#include "core/MessageBox.h"
#include "core/VendaronApp.h"

#include <QDialogButtonBox>
#include <QRadioButton>
#include <QVBoxLayout>

CSelectBankDlg::CSelectBankDlg(QWidget* pParent) : CResizableDlg(IDD, pParent)
{
    m_bShowGrip = false;
    setWindowTitle(QStringLiteral("选择银行"));
    auto* top = new QVBoxLayout(this);
    for (int i = 0; i < 5; ++i) {
        m_pRadio[i] = new QRadioButton(this);
        SetDlgCtrlID(m_pRadio[i], IDC_FIRST_BANK + i);
        top->addWidget(m_pRadio[i]);
    }
    QPushButton* ok = nullptr;
    QPushButton* cancel = nullptr;
    QDialogButtonBox* box = MakeOkCancelButtons(this, &ok, &cancel);
    connect(box, &QDialogButtonBox::accepted, this, [this] { OnOK(); });
    connect(box, &QDialogButtonBox::rejected, this, [this] { OnCancel(); });
    top->addWidget(box);
}

CSelectBankDlg::~CSelectBankDlg() = default;

int CSelectBankDlg::DoModal()
{
    const int result = RunOkModal(*this, m_bOk);
    // The opener may have preset m_nBank, and OnInitDialog does not change it, so a cancel has to
    // reset it here.
    if (result != IDOK)
        m_nBank = -1;
    return result;
}

bool CSelectBankDlg::OnInitDialog()
{
    CResizableDlg::OnInitDialog();
    for (int i = 0; i < 5; ++i) {
        m_pRadio[i]->setText(theApp.m_strBankName[i]);
        m_pRadio[i]->setChecked(i == m_nBank);
    }
    // what a cancelled choice leaves: no bank (the last position stays)
    theApp.m_strLastBankColumn.clear();
    theApp.m_strLastBankName.clear();
    return true;
}

void CSelectBankDlg::OnOK()
{
    // Read afresh from the buttons, so a preset index does not survive if no button is checked.
    m_nBank = -1;
    for (int i = 0; i < 5; ++i)
        if (m_pRadio[i]->isChecked())
            m_nBank = i;
    // Returns without EndDialog: the dialog stays open and the application's bank fields remain
    // cleared.
    if (m_nBank < 0) {
        AfxMessageBox(QStringLiteral("请选择一个银行"));
        return;
    }
    // the chosen bank's column, name and position (the first of equal names)
    theApp.GetBankColumn(theApp.m_strBankName[m_nBank]);
    m_bOk = true;
    EndDialog(IDOK);
}
