#include "finance/TodayAccountDlg.h"

#include "common/ChoiceGridCtrl.h"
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
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, d.handler);
        buttons->addWidget(b);
    }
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
    return qobject_cast<QPushButton*>(GetDlgItem(id));
}

bool CTodayAccountDlg::OnInitDialog()
{
    CResizableDlg::OnInitDialog();
    if (!CheckRight(RIGHT_FINANCE)) {
        EndDialog(IDCANCEL);
        return true;
    }
    m_tDay = QDateTime::currentDateTime();
    try {
        CDbConnection& conn = *theApp.m_pConnection;
        QApplication::setOverrideCursor(Qt::WaitCursor);
        m_figures = TodayAccounts::ReadYearFigures(conn);
        QApplication::restoreOverrideCursor();
        SetUpGrid(*m_wndPurchaseGrid, T("进货明细"), false, &m_nPurchaseFields);
        SetUpGrid(*m_wndSalesGrid, T("销货明细"), true, &m_nSalesFields);
        ShowDay(m_tDay);
    } catch (const CDbException& e) {
        if (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
        AfxMessageBox(e.Description(), MB_OK | MB_ICONWARNING);
        EndDialog(IDCANCEL);
        return true;
    }
    PlaceOverMainPane();
    return true;
}

void CTodayAccountDlg::SetUpGrid(CChoiceGridCtrl& grid, const QString& table, bool editable, int* fields)
{
    const QVector<CDbField> columns = theApp.m_pConnection->Columns(table);
    const QVector<int> widths = TodayAccounts::DayLineWidths(columns);
    *fields = int(columns.size());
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
    grid.ResizeRows(1);
    grid.SetCellsEditable(editable);
    const int cols = grid.GetCols();
    int n = 0;
    for (; !rs.IsEOF(); rs.MoveNext()) {
        ++n;
        grid.ResizeRows(n + 1);
        grid.SetRowPixels(n, 18);
        grid.SetCellText(n, 0, QString::number(n));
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
    m_tDay = day;
    FillPurchaseGrid();
    FillSalesGrid();
    m_strDay = m_tDay.toString(T("yyyy-MM-dd"));
    m_pDayBox->setText(m_strDay);
    update();
    m_pChartFrame->update();
}

void CTodayAccountDlg::OnOK()
{
    try {
        ShowDay(m_tDay.addDays(-1));
    } catch (const CDbException& e) {
        AfxMessageBox(e.Description(), MB_OK | MB_ICONWARNING);
    }
}

void CTodayAccountDlg::OnNextDay()
{
    try {
        ShowDay(m_tDay.addDays(1));
    } catch (const CDbException& e) {
        AfxMessageBox(e.Description(), MB_OK | MB_ICONWARNING);
    }
}
