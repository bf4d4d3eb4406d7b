#pragma once
// The chat window "对话": the messages that concern the logged-in operator, refreshed
// every 3 s (only rows newer than the last one shown are read), and a line to send a
// message to one operator or to everybody ("大家"), marked 私聊 or 公开. With "显示全部"
// ticked every message of the operator is shown, nothing can be sent and the list does
// not refresh.

#include <QDialog>
#include <QString>
#include <QTextCharFormat>
#include <QTimer>

class QCheckBox;
class QComboBox;
class QPushButton;
class QTextEdit;

class CChatDlg : public QDialog {
    Q_OBJECT
public:
    enum { IDD = 188 };
    explicit CChatDlg(QWidget* parent = nullptr);

    bool OnInitDialog();
    int exec() override;
    // 发送
    void OnOK();
    // timer 1: new messages
    void OnTimer();
    // check box 1095
    void OnShowAll();
    // Shows the messages: all of them anew (full) or only those after the last shown.
    void RefreshMessages(bool full);

    // data exchange values
    QString m_strInput;     // box 1291
    QString m_strReceiver;  // box 1014
    bool m_bPrivate = false; // check box 1075
    bool m_bShowAll = false; // check box 1095

    QTextEdit* MessagePane() const { return m_pMessages; }
    QTextEdit* InputBox() const { return m_pInput; }
    QComboBox* ReceiverBox() const { return m_pReceiver; }
    QCheckBox* PrivateBox() const { return m_pPrivate; }
    QCheckBox* ShowAllBox() const { return m_pShowAll; }
    QPushButton* SendButton() const { return m_pSend; }
    QTimer& Timer() { return m_timer; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void done(int result) override;

private:
    void UpdateData();
    // a database error: shown once, the refresh stops
    void ShowError(const QString& text);

    QTextCharFormat m_cfNormal;
    QTextCharFormat m_cfName;
    QTextEdit* m_pMessages;
    QTextEdit* m_pInput;
    QComboBox* m_pReceiver;
    QCheckBox* m_pPrivate;
    QCheckBox* m_pShowAll;
    QPushButton* m_pSend;
    QTimer m_timer;
    qint64 m_nLastKey = 0;      // 序号 of the newest row shown
    bool m_bFullNext = false;   // the next tick shows the recent messages anew
    bool m_bInitDone = false;
};
