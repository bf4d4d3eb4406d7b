// The company information dialog.
#include "app/CompanyInfoDlg.h"

#include "common/CommandGuard.h"
#include "common/DlgItem.h"
#include "core/CompanyInfo.h"
#include "core/MessageBox.h"
#include "core/Rights.h"
#include "core/VendaronApp.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {

// Key_Return is the main Enter key and Key_Enter the one on the keypad; both must be tested, or
// one of them would slip past the handling below.
bool IsEnter(const QKeyEvent* e)
{
    return e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
}

} // namespace

// Builds the controls only. The rights test and the reading of the files wait for OnInitDialog,
// which exec calls, so constructing the dialog touches no data.
CCompanyInfoDlg::CCompanyInfoDlg(QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("公司信息"));
    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("公司名称:"), this), 0, 0);
    m_pName = new QLineEdit(this);
    m_pName->setMinimumWidth(320);
    SetDlgCtrlID(m_pName, 1006);
    grid->addWidget(m_pName, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("地址:        换行时请按住Ctrl键再按回车!"), this), 1, 0, 1, 2);
    m_pAddress = new QPlainTextEdit(this);
    m_pAddress->setTabChangesFocus(true);
    m_pAddress->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_pAddress->setMinimumHeight(90);
    // A focused text edit consumes Enter itself, so the dialog's keyPressEvent would not see it;
    // the filter gets the key first.
    m_pAddress->installEventFilter(this);
    SetDlgCtrlID(m_pAddress, 1009);
    grid->addWidget(m_pAddress, 2, 0, 1, 2);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* ok = new QPushButton(QStringLiteral("确定"), this);
    auto* back = new QPushButton(QStringLiteral("返回"), this);
    SetDlgCtrlID(ok, IDOK);
    SetDlgCtrlID(back, IDCANCEL);
    for (QPushButton* b : {ok, back}) {
        b->setAutoDefault(false); // Enter must not trigger 确定
        buttons->addWidget(b);
    }
    grid->addLayout(buttons, 3, 0, 1, 2);
    ConnectCommand(ok, this, &CCompanyInfoDlg::OnOK);
    ConnectCommand(back, this, &QDialog::reject);
}

bool CCompanyInfoDlg::OnInitDialog()
{
    if (!CheckRight(0))
        return false;
    const CompanyInfo::Info info = CompanyInfo::Load(theApp.m_strDataDir, m_strCompanyName);
    m_strCompanyName = info.name;
    m_strAddress = info.address;
    m_pName->setText(m_strCompanyName);
    // The replacement works on a copy, because replace changes its string in place and
    // m_strAddress has to keep its "\r\n" separators.
    QString shown = m_strAddress;
    m_pAddress->setPlainText(shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    m_pName->setFocus();
    return true;
}

int CCompanyInfoDlg::exec()
{
    if (!OnInitDialog())
        return QDialog::Rejected;
    return QDialog::exec();
}

void CCompanyInfoDlg::OnOK()
{
    const QString name = m_pName->text();
    // Reverses the conversion made on loading: toPlainText separates lines with "\n" alone, so
    // "A\nB" is saved as "A\r\nB".
    const QString address = m_pAddress->toPlainText().replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    const QString refusal = CompanyInfo::Save(theApp.m_strDataDir, name, address, g_nRights);
    // An empty text means that the data was saved. The members are assigned only after that, so a
    // refusal leaves them as they were loaded.
    if (!refusal.isEmpty()) {
        AfxMessageBox(refusal, MB_OK | MB_ICONINFORMATION);
        return;
    }
    m_strCompanyName = name;
    m_strAddress = address;
    accept();
}

void CCompanyInfoDlg::keyPressEvent(QKeyEvent* event)
{
    if (IsEnter(event)) {
        event->accept(); // no default button: Enter neither closes nor saves
        return;
    }
    QDialog::keyPressEvent(event);
}

// Handles both Enter cases for the address field and passes every other event on. Returning true
// keeps the key from the text edit, so Ctrl+Enter yields exactly the one line break inserted here.
bool CCompanyInfoDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_pAddress && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (IsEnter(key)) {
            if (key->modifiers() & Qt::ControlModifier)
                m_pAddress->insertPlainText(QStringLiteral("\n"));
            return true; // Enter alone does nothing
        }
    }
    return QDialog::eventFilter(watched, event);
}
