/*
 * Runs the stock list window: it builds the controls, fills the grid in steps and starts the jobs
 * that work on its rows. Requests for a list mostly pass through StartFill, which shows the first
 * rows at once and leaves the rest to m_fillTimer; the totals follow when the last step is done.
 * The statistics run in short slices from m_statTimer while the controls that could change the
 * list are disabled. Handlers call TakeValues to bring the controls into the members before using
 * them. Jobs running beside the window need the grid or the connection to themselves, so the
 * timers are stopped before them and started again afterwards.
 */
#include "stock/StockDlg.h"

#include "common/ColumnFit.h"
#include "common/ChoiceGridCtrl.h"
#include "common/CategoryTree.h"
#include "common/CommandGuard.h"
#include "common/DlgItem.h"
#include "common/GridWorkbook.h"
#include "common/JobWindow.h"
#include "common/MoneyBox.h"
#include "common/TreeWidgetFile.h"
#include "common/WrapRowLayout.h"
#include "core/MessageBox.h"
#include "core/Rights.h"
#include "core/Utf8.h"
#include "core/VendaronApp.h"
#include "stock/CarryForwardCommand.h"
#include "stock/CountSheetCommand.h"
#include "stock/StockListLookups.h"
#include "stock/StockPeriod.h"
#include "stock/StockStatJob.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <utility>

namespace {

// The rows shown before a request returns to the event loop; later ones come through FillStep,
// called with kFillStepRows.
constexpr int kFirstScreenRows = 80;
constexpr int kFillStepRows = 3000;
// The timers normally run at interval 0. While they merely wait for a thread they tick at this
// interval instead, as 0 would keep the event loop spinning for nothing.
constexpr int kReadPollMs = 10;
constexpr int kStatSliceMs = 12; // the longest slice of the statistics on the window's thread (the grid paints after it)
constexpr int kFrozenColumns = 5; // row number to 规格型号: not editable

// The list's grid: the first columns are not edited in place.
class CStockGridCtrl : public CChoiceGridCtrl {
public:
    using CChoiceGridCtrl::CChoiceGridCtrl;
    QWidget* CreateCellEditor(QWidget* parent, int nRow, int nCol, const QString& text) override
    {
        // Columns 0 to 4 get no editor; column 5 is the first that can open one.
        if (nCol < kFrozenColumns)
            return nullptr;
        return CChoiceGridCtrl::CreateCellEditor(parent, nRow, nCol, text);
    }
};

QString Number(double v)
{
    // 15 significant digits hide the rounding noise of binary sums: 0.1 + 0.2 shows as 0.3, where
    // 17 digits would show 0.30000000000000004.
    return QString::number(v, 'g', 15);
}

} // namespace

// Creates the controls, their layout and the timers. Each control gets its id here because the
// rest of the class finds buttons by id through Button(). The opening list is requested only after
// OnInitDialog has started m_openTimer.
CStockDlg::CStockDlg(QWidget* parent) : CResizableDlg(IDD, parent)
{
    setWindowTitle(T("库存管理"));
    m_tree = new QTreeWidget(this);
    SetDlgCtrlID(m_tree, 1000);
    m_tree->setHeaderHidden(true);
    m_grid = new CStockGridCtrl(this);
    m_grid->SetDlgCtrlID(1004);
    SetGrid(m_grid);
    m_pictureBox = new QLabel(this);
    SetDlgCtrlID(m_pictureBox, 1016);
    m_pictureBox->setMinimumHeight(120);
    m_pictureBox->setFrameShape(QFrame::StyledPanel);
    m_pictureBox->setAlignment(Qt::AlignCenter);
    m_searchEdit = new QLineEdit(this);
    SetDlgCtrlID(m_searchEdit, 1006);
    m_fromEdit = new QLineEdit(this);
    SetDlgCtrlID(m_fromEdit, 1021);
    m_toEdit = new QLineEdit(this);
    SetDlgCtrlID(m_toEdit, 1022);
    for (QLineEdit* e : {m_fromEdit, m_toEdit}) {
        e->setMaximumWidth(90);
        FitBoxToText(e, QStringLiteral("2026-12-31")); // a whole date in the font used
    }
    m_ctlProgress = new QProgressBar(this);
    SetDlgCtrlID(m_ctlProgress, 1190);
    m_ctlProgress->setTextVisible(false);
    m_ctlProgress->setMaximumHeight(8);
    m_ctlProgress->hide();

    // The order is fixed by TakeValues, which reads m_hideZero by index: 0 stock-in, 1 stock, 2
    // stock-out, 3 warehouse. Moving an entry here alone would make a box switch another filter.
    const struct {
        int id;
        const char* caption;
    } checks[] = {{1075, "入库数为0不显示"}, {1095, "库存数为0不显示"}, {1096, "出库数为0不显示"}, {1097, "仓库数为0不显示"}};
    for (int i = 0; i < 4; ++i) {
        m_hideZero[i] = new QCheckBox(T(checks[i].caption), this);
        SetDlgCtrlID(m_hideZero[i], checks[i].id);
        ConnectCommand(m_hideZero[i], this, &CStockDlg::OnHideZeroCheck);
    }

    struct Def {
        int id;
        const char* caption;
        void (CStockDlg::*handler)();
    };
    // A button added here must also be named in one of the layout rows below; without a layout it
    // would lie in the window's top left corner.
    const Def defs[] = {
        {1032, "查询", &CStockDlg::OnQuery},
        {1035, "保存", &CStockDlg::OnSave},
        {1034, "打印", &CStockDlg::OnPrint},
        {1036, "EXCEL", &CStockDlg::OnExcel},
        {1125, "<", &CStockDlg::OnPrevMonth},
        {1124, ">", &CStockDlg::OnNextMonth},
        {1234, "入库日期查询", &CStockDlg::OnStockInDateQuery},
        {1151, "仓库分布", &CStockDlg::OnWarehouseDistribution},
        {3, "进销明细", &CStockDlg::OnTradeHistory},
        {4, "出入库明细", &CStockDlg::OnMovementQuery},
        {1, "出入库统计", &CStockDlg::OnOK},
        {1037, "盘点表", &CStockDlg::OnCountSheet},
        {1192, "上年度盘点", &CStockDlg::OnCarryForward},
        {1204, "拆分", &CStockDlg::OnSplitProduct},
        {1205, "组合", &CStockDlg::OnCombineProduct},
        {1086, "初始化", &CStockDlg::OnReinitialise},
        {2, "返回", &CStockDlg::OnCancel},
    };
    for (const Def& d : defs) {
        auto* b = new QPushButton(T(d.caption), this);
        SetDlgCtrlID(b, d.id);
        // In a dialog, push buttons are auto-default, so Enter would press whichever has the
        // focus. Switching that off leaves Enter to 查询, the default button set below.
        b->setAutoDefault(false);
        ConnectCommand(b, this, d.handler);
    }
    Button(1032)->setDefault(true);
    for (int id : {1124, 1125})
        Button(id)->setMaximumWidth(28);
    // These start out of reach and are released one by one: 1035 by an edited cell, 1192 for an
    // administrator, 3 in OnInitDialog. 1204 and 1205 are shown there for some operators, but
    // enabled only once a product row is entered.
    for (int id : {1035, 1192, 1204, 1205, 3}) {
        Button(id)->hide();
        Button(id)->setEnabled(false);
    }

    // Captions, ids and m_totalBox share one index, and ShowTotals writes the boxes by the same
    // numbers, so the three must be changed together.
    const char* totals[] = {"数量", "成本", "市值", "盈亏", "%", "出库金额"};
    const int totalIds[] = {1113, 1009, 1010, 1011, 1012, 1195};
    auto* totalsRow = new QHBoxLayout;
    for (int i = 0; i < 6; ++i) {
        auto* label = new QLabel(T(totals[i]), this);
        m_totalBox[i] = new QLineEdit(this);
        SetDlgCtrlID(m_totalBox[i], totalIds[i]);
        m_totalBox[i]->setReadOnly(true);
        m_totalBox[i]->setMaximumWidth(110);
        if (i == 1 || i == 2 || i == 5) // 成本, 市值, 出库金额: money
            FitMoneyBox(m_totalBox[i]);
        totalsRow->addWidget(label);
        totalsRow->addWidget(m_totalBox[i]);
        if (i == 3 || i == 4) { // 盈亏 and % stay hidden
            label->hide();
            m_totalBox[i]->hide();
        }
    }
    totalsRow->addStretch(1);

    auto* left = new QWidget(this);
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->addWidget(m_tree, 1);
    leftLayout->addWidget(m_pictureBox);

    auto* right = new QWidget(this);
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->addWidget(m_grid, 1);
    rightLayout->addLayout(totalsRow);
    auto* searchRow = new CWrapRowLayout;
    searchRow->addWidget(m_searchEdit, 1);
    for (int id : {1032, 1035, 1034, 1036, 1151, 3, 4})
        searchRow->addWidget(Button(id));
    rightLayout->addLayout(searchRow);
    auto* checkRow = new QHBoxLayout;
    for (QCheckBox* c : m_hideZero)
        checkRow->addWidget(c);
    checkRow->addStretch(1);
    rightLayout->addLayout(checkRow);
    auto* periodRow = new CWrapRowLayout;
    periodRow->addWidget(Button(1125));
    periodRow->addWidget(m_fromEdit);
    periodRow->addWidget(new QLabel(T("至"), this));
    periodRow->addWidget(m_toEdit);
    periodRow->addWidget(Button(1124));
    for (int id : {1234, 1, 1037, 1192, 1204, 1205, 1086})
        periodRow->addWidget(Button(id));
    periodRow->addStretch(1);
    periodRow->addWidget(Button(2));
    rightLayout->addLayout(periodRow);
    rightLayout->addWidget(m_ctlProgress);

    auto* splitter = new QSplitter(Qt::Horizontal, this);
    SetDlgCtrlID(splitter, 1020);
    splitter->addWidget(left);
    splitter->addWidget(right);
    // Only the right pane has a stretch factor, so a wider window gives its extra width to the
    // grid and not to the tree.
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({180, 1000});
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(splitter);
    resize(1200, 600);

    m_fillTimer = new QTimer(this);
    // Interval 0 fires whenever the event loop has nothing else waiting, so painting and input get
    // their turn between two steps.
    m_fillTimer->setInterval(0);
    connect(m_fillTimer, &QTimer::timeout, this, [this] {
        bool more = false;
        try {
            more = FillStep(kFillStepRows);
        } catch (const CDbException& e) {
            // Stopped before the box opens: its own event loop would otherwise run further steps
            // and could report the same error again and again.
            m_fillTimer->stop();
            m_ctlProgress->hide();
            AfxMessageBox(e.Description(), MB_OK | MB_ICONWARNING);
            return;
        }
        // After the last step the totals are complete. m_carried is emptied by the exchange before
        // ShowCarried runs, so the same figures are not shown a second time by a later fill.
        if (!more) {
            m_fillTimer->stop();
            m_ctlProgress->hide();
            ShowTotals();
            // the quantities a carry-forward run meanwhile carried, now the rows are there
            if (!m_carried.isEmpty())
                CarryForward::ShowCarried(*this, std::exchange(m_carried, {}));
        } else {
            m_ctlProgress->setRange(0, 0); // busy
            m_ctlProgress->show();
            // while the list is read beside the window, look for it now and then
            m_fillTimer->setInterval(IsReadingList() ? kReadPollMs : 0);
        }
    });
    connect(m_tree, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* item) { OnCategorySelChanging(item); });
    connect(m_grid, &CGridCtrl::GridNotify, this, [this](const GRID_NOTIFY& n) {
        if (n.hdr.code == GRIDN_ENTERCELL)
            OnGridCellEnter(n.nRow, n.nCol);
        else if (n.hdr.code == GRIDN_ENDEDIT)
            OnGridEndEdit(n.nRow, n.nCol);
    });
    m_statTimer = new QTimer(this);
    m_statTimer->setInterval(0);
    connect(m_statTimer, &QTimer::timeout, this, &CStockDlg::StatisticsStep);
    m_openTimer = new QTimer(this);
    m_openTimer->setSingleShot(true);
    // the opening list comes as soon as the screen shows: its first screen at once, the rest
    // read beside the window
    m_openTimer->setInterval(0);
    connect(m_openTimer, &QTimer::timeout, this, &CStockDlg::OnTimer);
    m_pfnSaveProgress = [this](int done, int rows) {
        // The maximum is at least 1 because a range of 0 to 0 turns a QProgressBar into a busy
        // indicator.
        m_ctlProgress->setRange(0, std::max(1, rows));
        m_ctlProgress->setValue(done);
    };
}

CStockDlg::~CStockDlg()
{
    m_statJob.reset(); // stopped while the list and the grid are still there
}

QPushButton* CStockDlg::Button(int id) const
{
    // Null when the id belongs to no push button. The callers use the result unchecked, so they
    // may pass only ids from the constructor's button table.
    return qobject_cast<QPushButton*>(GetDlgItem(id));
}

int CStockDlg::exec()
{
    return ExecOnce();
}

bool CStockDlg::OnInitDialog()
{
    CResizableDlg::OnInitDialog();
    if (!HasRight(RIGHT_STOCK)) {
        AfxMessageBox(NoRightText(), MB_OK | MB_ICONINFORMATION);
        EndDialog(IDCANCEL);
        return true;
    }
    const bool anyWarehouse = InitRights(g_nRights);
    // An administrator passes whatever InitRights returned and also gets 1192. Others need at
    // least one warehouse, unless this is the trading edition.
    if (IsAdministrator()) {
        Button(1192)->show();
        Button(1192)->setEnabled(true);
    } else if (!anyWarehouse && !theApp.m_bTradingEdition) {
        AfxMessageBox(NoRightText(), MB_OK | MB_ICONINFORMATION);
        EndDialog(IDCANCEL);
        return true;
    }
    // With no product chosen yet, the empty bytes bring up the logo.
    ShowPicture({});
    const QString treeFile = theApp.m_strDataDir + T("产品类别.txt");
    // The operator's copy is written before the tree is loaded, and only when the common category
    // file is there.
    if (QFile::exists(treeFile))
        theApp.WriteOperatorTreeCopy(T("产品类别.txt"), m_bWarehouseAllowed);
    LoadProductCategoryTree(m_tree, m_hRoot);
    const QDate today = QDate::currentDate();
    // The period starts as the current month up to today. On 9 March 2026 the edits hold
    // "2026-3-1" and "2026-03-09": the first has no leading zeros, the second has, so code that
    // reads them must accept both forms.
    m_strFrom = QString::asprintf("%d-%d-1", today.year(), today.month());
    m_strTo = today.toString(QStringLiteral("yyyy-MM-dd"));
    m_fromEdit->setText(m_strFrom);
    m_toEdit->setText(m_strTo);
    BuildBaseQuery(g_nRights);
    // Shown but still disabled; OnGridCellEnter enables them when a row with a product code is
    // entered.
    if (theApp.m_strWarehouseName.contains(T("成品库")) || IsAdministrator()) {
        Button(1204)->show();
        Button(1205)->show();
    }
    LoadFields();
    ReadWidthFile(theApp.m_strAppDir + T("库存产品列表宽.txt"), theApp.m_strWarehouseName.contains(T("材料")),
                  theApp.m_bTradingEdition != 0);
    SetUpGrid();
    Button(1)->show();
    Button(1)->setEnabled(true);
    Button(3)->show();
    Button(3)->setEnabled(true);
    // over the main window's working area
    PlaceOverMainPane();
    m_searchEdit->setFocus();
    m_openTimer->start();
    return true;
}

QString CStockDlg::GetCategoryPath(QTreeWidgetItem* item) const
{
    return GetTreeItemPath(item, m_hRoot, m_tree);
}

// The way to a new list. Everything still working on the old one is stopped first, so that no late
// step adds the old query's rows to the new list or goes on calculating with rows that are being
// replaced.
void CStockDlg::StartFill(const SqlText& query)
{
    m_carried.clear(); // another list shows the stored figures
    m_openTimer->stop(); // a list asked for first is not replaced by the opening one
    AbandonStatistics();
    m_fillTimer->stop();
    m_ctlProgress->hide();
    // Kept before the reading starts, so even a query that failed can be repeated by 查询 with an
    // empty search edit.
    m_lastQuery = query;
    // The new list has no edited cells, so there is nothing to save until OnGridEndEdit brings the
    // button back.
    Button(1035)->hide();
    Button(1035)->setEnabled(false);
    try {
        // True means that rows are still to come. start(0) also sets the interval back, which the
        // previous fill may have left at kReadPollMs. A list that fits into the first part gets
        // its totals at once.
        if (BeginListFill(query, kFirstScreenRows))
            m_fillTimer->start(0);
        else
            ShowTotals();
    } catch (const CDbException& e) {
        AfxMessageBox(e.Description(), MB_OK | MB_ICONWARNING);
    }
}

void CStockDlg::ShowTotals()
{
    m_totalBox[0]->setText(Number(m_dQuantity));
    m_totalBox[1]->setText(MoneyBoxText(m_dCost));
    m_totalBox[2]->setText(MoneyBoxText(m_dMarketValue));
    m_totalBox[3]->setText(Number(m_dProfit));
    // Without a valid percentage the box stays empty instead of showing a 0 that looks like a
    // result.
    m_totalBox[4]->setText(m_bProfitPercent ? Number(m_dProfitPercent) : QString());
    m_totalBox[5]->setText(MoneyBoxText(m_dOutAmount));
}

// Copies the edits and boxes into the members. The query builders take no arguments for them, so a
// handler that skips this call would work with the values of the previous command.
void CStockDlg::TakeValues()
{
    m_strQuery = m_searchEdit->text();
    m_strFrom = m_fromEdit->text();
    m_strTo = m_toEdit->text();
    m_bHideZeroIn = m_hideZero[0]->isChecked();
    m_bHideZeroStock = m_hideZero[1]->isChecked();
    m_bHideZeroOut = m_hideZero[2]->isChecked();
    m_bHideZeroWarehouse = m_hideZero[3]->isChecked();
}

void CStockDlg::OnTimer()
{
    StartFill(OpeningQuery(theApp.m_strWarehouseCode));
}

void CStockDlg::OnCategorySelChanging(QTreeWidgetItem* item)
{
    // The tree reports a null item when it loses its current one, for example on being cleared;
    // the list then stays.
    if (m_bTreeBusy || !item)
        return;
    TakeValues();
    m_strCategory = GetCategoryPath(item);
    StartFill(FilterQuery());
}

void CStockDlg::OnHideZeroCheck()
{
    TakeValues();
    // The list is read again with the changed filter; rows are not merely hidden in the grid, so
    // the totals follow too.
    StartFill(FilterQuery());
}

void CStockDlg::OnQuery()
{
    // The same halt as in StartFill, needed here because a search with text goes through Search
    // and not through StartFill.
    m_carried.clear();
    m_openTimer->stop();
    AbandonStatistics();
    TakeValues();
    m_fillTimer->stop();
    // An empty search edit repeats the last list. If there has been none yet, the empty text goes
    // on to Search.
    if (m_strQuery.isEmpty() && !m_lastQuery.sql.isEmpty()) {
        // the last list again, its first rows at once and the rest beside the window
        StartFill(m_lastQuery);
        m_grid->Invalidate();
        return;
    }
    try {
        // the first screen's matches at once, the whole search beside the window
        Search(m_strQuery, kFirstScreenRows);
    } catch (const CDbException& e) {
        AfxMessageBox(e.Description(), MB_OK | MB_ICONWARNING);
    }
    // After a search the base query is remembered, not the search itself. Emptying the edit and
    // pressing 查询 therefore leads back to the base list, and so does the refill after a save.
    if (!m_strQuery.isEmpty())
        m_lastQuery = {m_strBaseSql, m_baseParams};
    m_ctlProgress->hide();
    ShowTotals();
    m_grid->Invalidate();
    // Search stopped after the first screen with matches still to come; the fill timer fetches
    // them and shows the totals again at the end.
    if (IsFilling())
        m_fillTimer->start(0);
}

void CStockDlg::OnStockInDateQuery()
{
    TakeValues();
    QDate from, to;
    // When the two dates are refused, the list on the screen stays as it is.
    if (!ParsePeriod(m_strFrom, m_strTo, from, to))
        return;
    StartFill(StockInDateQuery(from, to));
}

void CStockDlg::OnPrevMonth()
{
    TakeValues();
    // PrevMonth changes both strings in place, and the edits follow only when it succeeds. No list
    // is read: the new period counts from the next command that uses it.
    if (StockPeriod::PrevMonth(m_strFrom, m_strTo)) {
        m_fromEdit->setText(m_strFrom);
        m_toEdit->setText(m_strTo);
    }
}

void CStockDlg::OnNextMonth()
{
    TakeValues();
    if (StockPeriod::NextMonth(m_strFrom, m_strTo)) {
        m_fromEdit->setText(m_strFrom);
        m_toEdit->setText(m_strTo);
    }
}

// Shows a product's picture. Empty bytes, or bytes that are no readable image, fall back to the
// logo, and if that is missing too the box is cleared.
void CStockDlg::ShowPicture(const QByteArray& bytes)
{
    QImage image;
    if (!bytes.isEmpty())
        image.loadFromData(bytes);
    if (image.isNull())
        image = QImage(theApp.m_strAppDir + T("logo.bmp"));
    m_picture = image;
    if (image.isNull()) {
        m_pictureBox->clear();
        return;
    }
    // Scaling to an empty size would give no image at all, so a fixed size stands in for it. The
    // aspect ratio is kept: a 400 x 400 picture in a 180 x 120 box becomes 120 x 120.
    const QSize box = m_pictureBox->size().isEmpty() ? QSize(180, 120) : m_pictureBox->size();
    m_pictureBox->setPixmap(QPixmap::fromImage(image.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

void CStockDlg::OnGridCellEnter(int row, int col)
{
    // Row 0 is the heading. During a fill the click is ignored, since the rows are still changing.
    if (row < 1 || IsFilling())
        return;
    m_strQuery = ClickSearchText(m_searchEdit->text(), m_grid->GetCellText(row, col));
    // Checked before anything on the screen changes: a row without a code leaves the picture, the
    // two buttons and the search edit as they were.
    const QString code = CellText(row, SF_CODE);
    if (code.isEmpty()) {
        AfxMessageBox(T("编码为空，请检查数据"));
        return;
    }
    // This does not show them, so for an operator who was not given these buttons they stay
    // hidden.
    Button(1204)->setEnabled(true);
    Button(1205)->setEnabled(true);
    QByteArray bytes;
    try {
        CRecordset rs;
        rs.Open(*theApp.m_pConnection, T("SELECT 图片 FROM 产品 WHERE 产品编码=?"), {code.toLongLong()},
                adOpenStatic, adLockReadOnly);
        // A NULL picture is no byte array and leaves bytes empty.
        if (!rs.IsEOF() && rs.GetValue(0).typeId() == QMetaType::QByteArray)
            bytes = rs.GetValue(0).toByteArray();
    } catch (const CDbException&) {
    }
    // Also reached after a database error, which is passed over without a message because the
    // picture is only an extra; bytes is then empty and the logo appears.
    ShowPicture(bytes);
    m_searchEdit->setText(m_strQuery);
}

void CStockDlg::OnGridEndEdit(int row, int col)
{
    if (row < 1)
        return;
    // The edit is only marked here; nothing is stored until the operator presses 保存.
    MarkEdited(row, col);
    Button(1035)->show();
    Button(1035)->setEnabled(true);
}

void CStockDlg::RefillAfterSave()
{
    // Reads the stored figures again with the list's own query. The opening query is used when no
    // list has been asked for yet.
    StartFill(m_lastQuery.sql.isEmpty() ? OpeningQuery(theApp.m_strWarehouseCode) : m_lastQuery);
}

void CStockDlg::OnSave()
{
    // Statistics and fill steps both work on the rows that Save goes through, so they end before
    // it starts.
    AbandonStatistics();
    m_fillTimer->stop();
    m_ctlProgress->setRange(0, std::max(1, m_nRows));
    m_ctlProgress->setValue(0);
    m_ctlProgress->show();
    const StockSaveResult result = Save();
    m_ctlProgress->hide();
    // a refused row keeps the operator's texts for a correction
    if (result.ok && result.rowsRefused == 0)
        RefillAfterSave();
}

void CStockDlg::OnOK()
{
    if (IsStatisticsRunning())
        return; // one run at a time
    TakeValues();
    // Created at the first run and kept for later ones, so its result can still be read after a
    // run has ended.
    if (!m_statJob)
        m_statJob = std::make_unique<CStockStatJob>(*this);
    // Nothing has been disabled up to here, so a refused start needs no cleaning up.
    if (!m_statJob->Start(m_strFrom, m_strTo))
        return;
    // the list was completed for the statistics
    if (m_fillTimer->isActive()) {
        m_fillTimer->stop();
        ShowTotals();
    }
    // while it runs, the list stays as it is: its commands and the editing of cells wait
    m_statDisabled.clear();
    // Each control's state is noted before it is disabled, and StatisticsEnded puts back that
    // state rather than enabling everything. If 1204 was disabled before the run, it is disabled
    // again afterwards.
    QList<QWidget*> held{m_tree};
    for (int id : {1, 1032, 1035, 1037, 1086, 1192, 1204, 1205, 1234})
        held << Button(id);
    for (QCheckBox* c : m_hideZero)
        held << c;
    for (QWidget* w : std::as_const(held)) {
        m_statDisabled.append({w, w->isEnabled()});
        w->setEnabled(false);
    }
    m_bStatGridEditable = m_grid->GetCellsEditable();
    m_grid->SetCellsEditable(false);
    m_ctlProgress->setRange(0, 100);
    m_ctlProgress->setValue(0);
    m_ctlProgress->show();
    // An earlier run may have left the interval at kReadPollMs.
    m_statTimer->setInterval(0);
    m_statTimer->start();
}

bool CStockDlg::IsStatisticsRunning() const
{
    // The job does not exist before the first run, which counts as not running.
    return m_statJob && m_statJob->IsRunning();
}

void CStockDlg::StatisticsStep()
{
    // One slice per tick. Control goes back to the event loop in between, which keeps the window
    // usable and lets an abandon come in between two slices.
    const bool more = m_statJob->Step(kStatSliceMs);
    if (more) {
        m_ctlProgress->setValue(m_statJob->Percent());
        // while a thread beside the window reads or writes, look for it now and then
        m_statTimer->setInterval(m_statJob->IsWaiting() ? kReadPollMs : 0);
        return;
    }
    // The controls are released before the outcome is looked at, so they come back after a failed
    // run as well.
    StatisticsEnded();
    const CStockStatJob::Outcome& done = m_statJob->Result();
    // as a save: a refused row keeps the operator's texts for a correction; the list is read
    // again in a step of its own
    if (done.ok && done.rowsRefused == 0)
        QTimer::singleShot(0, this, [this] {
            // The operator may have started another run before this step came. Refilling would
            // then abandon it, as StartFill ends running statistics.
            if (!IsStatisticsRunning())
                RefillAfterSave();
        });
}

// Undoes what OnOK held back. It serves both a finished and an abandoned run, so whatever OnOK
// additionally disables must be restored here.
void CStockDlg::StatisticsEnded()
{
    m_statTimer->stop();
    m_ctlProgress->hide();
    for (const auto& [w, enabled] : std::as_const(m_statDisabled))
        w->setEnabled(enabled);
    m_statDisabled.clear();
    m_grid->SetCellsEditable(m_bStatGridEditable);
    m_grid->Invalidate();
}

void CStockDlg::AbandonStatistics()
{
    // Does nothing when no run is active, so callers need not ask first. Otherwise the job is
    // ended before the controls are released, so that the operator cannot change the list under
    // it.
    if (!IsStatisticsRunning())
        return;
    m_statJob->Abandon();
    StatisticsEnded();
}

void CStockDlg::OnCountSheet()
{
    TakeValues();
    const QString path = theApp.m_strAppDir + T("盘点表.xlsx");
    // the list's rows are read and the sheet written beside the window: the list's steps wait
    // meanwhile (the list's read, when still running, is waited for there too)
    const QList<QTimer*> held = HoldListSteps();
    const bool made = CountSheet::Make(*this, path, theApp.m_strUser);
    // The steps go on before the workbook is shown, so the list does not wait for that.
    ResumeListSteps(held);
    if (made)
        ShowSavedWorkbook(path);
    m_grid->Invalidate();
}

StockListView CStockDlg::ListView()
{
    StockListView view;
    view.grid = m_grid;
    view.rowCount = m_nRows;
    view.fieldCount = m_nFields;
    view.column = [this](const QString& name) {
        // 0 stands for a field that is not in the list; it cannot be mistaken for a data column,
        // as grid column 0 holds the row number. The function uses this window, so the view must
        // not outlive it.
        const int k = FieldPosition(name);
        return k > 0 ? m_nFieldCol[k] : 0;
    };
    return view;
}

// Stops the running timers and returns just those. Handing that list to ResumeListSteps keeps a
// finished fill, or an opening list no longer wanted, from being started by accident.
QList<QTimer*> CStockDlg::HoldListSteps()
{
    QList<QTimer*> held;
    for (QTimer* timer : {m_fillTimer, m_openTimer, m_statTimer})
        if (timer->isActive()) {
            timer->stop();
            held << timer;
        }
    return held;
}

void CStockDlg::ResumeListSteps(const QList<QTimer*>& held)
{
    for (QTimer* timer : held)
        timer->start();
}

void CStockDlg::OnPrint()
{
    TakeValues();
    // the pages are made beside the window from the grid: the list's steps wait meanwhile
    const QList<QTimer*> held = HoldListSteps();
    StockListLookups::Print(ListView());
    ResumeListSteps(held);
    m_grid->Invalidate();
}

void CStockDlg::OnExcel()
{
    // A function set in s_pfnChooseExcelFile takes the place of the file dialog. An empty path
    // from either means cancelled, and the command ends before any timer is held.
    const QString path = s_pfnChooseExcelFile
                             ? s_pfnChooseExcelFile()
                             : QFileDialog::getSaveFileName(this, T("EXCEL"), theApp.m_strDataDir + T("库存.xlsx"),
                                                            T("Excel 工作簿 (*.xlsx)"));
    if (path.isEmpty())
        return;
    TakeValues();
    // the workbook is written beside the window from the grid: the list's steps wait meanwhile
    const QList<QTimer*> held = HoldListSteps();
    const bool written = StockListLookups::ExportExcel(ListView(), path, this);
    ResumeListSteps(held);
    if (written)
        ShowSavedWorkbook(path);
    m_grid->Invalidate();
}

void CStockDlg::OnWarehouseDistribution()
{
    StockListLookups::OpenWarehouseDistribution(this, ListView(), m_grid->ChooseFirstIfNone());
}

void CStockDlg::OnTradeHistory()
{
    StockListLookups::OpenTradeHistory(this, ListView(), m_grid->ChooseFirstIfNone());
}

void CStockDlg::OnMovementQuery()
{
    StockListLookups::OpenMovementQuery(this, ListView(), m_grid->ChooseFirstIfNone());
}

void CStockDlg::OnCarryForward()
{
    TakeValues();
    // This also stops m_statTimer, which is why only the fill and opening timers have to be
    // remembered below.
    AbandonStatistics();
    // the job holds the window's connection: the list's steps wait while it runs
    const bool filling = m_fillTimer->isActive(), opening = m_openTimer->isActive();
    m_fillTimer->stop();
    m_openTimer->stop();
    // Emptied before the run, which may put its own figures in. They are kept for rows not yet in
    // the grid: when the fill goes on afterwards, its last step shows them through ShowCarried.
    m_carried.clear();
    CarryForward::RunOnList(
        *this, QDate::currentDate(), g_nRights,
        [this](const QString& title, const JobWork& work) { return RunBesideWindow(this, title, work); }, &m_carried);
    if (filling)
        m_fillTimer->start(0);
    // If the opening list was still to come, StartFill clears m_carried and reads the stored
    // figures instead.
    if (opening)
        m_openTimer->start();
    m_grid->Invalidate();
}

void CStockDlg::OnCancel()
{
    AbandonStatistics();
    m_fillTimer->stop();
    // The same file that OnInitDialog reads, so the column widths are there again when the window
    // is next opened.
    WriteWidthFile(theApp.m_strAppDir + T("库存产品列表宽.txt"));
    CResizableDlg::OnCancel();
}
