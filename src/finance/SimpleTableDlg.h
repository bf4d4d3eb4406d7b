#pragma once
// The one-table grid editor.
// Not offered in this build yet: the window says so and closes with 关闭. The
// opener sets the members below before the modal run, as it will for the full screen.

#include <QDialog>
#include <QString>

class CSimpleTableDlg : public QDialog {
    Q_OBJECT
public:
    explicit CSimpleTableDlg(QWidget* parent = nullptr);

    // the table edited, also the window title
    QString m_strTable;
};
