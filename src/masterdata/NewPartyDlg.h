#pragma once
// The new-party card: the fields of a new customer or supplier are typed in, and the
// opener stores them after IDOK (the card checks nothing and touches no table). Its labels
// come from the party's label file (PartyCard); 编辑字段名 opens that file in the editor.

#include "common/ResizableDlg.h"
#include "save/NewParty.h"

#include <QString>

class QLabel;
class QLineEdit;

class CNewPartyDlg : public CResizableDlg {
    Q_OBJECT
public:
    enum { IDD = 187 };
    enum : int { IDC_EDIT_FIELD_NAMES = 1106 };

    explicit CNewPartyDlg(QWidget* pParent = nullptr);
    ~CNewPartyDlg() override;

    int exec() override;
    bool OnInitDialog() override;
    void OnOK() override;
    void OnEditFieldNames();

    // The members by their meaning for a customer; a supplier's fields travel in the same
    // members row by row (m_strWorkUnit = 电话, m_strPosition = 地址, m_strPhone = 联系人,
    // m_strAddress = 职务, m_strCarNo = 网址, m_strCarModel = 备注).
    QString m_strMode; // "客户" or "供应商"
    QString m_strCategory, m_strName, m_strWorkUnit, m_strPosition, m_strPhone, m_strAddress, m_strCarNo,
        m_strCarModel, m_strWebsite, m_strOther, m_strRemark;

    BaseData::NewParty Party() const;
    QLabel* Label(int row) const { return m_pLabel[row]; }
    QLineEdit* Edit(int row) const { return m_pEdit[row]; }

private:
    QString* Member(int row);
    QLabel* m_pLabel[11] = {};
    QLineEdit* m_pEdit[11] = {};
};
