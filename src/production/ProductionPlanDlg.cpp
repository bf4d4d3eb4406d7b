/*
 * Shows the production plan of a day or an order in an editable grid and runs the commands on it.
 * Every fill goes through Requery, which remembers the query, reads the texts into m_rows and lets
 * FillGrid serve and colour them. m_src leads from a grid row to its row in m_rows, so edits can
 * still be compared with the filled text after rows were removed; m_src, m_results and m_nRows
 * must therefore change together with the grid. m_bFilling is raised while code changes controls
 * or grid, so that their signals start no query. Commands that use the date, kind, search text or
 * 全部 call UpdateData(true) first.
 */
#include "production/ProductionPlanDlg.h"

#include "common/ChoiceGridCtrl.h"
#include "common/CommandGuard.h"
#include "common/DlgItem.h"
#include "common/GridRowsTaken.h"
#include "common/GridWorkbook.h"
#include "common/RunAndWait.h"
#include "common/SaveBoxes.h"
#include "common/ScreenOpeners.h"
#include "core/MessageBox.h"
#include "core/Utf8.h"
#include "core/VendaronApp.h"
#include "db/Connection.h"
#include "db/Recordset.h"
#include "db/ValueText.h"
#include "production/MaterialCheck.h"
#include "production/OrderExcel.h"
#include "production/PlanForms.h"
#include "production/ProcessDiagram.h"
#include "production/ProcessScheduleDlg.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDateEdit>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

// The parent is also kept in m_pParentWnd because the process diagram is drawn there, not in this
// dialog.
CProductionPlanDlg::CProductionPlanDlg(QWidget* parent) : CResizableDlg(IDD, parent), m_pParentWnd(parent)
{
    BuildControls();
}

CProductionPlanDlg::~CProductionPlanDlg() = default;

// Creates the controls first and connects them afterwards, because Button() finds a button by the
// number that place() gave it. The resize rules in OnInitDialog refer to the same numbers.
void CProductionPlanDlg::BuildControls()
{
    setWindowTitle(T("生产计划单"));
    resize(1000, 600);
    auto place = [this](QWidget* w, int id, int x, int y, int cx, int cy) {
        SetDlgCtrlID(w, id);
        w->setGeometry(x, y, cx, cy);
    };
    auto button = [&](int id, const char* caption, int x, int y, int cx) {
        auto* b = new QPushButton(T(caption), this);
        // Otherwise Qt would let a focused button take the Enter key from the save button, the one
        // default set below.
        b->setAutoDefault(false);
        place(b, id, x, y, cx, 26);
        return b;
    };
    m_wndGrid = new CChoiceGridCtrl(this);
    m_wndGrid->SetDlgCtrlID(1001);
    place(m_wndGrid, 1001, 4, 4, 992, 520);

    m_pDay = new QDateEdit(this);
    m_pDay->setCalendarPopup(true);
    m_pDay->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    place(m_pDay, 1187, 4, 532, 110, 24);
    button(1125, "前一天", 118, 531, 56);
    button(1124, "后一天", 178, 531, 56);
    m_pKind = new QButtonGroup(this);
    auto* release = new QRadioButton(T("下单日期"), this);
    place(release, 1077, 240, 532, 80, 24);
    auto* accepted = new QRadioButton(T("验收日期"), this);
    place(accepted, 1078, 322, 532, 80, 24);
    // The ids equal the values of ProductionPlan::DateKind, to which the re-query handlers cast
    // them.
    m_pKind->addButton(release, 0);
    m_pKind->addButton(accepted, 1);
    m_pFind = new QLineEdit(this);
    place(m_pFind, 1098, 406, 532, 90, 24);
    button(5, "查找", 500, 531, 50);
    m_pAll = new QCheckBox(T("全部"), this);
    place(m_pAll, 1075, 556, 532, 56, 24);

    struct Def {
        int id;
        const char* caption;
        int width;
    };
    const Def defs[] = {{1245, "用料计算", 70}, {1259, "工序名称", 70}, {1147, "自动排单", 70},
                        {1013, "删除", 50},     {1, "保存", 50},        {1036, "EXCEL", 54},
                        {1018, "打印流程卡", 80}, {1019, "打印制造单", 80}, {2, "返回", 50}};
    // Each button starts 4 pixels after the one before: the first at 4, the second at 4 + 70 + 4 =
    // 78, the third at 152.
    int x = 4;
    for (const Def& d : defs) {
        button(d.id, d.caption, x, 564, d.width);
        x += d.width + 4;
    }
    Button(1)->setDefault(true);

    // dateChanged also fires when UpdateData(false) sets the date; without the guard each such
    // step would query twice.
    connect(m_pDay, &QDateEdit::dateChanged, this, [this] {
        if (!m_bFilling)
            OnDateChange();
    });
    ConnectCommand(Button(1125), this, [this] { OnPrevDay(); });
    ConnectCommand(Button(1124), this, [this] { OnNextDay(); });
    // idClicked comes only from a click, not from setChecked, so it needs no guard.
    connect(m_pKind, &QButtonGroup::idClicked, this, [this] { OnDateKind(); });
    ConnectCommand(Button(5), this, [this] { OnFind(); });
    ConnectCommand(Button(1245), this, [this] { OnCalcMaterial(); });
    ConnectCommand(Button(1259), this, [this] { OnProcessNames(); });
    ConnectCommand(Button(1147), this, [this] { OnAutoSchedule(); });
    ConnectCommand(Button(1013), this, [this] { OnDelete(); });
    ConnectCommand(Button(1), this, [this] { OnOK(); });
    ConnectCommand(Button(1036), this, [this] { OnExcel(); });
    ConnectCommand(Button(1018), this, [this] { OnPrintFlowCards(); });
    ConnectCommand(Button(1019), this, [this] { OnPrintSheet(); });
    ConnectCommand(Button(2), this, [this] { OnCancel(); });
    // Filling or removing rows can move the current cell; the guard keeps that from reading the
    // database and redrawing the diagram.
    connect(m_wndGrid, &CGridCtrl::GridNotify, this, [this](const GRID_NOTIFY& n) {
        if (!m_bFilling && n.hdr.code == GRIDN_ENTERCELL)
            OnGridFocus(n.nRow, n.nCol);
    });
}

QPushButton* CProductionPlanDlg::Button(int id) const
{
    // Null when the number is unknown or belongs to another kind of control.
    return qobject_cast<QPushButton*>(GetDlgItem(id));
}

int CProductionPlanDlg::exec()
{
    return ExecOnce();
}

// ---- Opening -------------------------------------------------------------------------------------

bool CProductionPlanDlg::OnInitDialog()
{
    CResizableDlg::OnInitDialog();
    // Tested before any table is read, so an operator without the right sees only the message.
    const QString refusal = ProductionPlan::OpenRefusal(g_nRights, theApp.m_bTradingEdition != 0);
    if (!refusal.isEmpty()) {
        AfxMessageBox(refusal, MB_OK | MB_ICONINFORMATION);
        EndDialog(IDCANCEL);
        return false;
    }
    // The grid grows with the window, the date and search controls follow its lower edge, and the
    // buttons and 全部 follow its lower right corner.
    m_rules = {{1, ANCHOR_MOVE_XY, 100},    {2, ANCHOR_MOVE_XY, 100},    {5, ANCHOR_MOVE_XY, 100},
               {1018, ANCHOR_MOVE_XY, 100}, {1019, ANCHOR_MOVE_XY, 100}, {1036, ANCHOR_MOVE_XY, 100},
               {1147, ANCHOR_MOVE_XY, 100}, {1245, ANCHOR_MOVE_XY, 100}, {1259, ANCHOR_MOVE_XY, 100},
               {1013, ANCHOR_MOVE_XY, 100}, {1075, ANCHOR_MOVE_XY, 100}, {1187, ANCHOR_MOVE_Y, 100},
               {1125, ANCHOR_MOVE_Y, 100},  {1124, ANCHOR_MOVE_Y, 100},  {1098, ANCHOR_MOVE_Y, 100},
               {1077, ANCHOR_MOVE_Y, 100},  {1078, ANCHOR_MOVE_Y, 100},  {1001, ANCHOR_SIZE_XY, 100}};
    SetLayout(m_rules.data(), int(m_rules.size()));
    m_timeDay = QDate::currentDate();
    try {
        QStringList names;
        // Takes the first seven slots only, one for each of columns 16 to 22; the eighth can hold
        // nothing but the closing 入库.
        for (int k = 0; k < 7; ++k)
            names << theApp.m_strProcessName[k];
        // Without the columns there is no layout and nothing to show, so an error ends the dialog.
        m_layout = ProductionPlan::PlanLayout(theApp.m_pConnection->Columns(T("生产计划单")), names);
    } catch (const CDbException& e) {
        AfxMessageBox(e.Description(), MB_OK | MB_ICONWARNING);
        EndDialog(IDCANCEL);
        return false;
    }
    m_nFields = m_layout.Fields();
    m_bFilling = true;
    m_wndGrid->SetCellsEditable(true);
    m_wndGrid->SetBodyBkColor(QColor(255, 255, 224));
    m_wndGrid->ResizeRows(1);
    // m_nFields does not count column 0, the row number, hence one more column.
    m_wndGrid->ResizeCols(m_nFields + 1);
    m_wndGrid->SetHeaderRows(1);
    m_wndGrid->SetHeaderCols(1);
    for (int c = 0; c <= m_nFields; ++c) {
        m_wndGrid->SetCellText(0, c, m_layout.titles[c]);
        m_wndGrid->SetColPixels(c, m_layout.width[size_t(c)]);
        m_wndGrid->SetColumnFormat(c, DT_CENTER | DT_WORDBREAK | DT_NOPREFIX);
    }
    // For one company the status column gets no choice list and remains a plain text cell.
    if (!theApp.m_strCompany.contains(QLatin1String("Ostrel"))) {
        const QStringList choices = ProductionPlan::StatusChoices();
        // The choices start at slot 1; slot 0 is left as it is.
        for (int i = 0; i < choices.size(); ++i)
            m_wndGrid->m_strChoices[ProductionPlan::ColStatus][i + 1] = choices[i];
    }
    m_bFilling = false;
    // Puts today's date into the control under its own guard, so the query below is the only one
    // made on opening.
    UpdateData(false);
    Requery(ProductionPlan::DayRows(m_timeDay, ProductionPlan::DateKind::Release, true));
    PlaceOverMainPane();
    return true;
}

// ---- Controls --------------------------------------------------------------------------------------

void CProductionPlanDlg::UpdateData(bool save)
{
    if (save) {
        m_timeDay = m_pDay->date();
        // checkedId is -1 when neither button is checked; that counts as 0, the release date.
        m_nDateKind = std::max(0, m_pKind->checkedId());
        m_strFind = m_pFind->text();
        m_bAll = m_pAll->isChecked();
        return;
    }
    // UpdateData ends with the flag lowered, so it must not be called in the middle of another
    // guarded fill: the rest of that fill would run unguarded.
    m_bFilling = true;
    m_pDay->setDate(m_timeDay);
    if (QAbstractButton* b = m_pKind->button(m_nDateKind))
        b->setChecked(true);
    m_pFind->setText(m_strFind);
    m_pAll->setChecked(m_bAll);
    m_bFilling = false;
}

// ---- Fill ------------------------------------------------------------------------------------------

void CProductionPlanDlg::Requery(const SqlText& q)
{
    // Kept so that OnOK can repeat the same query after a save.
    m_query = q;
    try {
        CRecordset rs;
        rs.OpenReadOnly(*theApp.m_pConnection, q.sql, q.params);
        // A new vector each time, never a change in place: the grid's row source and a running
        // export may still hold the old one.
        m_rows = std::make_shared<std::vector<QStringList>>(ProductionPlan::ReadRows(rs, m_layout));
    } catch (const CDbException& e) {
        AfxMessageBox(e.Description(), MB_OK | MB_ICONWARNING);
        // After an error the grid is emptied, so rows of the previous query do not stand under the
        // new date or search text.
        m_rows = std::make_shared<std::vector<QStringList>>();
    }
    FillGrid();
}

void CProductionPlanDlg::FillGrid()
{
    m_bFilling = true;
    // Drops all rows but the header before the new source is set.
    m_wndGrid->ResizeRows(1);
    if (!m_rows)
        m_rows = std::make_shared<std::vector<QStringList>>();
    const int n = int(m_rows->size());
    // The source keeps its own share of the texts, so they live as long as the grid asks for them.
    // It counts rows from 0, so grid row 1 is source row 0 and shows the number 1.
    auto rows = m_rows;
    m_wndGrid->SetRowSource(1, n, [rows](int row, int col) {
        return col == 0 ? QString::number(row + 1) : rows->at(size_t(row)).value(col);
    });
    m_src.resize(size_t(n));
    // Gives every row a defined result, which remains for the rows not reached if the check fails
    // midway.
    m_results.assign(size_t(n), MaterialCheck::NoComposition);
    QStringList messages;
    try {
        // One checker serves the whole fill and collects its messages over all rows.
        CMaterialCheck check(*theApp.m_pConnection, theApp.m_strDataDir, T("已下单"));
        for (int r = 0; r < n; ++r) {
            const QStringList& row = (*m_rows)[size_t(r)];
            m_src[size_t(r)] = r;
            m_wndGrid->SetRowPixels(r + 1, 18);
            const int result =
                check.CheckRow(row.value(ProductionPlan::ColModel), row.value(ProductionPlan::ColProduct),
                               row.value(ProductionPlan::ColQty), row.value(ProductionPlan::ColStatus));
            m_results[size_t(r)] = result;
            m_wndGrid->SetRowBkColor(r + 1, MaterialCheck::ColourOf(result));
        }
        // The same message can arise for many rows; the operator sees it once.
        for (const QString& m : check.Messages())
            if (!messages.contains(m))
                messages << m;
    } catch (const CDbException& e) {
        messages << e.Description();
    }
    // Counts the header too: body rows run from 1 to m_nRows - 1, the bound the handlers test.
    m_nRows = n + 1;
    m_wndGrid->Invalidate();
    m_bFilling = false;
    // Comes last, so the grid behind the box is complete and events are no longer held back.
    if (!messages.isEmpty())
        AfxMessageBox(messages.join(QLatin1Char('\n')), MB_OK | MB_ICONINFORMATION);
}

void CProductionPlanDlg::Show(const SqlText& q)
{
    Requery(q);
}

// ---- Re-queries --------------------------------------------------------------------------------------

void CProductionPlanDlg::OnDateChange()
{
    UpdateData(true);
    // A chosen day is sorted by order number, so the rows of one order stand together.
    Show(ProductionPlan::DayRows(m_timeDay, ProductionPlan::DateKind(m_nDateKind), true));
}

void CProductionPlanDlg::OnPrevDay()
{
    // Reads the controls before stepping, so the step starts from the date shown. Writing it back
    // is guarded, which leaves Show as the only query.
    UpdateData(true);
    m_timeDay = m_timeDay.addDays(-1);
    UpdateData(false);
    Show(ProductionPlan::DayRows(m_timeDay, ProductionPlan::DateKind(m_nDateKind), true));
}

void CProductionPlanDlg::OnNextDay()
{
    UpdateData(true);
    m_timeDay = m_timeDay.addDays(1);
    UpdateData(false);
    Show(ProductionPlan::DayRows(m_timeDay, ProductionPlan::DateKind(m_nDateKind), true));
}

void CProductionPlanDlg::OnDateKind()
{
    UpdateData(true);
    // Changing the date kind sorts by 编号 alone, not by order number.
    Show(ProductionPlan::DayRows(m_timeDay, ProductionPlan::DateKind(m_nDateKind), false));
}

void CProductionPlanDlg::OnFind()
{
    UpdateData(true);
    // Day and kind are passed along because an empty search text lists the day instead.
    Show(ProductionPlan::FindRows(m_strFind, m_timeDay, ProductionPlan::DateKind(m_nDateKind)));
}

// ---- Focus -------------------------------------------------------------------------------------------

void CProductionPlanDlg::OnGridFocus(int row, int /*col*/)
{
    if (row < 1 || row >= m_nRows)
        return;
    // Read from the hidden column that names the line. A plan row without a readable line number
    // leaves the diagram as it stands.
    const auto line = ValueText::ReadStoredInteger(QStringView(m_wndGrid->GetCellText(row, ProductionPlan::ColLine)));
    if (!line)
        return;
    try {
        CRecordset rs;
        rs.OpenReadOnly(*theApp.m_pConnection, T("SELECT 工序, 仓库代号 FROM 生产明细 WHERE 序号=?"), {*line});
        // Field 0 is 工序, turned into the mask of processes to draw, and field 1 is 仓库代号. If the
        // line no longer exists nothing is drawn.
        if (!rs.IsEOF())
            DrawProcessDiagram(m_pParentWnd, ProcessDiagram::MaskOf(theApp.GetFieldText(rs, 0)),
                               theApp.GetFieldText(rs, 1));
    } catch (const CDbException& e) {
        AfxMessageBox(e.Description(), MB_OK | MB_ICONWARNING);
    }
}

// ---- Saving and deleting -------------------------------------------------------------------------------

void CProductionPlanDlg::OnOK()
{
    UpdateData(true);
    std::vector<ProductionPlan::RowEdit> edits;
    for (int r = 1; r < m_nRows; ++r) {
        // Goes through m_src because a deletion shifts grid rows but not m_rows.
        const QStringList& filled = (*m_rows)[size_t(m_src[size_t(r - 1)])];
        ProductionPlan::RowEdit e;
        e.row = r;
        e.key = m_wndGrid->GetCellText(r, ProductionPlan::ColKey);
        if (e.key.trimmed().isEmpty())
            continue; // a row without its key is not written
        // Columns 0 and 1, the row number and the key, are never edits, and 图片 is not stored from
        // its text. A cell filled with "5" that now shows "8" is sent with "5" as original and "8"
        // as text, so Save can tell whether the record still held "5".
        for (int c = 2; c <= m_nFields; ++c) {
            const QString text = m_wndGrid->GetCellText(r, c);
            if (text != filled.value(c) && m_layout.fields[c] != T("图片"))
                e.cells.push_back({m_layout.fields[c], filled.value(c), text});
        }
        if (!e.cells.empty())
            edits.push_back(std::move(e));
    }
    const ProductionPlan::SaveReport report = ProductionPlan::Save(*theApp.m_pConnection, edits);
    ShowSaveOutcome(report.outcome);
    // A refused or failed save keeps the grid, so the operator's entries are not lost. After a
    // success the rows are read anew, which also shows the current values of rows that were left
    // out.
    if (report.outcome.Saved())
        Requery(m_query);
}

void CProductionPlanDlg::OnDelete()
{
    const int row = m_wndGrid->GetChosenRow();
    if (row < 1 || row >= m_nRows) {
        AfxMessageBox(T("请选择要删除的行！"), MB_OK | MB_ICONINFORMATION);
        return;
    }
    CBoxQuestions ask;
    const CSaveOutcome outcome =
        ProductionPlan::Delete(*theApp.m_pConnection, m_wndGrid->GetCellText(row, ProductionPlan::ColKey), ask);
    // The operator said no, so there is nothing to report.
    if (outcome.status == SaveStatus::Stopped)
        return;
    if (!outcome.Saved()) {
        ShowSaveOutcome(outcome);
        return;
    }
    // Takes the row out of the grid without a new query, so unsaved edits in other rows survive.
    // The guard covers the focus change this may cause.
    m_bFilling = true;
    m_wndGrid->RemoveRow(row);
    // m_rows itself stays as it is. After deleting row 2 of three, m_src goes from {0, 1, 2} to
    // {0, 2}, so the new grid row 2 still finds its own filled texts.
    m_src.erase(m_src.begin() + (row - 1));
    m_results.erase(m_results.begin() + (row - 1));
    m_nRows -= 1;
    // The rows below moved up by one, so their numbers in column 0 are written again from the
    // removed position.
    for (int r = row; r < m_nRows; ++r)
        m_wndGrid->SetCellText(r, 0, QString::number(r));
    m_wndGrid->Invalidate();
    m_bFilling = false;
    ShowSaveOutcome(outcome);
}

// ---- Excel -------------------------------------------------------------------------------------------

void CProductionPlanDlg::OnExcel()
{
    const QString suggested = theApp.m_strDataDir + T("生产计划单.xlsx");
    // When the chooseFile hook is set it supplies the path in place of the file dialog.
    const QString path = OrderExcelHooks::chooseFile
                             ? OrderExcelHooks::chooseFile(suggested)
                             : QFileDialog::getSaveFileName(this, T("EXCEL"), suggested, T("Excel 工作簿 (*.xlsx)"));
    if (path.isEmpty())
        return;
    // the rows shown taken at the press; the job reads the fill's texts, which stay as they are
    auto rows = std::make_shared<CGridRowsTaken>(
        *m_wndGrid, [texts = std::shared_ptr<const std::vector<QStringList>>(m_rows)](int src, int col) {
            // src is an index into the fill, not a grid row. A later Requery puts a new vector
            // into m_rows and leaves this one alone.
            return texts->at(size_t(src)).value(col);
        });
    // The job holds its own share of the rows and a copy of the field count, so it need not read
    // the dialog's members. The workbook is shown only if the export reports success.
    if (ExportWorkbookBesideWindow(this, path, [rows, fields = m_nFields] {
            return std::vector<GridSheetRows>{rows->VisibleSheet(fields)};
        }))
        ShowSavedWorkbook(path);
}

// ---- Process names and scheduling -----------------------------------------------------------------------

void CProductionPlanDlg::OnProcessNames()
{
    if (!IsAdministrator(g_nRights)) {
        AfxMessageBox(NoOperationRightText(), MB_OK);
        return;
    }
    const QString dir = theApp.m_strDataDir;
    // The file must exist before the editor starts; a missing one is created with the default
    // names.
    if (!ProductionPlan::EnsureProcessNamesFile(dir)) {
        AfxMessageBox(T("无法创建文件“%1”！").arg(ProductionPlan::ProcessNamesPath(dir)));
        return;
    }
    const QString path = ProductionPlan::ProcessNamesPath(dir);
    const QStringList editor = EditorCommand(path);
    if (editor.isEmpty()) {
        AfxMessageBox(T("没有找到文本编辑器！"));
        return;
    }
    // The first element is the program, the rest are its arguments.
    RunAndWait(editor.first(), editor.mid(1), 1); // the names are read when the editor has ended
    // If the file cannot be read the old names stay in use. The titles of this open grid were set
    // in OnInitDialog and do not change here.
    ProductionPlan::ReloadProcessNames(dir, theApp.m_strProcessName, theApp.m_nProcessCount);
}

void CProductionPlanDlg::OnAutoSchedule()
{
    const int row = m_wndGrid->ChooseFirstIfNone();
    if (row < 1 || row >= m_nRows)
        return;
    CProcessScheduleDlg dlg(nullptr);
    dlg.m_strProductCode = m_wndGrid->GetCellText(row, ProductionPlan::ColProduct);
    dlg.m_strModel = m_wndGrid->GetCellText(row, ProductionPlan::ColModel);
    dlg.m_strSpec = m_wndGrid->GetCellText(row, ProductionPlan::ColSpec);
    // Without OK neither the database is read nor a cell changed.
    if (dlg.DoModal() != IDOK)
        return;
    // the release day of the row's record (as stored), else of the fill
    QString releaseText = (*m_rows)[size_t(m_src[size_t(row - 1)])].value(ProductionPlan::ColRelease);
    try {
        // The stored date counts, not the cell, so an unsaved edit of the release date does not
        // affect the schedule. If the row has no key or the record is gone, the filled text is
        // used.
        if (const auto key = ValueText::ReadStoredInteger(QStringView(m_wndGrid->GetCellText(row, ProductionPlan::ColKey)))) {
            CRecordset rs;
            rs.OpenReadOnly(*theApp.m_pConnection, T("SELECT 下单日期 FROM 生产计划单 WHERE 编号=?"), {*key});
            if (!rs.IsEOF())
                releaseText = theApp.GetFieldText(rs, 0);
        }
    } catch (const CDbException& e) {
        AfxMessageBox(e.Description(), MB_OK | MB_ICONWARNING);
        return;
    }
    const auto release = ValueText::ReadDate(QStringView(releaseText).trimmed());
    // Without a readable release date there is nothing to count from, and the cells stay as they
    // are.
    if (!release)
        return;
    const QStringList dates = ProductionPlan::ScheduleDates(release->date(), dlg.m_nDay);
    // Day k goes to column 16 + k, up to 22. Only the grid changes; the dates differ from the fill
    // and are stored by the next save like typed edits.
    for (int k = 0; k < 7; ++k)
        m_wndGrid->SetCellText(row, ProductionPlan::ColFirstProcess + k, dates[k]);
    m_wndGrid->RedrawRow(row);
}

// ---- Material, prints, closing ---------------------------------------------------------------------------

void CProductionPlanDlg::OnCalcMaterial()
{
    const int row = std::max(m_wndGrid->ChooseFirstIfNone(), 1);
    // Written before the screen opens, because OpenCostScreen receives only the parent window and
    // no model or product.
    MaterialCheck::WriteCostHandOver(theApp.m_strAppDir, m_wndGrid->GetCellText(row, ProductionPlan::ColModel),
                                     m_wndGrid->GetCellText(row, ProductionPlan::ColProduct));
    ScreenOpeners::OpenCostScreen(this);
}

void CProductionPlanDlg::OnPrintSheet()
{
    const int row = m_wndGrid->ChooseFirstIfNone();
    if (row < 1 || row >= m_nRows)
        return;
    // Takes the values from the grid rather than from m_rows.
    PrintPlanSheet(this, PlanRowOfGrid(*m_wndGrid, row));
}

void CProductionPlanDlg::OnPrintFlowCards()
{
    UpdateData(true);
    // Only the header row is left, so there is nothing to print.
    if (m_nRows < 2)
        return;
    // With 全部 checked every row of the grid is printed; otherwise only the chosen one, or the
    // first when none is chosen.
    if (m_bAll) {
        m_wndGrid->ChooseRow(1, 1); // the first row is the chosen one after printing every row
        PrintFlowCards(this, PlanRowsOfGrid(*m_wndGrid));
        return;
    }
    const int row = m_wndGrid->ChooseFirstIfNone();
    if (row < 1 || row >= m_nRows)
        return;
    PrintFlowCards(this, std::vector<PLAN_ROW>{PlanRowOfGrid(*m_wndGrid, row)});
}

void CProductionPlanDlg::OnCancel()
{
    // The diagram stands in the parent window, so it would remain there after this dialog has
    // closed.
    ClearProcessDiagram(m_pParentWnd);
    CResizableDlg::OnCancel();
}
