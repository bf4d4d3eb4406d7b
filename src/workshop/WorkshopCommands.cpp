// The workshop screen's smaller commands.
#include "workshop/WorkshopCommands.h"

#include "common/GridRowsTaken.h"
#include "core/TextFile.h"
#include "db/Connection.h"
#include "save/Values.h"
#include "workshop/WorkshopQueries.h"

#include <cmath>

namespace WorkshopCommands {

namespace {

// Order-line positions
constexpr int kLineKey = 1, kLineOrderNo = 2, kLineProductName = 5, kLineSpec = 10;
// Process positions
constexpr int kProcCode = 1, kProcName = 4, kProcWarehouse = 12, kProcSemiName = 15;

} // namespace

QString DeleteQuestion(const QString& workerName)
{
    return QStringLiteral("确实要删除“") + workerName + QStringLiteral("”的这条记录吗？");
}

CSaveOutcome DeleteJob(CDbConnection& conn, const QString& keyText, const QString& workerName,
                       CSaveQuestions& questions)
{
    const QString keyShown = TextFile::TrimTrailingBlanks(keyText);
    if (keyShown.isEmpty())
        return CSaveOutcome::Done(); // never saved: only the grid row goes
    const std::optional<double> key = Values::Number(keyShown, Values::Limit::Money, true);
    // Keys such as 0, -3 or 12.5 are refused here, before the user is asked anything, and the cast
    // to a whole number below loses no fraction.
    if (!key || *key < 1 || std::floor(*key) != *key)
        return CSaveOutcome::Refusal(Values::FieldNumberMessage(WorkRecord::FieldName(Job::Key), keyShown), -1,
                                     WorkRecord::FieldName(Job::Key));
    if (!questions.Confirm(DeleteQuestion(workerName)))
        return CSaveOutcome::Stop();
    try {
        // The commit lies inside the try, so a database error there is reported as a failure just
        // like one of the DELETE.
        CUnitOfWork work(conn);
        conn.Execute(QStringLiteral("DELETE FROM 工作记录 WHERE 序号=?"), {qlonglong(*key)});
        work.Commit();
    } catch (const CDbException& e) {
        return CSaveOutcome::Failure(e.Description());
    }
    return CSaveOutcome::Done();
}

std::optional<JobRow> SemiStockOutRow(const QStringList& line, const QStringList& process, const QDateTime& now)
{
    // Only the line is required. With an empty process list, value() leaves code, name and
    // warehouse empty and 备注 is just "出库".
    if (line.isEmpty())
        return std::nullopt;
    JobRow row = EmptyJobRow();
    row[Job::WorkerName] = SemiStockOutName();
    row[Job::LineKey] = line.value(kLineKey);
    row[Job::ProcessCode] = process.value(kProcCode);
    row[Job::ProcessName] = process.value(kProcName);
    row[Job::DispatchTime] = now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // The counts and 合格率 start as "0" rather than empty. 工资, 验收时间 and 序号 stay empty, so the row
    // reads as neither accepted nor saved.
    for (int f : {Job::Total, Job::Passed, Job::PassRate, Job::Consumed})
        row[f] = QStringLiteral("0");
    row[Job::WarehouseCode] = process.value(kProcWarehouse);
    row[Job::Remark] = process.value(kProcSemiName) + QStringLiteral("出库");
    row[Job::ProductName] = line.value(kLineProductName);
    row[Job::ProductSpec] = line.value(kLineSpec);
    return row;
}

SqlText ProcessesOfCategory(int rights, const QString& path)
{
    SqlText q = WorkshopQueries::Processes(rights);
    // The condition is a prefix match, so the categories whose path continues the given one are
    // included too.
    if (!path.isEmpty())
        WorkshopQueries::AppendStartsWith(q, QStringLiteral("工序类别"), path);
    return q;
}

SqlText WorkersOfCategory(int rights, const QString& path)
{
    SqlText q = WorkshopQueries::Workers(rights);
    if (!path.isEmpty())
        WorkshopQueries::AppendStartsWith(q, QStringLiteral("员工类别"), path);
    // Added last because ORDER BY must follow the category condition; 员工编码 settles the order among
    // equal 工号.
    q.sql += QStringLiteral(" order by 工号, 员工编码");
    return q;
}

int FindLine(int currentRow, int lastRow, const QString& text, const std::function<QString(int, int)>& cell)
{
    // Starts below the current row, so calling again with the row found moves on to the next
    // match: from row 3 the search begins at 4, and with no selection (0 or less) at 1. An empty
    // text is contained in every cell and thus finds the very next row.
    for (int r = std::max(currentRow, 0) + 1; r <= lastRow; ++r)
        if (cell(r, kLineProductName).contains(text) || cell(r, kLineOrderNo).contains(text))
            return r;
    return 0;
}

QString CompositionNameFile(const QString& appDir)
{
    // Joined without a separator, so appDir has to end with one.
    return appDir + QStringLiteral("产品构成名称.txt");
}

bool WriteCompositionName(const QString& appDir, const QString& productName, const QString& productCode)
{
    // A product 轴 with code 0102 is written as 轴[0102].
    return TextFile::WriteText(CompositionNameFile(appDir), productName + u'[' + productCode + u']');
}

std::vector<GridSheetRows> WorkbookSheets(const CGridRowsTaken& lines, const CGridRowsTaken& jobs)
{
    // The list's order is the order of the sheets: order lines first, then jobs.
    return {lines.Sheet(lines.ColumnsOf(0)), jobs.VisibleSheet()};
}

} // namespace WorkshopCommands
