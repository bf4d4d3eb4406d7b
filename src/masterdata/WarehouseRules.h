#pragma once
// The rules of the warehouse screen without a window: the list of 仓库 (at most eight
// warehouses, stored by key), the reload of the application's warehouse tables, and the
// choice of the current warehouse with the file "当前仓库.txt".

#include "masterdata/BaseDataRules.h"
#include "save/SaveOutcome.h"

#include <QString>

#include <array>

namespace Warehouses {

constexpr int kMaxWarehouses = 8;

QString TooManyText();      // "最多支持8个仓库！"
// The question before a saved warehouse is deleted: operators' warehouse rights are kept
// per position in the table, so the rights of the warehouses after it move up by one.
QString DeleteQuestion(const QString& name);

// The columns of 仓库 (every field in table order; widths 10 px per byte of the larger of
// the defined size and the title, at most 150; dates 150).
void LoadColumns(CBaseDataSheet& sheet, const CRecordset& rs);
// True while another row may be added (fewer than eight rows).
bool CanAdd(int dataRows);

// 存盘: every row into its record by key (new rows get their keys); the messages of refused
// cells are added to *refusals. The screen then reloads the warehouse tables (with the 门店
// message for each row so named) and shows FinishedGoodsNotice.
void Save(CDbConnection& conn, CBaseDataSheet& sheet, QStringList* refusals);
// In the production edition "必须至少有一个成品仓库" when no row names a finished-goods
// warehouse (成品 in its name); empty otherwise.
QString FinishedGoodsNotice(const CBaseDataSheet& sheet, bool tradingEdition);

// True when a warehouse of the program's tables has that name.
bool IsWarehouse(const QString& name);
// The slot of the first warehouse of that name that the flags allow; -1 when none.
int SettableSlot(const QString& name, const std::array<bool, 8>& flags);

// 设为当前仓库: checks that the warehouse is one of the tables' (Refused "没有名为“name”的
// 仓库！") and the right (Refused "无权设置“name”为当前仓库！") and writes
// "当前仓库.txt" in the program folder appDir (six lines: code, name and the four switches,
// each ending CR CR LF); Failed "文件存盘失败：path" when the file cannot be written. Saved
// with the warehouse's code in *code (the code of currentCode for a name not in the
// tables); the screen then takes the code, the name and the switches into the application.
CSaveOutcome SetCurrent(const QString& appDir, const QString& currentCode, const QString& name,
                        const std::array<bool, 8>& flags, const std::array<int, 4>& switches, QString* code);

} // namespace Warehouses
