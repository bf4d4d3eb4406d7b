/*
 * Builds the movement query window and carries values between its controls and the model it
 * derives from. A query command reads the boxes into the model's members, runs the model's method,
 * then writes the members back and sets the buttons from the model's control states. A long list
 * is filled by a timer in small steps on the window's thread. The totals and the chart are read on
 * a separate thread with its own connection, started only when no fill is pending, and come back
 * through a queued call. The constructor installs the hooks through which the model asks for
 * repaints, progress and figures, so they are in place before OnInitDialog opens the list.
 */
#include "stock/StockQueryDlg.h"

#include "common/ChoiceGridCtrl.h"
#include "common/CommandGuard.h"
#include "common/DlgItem.h"
#include "common/GridPrint.h"
#include "common/GridRowsTaken.h"
#include "common/GridWorkbook.h"
#include "common/MoneyBox.h"
#include "core/MessageBox.h"
#include "core/Progress.h"
#include "core/Utf8.h"
#include "core/VendaronApp.h"
#include "db/Connection.h"
#include "save/StockModel.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int kFirstScreenRows = 100;
// The pause between two looks at a list still being read; with an interval of 0 the timer would
// keep the window's thread busy while there is nothing to add.
constexpr int kReadPollMs = 10;

// The chart area (frame 1044): paints the model's chart.
class CChartFrame : public QFrame {
public:
    // Keeps a reference to the model and copies nothing, so each paint shows the members as they
    // are then; after a change of the chart or its switches an update() is enough.
    CChartFrame(CStockQueryModel& model, QWidget* parent) : QFrame(parent), m_model(model)
    {
        setFrameShape(QFrame::StyledPanel);
        setMinimumHeight(150);
    }

protected:
    void paintEvent(QPaintEvent* e) override
    {
        QFrame::paintEvent(e);
        QPainter p(this);
        MovementChartView view;
        view.day = m_model.m_bDayLine;
        view.week = m_model.m_bWeekLine;
        view.month = m_model.m_bMonthLine;
        view.storeBase = m_model.m_dStoreBase;
        // Year 0 stands for an opening time that isn't valid.
        view.year = m_model.m_timeOpened.isValid() ? m_model.m_timeOpened.date().year() : 0;
        PaintMovementChart(p, contentsRect(), m_model.m_chart, view);
    }

private:
    CStockQueryModel& m_model;
};

} // namespace

std::function<QString()> CStockQueryDlg::s_pfnChooseFile;

// Controls are found again by their ids, through Button, Edit and Check, so each one has to be
// made and given its id before a layout or a connection below asks for it. The push buttons are
// therefore all made first, while the edits and check boxes are made as they are laid out.
CStockQueryDlg::CStockQueryDlg(QWidget* parent) : CResizableDlg(IDD, parent)
{
    setWindowTitle(T("出入库查询"));
    m_grid = new CChoiceGridCtrl(this);
    m_grid->SetDlgCtrlID(1001);
    SetGrid(m_grid);
    m_grid->SetFillingProbe([this] { return IsFillPending(); }); // a print tells which rows it printed
    // The first argument is this object as the model, the second is the same object as the parent
    // widget.
    m_chartFrame = new CChartFrame(*this, this);
    SetDlgCtrlID(m_chartFrame, 1044);

    auto label = [this](int id, const char* text) {
        auto* l = new QLabel(T(text), this);
        if (id)
            SetDlgCtrlID(l, id);
        return l;
    };
    // A width of 0 sets no limit, as for 1098, which takes the spare room of its row through its
    // stretch of 1.
    auto edit = [this](int id, bool readOnly, int width) {
        auto* e = new QLineEdit(this);
        SetDlgCtrlID(e, id);
        e->setReadOnly(readOnly);
        if (width)
            e->setMaximumWidth(width);
        return e;
    };
    auto check = [this](int id, const char* text) {
        auto* c = new QCheckBox(T(text), this);
        SetDlgCtrlID(c, id);
        return c;
    };
    struct Def {
        int id;
        const char* caption;
        void (CStockQueryDlg::*handler)();
    };
    const Def defs[] = {
        {5, "内容查询", &CStockQueryDlg::OnContentQuery},  {1164, "日期查询", &CStockQueryDlg::OnDateQuery},
        {1201, "<", &CStockQueryDlg::OnPrevMonth},         {1126, ">", &CStockQueryDlg::OnNextMonth},
        {1124, "下一个", &CStockQueryDlg::OnNextProduct},  {1125, "上一个", &CStockQueryDlg::OnPrevProduct},
        {1172, "补平", &CStockQueryDlg::OnReconcile},      {1173, "盘点(初始化)", &CStockQueryDlg::OnStocktake},
        {6, "保存库存余数", &CStockQueryDlg::OnSaveBalance}, {1002, "保存", &CStockQueryDlg::OnSave},
        {1013, "删除", &CStockQueryDlg::OnDelete},         {1018, "打印", &CStockQueryDlg::OnPrint},
        {1036, "EXCEL", &CStockQueryDlg::OnExcel},         {1199, "加入计划", &CStockQueryDlg::OnAddToPlan},
        {2, "返回", &CStockQueryDlg::OnCancel},
    };
    for (const Def& d : defs) {
        auto* b = new QPushButton(T(d.caption), this);
        SetDlgCtrlID(b, d.id);
        // With auto-default off, a button that gets the focus doesn't become the default one, so
        // the content query set below keeps that place.
        b->setAutoDefault(false);
        ConnectCommand(b, this, d.handler);
    }
    Button(5)->setDefault(true);
    for (int id : {1201, 1126})
        Button(id)->setMaximumWidth(28);

    // the query row
    auto* queryRow = new QHBoxLayout;
    queryRow->addWidget(label(1007, "查询内容:"));
    queryRow->addWidget(edit(1098, false, 0), 1);
    queryRow->addWidget(Button(5));
    queryRow->addWidget(label(1159, "日期范围"));
    queryRow->addWidget(edit(1142, false, 90));
    queryRow->addWidget(edit(1143, false, 90));
    queryRow->addWidget(Button(1164));
    queryRow->addWidget(Button(1201));
    queryRow->addWidget(Button(1126));
    queryRow->addWidget(check(1158, "入库"));
    queryRow->addWidget(check(1086, "出库"));

    // the boxes and commands beside the chart
    auto* side = new QGridLayout;
    const struct {
        int labelId, boxId;
        const char* text;
    } boxes[] = {{1110, 1113, "入库数"}, {1111, 1114, "出库数"}, {1194, 1176, "入库金额"},
                 {1273, 1195, "出库金额"}, {1170, 1171, "仓库数"}, {1174, 1175, "门店数"},
                 {1181, 1130, "下月计划生产"}};
    int row = 0;
    for (const auto& b : boxes) {
        side->addWidget(label(b.labelId, b.text), row, 0);
        // Only 1130 can be typed in; it is also the only box of this column that ReadBoxes takes
        // back. The others show figures of the model.
        QLineEdit* box = edit(b.boxId, b.boxId != 1130, 90);
        if (b.boxId == 1176 || b.boxId == 1195) // 入库金额, 出库金额: money
            FitMoneyBox(box);
        side->addWidget(box, row, 1);
        ++row;
    }
    auto* switches = new QHBoxLayout;
    switches->addWidget(check(1196, "日线"));
    switches->addWidget(check(1197, "周线"));
    switches->addWidget(check(1198, "月线"));
    side->addLayout(switches, row++, 0, 1, 2);
    const int sideButtons[][2] = {{1124, 1125}, {1172, 1173}, {6, 1199}, {1002, 1013}, {1018, 1036}};
    for (const auto& pair : sideButtons) {
        side->addWidget(Button(pair[0]), row, 0);
        side->addWidget(Button(pair[1]), row, 1);
        ++row;
    }
    side->addWidget(Button(2), row++, 1);
    // The empty row after the last button takes the spare height and keeps the column at the top.
    // With seven boxes in rows 0 to 6, the switches in 7, the button pairs in 8 to 12 and the
    // return button in 13, that is row 14.
    side->setRowStretch(row, 1);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(m_chartFrame, 1);
    bottom->addLayout(side);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(m_grid, 3);
    layout->addLayout(queryRow);
    layout->addLayout(bottom, 2);
    resize(1100, 640);

    for (int id : {1196, 1197, 1198})
        ConnectCommand(Check(id), this, &CStockQueryDlg::OnChartSwitch);
    ConnectCommand(Check(1158), this, &CStockQueryDlg::OnInOnly);
    ConnectCommand(Check(1086), this, &CStockQueryDlg::OnOutOnly);
    connect(Edit(1098), &QLineEdit::returnPressed, this, &CStockQueryDlg::OnContentQuery);
    connect(m_grid, &CGridCtrl::GridNotify, this, [this](const GRID_NOTIFY& n) {
        if (n.hdr.code == GRIDN_ENTERCELL && n.nRow >= 1) {
            // The boxes are read first because WriteBoxes follows: text typed since the last
            // command would otherwise be replaced by the older member values.
            ReadBoxes();
            CellEntered(n.nRow, n.nCol);
            WriteBoxes();
            UpdateControls();
        } else if (n.hdr.code == GRIDN_ENDEDIT) {
            CellEdited(n.nRow, n.nCol);
            UpdateControls();
        }
    });
    // a long list shows its first rows at once; the rest is read beside the window and
    // listed a slice at a time, each step short, the window answering between them
    m_fillTimer = new QTimer(this);
    m_fillTimer->setInterval(0);
    connect(m_fillTimer, &QTimer::timeout, this, [this] {
        bool more = false;
        try {
            more = FillStep();
        } catch (const CDbException& e) {
            // Stopped before the message, whose own event loop would otherwise let the timer fire
            // and step the failed fill again.
            m_fillTimer->stop();
            StartDeferredFigures();
            AfxMessageBox(e.Description(), MB_OK | MB_ICONWARNING);
            return;
        }
        if (!more) {
            m_fillTimer->stop();
            // The fill has ended, so figures that were waiting for it can be read now.
            StartDeferredFigures();
        }
        else // while the list is read beside the window, look for it now and then
            m_fillTimer->setInterval(IsReadingList() ? kReadPollMs : 0);
    });
    m_pfnRepaint = [this] {
        WriteBoxes();
        m_chartFrame->update();
        // A timer already running is left alone, with whatever interval its last step chose. One
        // that is started again goes back to 0 first, since an earlier fill may have left the
        // polling interval.
        if (IsFillPending() && !m_fillTimer->isActive()) {
            m_fillTimer->setInterval(0);
            m_fillTimer->start();
        }
    };
    // the status bar hears of a fill's progress when its figure changes, at most every
    // 100 ms (a repaint of the bar every few rows would hold a long fill), and at its end
    m_pfnProgress = [last = -1, clock = QElapsedTimer()](int percent) mutable {
        if (percent == last)
            return;
        if (percent != 0 && clock.isValid() && clock.elapsed() < 100)
            return;
        clock.start();
        ReportProgress(last = percent);
    };
    m_nFirstScreen = kFirstScreenRows;
    // The model hands over its request here and doesn't wait; the answer comes back through
    // ApplyFigures.
    m_pfnFiguresLater = [this](const FiguresRequest& request) { ReadFiguresLater(request); };
    UpdateControls();
}

// The figures still being read are stopped and left to end by themselves (m_figureReads).
CStockQueryDlg::~CStockQueryDlg() = default;

void CStockQueryDlg::StartDeferredFigures()
{
    if (!m_bFiguresDeferred)
        return;
    // Cleared before the call, because ReadFiguresLater sets it again if a fill is still pending.
    m_bFiguresDeferred = false;
    ReadFiguresLater(m_deferredFigures);
}

void CStockQueryDlg::ReadFiguresLater(const FiguresRequest& request)
{
    // the keys of the list come first: the figures are read once the list is usable (a
    // request of a list opened since is dropped when it comes back)
    if (IsFillPending()) {
        // There is one place for a waiting request: a newer one replaces it, so only the latest is
        // read when the fill ends.
        m_deferredFigures = request;
        m_bFiguresDeferred = true;
        return;
    }
    // the read owns its request and reaches the screen only through the guard, on the
    // window's thread: closing the screen stops it and waits for nothing
    m_figureReads.Start([screen = QPointer<CStockQueryDlg>(this), request](CWorkBeside::Task& task) {
        MovementFigures figures;
        QString error;
        try {
            CDbConnection conn;
            conn.Open(request.location);
            CWorkBeside::Attached attached(task, conn);
            // A stop asked for while the connection was being opened ends the work before the
            // figures are queried.
            if (task.StopAsked())
                return;
            figures = ReadMovementFigures(conn, request.from, request.condition, request.params, request.today);
        } catch (const CDbException& e) {
            error = e.Description();
        }
        // Tested after the catch as well, so an error from a read that was stopped is not shown.
        if (task.StopAsked())
            return; // the screen has gone
        // Queued to the application object, not to the screen, which may be destroyed before the
        // call is made. The call runs on the application's thread, where the guard can be tested
        // and the widgets touched.
        QMetaObject::invokeMethod(
            qApp,
            [screen, generation = request.generation, figures, error] {
                if (!screen)
                    return; // dropped: the screen has gone
                if (!error.isEmpty()) {
                    AfxMessageBox(error, MB_OK | MB_ICONWARNING);
                    return;
                }
                // The generation tells which list the figures belong to; when ApplyFigures returns
                // false, the boxes and the chart stay as they are.
                if (screen->ApplyFigures(generation, figures)) {
                    screen->WriteBoxes();
                    screen->UpdateControls();
                    screen->m_chartFrame->update();
                }
            },
            Qt::QueuedConnection);
    });
}

// Null when no control has this id or it isn't a push button. The callers here use the result
// untested, so an id passed in must belong to a button the constructor made; Edit and Check follow
// the same rule.
QPushButton* CStockQueryDlg::Button(int id) const
{
    return qobject_cast<QPushButton*>(GetDlgItem(id));
}

QLineEdit* CStockQueryDlg::Edit(int id) const
{
    return qobject_cast<QLineEdit*>(GetDlgItem(id));
}

QCheckBox* CStockQueryDlg::Check(int id) const
{
    return qobject_cast<QCheckBox*>(GetDlgItem(id));
}

int CStockQueryDlg::exec()
{
    return ExecOnce();
}

bool CStockQueryDlg::OnInitDialog()
{
    CResizableDlg::OnInitDialog();
    try {
        // Both ways of failing close the screen as cancelled. A false result shows no message
        // here, while a database error is shown first.
        if (!Open()) {
            EndDialog(IDCANCEL);
            return true;
        }
    } catch (const CDbException& e) {
        AfxMessageBox(e.Description(), MB_OK | MB_ICONWARNING);
        EndDialog(IDCANCEL);
        return true;
    }
    WriteBoxes();
    UpdateControls();
    // over the main window's working area, 3 pixels higher
    PlaceOverMainPane();
    Edit(1098)->setFocus();
    return true;
}

// Called at the start of a command that uses the boxes, so that the model works on what is on the
// screen. The totals are not read, as their boxes are read-only.
void CStockQueryDlg::ReadBoxes()
{
    m_strQuery = Edit(1098)->text();
    m_strFrom = Edit(1142)->text();
    m_strTo = Edit(1143)->text();
    m_bInOnly = Check(1158)->isChecked();
    m_bOutOnly = Check(1086)->isChecked();
    m_bDayLine = Check(1196)->isChecked();
    m_bWeekLine = Check(1197)->isChecked();
    m_bMonthLine = Check(1198)->isChecked();
    // Text that isn't a whole number counts as 0: " 12 " gives 12, while "1.5" or an empty box
    // gives 0, and the next WriteBoxes shows that 0.
    m_nPlanNextMonth = Edit(1130)->text().trimmed().toInt();
}

// Puts the members over whatever the boxes hold, so a command that has to keep typed text calls
// ReadBoxes first.
void CStockQueryDlg::WriteBoxes()
{
    Edit(1098)->setText(m_strQuery);
    Edit(1142)->setText(m_strFrom);
    Edit(1143)->setText(m_strTo);
    Check(1158)->setChecked(m_bInOnly);
    Check(1086)->setChecked(m_bOutOnly);
    Check(1196)->setChecked(m_bDayLine);
    Check(1197)->setChecked(m_bWeekLine);
    Check(1198)->setChecked(m_bMonthLine);
    Edit(1113)->setText(StockModel::TrimNumber(m_dInQty));
    Edit(1114)->setText(StockModel::TrimNumber(m_dOutQty));
    Edit(1176)->setText(MoneyBoxText(m_dInAmount));
    Edit(1195)->setText(MoneyBoxText(m_dOutAmount));
    Edit(1171)->setText(StockModel::TrimNumber(m_dWarehouseCount));
    Edit(1175)->setText(StockModel::TrimNumber(m_dShopCount));
    Edit(1130)->setText(QString::number(m_nPlanNextMonth));
}

// The model decides and this only copies its flags, so a new rule for a button belongs in the
// model. Visibility and enabling are separate flags: 1172, 1173 and 1013 have both, and can be
// shown yet disabled.
void CStockQueryDlg::UpdateControls()
{
    const Controls& c = m_ctl;
    auto show = [this](int id, bool visible) {
        // An id without a widget is passed over here, whereas the enabling calls below need their
        // buttons to exist.
        if (QWidget* w = GetDlgItem(id))
            w->setVisible(visible);
    };
    for (int id : {1170, 1171, 1124, 1125})
        show(id, c.countsVisible);
    show(1172, c.reconcileVisible);
    show(1173, c.stocktakeVisible);
    show(1174, c.shopVisible);
    show(1175, c.shopVisible);
    show(1013, c.deleteVisible);
    for (int id : {1181, 1130, 1199})
        show(id, c.planVisible);
    Button(1172)->setEnabled(c.reconcileEnabled);
    Button(1173)->setEnabled(c.stocktakeEnabled);
    Button(1013)->setEnabled(c.deleteEnabled);
    Button(1002)->setEnabled(c.saveEnabled);
    Button(6)->setEnabled(c.saveBalanceEnabled);
    Button(1124)->setEnabled(c.nextEnabled);
    Button(1125)->setEnabled(c.prevEnabled);
}

namespace {

// Runs a command of the list; a database error is shown, the screen stays.
template <typename F>
void Guarded(F&& f)
{
    // Only database errors are caught; other exceptions pass through. Since the error ends here,
    // the caller goes on to write the boxes and set the controls, whether or not the command
    // succeeded.
    try {
        f();
    } catch (const CDbException& e) {
        AfxMessageBox(e.Description(), MB_OK | MB_ICONWARNING);
    }
}

} // namespace

void CStockQueryDlg::OnContentQuery()
{
    ReadBoxes();
    Guarded([this] { ContentQuery(); });
    WriteBoxes();
    UpdateControls();
    Edit(1098)->setFocus();
}

void CStockQueryDlg::OnDateQuery()
{
    ReadBoxes();
    Guarded([this] { DateQuery(); });
    WriteBoxes();
    UpdateControls();
}

void CStockQueryDlg::OnInOnly()
{
    ReadBoxes();
    // The flag was just read from the check box. WriteBoxes then sets both check boxes from the
    // members, so a change the model makes to either one is seen.
    Guarded([this] { InOnly(m_bInOnly); });
    WriteBoxes();
    UpdateControls();
}

void CStockQueryDlg::OnOutOnly()
{
    ReadBoxes();
    Guarded([this] { OutOnly(m_bOutOnly); });
    WriteBoxes();
    UpdateControls();
}

void CStockQueryDlg::OnPrevMonth()
{
    ReadBoxes();
    PrevMonth();
    WriteBoxes();
}

void CStockQueryDlg::OnNextMonth()
{
    ReadBoxes();
    NextMonth();
    WriteBoxes();
}

void CStockQueryDlg::OnSave()
{
    Save();
    UpdateControls();
}

void CStockQueryDlg::OnDelete()
{
    DeleteRow(m_grid->GetFocusedCell().row);
    UpdateControls();
}

void CStockQueryDlg::OnPrint()
{
    // Declared outside the try block because the printing after it uses the rows. An error in
    // preparing or taking them returns before the print starts.
    std::shared_ptr<CGridRowsTaken> rows;
    try {
        PreparePrint();
        rows = TakeList();
    } catch (const CDbException& e) {
        AfxMessageBox(e.Description(), MB_OK | MB_ICONWARNING);
        return;
    }
    // the box at once; the rows are read by the print's job, after it
    PrintGrid(*rows, QString(), QString(), QString(), this);
}

void CStockQueryDlg::OnExcel()
{
    ReadBoxes();
    // A hook that is set replaces the file dialog; either way an empty path ends the command with
    // nothing written.
    const QString path = s_pfnChooseFile
                             ? s_pfnChooseFile()
                             : QFileDialog::getSaveFileName(this, T("EXCEL"), theApp.m_strDataDir + T("出入库查询.xlsx"),
                                                            T("Excel 工作簿 (*.xlsx)"));
    if (path.isEmpty())
        return;
    // The workbook is shown only when the export reports success.
    if (ExportExcel(path, this))
        ShowSavedWorkbook(path);
}

void CStockQueryDlg::OnChartSwitch()
{
    // The chart is painted from the switch members, so reading them and repainting is enough; no
    // query is run.
    ReadBoxes();
    m_chartFrame->update();
}

void CStockQueryDlg::OnReconcile()
{
    ReadBoxes();
    Reconcile();
    WriteBoxes();
    UpdateControls();
}

void CStockQueryDlg::OnStocktake()
{
    ReadBoxes();
    Stocktake();
    WriteBoxes();
    UpdateControls();
}

void CStockQueryDlg::OnSaveBalance()
{
    SaveBalance();
    UpdateControls();
}

void CStockQueryDlg::OnNextProduct()
{
    ReadBoxes();
    NextProduct();
    WriteBoxes();
    UpdateControls();
}

void CStockQueryDlg::OnPrevProduct()
{
    ReadBoxes();
    PrevProduct();
    WriteBoxes();
    UpdateControls();
}

void CStockQueryDlg::OnAddToPlan()
{
    // Brings the typed plan quantity of box 1130 into m_nPlanNextMonth before the model adds to
    // the plan.
    ReadBoxes();
    AddToPlan();
}

void CStockQueryDlg::OnCancel()
{
    // The timer goes first so that no further step runs on a fill being abandoned, and the flag is
    // cleared so that waiting figures are not started for a closing screen.
    m_fillTimer->stop();
    m_bFiguresDeferred = false;
    AbandonFill();
    // Column widths are written only when there is a grid and the list has fields; a screen
    // without columns leaves the width file alone.
    if (m_pGrid && m_nFieldCount > 0)
        WriteWidthFile();
    CResizableDlg::OnCancel();
}
