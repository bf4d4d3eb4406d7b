#pragma once
// The administrator's rights box "权限设置": operators are added, renamed, deleted and
// given their rights boxes and warehouses. The rules live in Operators and Rights.

#include "core/Rights.h"

#include <QDialog>

class CVendaronApp;
class QCheckBox;
class QComboBox;

class CUserRightsDlg : public QDialog {
    Q_OBJECT
public:
    explicit CUserRightsDlg(CVendaronApp& app, QWidget* parent = nullptr);

    // Refuses a non-administrator with "无设置权限!" before the box opens.
    int exec() override;
    // False (message shown) when the operator may not open the box.
    bool OnInitDialog();

    void OnSelectUser(int index);
    void OnAdminBox();
    void OnRightBox();
    void OnAddUser();
    void OnModifyUser();
    void OnDeleteUser();
    void OnOK();

    int m_nRights = 0;
    QString m_strPrevUser;
    int m_nSel = 0;
    QString m_strUserName;
    RightsBoxes m_bBox{};

    QComboBox* UserList() const { return m_pUser; }
    QCheckBox* Box(int box) const { return m_pBox[box]; }

private:
    void FillUserList();
    // False for a box the administrator cannot see or change (hidden in this edition, or the
    // box of a warehouse that does not exist).
    bool IsShown(int box) const;
    void ReadBoxes();
    void ShowBoxes();
    void EncodeRights();
    void DecodeRights(int rights);
    bool Refused(const QString& refusal);

    CVendaronApp& m_app;
    QComboBox* m_pUser;
    QCheckBox* m_pBox[RIGHTS_BOX_COUNT];
};
