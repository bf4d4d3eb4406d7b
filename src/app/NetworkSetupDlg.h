#pragma once
// The network settings box "网络设置": the server address of the database (empty = this
// machine), written to "服务器IP.txt" and "DataSql.UDL" in the program folder, and for
// the administrator the button "界面设置" that edits the common navigation layout
// "Config.txt" (the bar of the operators who have no layout of their own yet). The new
// address takes effect at the next start.

#include <QDialog>
#include <QString>

class QLineEdit;
class QPushButton;

class CNetworkSetupDlg : public QDialog {
    Q_OBJECT
public:
    enum { IDD = 160 };
    explicit CNetworkSetupDlg(QWidget* parent = nullptr);

    // Reads the address and shows the layout button to the administrator.
    bool OnInitDialog();
    int exec() override;
    // 确定: checks the right and the address, writes both files; stays open on a refusal.
    void OnOK();
    // 界面设置: the tree-file editor on "Config.txt" (administrator only); without the file
    // it starts on BuiltInLayoutText, the bar the operators have then.
    void OnLayoutSetup();
    // The edition's built-in layout as the lines of "Config.txt": a folder unindented, its
    // items after one blank.
    static QString BuiltInLayoutText();
    // The note after 确定 changed the address of a running program.
    static QString NextStartText();

    QString m_strServerIP;   // edit 1133
    // Set while no operator is logged in (the start-up offers the box when the server
    // cannot be reached); then 确定 needs no right.
    bool m_bStartup = false;

    QLineEdit* ServerEdit() const { return m_pServer; }
    QPushButton* LayoutButton() const { return m_pLayout; }

private:
    QLineEdit* m_pServer;
    QPushButton* m_pLayout;
    bool m_bInitDone = false;
    QString m_strShownIP; // the address the box opened with
};
