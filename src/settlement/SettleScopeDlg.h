#pragma once
// 结帐选择: whether 结帐 settles the selected line only or every line shown.

#include "common/ModalHook.h"
#include <QDialog>

#include <functional>

class QRadioButton;

class CSettleScopeDlg : public QDialog, public CModalHook<CSettleScopeDlg> {
    Q_OBJECT
public:
    enum { IDD = 1021 };
    explicit CSettleScopeDlg(QWidget* parent = nullptr);

    // 0 = 只结当前选中的行 (the initial choice), 1 = 结当前显示的所有行
    int m_nScope = 0;

    // Runs the dialog; IDOK or IDCANCEL. m_nScope holds the choice after IDOK.
    // A test hook (SetModalHook) answers instead of showing the dialog (it may set m_nScope).
    int DoModal();

private:
    QRadioButton* m_pOne = nullptr;
    QRadioButton* m_pAll = nullptr;
};
