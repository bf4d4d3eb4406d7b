#pragma once
// The work-record card (工作记录): one row of the workshop's job grid on a card of its own.
// The wage follows the rates and counts as they are typed; 确定 hands the texts back to the
// opener, which writes them into the row (CWorkRecordCard::Write). The card never touches
// the database.

#include "common/ModalHook.h"
#include "workshop/WorkRecordCard.h"

#include <QDialog>

#include <functional>

class QLineEdit;

class CWorkRecordDlg : public QDialog, public CWorkRecordCard, public CModalHook<CWorkRecordDlg> {
    Q_OBJECT
public:
    enum { IDD = 175 };

    explicit CWorkRecordDlg(QWidget* parent = nullptr);

    // The members into the controls and the wage computed once, as the card opens.
    void OnInitDialog();
    int exec() override;
    // The texts of the controls into the members (take) or the members into the controls.
    void UpdateData(bool take);
    // A change of 工资 /产品, 产品合格数, 工资/工时 or 工时.
    void OnRecalcWage();
    // 确定: the texts into the members, then closed with OK.
    void OnOK();

    QLineEdit* Edit(int id) const;

private:
    QLineEdit* m_edits[kFields] = {};
    bool m_bExchanging = false;
};
