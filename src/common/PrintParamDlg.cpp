/*
 * Lets the user edit the print parameters and the common remark, with the public members as the
 * data passed in and out. The caller fills the members, and DoModal brings two of them into range
 * and copies them into the controls. OK copies the controls back, and only when every number is
 * accepted is the remark written and the dialog closed. Cancel leaves the members as they were
 * when the dialog opened, after that adjustment.
 */
#include "common/PrintParamDlg.h"

#include "core/MessageBox.h"
#include "common/CommandGuard.h"
#include "common/DlgItem.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

QLineEdit* NewEdit(QWidget* parent, int id)
{
    auto* edit = new QLineEdit(parent);
    SetDlgCtrlID(edit, id);
    return edit;
}

// An int edit as the dialog data exchange reads it: the message and the focus on the
// edit when the text is no integer or lies outside [lo, hi].
bool ExchangeInt(QLineEdit* edit, int& value, int lo, int hi, bool checkRange)
{
    bool ok = false;
    // The whole trimmed text must be a number that fits an int: " 12 " gives 12, while "12a", an
    // empty edit or an overflowing number is refused. On refusal value keeps its old content.
    const int v = edit->text().trimmed().toInt(&ok);
    if (!ok) {
        AfxMessageBox(QStringLiteral("请输入一个整数。"), MB_OK | MB_ICONWARNING);
        edit->setFocus();
        edit->selectAll();
        return false;
    }
    if (checkRange && (v < lo || v > hi)) {
        AfxMessageBox(QStringLiteral("请输入一个在 %1 和 %2 之间的整数。").arg(lo).arg(hi),
                      MB_OK | MB_ICONWARNING);
        edit->setFocus();
        edit->selectAll();
        return false;
    }
    value = v;
    return true;
}

} // namespace

CPrintParamDlg::CPrintParamDlg(QWidget* pParent)
    : QDialog(pParent)
{
    setWindowTitle(QStringLiteral("打印参数设置"));
    auto* group = new QGroupBox(QStringLiteral("打印信息"), this);
    auto* form = new QFormLayout(group);
    m_editTitle = NewEdit(group, 1009);
    m_editLeft = NewEdit(group, 1006);
    m_editTop = NewEdit(group, 1007);
    m_editHeadFont = NewEdit(group, 1010);
    m_editBodyFont = NewEdit(group, 1011);
    m_editPageRows = NewEdit(group, 1008);
    m_checkFill = new QCheckBox(QStringLiteral("用空行补满"), group);
    SetDlgCtrlID(m_checkFill, 1075);
    form->addRow(QStringLiteral("标      题"), m_editTitle);
    form->addRow(QStringLiteral("左  边  空"), m_editLeft);
    form->addRow(QStringLiteral("上  边  空"), m_editTop);
    form->addRow(QStringLiteral("表头字大小"), m_editHeadFont);
    form->addRow(QStringLiteral("表体字大小"), m_editBodyFont);
    form->addRow(QStringLiteral("每 页 行数"), m_editPageRows);
    form->addRow(QString(), m_checkFill);

    m_editExtra = new QPlainTextEdit(this);
    SetDlgCtrlID(m_editExtra, 1066);
    // Needed for eventFilter to see Enter before the edit turns it into a new line.
    m_editExtra->installEventFilter(this);

    QPushButton* ok = nullptr;
    QPushButton* cancel = nullptr;
    QDialogButtonBox* buttons = MakeOkCancelButtons(this, &ok, &cancel);
    ConnectCommand(ok, this, &CPrintParamDlg::OnOK);
    ConnectCommand(cancel, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addWidget(new QLabel(QStringLiteral("打印附加信息:(按住Ctrl+回车键可以换行)"), this));
    layout->addWidget(m_editExtra);
    layout->addWidget(buttons);
}

PrintParams CPrintParamDlg::Params() const
{
    PrintParams p;
    p.nLeft = m_nLeft;
    p.nTop = m_nTop;
    p.nPageRows = m_nPageRows;
    p.nHeadFont = m_nHeadFont;
    p.nBodyFont = m_nBodyFont;
    p.bFillEmpty = m_bFillEmpty;
    return p;
}

// Changes the members only; the controls show them after OnInitDialog, so call it before DoModal.
// Title and remark are not part of PrintParams and are set separately.
void CPrintParamDlg::SetParams(const PrintParams& p)
{
    m_nLeft = p.nLeft;
    m_nTop = p.nTop;
    m_nPageRows = p.nPageRows;
    m_nHeadFont = p.nHeadFont;
    m_nBodyFont = p.nBodyFont;
    m_bFillEmpty = p.bFillEmpty;
}

void CPrintParamDlg::OnInitDialog()
{
    // A proposal outside what 确定 accepts (every row of a long list, a number from an older
    // PrintInfo.txt) is brought to the nearest accepted value: the dialog never refuses
    // what it proposed itself.
    m_nLeft = std::clamp(m_nLeft, kMinLeft, kMaxLeft);
    // For example, a proposal of 250 rows becomes 100 and 0 becomes 1. The top margin and font
    // heights are not clamped, because UpdateData accepts any integer for them.
    m_nPageRows = std::clamp(m_nPageRows, kMinPageRows, kMaxPageRows);
    UpdateData(false);
}

bool CPrintParamDlg::UpdateData(bool bSaveAndValidate)
{
    if (!bSaveAndValidate) {
        m_editTitle->setText(m_strTitle);
        m_editLeft->setText(QString::number(m_nLeft));
        m_editTop->setText(QString::number(m_nTop));
        m_editHeadFont->setText(QString::number(m_nHeadFont));
        m_editBodyFont->setText(QString::number(m_nBodyFont));
        m_editPageRows->setText(QString::number(m_nPageRows));
        m_checkFill->setChecked(m_bFillEmpty);
        QString extra = m_strExtra;
        extra.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        m_editExtra->setPlainText(extra);
        return true;
    }
    // checked in the order of the controls; the first refusal stops the exchange
    int left = 0, top = 0, head = 0, body = 0, rows = 0;
    // The numbers go into locals first, so a refusal leaves all members unchanged: with left 50
    // and rows 101, the new left margin is not stored either. The || chain stops at the first
    // failure, so only one message appears.
    if (!ExchangeInt(m_editLeft, left, kMinLeft, kMaxLeft, true) || !ExchangeInt(m_editTop, top, 0, 0, false)
        || !ExchangeInt(m_editHeadFont, head, 0, 0, false) || !ExchangeInt(m_editBodyFont, body, 0, 0, false)
        || !ExchangeInt(m_editPageRows, rows, kMinPageRows, kMaxPageRows, true))
        return false;
    m_strTitle = m_editTitle->text();
    m_nLeft = left;
    m_nTop = top;
    m_nHeadFont = head;
    m_nBodyFont = body;
    m_nPageRows = rows;
    m_bFillEmpty = m_checkFill->isChecked();
    // The edit separates lines with a bare LF, so "a\nb" is stored as "a\r\nb", the reverse of the
    // replacement made when loading.
    m_strExtra = m_editExtra->toPlainText().replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    return true;
}

void CPrintParamDlg::StoreRemark()
{
    // An empty remark leaves the existing file as it is.
    if (!m_strExtra.isEmpty())
        WriteCommonRemark(m_strExtra); // a failed write is silent; printing goes on
}

void CPrintParamDlg::OnOK()
{
    if (!UpdateData(true))
        return;
    StoreRemark();
    // The result code ends exec() in DoModal, which compares it with IDOK.
    done(IDOK);
}

int CPrintParamDlg::DoModal()
{
    OnInitDialog();
    if (ModalHookSet()) {
        // This path does not call UpdateData(true), so members set by the hook get no range check
        // here.
        const int result = ModalHookSet()(*this);
        if (result == IDOK)
            StoreRemark();
        return result;
    }
    // Cancel and Escape end the loop with QDialog::Rejected; every result other than IDOK is
    // turned into IDCANCEL for the caller.
    return exec() == IDOK ? IDOK : IDCANCEL;
}

bool CPrintParamDlg::eventFilter(QObject* watched, QEvent* event)
{
    // in the remark Enter confirms the dialog and Ctrl+Enter starts a new line
    if (watched == m_editExtra && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // A bit test rather than equality, because Enter on the keypad also carries the keypad
            // modifier.
            if (key->modifiers() & Qt::ControlModifier)
                m_editExtra->insertPlainText(QStringLiteral("\n"));
            else
                OnOK();
            // Consumes the key, so the edit does not add a line break of its own.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
