/*
 * Shows the card for a new customer or supplier and hands what was typed back to the opener. The
 * constructor builds eleven label and edit pairs before the mode is known. OnInitDialog then reads
 * m_strMode, takes the captions from the label file and copies the members into the edits, so the
 * opener has to set the mode and any preset values before the dialog starts. OnOK copies the edits
 * back into the members, and Party packs them for storing.
 */
#include "masterdata/NewPartyDlg.h"

#include "common/CommandGuard.h"
#include "common/DlgItem.h"
#include "common/RunAndWait.h"
#include "core/TextFile.h"
#include "core/VendaronApp.h"
#include "masterdata/PartyCard.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// label and edit ids of the eleven rows, top to bottom
const int kLabelIds[11] = {1007, 1008, 1010, 1011, 1012, 1013, 1014, 1020, 1018, 1017, 1041};
// Paired with kLabelIds by index: row i gets kLabelIds[i] and kEditIds[i], so both arrays have to
// keep the row order of Member.
const int kEditIds[11] = {1006, 1009, 1021, 1024, 1025, 1026, 1033, 1028, 1030, 1031, 1019};

} // namespace

CNewPartyDlg::CNewPartyDlg(QWidget* pParent)
    : CResizableDlg(IDD, pParent)
{
    m_bShowGrip = false;
    auto* top = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    // Built-in customer captions as a start, without reading a file; OnInitDialog replaces them
    // once the mode is set.
    const QStringList labels = PartyCard::Labels(QStringLiteral("客户"), {});
    for (int i = 0; i < PartyCard::kRows; ++i) {
        m_pLabel[i] = new QLabel(labels[i], this);
        m_pLabel[i]->setTextFormat(Qt::PlainText); // the captions of the label file
        m_pEdit[i] = new QLineEdit(this);
        SetDlgCtrlID(m_pLabel[i], kLabelIds[i]);
        SetDlgCtrlID(m_pEdit[i], kEditIds[i]);
        grid->addWidget(m_pLabel[i], i, 0);
        grid->addWidget(m_pEdit[i], i, 1);
    }
    top->addLayout(grid);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    QPushButton* names = buttons->addButton(QStringLiteral("编辑字段名"), QDialogButtonBox::ActionRole);
    SetDlgCtrlID(ok, 1);
    SetDlgCtrlID(names, IDC_EDIT_FIELD_NAMES);
    // Keeps Enter in a field from opening the label file.
    names->setAutoDefault(false);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { OnOK(); });
    connect(buttons, &QDialogButtonBox::rejected, this, [this] { OnCancel(); });
    ConnectCommand(names, this, [this] { OnEditFieldNames(); });
    top->addWidget(buttons);
    setWindowTitle(QStringLiteral("客户"));
    resize(360, 380);
}

CNewPartyDlg::~CNewPartyDlg() = default;

// The one place that ties a card row to its member. OnInitDialog and OnOK both go through it, so a
// value returns to the member it came from. The row is not checked and must be 0 to 10.
QString* CNewPartyDlg::Member(int row)
{
    QString* members[11] = {&m_strCategory, &m_strName,    &m_strWorkUnit, &m_strPosition, &m_strPhone, &m_strAddress,
                            &m_strCarNo,    &m_strCarModel, &m_strWebsite,  &m_strOther,    &m_strRemark};
    return members[row];
}

int CNewPartyDlg::exec()
{
    return ExecOnce();
}

bool CNewPartyDlg::OnInitDialog()
{
    CResizableDlg::OnInitDialog();
    setWindowTitle(m_strMode);
    bool opened = false;
    // A mode other than 供应商 reads the customer file here, matching Labels and VisibleRows, which
    // treat such a mode as a customer too.
    const QStringList lines = TextFile::ReadLines(PartyCard::LabelFilePath(theApp.m_strAppDir, m_strMode == QStringLiteral("供应商") ? m_strMode : QStringLiteral("客户")), &opened);
    const QStringList labels = PartyCard::Labels(m_strMode, opened ? lines : QStringList());
    const int shown = PartyCard::VisibleRows(m_strMode);
    for (int i = 0; i < PartyCard::kRows; ++i) {
        m_pLabel[i]->setText(labels[i]);
        m_pLabel[i]->setVisible(i < shown);
        m_pEdit[i]->setVisible(i < shown);
        m_pEdit[i]->setText(*Member(i));
    }
    // Row 1 is the name; false tells the framework, by the MFC convention, that the focus is
    // already set.
    m_pEdit[1]->setFocus();
    return false;
}

void CNewPartyDlg::OnOK()
{
    // Hidden rows are copied as well: for a supplier, rows 8 to 10 return what OnInitDialog put
    // there. After a cancel the members keep the opener's values, since they are written only
    // here.
    for (int i = 0; i < PartyCard::kRows; ++i)
        *Member(i) = m_pEdit[i]->text();
    CResizableDlg::OnOK();
}

void CNewPartyDlg::OnEditFieldNames()
{
    const QString path = PartyCard::LabelFilePath(theApp.m_strAppDir, m_strMode);
    PartyCard::EnsureLabelFile(path, m_strMode);
    RunEditorAndWait(path, 0);
}

// The values are matched to the fields of NewParty by position. All are strings, so a swapped pair
// would still compile and store, say, the phone as the address.
BaseData::NewParty CNewPartyDlg::Party() const
{
    return {m_strCategory, m_strName, m_strWorkUnit, m_strPosition, m_strPhone, m_strAddress,
            m_strCarNo,    m_strCarModel, m_strWebsite, m_strOther,   m_strRemark};
}
