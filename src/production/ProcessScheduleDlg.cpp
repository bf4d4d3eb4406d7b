/*
 * Shows the timetable rows in a grid and edits one product's start days in seven boxes.
 * OnInitDialog first makes sure the product has a row, then sets up the columns and calls
 * FillGrid, which loads the rows and copies the product's days into the boxes. OnOK goes the other
 * way: it checks the box texts, keeps the days in m_nDay and writes them to the product's row.
 * DoModal reports the outcome left in m_nResult.
 */
#include "production/ProcessScheduleDlg.h"

#include "common/ChoiceGridCtrl.h"
#include "common/CommandGuard.h"
#include "common/DlgItem.h"
#include "core/Gbk.h"
#include "core/MessageBox.h"
#include "core/Utf8.h"
#include "core/VendaronApp.h"
#include "db/Connection.h"
#include "db/Recordset.h"
#include "db/ValueText.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

CProcessScheduleDlg::CProcessScheduleDlg(QWidget* parent) : CResizableDlg(IDD, parent)
{
    setWindowTitle(T("工序排单时间表"));
    resize(640, 420);
    m_wndGrid = new CChoiceGridCtrl(this);
    m_wndGrid->SetDlgCtrlID(1001);
    SetDlgCtrlID(m_wndGrid, 1001);
    m_wndGrid->setGeometry(8, 8, 624, 250);
    auto* box = new QGroupBox(T("第几天开工"), this);
    box->setGeometry(8, 266, 624, 108);
    // The arrays are parallel: entry k gives the label id, box id and first caption of process k.
    // The ids do not rise with k, so the index, not the id, ties a box to its day.
    static const int labels[] = {1240, 1241, 1009, 1010, 1011, 1012, 1013};
    static const int edits[] = {1238, 1237, 1015, 1016, 1017, 1018, 1239};
    static const char* texts[] = {"裁剪", "缝纫", "下弯料", "下直料", "组装", "打底", "扪工"};
    for (int k = 0; k < 7; ++k) {
        // Four boxes to a row: k = 5 lands at x = 16 + 1 * 154 = 170 and y = 288 + 1 * 40 = 328.
        const int x = 16 + (k % 4) * 154, y = 288 + (k / 4) * 40;
        m_pLabel[k] = new QLabel(T(texts[k]), this);
        m_pLabel[k]->setTextFormat(Qt::PlainText); // the process names of the settings
        SetDlgCtrlID(m_pLabel[k], labels[k]);
        m_pLabel[k]->setGeometry(x, y, 70, 24);
        m_pLabel[k]->hide();
        m_pDay[k] = new QLineEdit(QStringLiteral("0"), this);
        SetDlgCtrlID(m_pDay[k], edits[k]);
        m_pDay[k]->setGeometry(x + 72, y, 70, 24);
        m_pDay[k]->hide();
    }
    auto* ok = new QPushButton(T("确定"), this);
    SetDlgCtrlID(ok, 1);
    ok->setGeometry(460, 384, 80, 28);
    ok->setDefault(true);
    auto* cancel = new QPushButton(T("取消"), this);
    SetDlgCtrlID(cancel, 2);
    cancel->setGeometry(550, 384, 80, 28);
    cancel->setAutoDefault(false);
    ConnectCommand(ok, this, [this] { OnOK(); });
    ConnectCommand(cancel, this, [this] { OnCancel(); });
}

int CProcessScheduleDlg::exec()
{
    return DoModal();
}

int CProcessScheduleDlg::DoModal()
{
    // A hook that is set takes the place of the window, and OnInitDialog is not run from here
    // then.
    if (ModalHookSet())
        return ModalHookSet()(*this);
    if (!m_bInitRan && !OnInitDialog())
        return IDCANCEL;
    // m_nResult is still 0 when the window closes without OnOK or OnCancel; the next line turns
    // that into IDCANCEL.
    m_nResult = QDialog::exec() == QDialog::Accepted ? IDOK : m_nResult;
    return m_nResult ? m_nResult : IDCANCEL;
}

bool CProcessScheduleDlg::OnInitDialog()
{
    m_bInitRan = true;
    CResizableDlg::OnInitDialog();
    for (int k = 0; k < 7; ++k) {
        const bool shown = k < theApp.m_nProcessCount;
        if (shown)
            m_pLabel[k]->setText(theApp.m_strProcessName[k]);
        m_pLabel[k]->setVisible(shown);
        m_pDay[k]->setVisible(shown);
    }
    // A database error is only reported: the dialog still opens, with whatever was set up before
    // the failure.
    try {
        CDbConnection& conn = *theApp.m_pConnection;
        ProcessSchedule::EnsureRow(conn, m_strProductCode, m_strModel, m_strSpec);
        const QVector<CDbField>& columns = conn.Columns(T("工序排单时间表"));
        m_wndGrid->SetCellsEditable(true);
        m_wndGrid->SetBodyBkColor(QColor(255, 255, 224));
        m_wndGrid->ResizeRows(1);
        m_wndGrid->ResizeCols(int(columns.size()) + 1);
        m_wndGrid->SetHeaderRows(1);
        m_wndGrid->SetHeaderCols(1);
        m_wndGrid->SetCellText(0, 0, T("序号"));
        m_wndGrid->SetColPixels(0, 40);
        for (int c = 1; c <= columns.size(); ++c) {
            const CDbField& f = columns[c - 1];
            // Grid columns 5 to 11 are the seven days, so column 7 is headed by process name 2.
            const bool day = c >= 5 && c <= 11;
            m_wndGrid->SetCellText(0, c, day ? theApp.m_strProcessName[c - 5] : f.name);
            // Ten pixels a byte, at most 150: size 4 under a 6-byte name gives 60, size 50 gives
            // 150. Column 1 gets width 0 but has to stay, since FillGrid addresses columns by
            // number.
            m_wndGrid->SetColPixels(c, c == 1 ? 0 : std::min(150, 10 * std::max(f.definedSize, Gbk::ByteLength(f.name))));
            m_wndGrid->SetColumnFormat(c, DT_CENTER | DT_WORDBREAK);
        }
        FillGrid();
    } catch (const CDbException& e) {
        AfxMessageBox(e.Description(), MB_OK | MB_ICONWARNING);
    }
    return true;
}

void CProcessScheduleDlg::FillGrid()
{
    CRecordset rs;
    const SqlText q = ProcessSchedule::Rows(m_strProductCode);
    rs.OpenReadOnly(*theApp.m_pConnection, q.sql, q.params);
    m_wndGrid->ResizeRows(1);
    int row = 0;
    for (; !rs.IsEOF(); rs.MoveNext()) {
        ++row;
        m_wndGrid->ResizeRows(row + 1);
        m_wndGrid->SetRowPixels(row, 18);
        m_wndGrid->SetCellText(row, 0, QString::number(row));
        for (int i = 0; i < rs.GetFieldCount(); ++i)
            m_wndGrid->SetCellText(row, i + 1, theApp.GetFieldText(rs, i));
        // Only the opened product's row feeds the boxes; with an empty code they keep their 0.
        // Field i sits in column i + 1, so the code is field 1 and the days are fields 4 to 10.
        if (!m_strProductCode.isEmpty() && m_wndGrid->GetCellText(row, 2) == m_strProductCode.trimmed())
            for (int k = 0; k < 7; ++k) {
                m_nDay[size_t(k)] = int(ValueText::LeadingInteger(m_wndGrid->GetCellText(row, 5 + k)));
                m_pDay[k]->setText(QString::number(m_nDay[size_t(k)]));
            }
    }
    m_nRows = row + 1;
    m_wndGrid->Invalidate();
}

void CProcessScheduleDlg::OnOK()
{
    QStringList boxes, names;
    for (int k = 0; k < 7; ++k) {
        // a hidden box holds the stored day (FillGrid)
        boxes << m_pDay[k]->text();
        names << m_pLabel[k]->text();
    }
    ProcessSchedule::Days days{};
    // checked.line is an index into the boxes, which lets the refused one take the focus while the
    // dialog stays open.
    const CSaveOutcome checked = ProcessSchedule::CheckDays(boxes, names, &days);
    if (!checked.Saved()) {
        AfxMessageBox(checked.message, MB_OK | MB_ICONINFORMATION);
        if (checked.line >= 0)
            m_pDay[checked.line]->setFocus();
        return;
    }
    m_nDay = days;
    // Without a product nothing is written, yet IDOK still hands the opener the days in m_nDay. A
    // failed write returns before EndDialog, so the typed days stay on screen.
    if (!m_strProductCode.trimmed().isEmpty()) {
        const CSaveOutcome written = ProcessSchedule::WriteDays(*theApp.m_pConnection, m_strProductCode, m_nDay);
        if (!written.Saved()) {
            AfxMessageBox(written.message, MB_OK | MB_ICONERROR);
            return;
        }
    }
    m_nResult = IDOK;
    EndDialog(IDOK);
}

void CProcessScheduleDlg::OnCancel()
{
    m_nResult = IDCANCEL;
    EndDialog(IDCANCEL);
}
