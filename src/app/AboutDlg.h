#pragma once
// The about box "关于本软件": the program's icon, name, edition label and version.

#include <QDialog>

class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    enum { IDD = 100 };
    explicit CAboutDlg(QWidget* parent = nullptr);

    // "Vendaron 进销存 版本 x.y.z"
    static QString VersionText();
};
