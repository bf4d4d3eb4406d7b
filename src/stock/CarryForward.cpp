#include "stock/CarryForward.h"

#include "core/LongJob.h"
#include "core/Rights.h"
#include "core/Utf8.h"
#include "db/Connection.h"
#include "db/Recordset.h"
#include "save/JournalWriter.h"
#include "save/SaveOutcome.h"
#include "save/StockWriter.h"
#include "save/StockModel.h"

#include <QStringList>
#include <QVector>

#include <algorithm>

namespace {

// The progress counter: 1..100, wrapping.
struct Steps {
    const std::function<void(int)>& hook;
    int n = 1;
    void Advance()
    {
        n = n % 100 + 1;
        if (hook)
            hook(n);
    }
};

// The day of a stored date (a date, or its stored text "yyyy-MM-dd HH:mm:ss").
QDate DayOf(const QVariant& v)
{
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime().date();
    if (v.typeId() == QMetaType::QDate)
        return v.toDate();
    return QDate::fromString(v.toString().left(10), QStringLiteral("yyyy-MM-dd"));
}

} // namespace

namespace CarryForward {

QString BackupQuestionText()
{
    return T("　　　　　　请做好备份再盘点！！！\r\n\r\n盘点后将删除去年的所有记录，确定要现在盘点吗？");
}

QString QuantityText(double balance)
{
    if (balance == 0)
        return T("0");
    return StockModel::TrimNumber(balance);
}

Outcome Run(CDbConnection& conn, const QDate& today, bool deleteJournal, const std::function<void(int)>& progress,
            const Batches& batches)
{
    Outcome out;
    Steps steps{progress};
    const int year = today.year();
    const QDateTime cutoff(QDate(year, 1, 1), QTime(0, 0));
    const QDateTime openingDate(QDate(year - 1, 12, 31), QTime(0, 0));
    const QString remark = QString::asprintf("%d", year - 1) + T("年度盘存");
    const QString& reason = StockModel::Reason::YearOpening;
    CJobProgress* job = batches.job;
    if (job)
        job->SetStage(ReadingStageText());

    QHash<qlonglong, double> costs;
    {
        CRecordset rs;
        rs.Open(conn, T("SELECT 产品编码, 成本价 FROM 产品"), {}, adOpenStatic, adLockReadOnly);
        for (; !rs.IsEOF(); rs.MoveNext())
            costs.insert(rs.GetValue(0).toLongLong(), rs.GetValue(1).toDouble());
    }

    // per product: the in-row after which the running stock-in sum is first above 0 (else
    // the first out-row) is kept and becomes the opening row; a product whose one row is
    // this year's opening row was carried forward by an earlier run. The old rows are read
    // in one plain pass and put in product and 序号 order here, so that no engine sorts them.
    struct Old {
        qlonglong code;
        qlonglong id;
        double qty;
        bool in;
        bool opening; // an in-row of this year's opening
    };
    QVector<Old> old;
    old.reserve(1 << 16);
    StockWriter::ForTradeRowsBefore(conn, cutoff, reason, [&](const StockWriter::TradeRow& r) {
        old.push_back({r.code, r.id, r.qty, r.in, r.in && !r.date.isNull() && DayOf(r.date) == openingDate.date()});
    });
    std::sort(old.begin(), old.end(),
              [](const Old& a, const Old& b) { return a.code < b.code || (a.code == b.code && a.id < b.id); });
    struct Kept {
        qlonglong code = 0;
        qlonglong row = 0;
        double balance = 0;
        bool done = false;
    };
    QVector<Kept> kept;
    for (qsizetype i = 0; i < old.size();) {
        const qlonglong code = old[i].code;
        const qsizetype first = i;
        double inSum = 0, outSum = 0;
        qlonglong inRow = 0, outRow = 0;
        for (; i < old.size() && old[i].code == code; ++i) {
            const Old& r = old[i];
            if (r.in) {
                inSum += r.qty;
                if (!inRow && inSum > 0)
                    inRow = r.id;
            } else {
                outSum += r.qty;
                if (!outRow)
                    outRow = r.id;
            }
        }
        Kept k;
        k.code = code;
        k.row = inRow ? inRow : outRow;
        k.balance = std::max(0.0, inSum - outSum);
        k.done = i - first == 1 && old[first].opening;
        kept << k;
        out.balances.insert(code, k.balance);
    }
    old = {};

    // the products in batches: per product its opening row written (or its kept row
    // deleted when nothing is left) and its other rows before the cut-off deleted; the
    // writes of a batch are sent ahead of their answers
    const int perBatch = std::max(1, batches.products);
    int batch = 0;
    if (job)
        job->SetStage(ProductsStageText(), kept.size());
    // a stop between batches puts back the date indexes the first batch set aside
    const auto stopHere = [&] {
        if (!job || !job->StopAsked())
            return;
        if (batch > 0) {
            CUnitOfWork restore(conn);
            StockWriter::RestoreMovementDateIndexes(conn);
            restore.Commit();
        }
        job->ThrowIfStopAsked();
    };
    for (qsizetype first = 0; first < kept.size(); first += perBatch) {
        stopHere(); // between batches: the batches done stay whole
        CUnitOfWork work(conn);
        if (batch == 0)
            StockWriter::SuspendMovementDateIndexes(conn);
        const qsizetype end = std::min<qsizetype>(kept.size(), first + perBatch);
        // per product its opening row kept and rewritten, its other rows before the cut-off
        // deleted (all of them when nothing is left), in a few statements sent ahead
        QList<qlonglong> codes;
        QList<StockWriter::OpeningRow> openings;
        for (qsizetype i = first; i < end; ++i) {
            const Kept& k = kept[i];
            steps.Advance();
            if (k.done)
                continue;
            codes << k.code;
            if (k.balance > 0)
                openings.push_back({k.row, StockModel::Atof(QuantityText(k.balance)), costs.value(k.code)});
        }
        StockWriter::SendCarryForwardBatch(conn, cutoff, codes, openings,
                                           {{T("日期"), openingDate},
                                            {T("理由"), reason},
                                            {T("备注"), remark},
                                            {T("单据编号"), QString()},
                                            {T("出入库单编码"), 0},
                                            {T("出入库"), StockModel::kIn}});
        out.openingRows += int(openings.size());
        work.Commit();
        if (job)
            job->SetProgress(end, kept.size());
        if (batches.afterBatch)
            batches.afterBatch(++batch);
        else
            ++batch;
    }
    steps.Advance();
    if (job) {
        stopHere();
        // the deletions that follow are one unit of work, run to its end once begun
        job->SetStoppable(false);
        job->SetStage(DeletingStageText());
    }

    // the other records before the cut-off, selected by date
    CUnitOfWork work(conn);
    conn.Execute(T("DELETE FROM 出入库单 WHERE 日期<?"), {cutoff});
    steps.Advance();
    StockWriter::DeleteMovementsBefore(conn, cutoff, reason);
    StockWriter::RestoreMovementDateIndexes(conn);
    steps.Advance();

    // settled bills with their lines, then the cash lines of the bills that stay
    struct Bill {
        const char* head;
        const char* key;
        const char* date;
        const char* settled;
        const char* lines;
    };
    const Bill bills[] = {
        {"进货单", "进货单编码", "进货日期", "应付金额<=已付金额", "进货明细"},
        {"外购单", "外购单编码", "进货日期", "应付金额<=已付金额", "外购明细"},
        {"销货单", "销货单编码", "销货日期", "应收金额<=已收金额", "销货明细"},
    };
    for (const Bill& b : bills) {
        const QString head = T(b.head), key = T(b.key), lines = T(b.lines);
        const QString settledHeads =
            T("SELECT ") + key + T(" FROM ") + head + T(" WHERE ") + T(b.date) + T("<? AND ") + T(b.settled);
        conn.Execute(T("DELETE FROM ") + lines + T(" WHERE ") + key + T(" IN (") + settledHeads + T(")"), {cutoff});
        conn.Execute(T("DELETE FROM ") + head + T(" WHERE ") + T(b.date) + T("<? AND ") + T(b.settled), {cutoff});
        steps.Advance();
        conn.Execute(T("DELETE FROM ") + lines + T(" WHERE 日期<? AND 结帐情况='现金'"), {cutoff});
        steps.Advance();
    }
    conn.Execute(T("DELETE FROM 采购单 WHERE 日期<?"), {cutoff});
    conn.Execute(T("DELETE FROM 采购明细 WHERE 日期<?"), {cutoff});
    steps.Advance();
    if (deleteJournal) {
        CJournalWriter(conn).DeleteRowsBefore(cutoff);
        steps.Advance();
    }
    work.Commit();
    return out;
}

CSaveOutcome Ask(int rights, const QString& category, CSaveQuestions& ask, bool* deleteJournal)
{
    if (!IsAdministrator(rights))
        return CSaveOutcome::Refusal(NoRightText());
    if (!category.isEmpty())
        return CSaveOutcome::Refusal(CategoryRefusalText());
    // both questions come before the first write
    if (!ask.Confirm(BackupQuestionText()))
        return CSaveOutcome::Stop();
    *deleteJournal = ask.Confirm(JournalQuestionText());
    return CSaveOutcome::Done();
}

} // namespace CarryForward
