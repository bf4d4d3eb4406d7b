/*
 * Turns the requests of the warehouse screen into sheet changes, texts and outcomes, and leaves
 * showing them to the caller. The name checks read the global warehouse tables, so those must be
 * loaded first. Choosing the current warehouse runs the name check, the right check, the code
 * lookup and the file write in that order, and a refusal or a failed write ends it early.
 */
#include "masterdata/WarehouseRules.h"

#include "core/Gbk.h"
#include "core/TextFile.h"
#include "core/WarehouseCodes.h"

namespace Warehouses {

QString TooManyText()
{
    return QStringLiteral("最多支持8个仓库！");
}

QString DeleteQuestion(const QString& name)
{
    return QStringLiteral("确实要删除吗？") + QStringLiteral("\r\n\r\n删除仓库“") + name
           + QStringLiteral("”后，其后各仓库在操作员权限中的位置前移一位，请到权限设置中重新检查各操作员的仓库权限。");
}

void LoadColumns(CBaseDataSheet& sheet, const CRecordset& rs)
{
    sheet.cols.clear();
    sheet.rows.clear();
    // Column 0 has no field, so record field k lands in sheet column k + 1.
    BaseDataColumn first;
    first.title = QStringLiteral("序号");
    first.width = 40;
    sheet.cols << first;
    for (int k = 0; k < rs.GetFieldCount(); ++k) {
        const CDbField& f = rs.GetField(k);
        BaseDataColumn col;
        col.field = f.name;
        col.title = f.name;
        col.type = f.type;
        col.definedSize = f.definedSize;
        // Dates count as 255 and so reach the cap of 150; a text field of size 6 under an 8-byte
        // title gets 80.
        const int size = f.type == adDate ? 255 : f.definedSize;
        col.width = qMin(150, 10 * qMax(size, Gbk::ByteLength(f.name)));
        sheet.cols << col;
    }
}

bool CanAdd(int dataRows)
{
    return dataRows < kMaxWarehouses;
}

void Save(CDbConnection& conn, CBaseDataSheet& sheet, QStringList* refusals)
{
    BaseData::StoreRows(conn, sheet, refusals);
}

QString FinishedGoodsNotice(const CBaseDataSheet& sheet, bool tradingEdition)
{
    // Column 0 is the row number, so only an index above 0 counts as a name column.
    const int nameCol = sheet.ColumnOf(QStringLiteral("仓库名称"));
    bool finished = false;
    for (int r = 0; r < sheet.RowCount(); ++r)
        if (nameCol > 0 && sheet.Cell(r, nameCol).contains(QStringLiteral("成品")))
            finished = true;
    return !tradingEdition && !finished ? QStringLiteral("必须至少有一个成品仓库") : QString();
}

bool IsWarehouse(const QString& name)
{
    for (int i = 0; i < g_nWarehouseCount && i < kMaxWarehouses; ++i)
        if (g_strWarehouseName[i] == name)
            return true;
    return false;
}

int SettableSlot(const QString& name, const std::array<bool, 8>& flags)
{
    // A slot of that name without its flag is passed over, so a later slot with the same name can
    // still match.
    for (int i = 0; i < g_nWarehouseCount && i < kMaxWarehouses; ++i)
        if (g_strWarehouseName[i] == name && flags[size_t(i)])
            return i;
    return -1;
}

CSaveOutcome SetCurrent(const QString& appDir, const QString& currentCode, const QString& name,
                        const std::array<bool, 8>& flags, const std::array<int, 4>& switches, QString* code)
{
    // An empty name skips both checks and is written as an empty second line.
    if (!name.isEmpty() && !IsWarehouse(name))
        return CSaveOutcome::Refusal(QStringLiteral("没有名为“") + name + QStringLiteral("”的仓库！"));
    // Has to follow the check above: SettableSlot also gives -1 for an unknown name, which would
    // then get the message about rights.
    if (!name.isEmpty() && SettableSlot(name, flags) < 0)
        return CSaveOutcome::Refusal(QStringLiteral("无权设置“") + name + QStringLiteral("”为当前仓库！"));
    const QString chosen = WarehouseCodeOf(name, currentCode);
    QStringList lines{chosen, name};
    for (int s : switches)
        lines << QString::number(s);
    const QString path = appDir + QStringLiteral("当前仓库.txt");
    if (!TextFile::WriteLines(path, lines, LineEnd::CrCrLf))
        return CSaveOutcome::Failure(QStringLiteral("文件存盘失败：") + path);
    // Set only after the write succeeded, so a failure leaves the caller's code as it was.
    if (code)
        *code = chosen;
    return CSaveOutcome::Done();
}

} // namespace Warehouses
