#pragma once
// The order-line card (生产明细): the seventeen texts of one production order line, edited
// in place; the five workshop boxes are labelled with the first five process names.
// The opener fills the members, runs the card and on IDOK reads them back.

#include "common/ModalHook.h"
#include "common/ProductionLines.h"
#include "common/ResizableDlg.h"

#include <QString>

#include <functional>
#include <vector>

class QLabel;
class QLineEdit;

class CProdLineDlg : public CResizableDlg, public CModalHook<CProdLineDlg> {
    Q_OBJECT
public:
    enum { IDD = 1022 };
    explicit CProdLineDlg(QWidget* pParent = nullptr);

    bool OnInitDialog() override;
    void OnOK() override;
    int DoModal();

    QString m_strSpec, m_strColor, m_strFabric, m_strTechReq, m_strDeliveryDate;
    QString m_strWork1, m_strWork2, m_strWork3, m_strWork4, m_strWork5;
    QString m_strInspection, m_strProductName, m_strQuantity, m_strStatus, m_strRemark;
    QString m_strCustomer, m_strSize;

    // The members as the entry screen exchanges them.
    void SetTexts(const PROD_LINE_TEXTS& t);
    PROD_LINE_TEXTS Texts() const;

private:
    struct Field {
        int editId;
        int labelId; // the workshop boxes' labels carry the process names
        const char* caption;
        QString CProdLineDlg::*member;
        QLineEdit* edit;
        QLabel* label;
    };
    std::vector<Field> m_fields;
};

// Runs the card on the texts; true after OK.
bool RunProdLineCard(QWidget* parent, PROD_LINE_TEXTS& texts);
