#pragma once
// The process timetable of one product (工序排单时间表): the grid of the timetable rows
// and seven boxes, one per configured process, with the day after the release on which
// the process starts. The opener sets the product (its code, 型号 and 规格 for a new row)
// and reads m_nDay after IDOK. The rules live in ProcessSchedule.

#include "common/ModalHook.h"
#include "common/ResizableDlg.h"
#include "production/ProcessSchedule.h"

#include <QString>

#include <functional>

class CChoiceGridCtrl;
class QLabel;
class QLineEdit;

class CProcessScheduleDlg : public CResizableDlg, public CModalHook<CProcessScheduleDlg> {
    Q_OBJECT
public:
    enum { IDD = 181 };
    explicit CProcessScheduleDlg(QWidget* parent = nullptr);

    QString m_strProductCode; // empty: the whole table
    QString m_strModel, m_strSpec;
    ProcessSchedule::Days m_nDay{};

    int exec() override;
    int DoModal();
    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void FillGrid();

    QLineEdit* DayBox(int k) const { return m_pDay[k]; }
    QLabel* DayLabel(int k) const { return m_pLabel[k]; }
    CChoiceGridCtrl* m_wndGrid = nullptr;
    int m_nRows = 1;
    int m_nResult = 0; // IDOK or IDCANCEL once closed

private:
    QLabel* m_pLabel[7] = {};
    QLineEdit* m_pDay[7] = {};
    bool m_bInitRan = false;
};
