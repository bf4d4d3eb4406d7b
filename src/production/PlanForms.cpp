/*
 * Turns production plan rows, taken from a grid or read from 生产计划单 by key, into the data of two
 * printed forms and passes the drawing to Forms::Run. A row travels as a PLAN_ROW whose index n
 * holds field n counted from 1, so both sources give the same layout and later steps need not know
 * which was used. The manufacturing sheet goes through a preview first, the flow cards through a
 * question for print parameters. The overloads taking a connection fetch the rows and then call
 * the ones taking rows.
 */
#include "production/PlanForms.h"

#include "common/FormFrame.h"
#include "common/GridCtrl.h"
#include "core/MessageBox.h"
#include "core/Utf8.h"
#include "core/VendaronApp.h"
#include "db/Connection.h"
#include "db/Recordset.h"
#include "production/FlowCards.h"
#include "production/PrintPreviewDlg.h"

#include <iterator>

namespace {

// The order is the index: entry i fills slot i + 1 of a PLAN_ROW, so 编号 is slot 1 and 下单人 slot 25.
// Moving a name would shift the column numbers used in PreviewFieldsOfPlanRow and PrintPlanSheet.
const char* const kPlanFields[] = {"编号",   "下单日期", "生产单编码", "产品编码", "订货单位", "型号",   "规格",
                                   "单位",   "数量",     "颜色",       "技术要求", "订单日期", "备注",   "预交期",
                                   "完成情况", "工序1",  "工序2",      "工序3",    "工序4",    "工序5",  "工序6",
                                   "工序7",  "生产明细序号", "验收日期", "下单人"};
constexpr int kPlanFieldCount = int(std::size(kPlanFields));

std::array<QString, 8> ProcessNames()
{
    std::array<QString, 8> names;
    for (int i = 0; i < 8; ++i)
        names[size_t(i)] = theApp.m_strProcessName[i];
    return names;
}

} // namespace

PLAN_ROW PlanRowOfGrid(const CGridCtrl& grid, int row)
{
    // column n shows field n of 生产计划单, whatever its title (单号, the process names)
    PLAN_ROW out;
    // Row 0 holds the titles; it and rows past the end give a row with nothing filled in.
    if (row < 1 || row >= grid.GetRows())
        return out;
    // Column 0 is skipped, and a grid with fewer columns leaves the remaining slots unfilled.
    for (int c = 1; c < grid.GetCols() && c <= kPlanFieldCount; ++c)
        out[size_t(c)] = grid.GetCellText(row, c);
    return out;
}

std::vector<PLAN_ROW> PlanRowsOfGrid(const CGridCtrl& grid)
{
    std::vector<PLAN_ROW> rows;
    for (int r = 1; r < grid.GetRows(); ++r)
        rows.push_back(PlanRowOfGrid(grid, r));
    return rows;
}

std::optional<PLAN_ROW> PlanRowOf(CDbConnection& conn, qlonglong key)
{
    CRecordset rs;
    rs.OpenReadOnly(conn, T("SELECT * FROM 生产计划单 WHERE 编号=?"), {key});
    if (rs.IsEOF())
        return std::nullopt;
    PLAN_ROW out;
    // Fields are read by name, so the column order of the table does not matter here.
    for (int i = 0; i < kPlanFieldCount; ++i)
        out[size_t(i + 1)] = theApp.GetFieldText(rs, T(kPlanFields[i]));
    return out;
}

std::vector<PLAN_ROW> PlanRowsOf(CDbConnection& conn, const std::vector<qlonglong>& keys)
{
    std::vector<PLAN_ROW> rows;
    for (qlonglong key : keys)
        if (std::optional<PLAN_ROW> row = PlanRowOf(conn, key))
            rows.push_back(*row);
    return rows;
}

PLAN_SHEET PlanSheetOf(const PLAN_ROW& row, const QDate& today)
{
    PLAN_SHEET sheet;
    sheet.title = Forms::Title(T("生产制造单"), Forms::Ostrel() + T("家具有限公司生产制造单"));
    sheet.today = today;
    sheet.row = row;
    sheet.processNames = ProcessNames();
    return sheet;
}

LINE_FIELDS PreviewFieldsOfPlanRow(const PLAN_ROW& row)
{
    // field of the preview → plan column the printed sheet shows there
    const std::pair<int, int> map[] = {{2, 3}, {5, 6}, {7, 9}, {9, 13}, {10, 7}, {12, 10}, {13, 11}, {14, 14}, {29, 5}};
    // For example {7, 9} puts 数量 into preview field 7; fields without a pair stay unfilled.
    LINE_FIELDS fields;
    for (const auto& [field, column] : map)
        fields[size_t(field)] = row[size_t(column)];
    return fields;
}

bool PrintPlanSheet(QWidget* parent, const PLAN_ROW& row)
{
    const PLAN_SHEET sheet = PlanSheetOf(row, QDate::currentDate());
    CPrintPreviewDlg preview(parent);
    // Without a grid the preview takes m_fields as they are.
    preview.m_pGrid = nullptr;
    preview.m_fields = PreviewFieldsOfPlanRow(row);
    preview.m_strCustomer = row[5];
    preview.m_strTitle = sheet.title;
    if (preview.DoModal() != IDOK)
        return false;
    return Forms::Run(parent, sheet.title, [&sheet](CFormSurface& s) { DrawPlanSheet(s, sheet); });
}

bool PrintPlanSheet(QWidget* parent, CDbConnection& conn, qlonglong key)
{
    const std::optional<PLAN_ROW> row = PlanRowOf(conn, key);
    // A missing row ends here with false, before a preview opens.
    return row && PrintPlanSheet(parent, *row);
}

bool PrintFlowCards(QWidget* parent, const std::vector<PLAN_ROW>& rows)
{
    if (rows.empty())
        return false;
    QString company;
    const QString title = Forms::CompanyPart(&company) ? company : Forms::Ostrel() + T("家具有限公司");
    const Forms::Params p = Forms::AskParams(parent, title, 100, 50, 50, 30, 100, 100);
    const std::array<QString, 8> names = ProcessNames();
    return Forms::Run(parent, p.title, [&](CFormSurface& s) { DrawFlowCards(s, p.title, rows, p.left, p.top, names); });
}

bool PrintFlowCards(QWidget* parent, CDbConnection& conn, const std::vector<qlonglong>& keys)
{
    return PrintFlowCards(parent, PlanRowsOf(conn, keys));
}
