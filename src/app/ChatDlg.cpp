// The chat window.
#include "app/ChatDlg.h"

#include "common/CommandGuard.h"
#include "common/DlgItem.h"
#include "core/Chat.h"
#include "core/HomeViewRules.h"
#include "core/MessageBox.h"
#include "core/VendaronApp.h"

#include <QCheckBox>
#include <QColor>
#include <QTextCursor>
#include <algorithm>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTextEdit>

// Only builds and connects the controls. No message is read and the timer does not run yet;
// OnInitDialog does both once the connection is needed.
CChatDlg::CChatDlg(QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("对话"));
    QFont font(QStringLiteral("宋体"));
    font.setPointSize(10);
    setFont(font);

    auto* layout = new QVBoxLayout(this);
    m_pMessages = new QTextEdit(this);
    m_pMessages->setReadOnly(true);
    m_pMessages->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_pMessages->setMinimumSize(420, 260);
    SetDlgCtrlID(m_pMessages, 1290);
    layout->addWidget(m_pMessages, 1);

    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("对"), this));
    m_pReceiver = new QComboBox(this);
    m_pReceiver->setEditable(true);
    // The receiver may be typed freely, but a typed name is not added to the list.
    m_pReceiver->setInsertPolicy(QComboBox::NoInsert);
    m_pReceiver->setMinimumWidth(120);
    SetDlgCtrlID(m_pReceiver, 1014);
    row->addWidget(m_pReceiver);
    row->addWidget(new QLabel(QStringLiteral("说"), this));
    row->addStretch(1);
    m_pPrivate = new QCheckBox(QStringLiteral("私聊"), this);
    SetDlgCtrlID(m_pPrivate, 1075);
    row->addWidget(m_pPrivate);
    m_pShowAll = new QCheckBox(QStringLiteral("显示全部"), this);
    SetDlgCtrlID(m_pShowAll, 1095);
    row->addWidget(m_pShowAll);
    layout->addLayout(row);

    auto* bottom = new QHBoxLayout;
    m_pInput = new QTextEdit(this);
    m_pInput->setAcceptRichText(false);
    m_pInput->setTabChangesFocus(true);
    m_pInput->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_pInput->setFixedHeight(56);
    // A text edit takes Enter as a line break by itself; the filter sees the key first and can
    // turn it into a send.
    m_pInput->installEventFilter(this);
    SetDlgCtrlID(m_pInput, 1291);
    bottom->addWidget(m_pInput, 1);
    auto* buttons = new QVBoxLayout;
    m_pSend = new QPushButton(QStringLiteral("发送"), this);
    m_pSend->setDefault(true);
    SetDlgCtrlID(m_pSend, IDOK);
    auto* quit = new QPushButton(QStringLiteral("退出"), this);
    // Without this the button would become the default one on getting the focus, and Enter would
    // close the window.
    quit->setAutoDefault(false);
    SetDlgCtrlID(quit, IDCANCEL);
    buttons->addWidget(m_pSend);
    buttons->addWidget(quit);
    bottom->addLayout(buttons);
    layout->addLayout(bottom);

    ConnectCommand(m_pSend, this, &CChatDlg::OnOK);
    ConnectCommand(quit, this, &QDialog::reject);
    ConnectCommand(m_pShowAll, this, &CChatDlg::OnShowAll);
    m_timer.setInterval(Chat::kRefreshMs);
    connect(&m_timer, &QTimer::timeout, this, &CChatDlg::OnTimer);
}

bool CChatDlg::OnInitDialog()
{
    m_bInitDone = true;
    // 1. the pane's own format, and the same in blue for names
    m_cfNormal = m_pMessages->currentCharFormat();
    m_cfName = m_cfNormal;
    m_cfName.setForeground(QColor(0, 0, 255));
    try {
        // 2. the messages
        RefreshMessages(true);
        // 3. the receivers, "大家" first and selected
        m_pReceiver->clear();
        m_pReceiver->addItems(Chat::Receivers(*theApp.m_pConnection));
        m_pReceiver->setCurrentIndex(0);
    } catch (const CDbException& e) {
        AfxMessageBox(e.Description(), MB_OK | MB_ICONERROR);
        return true; // the window still opens; the refresh tries again
    }
    // 4. focus and the refresh
    m_pInput->setFocus();
    m_timer.start();
    return true;
}

// Loads the window before showing it, unless a caller has already run OnInitDialog.
int CChatDlg::exec()
{
    if (!m_bInitDone)
        OnInitDialog();
    return QDialog::exec();
}

// Copies one way only, from the controls to the members. Changing a member does not change its
// control, and the next call overwrites it.
void CChatDlg::UpdateData()
{
    m_strInput = m_pInput->toPlainText();
    m_strReceiver = m_pReceiver->currentText();
    m_bPrivate = m_pPrivate->isChecked();
    m_bShowAll = m_pShowAll->isChecked();
}

// The query runs before the pane is cleared, so if it throws, the old text and m_nLastKey are both
// still in place. A full load asks from key 0; otherwise only rows after m_nLastKey are asked for.
// With 41 as the last key, new rows 42 and 43 are appended and the key becomes 43.
void CChatDlg::RefreshMessages(bool full)
{
    UpdateData();
    const QString start = HomeViewRules::ChatStartTime(QDate::currentDate(), theApp.m_strLastLoginDate);
    const QVector<Chat::Row> rows = Chat::LoadMessages(*theApp.m_pConnection, theApp.m_strUser, start, m_bShowAll,
                                                       full ? 0 : m_nLastKey);
    if (full) {
        m_pMessages->clear();
        m_nLastKey = 0;
    }
    // With nothing new the pane is not touched, so a user who has scrolled up to read is not
    // pulled to the end at every tick.
    if (rows.isEmpty() && !full)
        return;
    // Writes through a cursor of its own set to the end, so text the user has selected in the
    // read-only pane is not replaced.
    QTextCursor c(m_pMessages->document());
    c.movePosition(QTextCursor::End);
    for (const Chat::Row& r : rows) {
        c.insertText(r.sender, m_cfName);
        c.insertText(QStringLiteral("对"), m_cfNormal);
        c.insertText(r.receiver, m_cfName);
        c.insertText(QStringLiteral("说[") + r.timeOfDay + QStringLiteral("]:\n"), m_cfNormal);
        c.insertText(QStringLiteral("  ") + r.content + QStringLiteral("\n"), m_cfNormal);
        // Taking the maximum keeps the key right whatever order the rows come in; too low a key
        // would show rows twice.
        m_nLastKey = std::max(m_nLastKey, r.key);
    }
    m_pMessages->verticalScrollBar()->setValue(m_pMessages->verticalScrollBar()->maximum());
}

void CChatDlg::OnTimer()
{
    try {
        // The flag is cleared only after the refresh has succeeded. If it throws, the full reload
        // is still due when the timer next runs.
        RefreshMessages(m_bFullNext);
        m_bFullNext = false;
    } catch (const CDbException& e) {
        ShowError(e.Description());
    }
}

// Reached from the button and from Enter in the input box. The test of m_bShowAll also stops a
// direct call that does not pass through the disabled button. Only a truly empty text is dropped
// here; one made of blanks goes on to Chat::Send.
void CChatDlg::OnOK()
{
    UpdateData();
    if (m_bShowAll || m_strInput.isEmpty())
        return;
    QString refusal;
    try {
        const Chat::SendResult r = Chat::Send(*theApp.m_pConnection, theApp.m_strUser, m_strReceiver, m_strInput,
                                              m_bPrivate, QDateTime::currentDateTime(), &refusal);
        // A refusal keeps the typed text, so the user can correct it and send again.
        if (r == Chat::SendResult::Refused) {
            AfxMessageBox(refusal, MB_OK | MB_ICONINFORMATION);
            m_pInput->setFocus();
            return;
        }
    } catch (const CDbException& e) {
        AfxMessageBox(e.Description(), MB_OK | MB_ICONERROR);
        return; // the text stays in the box
    }
    // the message shows up at the next tick
    m_pInput->clear();
    m_pInput->setFocus();
}

// The timer is stopped before the full list is loaded, so no tick adds to it while the box is
// ticked. Unticking does not read anything itself; it leaves the reload to the timer, one interval
// later.
void CChatDlg::OnShowAll()
{
    UpdateData();
    if (m_bShowAll) {
        m_pSend->setEnabled(false);
        m_timer.stop();
        try {
            RefreshMessages(true);
        } catch (const CDbException& e) {
            ShowError(e.Description());
        }
    } else {
        m_pSend->setEnabled(true);
        m_bFullNext = true; // back to the recent messages at the first tick
        m_timer.start();
    }
}

// The timer must stop before the message box opens: the box keeps handling events, and further
// ticks could fail again and pile up more boxes.
void CChatDlg::ShowError(const QString& text)
{
    m_timer.stop();
    AfxMessageBox(text, MB_OK | MB_ICONERROR);
}

// Ctrl+Enter inserts a line break; Enter with no Ctrl, also with Shift, sends. While sending is
// disabled Enter does nothing, yet it is still consumed, so it neither adds a line nor reaches the
// dialog's default button.
bool CChatDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_pInput && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            if (key->modifiers() & Qt::ControlModifier)
                m_pInput->insertPlainText(QStringLiteral("\n"));
            else if (m_pSend->isEnabled())
                OnOK(); // Enter sends, like the default button
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Both ways of closing pass here, so a closed window no longer polls the database.
void CChatDlg::done(int result)
{
    m_timer.stop();
    QDialog::done(result);
}
