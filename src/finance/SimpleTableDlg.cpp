/*
 * Shows one database table in an editable grid and passes the work on its records to SimpleTable.
 * The constructor builds the controls for every table kind, and OnInitDialog shows those that fit
 * m_strTable before FillGrid loads the records. ShowTable keeps the loaded table in m_table, which
 * a later save compares with the grid, so adding and deleting rows touch the grid alone until 存盘.
 * Saving, importing and 统计 end by loading the table again, which brings the grid and m_table back
 * in step.
 */
#include "finance/SimpleTableDlg.h"

#include "common/CommandGuard.h"
#include "common/DlgItem.h"
#include "common/GridRowsTaken.h"
#include "common/GridWorkbook.h"
#include "common/JobWindow.h"
#include "common/Spreadsheet.h"
#include "core/MessageBox.h"
#include "core/Rights.h"
#include "core/Utf8.h"
#include "core/VendaronApp.h"
#include "finance/AfterSalesStats.h"
#include "save/Values.h"

#include <QDate>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>
#include <optional>

namespace {

// A result without a message, such as a plain success, stays silent.
void ShowOutcome(const CSaveOutcome& o)
{
    if (!o.message.isEmpty())
        AfxMessageBox(o.message, MB_OK | MB_ICONINFORMATION);
}

} // namespace

QString (*CSimpleTableDlg::s_pfnChooseExport)() = nullptr;
QString (*CSimpleTableDlg::s_pfnChooseImport)() = nullptr;

CSimpleTableDlg::CSimpleTableDlg(QWidget* parent) : CResizableDlg(IDD, parent), m_wndGrid(this)
{
    m_pParentWnd = parent;
    setWindowTitle(T("会员信息"));
    m_wndGrid.SetDlgCtrlID(1001);
    auto* top = new QVBoxLayout(this);
    top->addWidget(&m_wndGrid, 1);

    auto* sums = new QHBoxLayout;
    // The labels and boxes pair up by index, so both arrays must keep the same order and length.
    // All start hidden, and OnInitDialog shows them by control id.
    const std::pair<int, const char*> labels[] = {{1007, "总数"}, {1008, "已处理"}, {1010, "未处理"},
                                                  {1011, "维修成本"}, {1014, "收费金额"}, {1020, "月份"}};
    const int boxes[] = {1247, 1248, 1249, 1250, 1251, 1130};
    for (int i = 0; i < 6; ++i) {
        auto* l = new QLabel(T(labels[i].second), this);
        SetDlgCtrlID(l, labels[i].first);
        auto* e = new QLineEdit(this);
        SetDlgCtrlID(e, boxes[i]);
        // Box 1130, the month for 统计, is the one the operator types into; the others show results.
        e->setReadOnly(boxes[i] != 1130);
        e->setFixedWidth(80);
        sums->addWidget(l);
        sums->addWidget(e);
        l->hide();
        e->hide();
    }
    auto* stats = new QPushButton(T("统计"), this);
    SetDlgCtrlID(stats, 1252);
    stats->hide();
    sums->addWidget(stats);
    sums->addStretch(1);
    top->addLayout(sums);
    auto* hint = new QLabel(T("此表可用于记录一次交一年或数月费用的情况，可计算平均成本。例如：1月份交了全年的房租12000,"
                              "则在1月填-11000,其它月份下填1000(收入用负数表示)。"),
                            this);
    SetDlgCtrlID(hint, 1009);
    hint->setWordWrap(true);
    hint->hide();
    top->addWidget(hint);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    const std::pair<int, const char*> list[] = {{1012, "增加"}, {1013, "删除"},      {1036, "导出EXCEL"},
                                                {1037, "导入EXCEL"}, {1, "存盘"}, {2, "返回"}};
    for (const auto& [id, caption] : list) {
        auto* b = new QPushButton(T(caption), this);
        SetDlgCtrlID(b, id);
        // In a QDialog the Enter key presses an auto-default button; switching this off keeps
        // Enter in another control from saving or deleting.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    top->addLayout(buttons);
    resize(900, 560);

    // Button() looks controls up by id, so these lines must follow the loop that gives the ids.
    ConnectCommand(Button(1012), this, [this] { OnAdd(); });
    ConnectCommand(Button(1013), this, [this] { OnDelete(); });
    ConnectCommand(Button(1036), this, [this] { OnExportExcel(); });
    ConnectCommand(Button(1037), this, [this] { OnImportExcel(); });
    ConnectCommand(Button(1), this, [this] { OnOK(); });
    ConnectCommand(Button(2), this, [this] { OnCancel(); });
    ConnectCommand(stats, this, [this] { OnStatistics(); });
}

CSimpleTableDlg::~CSimpleTableDlg() = default;

QPushButton* CSimpleTableDlg::Button(int id) const
{
    // Gives null when the id belongs to a control of another class.
    return qobject_cast<QPushButton*>(FindDlgItem(this, id));
}

QLineEdit* CSimpleTableDlg::Edit(int id) const
{
    return qobject_cast<QLineEdit*>(FindDlgItem(this, id));
}

int CSimpleTableDlg::exec()
{
    return ExecOnce();
}

bool CSimpleTableDlg::OnInitDialog()
{
    CResizableDlg::OnInitDialog();
    setWindowTitle(m_strTable);
    // Stops before the table name reaches the database.
    if (!SimpleTable::IsKnownTable(m_strTable)) {
        AfxMessageBox(T("无此表：") + m_strTable);
        EndDialog(IDCANCEL);
        return false;
    }
    auto show = [this](int id, bool shown) {
        if (QWidget* w = FindDlgItem(this, id))
            w->setVisible(shown);
    };
    // The sum boxes are shared with 售后登计表, where they mean repair cost and charge, so their labels
    // are renamed for the assets.
    if (m_strTable == T("固定资产")) {
        qobject_cast<QLabel*>(FindDlgItem(this, 1011))->setText(T("总价"));
        qobject_cast<QLabel*>(FindDlgItem(this, 1014))->setText(T("现价"));
        for (int id : {1011, 1250, 1014, 1251})
            show(id, true);
        // Hiding the buttons is for show; the handlers ask CanChange again themselves, so each
        // refuses even if called directly.
        m_bCanChange = SimpleTable::CanChange(m_strTable, g_nRights);
        if (!m_bCanChange)
            for (int id : {1012, 1013, 1, 1036, 1037})
                show(id, false);
    }
    // The labels are padded before FillGrid, because Load orders a report by 日期 and the grid
    // should start from the padded labels. A failure is shown, and the table is loaded all the
    // same.
    if (SimpleTable::IsReport(m_strTable)) {
        show(1012, false);
        show(1013, false);
        ShowOutcome(SimpleTable::PadLabels(*theApp.m_pConnection, m_strTable));
    }
    if (m_strTable == T("售后登计表")) {
        for (int id : {1007, 1008, 1010, 1011, 1014, 1020, 1247, 1248, 1249, 1250, 1251, 1130, 1252})
            show(id, true);
        // The box is only prefilled: the condition is still empty, so all records show until 统计 is
        // pressed.
        m_strMonth = QString::number(QDate::currentDate().month());
        Edit(1130)->setText(m_strMonth);
    }
    if (m_strTable == T("月支出"))
        show(1009, true);
    FillGrid();
    PlaceOverMainPane();
    return true;
}

void CSimpleTableDlg::FillGrid()
{
    try {
        // When the load throws, ShowTable is not reached and the grid keeps its previous content.
        ShowTable(SimpleTable::Load(*theApp.m_pConnection, m_strTable, m_strCondition, m_params));
    } catch (const CDbException& e) {
        AfxMessageBox(e.Description());
    }
}

void CSimpleTableDlg::ShowTable(SimpleTable::Table table)
{
    // Everything below is sized from the new table. Grid columns run from 0 to m_nFields: 0 is the
    // running number, 1 the key, and column c belongs to field c - 1.
    m_table = std::move(table);
    m_nFields = m_table.Fields();
    m_wndGrid.SetBodyBkColor(QColor(255, 255, 224));
    m_wndGrid.SetCellsEditable(true);
    m_wndGrid.ResizeRows(1);
    m_wndGrid.ResizeCols(m_nFields + 1);
    m_wndGrid.SetHeaderRows(1);
    m_wndGrid.SetHeaderCols(1);
    for (int c = 0; c <= m_nFields; ++c) {
        m_wndGrid.SetCellText(0, c, m_table.titles[c]);
        m_wndGrid.SetColPixels(c, m_table.widths[c]);
    }
    m_wndGrid.ResizeRows(int(m_table.rows.size()) + 1);
    for (int r = 0; r < m_table.rows.size(); ++r) {
        m_wndGrid.SetRowPixels(r + 1, 18);
        for (int c = 0; c <= m_nFields; ++c)
            m_wndGrid.SetCellText(r + 1, c, m_table.rows[r].value(c));
    }
    // Counts the heading row too, so it is also the index of the next new row: three records give
    // 4 and occupy rows 1 to 3.
    m_nRows = int(m_table.rows.size()) + 1;
    ShowSums();
    m_wndGrid.Invalidate();
}

void CSimpleTableDlg::ShowSums()
{
    // For 售后登计表 the same boxes are filled by OnStatistics, which reloads the grid afterwards;
    // without this return the reload would overwrite its results.
    if (m_strTable != T("固定资产"))
        return;
    m_dRepairCost = m_dCharge = 0;
    for (int r = 1; r < m_nRows; ++r) {
        m_dRepairCost += Values::Lenient(m_wndGrid.GetCellText(r, 6));
        m_dCharge += Values::Lenient(m_wndGrid.GetCellText(r, 7));
    }
    // Fifteen significant digits in 'g' format show whole amounts without decimals, 1200 instead
    // of 1200.00.
    Edit(1250)->setText(QString::number(m_dRepairCost, 'g', 15));
    Edit(1251)->setText(QString::number(m_dCharge, 'g', 15));
}

QVector<QStringList> CSimpleTableDlg::GridRows() const
{
    QVector<QStringList> rows;
    // Leaves out the heading, so grid row r becomes element r - 1.
    for (int r = 1; r < m_nRows; ++r) {
        QStringList row;
        for (int c = 0; c <= m_nFields; ++c)
            row << m_wndGrid.GetCellText(r, c);
        rows << row;
    }
    return rows;
}

void CSimpleTableDlg::OnAdd()
{
    // The rows of a report stand for fixed days or months, and CanChange alone would allow them,
    // hence the second test.
    if (!SimpleTable::CanChange(m_strTable, g_nRights) || SimpleTable::IsReport(m_strTable)) {
        AfxMessageBox(NoRightText(), MB_OK | MB_ICONINFORMATION);
        return;
    }
    // Appends at index m_nRows before the count goes up: with three records the new row is 4 and
    // is numbered 4. Its key in column 1 stays empty, which makes Save insert a record.
    m_wndGrid.ResizeRows(m_nRows + 1);
    m_wndGrid.SetRowPixels(m_nRows, 18);
    m_wndGrid.SetCellText(m_nRows, 0, QString::number(m_nRows));
    if (m_strTable == T("售后登计表")) {
        m_wndGrid.SetCellText(m_nRows, 2, QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
        m_wndGrid.SetCellText(m_nRows, 11, T("1"));
    }
    ++m_nRows;
    m_wndGrid.Invalidate();
}

void CSimpleTableDlg::OnDelete()
{
    if (!SimpleTable::CanChange(m_strTable, g_nRights) || SimpleTable::IsReport(m_strTable)) {
        AfxMessageBox(NoRightText(), MB_OK | MB_ICONINFORMATION);
        return;
    }
    const int r = m_wndGrid.GetFocusedCell().row;
    // The focused row may be the heading or no row at all; DeleteRefusal turns down anything below
    // 1.
    const QString refusal = SimpleTable::DeleteRefusal(m_strTable, r);
    if (!refusal.isEmpty()) {
        AfxMessageBox(refusal, MB_OK | MB_ICONINFORMATION);
        return;
    }
    m_wndGrid.RemoveRow(r);
    --m_nRows;
    // Closes the gap in the running numbers from the removed row on. The record itself goes when
    // Save finds its key no longer in the grid.
    for (int i = r; i < m_nRows; ++i)
        m_wndGrid.SetCellText(i, 0, QString::number(i));
    m_wndGrid.Invalidate();
}

void CSimpleTableDlg::OnOK()
{
    if (!SimpleTable::CanChange(m_strTable, g_nRights)) {
        AfxMessageBox(NoRightText(), MB_OK | MB_ICONINFORMATION);
        return;
    }
    // A copy, since Save writes the computed cells into it. After a refusal the grid therefore
    // still shows what was typed, ready for correction.
    QVector<QStringList> rows = GridRows();
    const CSaveOutcome o = SimpleTable::Save(*theApp.m_pConnection, m_table, rows);
    if (!o.Saved()) {
        ShowOutcome(o);
        return;
    }
    // Fetches the computed cells and the keys of the inserted records. Without those keys the next
    // save would insert the same rows again.
    FillGrid();
}

void CSimpleTableDlg::OnExportExcel()
{
    if (!SimpleTable::CanChange(m_strTable, g_nRights)) {
        AfxMessageBox(NoRightText(), MB_OK | MB_ICONINFORMATION);
        return;
    }
    const QString path = s_pfnChooseExport ? s_pfnChooseExport()
                                           : QFileDialog::getSaveFileName(this, T("导出EXCEL"),
                                                                          theApp.m_strDataDir + m_strTable + T(".xlsx"),
                                                                          T("Excel 工作簿 (*.xlsx)"));
    if (path.isEmpty())
        return;
    // the grid's rows taken now (columns 0..n), written row by row beside the window
    auto rows = std::make_shared<CGridRowsTaken>(m_wndGrid);
    const int n = m_nFields;
    // Element i is grid row i + 1, because the heading is row 0. The callback holds the taken rows
    // through a shared pointer and a copy of the column count, so it depends neither on the live
    // grid nor on this function's locals.
    const GridSheetRows sheet = SimpleTable::ExportSheetRows(m_table, rows->GetRows() - 1, [rows, n](int i) {
        QStringList row;
        for (int c = 0; c <= n; ++c)
            row << rows->GetCellText(i + 1, c);
        return row;
    });
    if (ExportWorkbookBesideWindow(this, path, [sheet] { return std::vector<GridSheetRows>{sheet}; }))
        ShowSavedWorkbook(path);
}

void CSimpleTableDlg::OnImportExcel()
{
    if (!SimpleTable::CanChange(m_strTable, g_nRights)) {
        AfxMessageBox(NoRightText(), MB_OK | MB_ICONINFORMATION);
        return;
    }
    const QString path = s_pfnChooseImport ? s_pfnChooseImport()
                                           : QFileDialog::getOpenFileName(this, T("导入EXCEL"),
                                                                          theApp.m_strDataDir + m_strTable + T(".xls"),
                                                                          T("Excel (*.xls *.xlsx)"));
    if (path.isEmpty())
        return;
    // the workbook read, checked and written beside the window (停止 writes nothing), and the
    // table read again there
    bool read = false;
    CSaveOutcome o = CSaveOutcome::Done();
    // The job works on its own copy of the table, and its results come back through the captured
    // locals, which are read after RunBesideWindow returns.
    const SimpleTable::Table table = m_table;
    std::optional<SimpleTable::Table> reread;
    const JobOutcome run = RunBesideWindow(this, T("导入EXCEL"), [&](CJobProgress& job) {
        job.SetStage(T("正在读取Excel文件"));
        CWorkbook book;
        QString error;
        read = ReadWorkbook(path, book, &error);
        job.ThrowIfStopAsked();
        if (!read)
            return;
        // A refused import does not end the job: the reload below still runs, and the grid then
        // returns to the stored records.
        o = SimpleTable::Import(*theApp.m_pConnection, table, book, &job);
        job.SetStage(T("正在读取列表"));
        reread = SimpleTable::Load(*theApp.m_pConnection, m_strTable, m_strCondition, m_params);
    });
    // Tested first, because a stop during reading may also leave read false and would then be
    // reported as a failed opening.
    if (run.Stopped())
        return;
    if (run.Failed() || !read) {
        AfxMessageBox(run.Failed() ? run.failure : T("打开Excel文件失败!"), MB_OK | MB_ICONWARNING);
        return;
    }
    if (!o.message.isEmpty())
        AfxMessageBox(o.message, MB_OK | MB_ICONWARNING);
    // Replaces the whole grid, so edits not yet saved give way to the reloaded records.
    if (reread)
        ShowTable(std::move(*reread));
}

void CSimpleTableDlg::OnStatistics()
{
    m_strMonth = Edit(1130)->text();
    const AfterSalesStats::CStatistics s =
        AfterSalesStats::RunStatistics(*theApp.m_pConnection, m_strMonth, QDate::currentDate().year());
    // On a refusal or failure the boxes, the condition and the grid stay as they were.
    if (!s.outcome.Saved()) {
        ShowOutcome(s.outcome);
        return;
    }
    m_nTotalCount = int(s.totals.total);
    m_nDoneCount = int(s.totals.done);
    m_nOpenCount = int(s.totals.open);
    m_dRepairCost = s.totals.repairCost;
    m_dCharge = s.totals.charge;
    const std::pair<int, QString> boxes[] = {
        {1247, QString::number(m_nTotalCount)}, {1248, QString::number(m_nDoneCount)},
        {1249, QString::number(m_nOpenCount)},  {1250, QString::number(m_dRepairCost, 'g', 15)},
        {1251, QString::number(m_dCharge, 'g', 15)},
    };
    for (const auto& [id, text] : boxes)
        Edit(id)->setText(text);
    // Kept in the members so that later reloads, after a save or an import, show the same period.
    // Without a period the previous condition remains in force.
    if (s.period) {
        m_strCondition = AfterSalesStats::PeriodCondition();
        m_params = AfterSalesStats::PeriodParams(*s.period);
    }
    FillGrid();
}
