// The free query screen: controls over CFreeQuery.
#include "admin/MyQueryDlg.h"

#include "admin/QueryPrint.h"
#include "common/ChoiceGridCtrl.h"
#include "common/CommandGuard.h"
#include "common/DlgItem.h"
#include "common/GridPrint.h"
#include "common/GridRowsTaken.h"
#include "common/GridWorkbook.h"
#include "core/Gbk.h"
#include "core/MessageBox.h"
#include "core/Rights.h"
#include "core/TextFile.h"
#include "core/Utf8.h"
#include "core/VendaronApp.h"
#include "db/DbTypes.h"

#include <QComboBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

// Turns the operator's actions into runs of one CFreeQuery and shows their rows in the grid. The
// search, field and file handlers start a run; BeginRun then puts the controls into their running
// state, and OnRunTimer polls for rows until the run ends and the controls are set back. The grid
// holds no texts of its own: it asks the result for each cell, so printing and export hold the
// timer while they read. Edited cells wait in m_edits, by result row and field, until OnOK saves
// them. m_query exists only from OnInitDialog on.
std::function<QString()> CMyQueryDlg::s_pfnChooseQueryFile;
// When one of these two functions is set it is called in place of the file dialog; an empty path
// from it counts as a cancel.
std::function<QString()> CMyQueryDlg::s_pfnChooseExcelFile;

CMyQueryDlg::CMyQueryDlg(QWidget* parent) : CResizableDlg(IDD, parent)
{
    setWindowTitle(T("固定资产"));
    m_grid = new CChoiceGridCtrl(this);
    m_grid->SetDlgCtrlID(1001);
    m_queryText = new QLabel(this);
    m_queryText->setTextFormat(Qt::PlainText); // the statement as written, never as markup
    m_queryText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_queryText->setWordWrap(true);
    SetDlgCtrlID(m_queryText, 1200);
    m_progress = new QProgressBar(this);
    SetDlgCtrlID(m_progress, 1190);
    m_progress->hide();

    // A width of 0 sets no maximum, so the search box 1098 can stretch with the window.
    auto edit = [this](int id, int width) {
        auto* e = new QLineEdit(this);
        SetDlgCtrlID(e, id);
        if (width)
            e->setMaximumWidth(width);
        return e;
    };
    auto combo = [this](int id, int width) {
        auto* c = new QComboBox(this);
        SetDlgCtrlID(c, id);
        c->setMinimumWidth(width);
        return c;
    };
    struct Def {
        int id;
        const char* caption;
        void (CMyQueryDlg::*handler)();
    };
    // Button(id) finds these buttons by their id, so the loop below has to run before the first
    // Button call.
    const Def defs[] = {
        {5, "模糊查询", &CMyQueryDlg::OnFuzzySearch},    {6, "精确查询", &CMyQueryDlg::OnExactSearch},
        {1013, "删除", &CMyQueryDlg::OnDelete},          {1018, "打印", &CMyQueryDlg::OnPrint},
        {1036, "Excel", &CMyQueryDlg::OnExcel},          {1185, "打开查询文件", &CMyQueryDlg::OnOpenQueryFile},
        {1, "存盘", &CMyQueryDlg::OnOK},                 {2, "返回", &CMyQueryDlg::OnCancel},
        {1191, "停止", &CMyQueryDlg::OnStop},
    };
    for (const Def& d : defs) {
        auto* b = new QPushButton(T(d.caption), this);
        SetDlgCtrlID(b, d.id);
        // Push buttons in a Qt dialog are auto-default unless told otherwise, and Enter would then
        // press whichever had the focus.
        b->setAutoDefault(false);
        ConnectCommand(b, this, d.handler);
    }
    Button(5)->setDefault(true);
    Button(1)->setEnabled(false);
    Button(1013)->hide();
    Button(1013)->setEnabled(false);
    Button(1191)->hide();
    m_runTimer = new QTimer(this);
    // The timer is only prepared here; BeginRun starts it, and OnRunTimer stops it when the run
    // has ended.
    m_runTimer->setInterval(30);
    connect(m_runTimer, &QTimer::timeout, this, &CMyQueryDlg::OnRunTimer);

    auto* fields = new QHBoxLayout;
    fields->addWidget(combo(1014, 100));
    fields->addWidget(edit(1006, 140));
    fields->addWidget(combo(1048, 60));
    fields->addWidget(combo(1038, 100));
    fields->addWidget(edit(1009, 140));
    fields->addWidget(Button(6));
    fields->addWidget(Button(1185));
    fields->addStretch(1);
    // These two entries stay for the life of the screen, while the field lists 1014 and 1038 are
    // refilled by RebuildColumns for each new query.
    Combo(1048)->addItems({T("AND"), T("OR")});

    auto* words = new QHBoxLayout;
    words->addWidget(new QLabel(T("查询内容:"), this));
    words->addWidget(edit(1098, 0), 1);
    words->addWidget(Button(5));
    words->addWidget(m_progress);
    words->addWidget(Button(1191));

    auto* commands = new QHBoxLayout;
    commands->addStretch(1);
    for (int id : {1, 1013, 1018, 1036, 2})
        commands->addWidget(Button(id));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(m_queryText);
    layout->addWidget(m_grid, 1);
    layout->addLayout(words);
    layout->addLayout(fields);
    layout->addLayout(commands);
    resize(1000, 600);

    connect(Edit(1098), &QLineEdit::returnPressed, this, &CMyQueryDlg::OnFuzzySearch);
    // Row 0 is the heading, so grid row n stands for entry n - 1 of the shown rows. m_query is
    // tested because the grid exists before OnInitDialog makes the query.
    connect(m_grid, &CGridCtrl::GridNotify, this, [this](const GRID_NOTIFY& n) {
        if (n.hdr.code == GRIDN_ENTERCELL && n.nRow >= 1) {
            OnGridEnterCell(n.nRow, n.nCol);
        } else if (n.hdr.code == GRIDN_ENDEDIT && n.nRow >= 1 && n.nCol >= 1 && m_query
                   && size_t(n.nRow - 1) < m_query->ShownRows().size()) {
            // Edits are kept by result row, not grid row. If a word search kept result rows 4 and
            // 9, an edit in grid row 2, column 3 is stored under row 9, field 2.
            const int row = m_query->ShownRows()[size_t(n.nRow - 1)];
            const int field = n.nCol - 1;
            const QString text = m_grid->GetCellText(n.nRow, n.nCol);
            if (field < m_query->Columns().size() && text != m_query->Text(row, field))
                m_edits.insert({row, field}, text);
        }
    });
}

CMyQueryDlg::~CMyQueryDlg() = default;

int CMyQueryDlg::exec()
{
    return ExecOnce();
}

// Gives null for an unknown id or a control of another class. The callers use the pointer
// untested, so an id must be one the constructor created; the same holds for Combo and Edit.
QPushButton* CMyQueryDlg::Button(int id) const
{
    return qobject_cast<QPushButton*>(GetDlgItem(id));
}

QComboBox* CMyQueryDlg::Combo(int id) const
{
    return qobject_cast<QComboBox*>(GetDlgItem(id));
}

QLineEdit* CMyQueryDlg::Edit(int id) const
{
    return qobject_cast<QLineEdit*>(GetDlgItem(id));
}

// Reading takes all six controls, but writing back sets only the three text boxes. A handler that
// wants another field chosen must set the combo box itself.
void CMyQueryDlg::UpdateData(bool save)
{
    if (save) {
        m_strSearch = Edit(1098)->text();
        m_strValue1 = Edit(1006)->text();
        m_strValue2 = Edit(1009)->text();
        m_strField1 = Combo(1014)->currentText();
        m_strField2 = Combo(1038)->currentText();
        m_strLogic = Combo(1048)->currentText();
    } else {
        Edit(1098)->setText(m_strSearch);
        Edit(1006)->setText(m_strValue1);
        Edit(1009)->setText(m_strValue2);
    }
}

bool CMyQueryDlg::OnInitDialog()
{
    CResizableDlg::OnInitDialog();
    const bool admin = g_nRights == RIGHTS_ADMIN;
    Button(1)->setEnabled(admin);
    Button(1013)->setVisible(admin);
    // Stays off until OnGridEnterCell has seen a cell entered, as a delete needs a row.
    Button(1013)->setEnabled(false);
    // the Qt layout keeps the controls in place when the screen is resized
    m_query = std::make_unique<CFreeQuery>(*theApp.m_pConnection, g_nRights);
    // each query's own connection is opened beside the window before it is asked for
    m_query->OpenConnectionsAhead(true);
    QString sql = CFreeQuery::DefaultQuery();
    if (m_nMode == 1) {
        setWindowTitle(T("我的查询"));
        sql = CFreeQuery::StoredQuery(theApp.m_strAppDir);
        // a stored statement that may write runs only when the administrator says so
        if (admin && CFreeQuery::MayWrite(sql)) {
            ShowQueryText(sql);
            // A "no" falls back to the default query, so the screen still opens with a result.
            // Other operators are not asked, because their queries can only run read-only.
            if (!AfxAsk(T("要执行“我的查询.txt”中的语句吗？\r\n") + sql))
                sql = CFreeQuery::DefaultQuery();
        }
    }
    ShowQueryText(sql);
    OpenQuery(sql);
    Combo(1048)->setCurrentIndex(0);
    PlaceOverMainPane();
    return true;
}

void CMyQueryDlg::ShowQueryText(const QString& sql, const QString& note)
{
    m_queryText->setText(T("查询语句：") + sql + (note.isEmpty() ? QString() : T("　（") + note + T("）")));
}

QString CMyQueryDlg::QueryText() const
{
    return m_queryText->text();
}

// The label shows the new statement at once, while the grid may still hold the previous result. If
// the run is refused, fails or is stopped, the label is set back to m_query->Sql().
void CMyQueryDlg::OpenQuery(const QString& sql)
{
    ShowQueryText(sql);
    m_query->Start(sql);
    BeginRun();
}

// Must follow each successful call of a Start method: without it no timer runs and nobody takes
// the rows.
void CMyQueryDlg::BeginRun()
{
    if (!m_query->IsRunning()) {
        // refused before it started (an empty statement)
        if (!m_query->Message().isEmpty())
            AfxMessageBox(m_query->Message(), MB_OK | MB_ICONWARNING);
        ShowQueryText(m_query->Sql());
        return;
    }
    // With minimum and maximum both 0, Qt shows a busy bar without a percentage, as the number of
    // rows is not known ahead.
    m_progress->setRange(0, 0);
    m_progress->show();
    Button(1191)->show();
    m_grid->SetStillFilling(true);
    // Called once the run has started, so that UpdateButtons sees it running and turns saving off.
    UpdateButtons();
    m_runTimer->start();
}

bool CMyQueryDlg::IsQueryRunning() const
{
    return m_query && m_query->IsRunning();
}

// Only asks for the stop. The controls are set back by the OnRunTimer call that sees the run
// ended.
void CMyQueryDlg::OnStop()
{
    if (m_query)
        m_query->Stop();
}

// Loops because handling the end of one run can start another: after a stored statement that
// wrote, OnRunTimer opens the default query.
void CMyQueryDlg::WaitForQuery()
{
    while (IsQueryRunning()) {
        m_query->Wait();
        OnRunTimer();
    }
}

// Takes one step of the run: a replaced result sets up the grid anew, further rows are appended,
// and the end sets the controls back before anything is reported.
void CMyQueryDlg::OnRunTimer()
{
    const CFreeQuery::Step step = m_query->Poll();
    if (step.newResult) {
        // A word search runs the same statement again, so the columns, their widths and the chosen
        // fields stay as they are.
        if (step.newQuery) {
            ShowQueryText(m_query->Sql());
            RebuildColumns();
            Combo(1014)->setCurrentIndex(0);
            Combo(1038)->setCurrentIndex(0);
            Combo(1048)->setCurrentIndex(0);
        }
        ShowResultRows();
    } else if (step.newShown > 0) {
        // The row source reads the current list of shown rows at each call, so the grid only needs
        // to know how many were added.
        m_grid->AppendSourceRows(step.newShown, 18);
    }
    if (!step.ended)
        return;
    // Stopped before the message boxes below, which run an event loop of their own in which the
    // timer would go on firing.
    m_runTimer->stop();
    m_progress->hide();
    Button(1191)->hide();
    m_grid->SetStillFilling(false);
    UpdateButtons();
    // a run stopped: the statement whose rows the grid shows, and the word that it stopped
    if (!m_query->StopNote().isEmpty())
        ShowQueryText(m_query->Sql(), m_query->StopNote());
    if (!m_query->Message().isEmpty()) {
        // The label may still name the statement that failed, while the grid shows the earlier
        // result; this makes the two agree again.
        ShowQueryText(m_query->Sql());
        AfxMessageBox(m_query->Message(), MB_OK | MB_ICONWARNING);
    }
    if (!m_query->Notice().isEmpty())
        AfxMessageBox(m_query->Notice(), MB_OK | MB_ICONINFORMATION);
    // a statement that writes has no result: where the screen has none yet (the stored
    // statement wrote), it shows its usual one, and what became of the statement with it
    if (step.wrote && m_query->Sql().isEmpty()) {
        // Copied before OpenQuery, because the note kept in m_query belongs to its last run and
        // the next one starts here.
        const QString note = m_query->StopNote();
        OpenQuery(CFreeQuery::DefaultQuery());
        // Kept until the default query has ended, as that run's new result rewrites the label. The
        // branch below then adds the note once and clears it.
        m_strWriteNote = note;
    } else if (!m_strWriteNote.isEmpty()) {
        // If the default query itself was stopped or failed, its own report takes precedence and
        // the kept note is dropped.
        if (m_query->StopNote().isEmpty() && m_query->Message().isEmpty())
            ShowQueryText(m_query->Sql(), m_strWriteNote);
        m_strWriteNote.clear();
    }
}

// Column 0 holds the row number, so field i is grid column i + 1. Both field lists get the names
// in the same order, so an index in them is a field index; OnExactSearch and OnGridEnterCell rely
// on that.
void CMyQueryDlg::RebuildColumns()
{
    const auto& columns = m_query->Columns();
    m_grid->RemoveAll();
    m_grid->ResizeCols(int(columns.size()) + 1);
    m_grid->ResizeRows(1);
    m_grid->SetHeaderRows(1);
    m_grid->SetHeaderCols(1);
    m_grid->SetCellText(0, 0, T("序号"));
    m_grid->SetColPixels(0, 40);
    Combo(1014)->clear();
    Combo(1038)->clear();
    // a column is as wide as its title and its values, at most fifteen characters: as its
    // declared size gives them, or (a computed column, which has none) as its first rows hold
    const std::vector<int>& shown = m_query->ShownRows();
    constexpr int kWidest = 15;
    for (int i = 0; i < columns.size(); ++i) {
        const auto& c = columns[i];
        m_grid->SetCellText(0, i + 1, c.name);
        int size = c.type == adDate ? kWidest : c.definedSize;
        if (size <= 0 && shown.empty())
            size = kWidest;
        // Values can also widen a column whose declared size is below 15. At most 64 rows are
        // looked at, and the loop ends early once the widest size is reached.
        for (size_t r = 0; r < shown.size() && r < 64 && size < kWidest; ++r)
            size = std::max(size, Gbk::ByteLength(m_query->Text(shown[r], i)));
        // Widths count GBK bytes, two for a Chinese character. With a declared size of 6, a
        // longest value of 7 and the title "资产编号" (8 bytes), the column gets 80 pixels; a declared
        // size of 50 is cut to 15 and gives 150.
        m_grid->SetColPixels(i + 1, 10 * std::min(kWidest, std::max(size, Gbk::ByteLength(c.name))));
        Combo(1014)->addItem(c.name);
        Combo(1038)->addItem(c.name);
    }
    // Cells can be edited whatever the operator's rights; OnOK is where the edits of anyone but
    // the administrator are turned away.
    m_grid->SetCellsEditable(true);
    m_grid->SetBodyBkColor(QColor(255, 255, 224));
}

// The grid shows the shown rows of the result, reading each cell when it is drawn.
void CMyQueryDlg::ShowResultRows()
{
    // The keys are row numbers of the result as it was. After a new result or a delete they could
    // name other records, so edits not yet saved are dropped.
    m_edits.clear();
    m_grid->ResizeRows(1);
    m_grid->SetRowSource(
        1, int(m_query->ShownRows().size()),
        [this](int src, int col) -> QString {
            // Fetched at each call rather than captured, so rows that arrive later are found
            // without setting a new source.
            const std::vector<int>& shown = m_query->ShownRows();
            if (src < 0 || size_t(src) >= shown.size())
                return {};
            if (col == 0)
                return QString::number(src + 1);
            return m_query->Text(shown[size_t(src)], col - 1);
        },
        18);
    m_grid->Invalidate();
}

// 存盘 and 删除 follow the result: only the administrator's whole result of a single table
// can be saved, and nothing while a query runs.
void CMyQueryDlg::UpdateButtons()
{
    const bool admin = g_nRights == RIGHTS_ADMIN;
    const bool running = m_query->IsRunning();
    // A word search's result is only part of the rows, so saving and deleting are both off, even
    // after the run has ended.
    if (m_query->IsWordSearchResult()) {
        Button(1)->setEnabled(false);
        Button(1013)->hide();
        return;
    }
    Button(1)->setEnabled(admin && !running && m_query->CanEdit());
    Button(1013)->setVisible(admin);
    // Each refresh takes the delete button back to off; the next cell entered turns it on again.
    Button(1013)->setEnabled(false);
}

// A select typed by the administrator becomes the screen's query; the same text from another
// operator is searched for as words. An empty box brings every row back, and with them the way to
// save.
void CMyQueryDlg::OnFuzzySearch()
{
    UpdateData(true);
    const bool admin = g_nRights == RIGHTS_ADMIN;
    if (admin && CFreeQuery::IsTypedQuery(m_strSearch)) {
        OpenQuery(m_strSearch);
        m_bColumnMatch = m_bAnyColumn = false;
        return;
    }
    // the screen's query again; with words only the rows holding them (nothing to save or
    // delete then until the whole result shows again)
    QueryWords::Scope scope;
    scope.columnMatch = m_bColumnMatch;
    // A match by column takes precedence: when both flags are set, only columnMatch reaches the
    // search.
    scope.anyColumnFirstOnly = m_bAnyColumn && !m_bColumnMatch;
    scope.firstColumn = m_query->ColumnIndex(m_strField1);
    scope.secondColumn = m_query->ColumnIndex(m_strField2);
    m_query->StartWordSearch(m_strSearch, scope);
    // Both flags hold for one search only. OnExactSearch sets them just before it calls this
    // method, so a later search by hand starts without them.
    m_bColumnMatch = m_bAnyColumn = false;
    BeginRun();
}

void CMyQueryDlg::OnExactSearch()
{
    UpdateData(true);
    const auto& columns = m_query->Columns();
    QueryConditions::Request request;
    const int i1 = Combo(1014)->currentIndex(), i2 = Combo(1038)->currentIndex();
    // An empty combo box has index -1; the field then stays at its default in the request.
    if (i1 >= 0 && i1 < columns.size())
        request.field1 = {columns[i1].name, columns[i1].type};
    if (i2 >= 0 && i2 < columns.size())
        request.field2 = {columns[i2].name, columns[i2].type};
    request.value1 = m_strValue1;
    request.value2 = m_strValue2;
    request.logic = m_strLogic;
    const QueryConditions::Outcome o = m_query->StartFieldSearch(request);
    switch (o.kind) {
    case QueryConditions::Outcome::Nothing:
        return;
    case QueryConditions::Outcome::Refused:
        AfxMessageBox(o.message, MB_OK | MB_ICONINFORMATION);
        return;
    case QueryConditions::Outcome::Words:
        m_strSearch = o.words;
        m_bColumnMatch = o.columnMatch;
        m_bAnyColumn = o.anyColumn;
        // The words must be in the search box before OnFuzzySearch runs, because it begins by
        // reading the box back into m_strSearch.
        UpdateData(false);
        OnFuzzySearch();
        return;
    case QueryConditions::Outcome::Query:
        break;
    }
    // The boxes then show the values as the field search returned them, which may differ from what
    // was typed.
    m_strValue1 = o.value1;
    m_strValue2 = o.value2;
    UpdateData(false);
    BeginRun();
}

void CMyQueryDlg::OnGridEnterCell(int row, int col)
{
    if (row < 1)
        return;
    // Reads the controls first, so that the UpdateData(false) at the end does not overwrite what
    // the operator has typed with older member values.
    UpdateData(true);
    const QString text = m_grid->GetCellText(row, col);
    m_strValue1 = text;
    if (col >= 1) {
        Combo(1014)->setCurrentIndex(col - 1);
        m_strField1 = Combo(1014)->currentText();
        // For a column whose name holds 时间 or 日期, both field lists and both value boxes are set to
        // this cell; for another column the second value is emptied.
        if (!m_strField1.contains(T("时间")) && !m_strField1.contains(T("日期"))) {
            m_strValue2.clear();
        } else {
            Combo(1038)->setCurrentIndex(col - 1);
            m_strField2 = Combo(1038)->currentText();
            m_strValue2 = text;
        }
    }
    if (m_strSearch.isEmpty()) {
        m_strSearch = text;
    } else {
        // Drops what stands before the first comma, then appends. Entering cells A, B and C in
        // turn gives "A", "A,B" and "B,C".
        const int comma = m_strSearch.indexOf(QLatin1Char(','));
        if (comma >= 0)
            m_strSearch = m_strSearch.mid(comma + 1);
        m_strSearch += QLatin1Char(',') + text;
    }
    if (g_nRights == RIGHTS_ADMIN && Button(1013)->isVisibleTo(this) && !m_query->IsRunning())
        Button(1013)->setEnabled(true);
    UpdateData(false);
}

void CMyQueryDlg::OnOK()
{
    if (g_nRights != RIGHTS_ADMIN) {
        AfxMessageBox(T("无此操作权限!"), MB_OK | MB_ICONINFORMATION);
        return;
    }
    // The handler can be reached without a click on the button, so its state is tested here too:
    // off means a run is going on or the result cannot be saved.
    if (!Button(1)->isEnabled())
        return;
    std::vector<CFreeQuery::Edit> edits;
    for (auto it = m_edits.constBegin(); it != m_edits.constEnd(); ++it)
        edits.push_back({it.key().first, it.key().second, it.value()});
    // Brings the edits of one row together, in column order: (5,2), (1,3), (1,0) become (1,0),
    // (1,3), (5,2).
    std::sort(edits.begin(), edits.end(), [](const CFreeQuery::Edit& a, const CFreeQuery::Edit& b) {
        return a.row != b.row ? a.row < b.row : a.column < b.column;
    });
    const CSaveOutcome outcome = m_query->Save(edits);
    if (!outcome.Saved()) {
        AfxMessageBox(outcome.message, MB_OK | MB_ICONINFORMATION);
        return;
    }
    // Reached only after a successful save; a refusal returns earlier and leaves the edits for
    // another try.
    m_edits.clear();
    m_grid->Invalidate();
}

void CMyQueryDlg::OnDelete()
{
    if (g_nRights != RIGHTS_ADMIN) {
        AfxMessageBox(T("无此操作权限!"), MB_OK | MB_ICONINFORMATION);
        return;
    }
    // Row 0 is the heading and a negative row means no focus, so both count as nothing chosen.
    const int n = m_grid->GetFocusedCell().row;
    if (n <= 0 || size_t(n - 1) >= m_query->ShownRows().size()) {
        AfxMessageBox(T("请选择要删除的行！"), MB_OK | MB_ICONINFORMATION);
        return;
    }
    if (!AfxAsk(T("确实要删除吗？")))
        return;
    const CSaveOutcome outcome = m_query->DeleteRow(m_query->ShownRows()[size_t(n - 1)]);
    if (!outcome.Saved()) {
        AfxMessageBox(outcome.message, MB_OK | MB_ICONINFORMATION);
        return;
    }
    // The rows after the deleted one have moved up, so the grid needs a new row count and row
    // source.
    ShowResultRows();
    UpdateButtons();
}

void CMyQueryDlg::OnPrint()
{
    const QString title =
        QueryPrint::Title(TextFile::TrimRight(TextFile::ReadFirstLine(theApp.m_strDataDir + T("Info.txt"))));
    const QString signature =
        QueryPrint::Signature(title, TextFile::ReadLines(theApp.m_strDataDir + T("公司地址.txt")));
    m_grid->SetWindowText(title);
    QueryPrint::SetPrintColumns(title);
    // Remembered so that the timer is started again only if a run was going on; after a finished
    // run there is nothing to poll.
    const bool running = m_runTimer->isActive();
    m_runTimer->stop();
    PrintGrid(*TakeShownRows(), QString(), signature, QString(), this);
    if (running)
        m_runTimer->start();
}

std::shared_ptr<CGridRowsTaken> CMyQueryDlg::TakeShownRows() const
{
    // the rows shown at the press, whose texts a job reads from the result: the run's rows
    // that come meanwhile wait until the job has ended (the caller holds the run's timer), so
    // the result is not changed while the job reads it
    const CFreeQuery* query = m_query.get();
    // The list of shown rows is copied into the callback, so its row numbers stay those of the
    // press, but the texts are still read from the result.
    return std::make_shared<CGridRowsTaken>(
        *m_grid, [query, shown = m_query->ShownRows()](int src, int col) -> QString {
            if (src < 0 || size_t(src) >= shown.size())
                return {};
            return query->Text(shown[size_t(src)], col - 1);
        });
}

void CMyQueryDlg::OnExcel()
{
    UpdateData(true);
    const QString path = s_pfnChooseExcelFile
        ? s_pfnChooseExcelFile()
        : QFileDialog::getSaveFileName(this, T("Excel"), theApp.m_strDataDir + T("我的查询.xlsx"),
                                       T("Excel 工作簿 (*.xlsx)"));
    if (path.isEmpty())
        return;
    const bool running = m_runTimer->isActive();
    m_runTimer->stop();
    const std::shared_ptr<CGridRowsTaken> rows = TakeShownRows();
    // a statement still running: the workbook holds the rows of the press, and says so
    const int pressed = rows->IsStillFilling() ? rows->GetRows() - 1 : -1;
    std::vector<int> columns;
    // Starts at 1 to leave the row number column out of the workbook.
    for (int c = 1; c < rows->GetCols(); ++c)
        columns.push_back(c);
    // The function holds its own share of the taken rows and a copy of the column list, so neither
    // depends on this method's variables.
    const bool written = ExportWorkbookBesideWindow(
        this, path, [rows, columns] { return std::vector<GridSheetRows>{rows->Sheet(columns)}; });
    if (running)
        m_runTimer->start();
    if (written)
        ShowSavedWorkbook(path, pressed);
}

void CMyQueryDlg::OnOpenQueryFile()
{
    const QString path = s_pfnChooseQueryFile
        ? s_pfnChooseQueryFile()
        : QFileDialog::getOpenFileName(this, T("打开查询文件"), theApp.m_strAppDir, T("(*.Sql)"));
    if (path.isEmpty())
        return;
    const QString sql = CFreeQuery::QueryFileText(path);
    if (sql.trimmed().isEmpty()) {
        AfxMessageBox(T("查询文件“%1”中没有查询语句").arg(path), MB_OK | MB_ICONINFORMATION);
        return;
    }
    // the file's text is shown before it runs
    ShowQueryText(sql);
    // Unlike the stored query, a file's statement is confirmed by every operator, whether it may
    // write or not. A "no" puts the label back to the statement whose rows are shown.
    if (!AfxAsk(T("要执行查询文件中的语句吗？\r\n") + sql)) {
        ShowQueryText(m_query->Sql());
        return;
    }
    OpenQuery(sql);
}
