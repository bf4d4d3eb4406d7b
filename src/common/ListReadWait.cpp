/*
 * Holds a command back until a list's read has ended, polling from a job beside the window, and
 * words the notices on which rows a print or an export took.
 */
#include "common/ListReadWait.h"

#include "common/JobWindow.h"
#include "core/MessageBox.h"

#include <chrono>
#include <thread>

bool WaitForListBeside(QWidget* parent, const QString& title, const std::function<bool()>& ready)
{
    // A list already read opens no window and starts no job.
    if (ready())
        return true;
    const JobOutcome out = RunBesideWindow(parent, title, [&](CJobProgress& job) {
        job.SetStage(QStringLiteral("正在读取列表"));
        while (!ready()) {
            // A press of 停止 leaves the loop from here by an exception, at most about one sleep
            // later.
            job.ThrowIfStopAsked();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    // False also for a job that failed, not only for a stopped one.
    return out.Done();
}

QString ExportedRowsOfThePressText(const QString& command, int rows)
{
    return QStringLiteral("导出的是按下“%1”时表中已有的%2行；表中的行还在读取，之后读到的行没有导出。")
        .arg(command)
        .arg(rows);
}

void TellExportedRowsOfThePress(const QString& command, int rows)
{
    AfxMessageBox(ExportedRowsOfThePressText(command, rows), MB_OK | MB_ICONINFORMATION);
}

QString EarlierQueryText(const QString& verb, int rows)
{
    // "%1" stands twice and the one arg(verb) fills both; rows then goes into "%2".
    return QStringLiteral("%1的是上一次查询的%2行：新的查询还在读取，它的行没有%1。").arg(verb).arg(rows);
}

void TellEarlierQuery(const QString& verb, int rows)
{
    AfxMessageBox(EarlierQueryText(verb, rows), MB_OK | MB_ICONINFORMATION);
}
