#pragma once
// The printed forms of production plan rows, without the plan screen: 打印制造单 (the sheet
// of one row after its preview) and 打印流程卡 (the flow cards of one row, or of every row
// with 全部). The rows come from the plan grid (column n shows field n of 生产计划单, under
// the titles the screen gives it: "单号", the process names) or from the database by 编号.

#include "production/ManufacturingSheet.h"

#include <optional>

class CDbConnection;
class QWidget;

// A plan row as the plan grid shows it: index n the row's cell of column n (1 编号 … 3 单号
// … 16..22 the process dates … 25 下单人), whatever the titles of row 0.
PLAN_ROW PlanRowOfGrid(const CGridCtrl& grid, int row);
// Every data row of the plan grid.
std::vector<PLAN_ROW> PlanRowsOfGrid(const CGridCtrl& grid);
// The row of 生产计划单 with that 编号 as display texts; nullopt when there is none.
std::optional<PLAN_ROW> PlanRowOf(CDbConnection& conn, qlonglong key);
// The rows of the keys in their order (keys without a row left out).
std::vector<PLAN_ROW> PlanRowsOf(CDbConnection& conn, const std::vector<qlonglong>& keys);

// The sheet a plan row prints (title, the date of today, process names).
PLAN_SHEET PlanSheetOf(const PLAN_ROW& row, const QDate& today);
// The preview's fields for a plan row: the values the printed sheet shows.
LINE_FIELDS PreviewFieldsOfPlanRow(const PLAN_ROW& row);

// 打印制造单: the title from Info.txt, the preview (only OK prints), the printer, the sheet.
// False when nothing was printed.
bool PrintPlanSheet(QWidget* parent, const PLAN_ROW& row);
bool PrintPlanSheet(QWidget* parent, CDbConnection& conn, qlonglong key);
// 打印流程卡: the print parameters, the printer, one page per row (one row, or every row of
// the plan for 全部). False when nothing was printed (no row, cancelled, job failed).
bool PrintFlowCards(QWidget* parent, const std::vector<PLAN_ROW>& rows);
bool PrintFlowCards(QWidget* parent, CDbConnection& conn, const std::vector<qlonglong>& keys);
