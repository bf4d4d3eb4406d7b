/*
 * Shows one day's purchase and sales lines in two grids with a chart below. OnInitDialog starts
 * the reading of the yearly sums, sets up the grid columns and then shows today; the sums come
 * either at once or through two background readers that a timer polls. The dialog holds the shown
 * day and the figures, and the chart frame reads both from it at each paint, so a change there has
 * to be followed by an update of the frame. Stepping the day queries the grid lines again but
 * leaves the figures as they are.
 */
#include "finance/TodayAccountDlg.h"

#include "common/ChoiceGridCtrl.h"
#include "common/CommandGuard.h"
#include "common/DlgItem.h"
#include "common/ListGrid.h"
#include "core/MessageBox.h"
#include "core/Rights.h"
#include "core/Utf8.h"
#include "core/VendaronApp.h"
#include "db/Connection.h"
#include "db/Recordset.h"

#include <QApplication>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The chart area (frame 1044): the year chart with the shown day.
class CTodayChartFrame : public QFrame {
public:
    CTodayChartFrame(const CTodayAccountDlg& dlg, QWidget* parent) : QFrame(parent), m_dlg(dlg)
    {
        setFrameShape(QFrame::Box);
        // two pixels per day of the year, with the legends beside the last days
        setMinimumSize(740, 220);
    }

protected:
    void paintEvent(QPaintEvent* e) override
    {
        QFrame::paintEvent(e);
        QPainter p(this);
        // contentsRect leaves out the box border, so the chart stays inside it. While the
        // background readers are still running, m_figures is as constructed and the chart is
        // painted from that.
        TodayAccounts::PaintChart(p, contentsRect(), m_dlg.m_figures, m_dlg.m_tDay.date());
    }

private:
    const CTodayAccountDlg& m_dlg;
};

} // namespace

CTodayAccountDlg::CTodayAccountDlg(QWidget* parent) : CResizableDlg(IDD, parent)
{
    setWindowTitle(T("今日收支"));
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    // Builds one titled box with its grid and stores the grid through the reference to the member
    // pointer. The grid is a child of the box and the box a child of the dialog, so Qt deletes
    // them with the window.
    auto group = [this](int id, const char* caption, CChoiceGridCtrl*& grid, int gridId) {
        auto* box = new QGroupBox(T(caption), this);
        SetDlgCtrlID(box, id);
        grid = new CChoiceGridCtrl(box);
        grid->SetDlgCtrlID(gridId);
        auto* l = new QVBoxLayout(box);
        l->addWidget(grid);
        return box;
    };
    QGroupBox* purchase = group(1128, "进货明细", m_wndPurchaseGrid, 1001);
    QGroupBox* sales = group(1129, "销货明细", m_wndSalesGrid, 1002);
    m_pChartFrame = new CTodayChartFrame(*this, this);
    SetDlgCtrlID(m_pChartFrame, 1044);
    m_pDayBox = new QLineEdit(this);
    SetDlgCtrlID(m_pDayBox, 1101);
    m_pDayBox->setMaximumWidth(120);

    struct Def {
        int id;
        const char* caption;
        void (CTodayAccountDlg::*handler)();
    };
    const Def defs[] = {{1, "前一天", &CTodayAccountDlg::OnOK},
                        {1124, "后一天", &CTodayAccountDlg::OnNextDay},
                        {2, "返回", &CTodayAccountDlg::OnCancel}};
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_pDayBox);
    buttons->addStretch(1);
    for (const Def& d : defs) {
        auto* b = new QPushButton(T(d.caption), this);
        SetDlgCtrlID(b, d.id);
        // In a dialog an auto-default button becomes the default one when it gets the focus;
        // switching that off keeps Enter on button 1.
        b->setAutoDefault(false);
        ConnectCommand(b, this, d.handler);
        buttons->addWidget(b);
    }
    // Enter therefore steps to the day before, also from the day box.
    Button(1)->setDefault(true);

    auto* main = new QVBoxLayout(this);
    main->addWidget(purchase, 2);
    main->addWidget(sales, 2);
    main->addWidget(m_pChartFrame, 3);
    main->addLayout(buttons);
    resize(900, 700);
}

CTodayAccountDlg::~CTodayAccountDlg() = default;

int CTodayAccountDlg::exec()
{
    return ExecOnce();
}

QPushButton* CTodayAccountDlg::Button(int id) const
{
    // The cast gives null when the id belongs to another kind of control, such as the line edit
    // 1101, so only ids of push buttons are of use here.
    return qobject_cast<QPushButton*>(GetDlgItem(id));
}

bool CTodayAccountDlg::OnInitDialog()
{
    CResizableDlg::OnInitDialog();
    // The right is checked before the first query; without it the dialog ends and no figures or
    // lines are read.
    if (!CheckRight(RIGHT_FINANCE)) {
        EndDialog(IDCANCEL);
        return true;
    }
    m_tDay = QDateTime::currentDateTime();
    try {
        CDbConnection& conn = *theApp.m_pConnection;
        // The figures come first, so background readers can already be running when a grid query
        // throws; the catch below abandons both for that reason.
        ReadFigures(conn);
        SetUpGrid(*m_wndPurchaseGrid, T("进货明细"), false, &m_nPurchaseFields);
        SetUpGrid(*m_wndSalesGrid, T("销货明细"), true, &m_nSalesFields);
        ShowDay(m_tDay);
    } catch (const CDbException& e) {
        m_purchaseDays.Abandon();
        m_salesDays.Abandon();
        AfxMessageBox(e.Description(), MB_OK | MB_ICONWARNING);
        EndDialog(IDCANCEL);
        return true;
    }
    PlaceOverMainPane();
    return true;
}

// Fills m_figures directly when the connection can't be read beside, and otherwise only starts the
// two readers; the figures are then not there on return and TakeFigures puts them in later.
void CTodayAccountDlg::ReadFigures(CDbConnection& conn)
{
    if (!CRecordsetReader::CanReadBeside(conn)) {
        m_figures = TodayAccounts::ReadYearFigures(conn);
        return;
    }
    // the sums of every bill by day grow with the years of bills: read beside the window
    auto purchases = std::make_shared<QVector<TodayAccounts::DaySums>>();
    auto sales = std::make_shared<QVector<TodayAccounts::DaySums>>();
    CReadBesideOptions purchaseOptions, salesOptions;
    purchaseOptions.readOnly = salesOptions.readOnly = true;
    // Each callback holds its own shared pointer to the result vector and touches no member of the
    // dialog, so the vector stays valid for the callback even if the dialog lets go of its
    // pointer.
    purchaseOptions.then = [purchases](CRecordset& rs) { *purchases = TodayAccounts::ReadDaySums(rs); };
    salesOptions.then = [sales](CRecordset& rs) { *sales = TodayAccounts::ReadDaySums(rs); };
    m_purchaseSums = purchases;
    m_salesSums = sales;
    m_purchaseDays.Start(conn, TodayAccounts::PurchaseDaysQuery(conn), {}, std::move(purchaseOptions));
    m_salesDays.Start(conn, TodayAccounts::SalesDaysQuery(conn), {}, std::move(salesOptions));
    if (!m_figuresTimer) {
        m_figuresTimer = new QTimer(this);
        // The timer is made once and polls every 10 ms until TakeFigures stops it.
        m_figuresTimer->setInterval(10);
        connect(m_figuresTimer, &QTimer::timeout, this, [this] { TakeFigures(false); });
    }
    m_figuresTimer->start();
}

// A timer tick passes false and returns at once unless both readers are ready; FinishFigures
// passes true and goes straight on to the takes. With nothing pending, either call does nothing.
void CTodayAccountDlg::TakeFigures(bool wait)
{
    if (!IsFiguresPending() || (!wait && !(m_purchaseDays.IsReady() && m_salesDays.IsReady())))
        return;
    // Stopped before the takes and the message box, so no further tick can enter here while they
    // run.
    m_figuresTimer->stop();
    try {
        m_purchaseDays.Take(*theApp.m_pConnection);
        m_salesDays.Take(*theApp.m_pConnection);
    } catch (const CDbException& e) {
        m_purchaseDays.Abandon();
        m_salesDays.Abandon();
        AfxMessageBox(e.Description(), MB_OK | MB_ICONWARNING);
        return;
    }
    // The purchases and the sales are combined in one step, which is why neither half is shown
    // before the other has arrived.
    m_figures = TodayAccounts::FiguresOf(*m_purchaseSums, *m_salesSums);
    m_purchaseSums.reset();
    m_salesSums.reset();
    m_pChartFrame->update();
}

void CTodayAccountDlg::FinishFigures()
{
    TakeFigures(true);
}

void CTodayAccountDlg::SetUpGrid(CChoiceGridCtrl& grid, const QString& table, bool editable, int* fields)
{
    const QVector<CDbField> columns = theApp.m_pConnection->Columns(table);
    const QVector<int> widths = TodayAccounts::DayLineWidths(columns);
    *fields = int(columns.size());
    // Grid column 0 is the running number, so a table of n fields gets n + 1 columns and column c
    // shows field c - 1. The titles set here are also the field names by which FillGrid looks up
    // its values.
    SetUpListGrid(
        grid, *fields + 1, [&](int c) { return c == 0 ? T("序号") : columns[c - 1].name; },
        [&](int c) { return widths.value(c); });
    grid.SetCellsEditable(editable);
}

void CTodayAccountDlg::FillGrid(CChoiceGridCtrl& grid, const QString& table, int* rows)
{
    CRecordset rs;
    rs.OpenReadOnly(*theApp.m_pConnection, TodayAccounts::DayLinesQuery(table),
                    TodayAccounts::DayLinesParams(m_tDay.date()));
    const bool editable = grid.GetCellsEditable();
    grid.SetCellsEditable(true);
    // Cuts the grid back to its title row, so no line of the day shown before remains; the
    // editable state is put back afterwards.
    grid.ResizeRows(1);
    grid.SetCellsEditable(editable);
    const int cols = grid.GetCols();
    int n = 0;
    for (; !rs.IsEOF(); rs.MoveNext()) {
        ++n;
        grid.ResizeRows(n + 1);
        grid.SetRowPixels(n, 18);
        grid.SetCellText(n, 0, QString::number(n));
        // The value is looked up by the column title and not by position, so a title must stay
        // equal to its field name.
        for (int c = 1; c < cols; ++c)
            grid.SetCellText(n, c, theApp.GetFieldText(rs, grid.GetCellText(0, c)));
    }
    *rows = n + 1;
    grid.Invalidate();
}

void CTodayAccountDlg::FillPurchaseGrid()
{
    FillGrid(*m_wndPurchaseGrid, T("进货明细"), &m_nPurchaseRows);
}

void CTodayAccountDlg::FillSalesGrid()
{
    FillGrid(*m_wndSalesGrid, T("销货明细"), &m_nSalesRows);
}

void CTodayAccountDlg::ShowDay(const QDateTime& day)
{
    // Must be set before the grids are filled, because FillGrid takes the day of its query from
    // m_tDay and the chart takes its marker from it.
    m_tDay = day;
    FillPurchaseGrid();
    FillSalesGrid();
    m_strDay = m_tDay.toString(T("yyyy-MM-dd"));
    m_pDayBox->setText(m_strDay);
    update();
    m_pChartFrame->update();
}

// The base class is not called, so the window stays open and the button or Enter can step back
// again and again.
void CTodayAccountDlg::OnOK()
{
    try {
        ShowDay(m_tDay.addDays(-1));
    } catch (const CDbException& e) {
        AfxMessageBox(e.Description(), MB_OK | MB_ICONWARNING);
    }
}

// Goes through ShowDay just as OnOK does, with no upper limit: days after today can be shown too.
void CTodayAccountDlg::OnNextDay()
{
    try {
        ShowDay(m_tDay.addDays(1));
    } catch (const CDbException& e) {
        AfxMessageBox(e.Description(), MB_OK | MB_ICONWARNING);
    }
}
