#pragma once
// Saving the job grid of the workshop: every new row becomes a work record and every row
// changed since the fill (typed, or recomputed by the wage rule to another value) updates
// its record, paired by 序号; each new record then takes from stock the materials that its
// process consumes, as the loaded composition lists them below the process's item
// ("派工出库", counts only: 仓库数 − c, 库存数 − c, 出库数 + c). c is the new record's own
// 消耗数 for a material of its own process, and the 消耗数 of the line's record of the
// process a material names otherwise (work without an order: the first row of the grid,
// saved before this one or listed, without an order on that process); a c of 0 or less
// moves nothing.
//
// A record accepted when the grid was filled keeps its wage and counts: only its 责任工序,
// 不合格原因 and 处理结果 (the print mark) are written.
//
// Check, then write: every changed value is checked first (the first refusal is returned,
// nothing written); then one unit of work writes every record and every stock-out, so a
// failure leaves nothing behind. Inside it a new row dispatched on an order line is checked
// once more under the line's lock: when the process is dispatched on that line already (a
// record of the same kind, saved by another workstation meanwhile) the save is refused with
// "“工序”这道工序已派过，不能重复派！" and writes nothing. A new row on an order line, once
// checked, writes its worker's 工号 into the line's field of its process's workshop (车间号 1
// to 5) in the same unit of work, so a refused dispatch names nobody on the line. A record that another connection
// changed or removed since the fill fails the save with "数据已被其他用户修改，请刷新后再试"
// and keeps its values.

#include "save/SaveOutcome.h"
#include "workshop/WorkRecord.h"

#include <QString>

#include <functional>
#include <vector>

class CBomTree;
class CDbConnection;

namespace JobSave {

struct Row {
    JobRow cells;  // the grid row now
    JobRow filled; // as filled from its record; empty for a row not yet saved
    bool IsNew() const { return filled.isEmpty(); }
};

struct Context {
    int mode = 1;                        // the workshop's mode (the kind word)
    int rights = 0;                      // the operator's rights word (warehouse filter)
    const CBomTree* composition = nullptr; // the loaded composition of the line's product
    QString today;                       // the movements' date; empty: today
    QString warehouseName;               // the operator's warehouse name: 仓库 of a movement whose
                                         // code the warehouse tables lack
};

// A line's workshop field written by the save.
struct LineWorker {
    int mode = 1;         // 1 生产明细, 3 配件明细
    qlonglong line = 0;   // the line's 序号
    int field = 0;        // the field's position (15 to 19)
    QString workerNo;     // the 工号 written
};

struct Result {
    int written = 0;       // records added or changed
    int movements = 0;     // stock-out rows written
    qlonglong lastMaterial = 0; // the last material read (0: none)
    std::vector<LineWorker> lineWorkers; // in grid order
};

// Checks and writes the rows; on success the new rows' 序号 stand in their cells and their
// filled copy, the changed rows' filled copy is their cells.
CSaveOutcome Save(CDbConnection& conn, const Context& ctx, std::vector<Row>& rows, Result* result = nullptr);

// The stock-movement 备注 of a dispatch: 工序名称 + "[" + 生产单序号 + "]", cut to 20 GBK bytes.
QString MovementRemark(const JobRow& job);

// Called inside the unit of work after the duplicate check with its name ("检查"), and after
// each record written ("记录"); a throw there fails the save. Returns the previous probe.
using WriteProbe = std::function<void(const QString& step)>;
WriteProbe SetWriteProbe(WriteProbe probe);

} // namespace JobSave
