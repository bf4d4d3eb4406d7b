#include "stock/CarryForwardCommand.h"

#include "common/GridCtrl.h"
#include "common/SaveBoxes.h"
#include "core/MessageBox.h"
#include "core/Rights.h"
#include "core/Utf8.h"
#include "core/VendaronApp.h"
#include "db/Connection.h"
#include "save/SaveOutcome.h"
#include "stock/CarryForward.h"
#include "stock/StockList.h"

namespace CarryForward {

QString StoppedText(qint64 done, qint64 total)
{
    return QStringLiteral("盘点已停止：已结转%1个产品(共%2个)，其余产品和上年度的单据、记录没有改动，再次盘点即可做完。")
        .arg(done)
        .arg(total);
}

QString FailedText(qint64 done, qint64 total, const QString& reason)
{
    // the batches done are committed each: they stay, whatever the failure's own text says of
    // the batch it stopped
    return QStringLiteral("盘点没有做完：已结转%1个产品(共%2个)，这些产品保留；其余产品和上年度的单据、记录没有改动，"
                          "再次盘点即可做完。")
               .arg(done)
               .arg(total)
        + reason;
}

QString FailedReason(const CDbException& e)
{
    // a lost connection's own text speaks of one save that stored nothing
    if (e.Kind() == DbErrorKind::Unreachable)
        return T("\r\n原因：与数据库服务器的连接中断了，请检查网络和服务器。");
    return T("\r\n错误信息:") + e.Description();
}

void ShowCarried(CStockList& list, const QHash<qlonglong, double>& balances)
{
    // each row shows its carried quantity when the grid shows it: nothing is written per row
    // (a list of 100,000 products is shown at once)
    list.ShowCarriedOpenings(balances);
}

bool RunOnList(CStockList& list, const QDate& today, int rights, const JobRunner& run,
               QHash<qlonglong, double>* carried, const Batches* batches)
{
    CBoxQuestions ask;
    bool deleteJournal = false;
    const CSaveOutcome asked = Ask(rights, list.m_strCategory, ask, &deleteJournal);
    if (!asked.Saved()) {
        if (!asked.message.isEmpty())
            AfxMessageBox(asked.message, asked.message == NoRightText() ? MB_OK | MB_ICONINFORMATION : MB_OK);
        return false;
    }
    // the products come from the database, not from the list: a list still being read is
    // not waited for
    Batches how = batches ? *batches : Batches();
    Outcome out;
    CJobProgress::Snapshot stopped;
    QString reason; // a failure's, in words true of the whole run
    const JobWork work = [&](CJobProgress& job) {
        how.job = &job;
        try {
            out = Run(*theApp.m_pConnection, today, deleteJournal, {}, how);
        } catch (const CJobStopped&) {
            stopped = job.Read(); // how far the batches came
            throw;
        } catch (const CDbException& e) {
            stopped = job.Read();
            reason = FailedReason(e);
            throw;
        }
    };
    const JobOutcome end = run ? run(T("上年度盘点"), work) : RunJobHere(work);
    if (end.Stopped()) {
        const CJobProgress::Snapshot& s = stopped;
        const bool products = s.stage == ProductsStageText();
        AfxMessageBox(StoppedText(products ? s.done : 0, products ? s.total : 0), MB_OK | MB_ICONINFORMATION);
        return false;
    }
    if (end.Failed()) {
        const CJobProgress::Snapshot& s = stopped;
        const bool products = s.stage == ProductsStageText() || s.stage == DeletingStageText();
        AfxMessageBox(FailedText(products ? s.done : 0, products ? s.total : 0,
                                 reason.isEmpty() ? T("\r\n错误信息:") + end.failure : reason),
                      MB_OK | MB_ICONWARNING);
        return false;
    }
    if (list.IsFilling() && carried)
        *carried = out.balances;
    else
        ShowCarried(list, out.balances);
    return true;
}

} // namespace CarryForward
