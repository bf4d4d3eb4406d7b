// The receipt of a branch's upload: the file checked, then read a slice at a time and merged
// in one unit of work.
#include "admin/BranchReceipt.h"

#include "admin/ExchangeDatabase.h"
#include "admin/StockExchange.h"
#include "core/Gbk.h"
#include "core/LongJob.h"
#include "core/Utf8.h"
#include "db/BulkRows.h"
#include "db/Connection.h"
#include "db/DbErrors.h"
#include "db/Recordset.h"
#include "save/BoundWrites.h"
#include "save/BranchAddedGoods.h"
#include "save/BranchChanges.h"
#include "save/JournalWriter.h"
#include "save/ProductLineName.h"
#include "save/StockWriter.h"

#include <QHash>
#include <QMap>
#include <QPair>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

namespace BranchReceipt {

namespace {

struct BillKind {
    const char* header;
    const char* branch; // the branch column
    const char* lines;  // the line table; its link column is its 2nd field
    // the party of the bill and its amounts (none on a stock bill)
    const char* party;
    const char* partyWord; // the party's balance, for a refusal
    const char* owed;
    const char* paid;
};

const BillKind kBills[] = {
    {"进货单", "进货分店", "进货明细", "供应商", "供应商“%1”的应付款", "应付金额", "已付金额"},
    {"销货单", "销货分店", "销货明细", "客户名", "客户“%1”的应收款", "应收金额", "已收金额"},
    {"出入库单", "仓库名称", "出入库明细", nullptr, nullptr, nullptr, nullptr},
};
constexpr int kSalesBills = 1, kStockBills = 2;

constexpr int kLinkAt = 1; // the link column of a line table, and 出入库单编码 of a movement

// The amounts of a sales bill that the branch's changes (加货) move.
const char* const kBillAmounts[] = {"应收金额", "已收金额", "利润", "服务费"};
constexpr int kAmountCount = 4;
// The head office's rows of 分店变动 (by branch and 原编码) whose product it lacked when they
// came: a later receipt moves the product by them once it has it.
const char* const kPendingChanges = "分店变动待计入";

// A refusal met during the merge: the unit of work is undone and nothing is written.
struct Refused {
    QString message;
};

QString EmptyOriginText(const QString& table)
{
    return T("接收的文件中数据表“%1”有原编码为空的行，没有接收任何数据！").arg(table);
}

QString NoOriginText(qlonglong row)
{
    return T("接收的文件中数据表“出入库明细”第%1行没有分店名称和原编码(数据表“%2”)，没有接收任何数据！")
        .arg(row)
        .arg(Exchange::kMovementOrigins);
}

QString SharedOriginText(const QString& table, const QString& origin)
{
    return T("接收的文件中数据表“%1”的原编码%2属于不同的分店，没有接收任何数据！").arg(table, origin);
}

QString RepeatedText(const QString& table, int rows)
{
    return T("接收的文件中数据表“%1”有%2行的分店和原编码与前面的行相同，这些行没有接收。").arg(table).arg(rows);
}

QString UnplacedText(const QString& table, int rows)
{
    return T("接收的文件中数据表“%1”有%2行的销货单总店和文件中都没有，这些行没有接收。").arg(table).arg(rows);
}

QString RangeText(const QString& table, qlonglong row, const QString& what)
{
    return T("接收的文件中数据表“%1”第%2行使%3超出数值范围，没有接收任何数据！").arg(table).arg(row).arg(what);
}

// Whether value is a number that field of the main database takes as it is (a finite
// number; an amount that can be brought to cents); without a field, any finite number.
bool FitsField(const CDbField* field, double value)
{
    if (!std::isfinite(value))
        return false;
    // a finite number is what a plain number field takes as it is (asked for each count a
    // movement moves, so without building a value to convert)
    if (!field || (field->type == adDouble && !field->money))
        return true;
    try {
        return std::isfinite(CRecordset::ConvertForField(*field, value).toDouble());
    } catch (const CDbException&) {
        return false;
    }
}

// The same for the field column of fields (any finite number when there is none).
bool Fits(const QVector<CDbField>& fields, const QString& column, double value)
{
    for (const CDbField& f : fields)
        if (f.name == column)
            return FitsField(&f, value);
    return FitsField(nullptr, value);
}

int At(const QVector<CDbField>& fields, const QString& table, const QString& column)
{
    for (int i = 0; i < fields.size(); ++i)
        if (fields[i].name == column)
            return i;
    throw CDbException(T("数据表“%1”没有字段“%2”").arg(table, column));
}

QString Text(const QVariant& v)
{
    return v.isNull() ? QString() : v.toString();
}

double Number(const QVariant& v)
{
    return v.isNull() ? 0.0 : v.toDouble();
}

// A branch name as the tables compare it (Latin letters without regard to case).
QString Folded(const QString& branch)
{
    QString out = branch;
    for (QChar& c : out)
        if (c.unicode() < 0x80)
            c = c.toLower();
    return out;
}

// The 原编码 of a header or journal row of the file (made fit); nullopt when it is empty.
std::optional<qlonglong> Origin(const Exchange::Row& row, int at)
{
    if (row[at].isNull())
        return std::nullopt;
    bool ok = false;
    const qlonglong v = row[at].toString().trimmed().toLongLong(&ok);
    return ok ? std::optional<qlonglong>(v) : std::nullopt;
}

// The keys among keys that main holds in originColumn of table for branch (by branchColumn).
QSet<qlonglong> Held(CDbConnection& main, const QString& table, const QString& branchColumn,
                     const QString& originColumn, const QString& branch, const QList<qlonglong>& keys)
{
    QSet<qlonglong> held;
    constexpr qsizetype kChunk = 500;
    for (qsizetype i = 0; i < keys.size(); i += kChunk) {
        const qsizetype n = std::min(kChunk, keys.size() - i);
        QVariantList params;
        QString sql = T("SELECT %1 FROM %2 WHERE ").arg(originColumn, table);
        if (branch.isEmpty()) {
            sql += T("(%1 IS NULL OR %1='')").arg(branchColumn);
        } else {
            sql += branchColumn + T("=?");
            params << branch;
        }
        sql += T(" AND %1 IN (").arg(originColumn) + QStringList(n, T("?")).join(QLatin1Char(',')) + QLatin1Char(')');
        for (qsizetype j = i; j < i + n; ++j)
            params << keys[j];
        CRecordset rs;
        rs.Open(main, sql, params, adOpenForwardOnly, adLockReadOnly);
        for (; !rs.IsEOF(); rs.MoveNext())
            held.insert(rs.GetValue(0).toLongLong());
    }
    return held;
}

// The keys among keys (automatic movements of branch, by their 序号 there) that main's
// 出入库明细原编码 holds: one query over the range of the keys by its index on 原编码, or,
// for keys spread far apart, a few queries naming them.
QSet<qlonglong> HeldOrigins(CDbConnection& main, const QString& branch, const QList<qlonglong>& keys)
{
    if (keys.isEmpty())
        return {};
    const auto [low, high] = std::minmax_element(keys.cbegin(), keys.cend());
    if (*high - *low > 4 * qlonglong(keys.size()))
        return Held(main, Exchange::kMovementOrigins, T("分店名称"), T("原编码"), branch, keys);
    const QSet<qlonglong> wanted(keys.cbegin(), keys.cend());
    QSet<qlonglong> held;
    CRecordset rs;
    rs.Open(main, T("SELECT 原编码 FROM %1 WHERE 原编码 BETWEEN ? AND ? AND 分店名称=?").arg(Exchange::kMovementOrigins),
            {*low, *high, branch}, adOpenForwardOnly, adLockReadOnly);
    for (; !rs.IsEOF(); rs.MoveNext()) {
        const qlonglong key = rs.GetValue(0).toLongLong();
        if (wanted.contains(key))
            held.insert(key);
    }
    return held;
}

// The slice of movements of the file, as read and made ready for the merge.
struct MovementSlice {
    struct Taken {
        qlonglong number;   // in the file
        QString branch;     // an automatic movement's branch
        qlonglong origin = 0;
        QVariantList values; // for the movement writer
    };
    QVector<Taken> taken;                       // the rows the merge may take
    QHash<QString, QList<qlonglong>> byBranch;  // the keys of the automatic movements
    qlonglong size = 0;                         // the rows read
    // the merge's rows of the slice, for the writers
    QList<QVariantList> rows, origins;
    // merged beside: rows and origins are ready, the added rows counted
    bool merged = false;
    int movements = 0, lines = 0;
    // on a server, rows and origins made ready beside as the text the server takes them in
    // (then rows and origins are empty)
    bool asText = false;
    QByteArray rowsText, originsText;
};

// The slices of movements read from the file and made ready (prepare) in a thread of their
// own while the merge writes the slices before them, so that the file's side and the main
// database's side of the receipt overlap: at most two slices wait. What the reading or
// preparing throws (a refusal, the job stopped, the file's failure) Next throws in its place,
// after the slices before it. The slices the merge is done with are handed back (Spent) and
// freed by the thread too: freeing the many values of a slice took as long as a server write
// waits for. The thread reads the file's connection, which nothing else uses until the
// reader goes, and what prepare reads.
class CMovementSlices {
public:
    using Prepare = std::function<MovementSlice(const QVector<Exchange::Row>&, qlonglong)>;
    CMovementSlices(CDbConnection& file, Exchange::SliceRead read, CJobProgress* job, Prepare prepare)
    {
        m_thread = std::thread([this, &file, read = std::move(read), job, prepare = std::move(prepare)] {
            struct Abandoned {};
            try {
                Exchange::ForSlices(file, read, job, [&](const QVector<Exchange::Row>& slice, qlonglong first) {
                    FreeSpent();
                    MovementSlice ready = prepare(slice, first);
                    std::unique_lock lock(m_mutex);
                    m_changed.wait(lock, [this] { return m_ready.size() < 2 || m_abandoned; });
                    if (m_abandoned)
                        throw Abandoned{};
                    m_ready.push_back(std::move(ready));
                    m_changed.notify_all();
                });
            } catch (const Abandoned&) {
            } catch (...) {
                const std::lock_guard lock(m_mutex);
                m_error = std::current_exception();
            }
            {
                const std::lock_guard lock(m_mutex);
                m_done = true;
                m_changed.notify_all();
            }
            // the last slices handed back, until the reader goes
            for (;;) {
                FreeSpent();
                std::unique_lock lock(m_mutex);
                m_changed.wait(lock, [this] { return !m_spent.empty() || m_abandoned; });
                if (m_abandoned)
                    break;
            }
        });
    }
    // The slices not taken are dropped; waits for the thread.
    ~CMovementSlices()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_abandoned = true;
            m_changed.notify_all();
        }
        m_thread.join();
    }
    CMovementSlices(const CMovementSlices&) = delete;
    CMovementSlices& operator=(const CMovementSlices&) = delete;
    // The next slice; false after the last.
    bool Next(MovementSlice& slice)
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return !m_ready.empty() || m_done; });
        if (!m_ready.empty()) {
            slice = std::move(m_ready.front());
            m_ready.pop_front();
            m_changed.notify_all();
            return true;
        }
        if (m_error)
            std::rethrow_exception(std::exchange(m_error, nullptr));
        return false;
    }
    // A slice the merge is done with, to be freed by the thread.
    void Spent(MovementSlice&& slice)
    {
        const std::lock_guard lock(m_mutex);
        m_spent.push_back(std::move(slice));
        m_changed.notify_all();
    }

private:
    void FreeSpent()
    {
        std::deque<MovementSlice> spent;
        {
            const std::lock_guard lock(m_mutex);
            spent.swap(m_spent);
        }
    }
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<MovementSlice> m_ready, m_spent;
    std::exception_ptr m_error;
    bool m_done = false, m_abandoned = false;
    std::thread m_thread; // last: started once the others are made
};

class CReceipt {
public:
    CReceipt(CDbConnection& main, CDbConnection& file, CJobProgress* job) : m_main(main), m_file(file), m_job(job) {}

    // Before the unit of work: empty, or the refusal.
    QString Check();
    // Inside the unit of work: throws Refused, CDbException, CJobStopped.
    void Merge();
    // After the merge: what it left out, for the user (empty when nothing).
    QString Notice() const;

    Counts added;

private:
    struct Product {
        bool exists = false;
        double store = 0, warehouse = 0, total = 0; // as held
        ProductLineName::Product naming;             // 产品名称, 规格型号 and 颜色 as held
        StockWriter::CountChange change;
    };
    struct Party {
        double owed = 0, paid = 0;
    };

    QVector<CDbField> Fields(const QString& table) { return m_main.Columns(table); }
    void Read(qlonglong rows);
    static Exchange::Row Fit(const Exchange::Row& row, const QVector<CDbField>& fields, const QString& table, qlonglong number);

    // The rows of a slice of a bill or journal table that main does not hold yet (by
    // branchColumn and 原编码) and that did not come earlier in the file (seen), made fit,
    // each with its number in the file.
    struct NewRow {
        Exchange::Row row;
        qlonglong number;
    };
    QVector<NewRow> NewRows(const QVector<Exchange::Row>& slice, qlonglong first, const QVector<CDbField>& fields,
                            const QString& table, const QString& branchColumn, QSet<QPair<QString, qlonglong>>& seen);

    void Bills(int k);
    void Lines(int k);
    void Movements();
    void Journal();
    void Changes();
    // The branch's 加货 changes of its sales bills (分店加货单, 分店加货明细), each row once: onto
    // a bill the head office held before, the amounts moved and the lines added; a bill this
    // receipt added holds them already (the file's bill is the branch's after every change the
    // file carries); a row whose bill neither holds is left out, for a later file.
    void AddedGoods();
    void AddedGoodsBills();
    void AddedGoodsLines();
    // Each row of one of the 加货 tables the file holds that the head office has not taken:
    // kept, and applied to the head office's bill it changes (apply: the row, its row number
    // in the file, the bill's key); a row whose bill neither holds is left out and counted.
    void TakeAddedGoods(const QString& table, int billAt,
                        const std::function<void(const Exchange::Row&, qlonglong, qlonglong)>& apply);
    // Where a change of the sales bill bill of branch goes: the head office's bill held before
    // this receipt, nullopt when this receipt added it, 0 when there is none.
    std::optional<qlonglong> ChangedBill(const QString& branch, const QVariant& bill);
    void SendCounts();

    // The products of codes read into m_products, those not read yet.
    void LoadProducts(const QList<qlonglong>& codes);
    // A product's counts from a row of kProductCounts.
    static void TakeCounts(Product& p, const CRecordset& rs);
    // The count change of a product by a row: the counts it leads to must stay finite (else
    // Refused with refusal(the count's words)). A row naming a product of another name
    // (name, as the row's column of nameSize holds it, that does not name it as a screen names
    // it: ProductLineName::Names) moves no count: its code is kept for the notice.
    enum class Moved { Yes, NoProduct, OtherProduct, NoCode };
    Moved MoveProduct(const QVariant& code, const QString& name, int nameSize, const StockWriter::CountChange& change,
                      const std::function<QString(const QString&)>& refusal);
    // The change of counts a row of 分店变动 gives (a null 库存数, from a branch's rows written
    // before the column was there: 门店数 + 仓库数 of the row).
    static StockWriter::CountChange ChangeOf(const QVariant& store, const QVariant& warehouse, const QVariant& total);
    // The rows kept for later whose product the head office has now: the product moved by
    // each, and each taken off the list (one of another product's name too, its code named).
    void TakePendingChanges(int nameSize);
    // The fields of 产品 MoveProduct checks the counts by (read once).
    void ReadCountFields();
    // Merges a slice of movements: the automatic movements main holds already (asked on asked,
    // main or a connection to it) are left out, the others become the slice's rows and origins
    // for the writers.
    void MergeSlice(MovementSlice& slice, CDbConnection& asked);

    CDbConnection& m_main;
    CDbConnection& m_file;
    CJobProgress* m_job;
    qint64 m_total = 0, m_done = 0;
    // per bill kind: the new key of each bill added, by its 原编码
    QHash<qlonglong, qlonglong> m_newKey[3];
    // per bill kind: the bills this receipt added, by their branch (folded) and 原编码
    QSet<QPair<QString, qlonglong>> m_newBills[3];
    QHash<qlonglong, Product> m_products;
    // the head office's sales bills held before the receipt, by branch (folded) and 原编码 (0: none)
    QHash<QPair<QString, qlonglong>, qlonglong> m_heldSales;
    QMap<QString, int> m_unplaced; // per table, the 加货 rows left out for want of their bill
    QVector<std::optional<CDbField>> m_countFields; // 门店数, 仓库数 and 库存数 of 产品, as MoveProduct names them
    QSet<qlonglong> m_otherProducts; // codes lines and movements gave to a product of another name
    QMap<qlonglong, QString> m_missingProducts; // codes (with their names) of change rows kept for later
    QMap<QString, int> m_repeated;   // per table, the rows left out as repeating an earlier row's key
    QHash<QString, Party> m_parties[2];
    bool m_journal = false;
};

QString CReceipt::Notice() const
{
    QStringList notice;
    for (auto it = m_repeated.cbegin(); it != m_repeated.cend(); ++it)
        notice << RepeatedText(it.key(), it.value());
    for (auto it = m_unplaced.cbegin(); it != m_unplaced.cend(); ++it)
        notice << UnplacedText(it.key(), it.value());
    QList<qlonglong> codes(m_otherProducts.cbegin(), m_otherProducts.cend());
    std::sort(codes.begin(), codes.end());
    if (!codes.isEmpty())
        notice << StockExchange::CodeListText(T("以下产品编码在总店是别的产品，分店这些产品的进出没有改变库存数："), codes);
    if (!m_missingProducts.isEmpty()) {
        QStringList named;
        for (auto it = m_missingProducts.cbegin(); it != m_missingProducts.cend(); ++it)
            named << (it.value().isEmpty() ? QString::number(it.key()) : T("%1 %2").arg(it.key()).arg(it.value()));
        constexpr int kShown = 50;
        QString text = T("以下产品总店还没有，分店这些产品的库存变动暂不计入；总店有了编码和名称相同的产品后，"
                         "以后的分店数据接收会计入：\n")
                       + QStringList(named.mid(0, kShown)).join(T("、"));
        if (named.size() > kShown)
            text += T(" 等%1个").arg(named.size());
        notice << text;
    }
    return notice.join(QLatin1Char('\n'));
}

void CReceipt::Read(qlonglong rows)
{
    m_done += rows;
    if (m_job)
        m_job->SetProgress(m_done, m_total);
}

Exchange::Row CReceipt::Fit(const Exchange::Row& row, const QVector<CDbField>& fields, const QString& table,
                            qlonglong number)
{
    Exchange::Row fit = row;
    const QString refusal = Exchange::FitRow(fit, fields, table, number);
    if (!refusal.isEmpty())
        throw Refused{refusal};
    return fit;
}

QString CReceipt::Check()
{
    const QString layout = Exchange::CheckExchangeLayout(m_main, m_file);
    if (!layout.isEmpty())
        return layout;
    for (const BillKind& kind : kBills) {
        const QString header = T(kind.header);
        if (m_file.QueryValue(T("SELECT COUNT(*) FROM %1 WHERE 原编码 IS NULL").arg(header)).toLongLong() > 0)
            return EmptyOriginText(header);
        // the lines name their bill by its key at the branch alone: a key two branches' bills
        // share would join the lines of both to one bill
        const QVariant shared = m_file.QueryValue(
            T("SELECT 原编码 FROM %1 GROUP BY 原编码 HAVING COUNT(DISTINCT %2)>1").arg(header, T(kind.branch)));
        if (!shared.isNull())
            return SharedOriginText(header, Text(shared));
        m_total += m_file.QueryValue(T("SELECT COUNT(*) FROM %1").arg(header)).toLongLong();
        m_total += m_file.QueryValue(T("SELECT COUNT(*) FROM %1").arg(T(kind.lines))).toLongLong();
    }
    const QVariant twice = m_file.QueryValue(
        T("SELECT 原编码 FROM %1 WHERE 原编码 IS NOT NULL GROUP BY 原编码 HAVING COUNT(*)>1").arg(Exchange::kMovementOrigins));
    if (!twice.isNull())
        return T("接收的文件中数据表“%1”的原编码%2重复，没有接收任何数据！").arg(Exchange::kMovementOrigins, Text(twice));
    for (const QString& added : {BranchAddedGoods::kBills, BranchAddedGoods::kLines}) {
        if (m_file.QueryValue(T("SELECT COUNT(*) FROM %1 WHERE 原编码 IS NULL").arg(added)).toLongLong() > 0)
            return EmptyOriginText(added);
        m_total += m_file.QueryValue(T("SELECT COUNT(*) FROM %1").arg(added)).toLongLong();
    }
    const qlonglong journalRows = m_file.QueryValue(T("SELECT COUNT(*) FROM 收支明细表")).toLongLong();
    if (m_file.QueryValue(T("SELECT COUNT(*) FROM 收支明细表 WHERE 原编码 IS NULL")).toLongLong() > 0)
        return EmptyOriginText(T("收支明细表"));
    m_total += journalRows;
    const QString changes = BranchChanges::kTable;
    if (m_file.QueryValue(T("SELECT COUNT(*) FROM %1 WHERE 原编码 IS NULL").arg(changes)).toLongLong() > 0)
        return EmptyOriginText(changes);
    m_total += m_file.QueryValue(T("SELECT COUNT(*) FROM %1").arg(changes)).toLongLong();
    m_journal = journalRows > 0
                || m_file.QueryValue(T("SELECT COUNT(*) FROM %1 WHERE 净资产<>0").arg(changes)).toLongLong() > 0;
    if (m_journal && m_main.QueryValue(T("SELECT COUNT(*) FROM 收支明细表0 WHERE 收支类别=?"), {T("合计项")}).toInt() == 0)
        return CJournalWriter::MissingTotalsText();
    return {};
}

void CReceipt::Merge()
{
    if (m_job)
        m_job->SetStage(T("正在接收分店数据"), m_total);
    for (int k = 0; k < 3; ++k)
        Bills(k);
    Lines(0);
    Lines(1);
    AddedGoods();
    Movements();
    Journal();
    Changes();
    SendCounts();
}

QVector<CReceipt::NewRow> CReceipt::NewRows(const QVector<Exchange::Row>& slice, qlonglong first,
                                            const QVector<CDbField>& fields, const QString& table,
                                            const QString& branchColumn, QSet<QPair<QString, qlonglong>>& seen)
{
    const int branchAt = At(fields, table, branchColumn), originAt = At(fields, table, T("原编码"));
    QVector<NewRow> rows;
    rows.reserve(slice.size());
    QHash<QString, QList<qlonglong>> byBranch;
    for (int i = 0; i < slice.size(); ++i) {
        NewRow r{Fit(slice[i], fields, table, first + i), first + i};
        const std::optional<qlonglong> origin = Origin(r.row, originAt);
        if (!origin)
            throw Refused{EmptyOriginText(table)};
        byBranch[Text(r.row[branchAt])] << *origin;
        rows << std::move(r);
    }
    QHash<QString, QSet<qlonglong>> held;
    for (auto it = byBranch.cbegin(); it != byBranch.cend(); ++it)
        held.insert(it.key(), Held(m_main, table, branchColumn, T("原编码"), it.key(), it.value()));
    QVector<NewRow> taken;
    for (NewRow& r : rows) {
        const QString branch = Text(r.row[branchAt]);
        const qlonglong origin = *Origin(r.row, originAt);
        if (held.value(branch).contains(origin))
            continue;
        if (seen.contains({Folded(branch), origin})) {
            ++m_repeated[table];
            continue;
        }
        seen.insert({Folded(branch), origin});
        taken << std::move(r);
    }
    return taken;
}

void CReceipt::Bills(int k)
{
    const BillKind& kind = kBills[k];
    const QString table = T(kind.header);
    const QVector<CDbField> fields = Fields(table);
    const int originAt = At(fields, table, T("原编码"));
    const int branchAt = At(fields, table, T(kind.branch));
    const int partyAt = kind.party ? At(fields, table, T(kind.party)) : -1;
    const int owedAt = kind.party ? At(fields, table, T(kind.owed)) : -1;
    const int paidAt = kind.party ? At(fields, table, T(kind.paid)) : -1;
    QSet<QPair<QString, qlonglong>> seen; // the bills of the file taken so far
    CRecordset header;
    header.Open(m_main, T("SELECT * FROM %1 WHERE 1=0").arg(table));
    Exchange::ForSlices(m_file, {table}, m_job, [&](const QVector<Exchange::Row>& slice, qlonglong first) {
        for (const auto& [bill, number] : NewRows(slice, first, fields, table, T(kind.branch), seen)) {
            const qlonglong origin = *Origin(bill, originAt);
            if (kind.party) {
                const QString name = Text(bill[partyAt]);
                auto it = m_parties[k].find(name);
                if (it == m_parties[k].end()) {
                    Party held;
                    CRecordset rs;
                    const QString sums = T("SELECT SUM(%1), SUM(%2) FROM %3 WHERE ").arg(T(kind.owed), T(kind.paid), table);
                    if (name.isEmpty())
                        rs.Open(m_main, sums + T("(%1 IS NULL OR %1='')").arg(T(kind.party)));
                    else
                        rs.Open(m_main, sums + T(kind.party) + T("=?"), {name});
                    if (!rs.IsEOF()) {
                        held.owed = Number(rs.GetValue(0));
                        held.paid = Number(rs.GetValue(1));
                    }
                    it = m_parties[k].insert(name, held);
                }
                it->owed += Number(bill[owedAt]);
                it->paid += Number(bill[paidAt]);
                if (!Fits(fields, T(kind.owed), it->owed) || !Fits(fields, T(kind.paid), it->paid))
                    throw Refused{RangeText(table, number, T(kind.partyWord).arg(name))};
            }
            Exchange::CopyRowByPosition(bill, header, int(fields.size()), true);
            header.Update();
            m_newKey[k].insert(origin, header.GetValue(0).toLongLong());
            m_newBills[k].insert({Folded(Text(bill[branchAt])), origin});
            ++added.bills;
        }
        Read(slice.size());
    });
}

void CReceipt::Lines(int k)
{
    const BillKind& kind = kBills[k];
    const QString table = T(kind.lines);
    const QVector<CDbField> fields = Fields(table);
    const QHash<qlonglong, qlonglong>& newKey = m_newKey[k];
    Exchange::CRowsByPosition lines(m_main, table);
    Exchange::ForSlices(m_file, {table}, m_job, [&](const QVector<Exchange::Row>& slice, qlonglong first) {
        if (!newKey.isEmpty()) {
            for (int i = 0; i < slice.size(); ++i) {
                const QVariant link = slice[i][kLinkAt];
                if (link.isNull() || !newKey.contains(link.toLongLong()))
                    continue;
                Exchange::Row line = Fit(slice[i], fields, table, first + i);
                line[kLinkAt] = newKey.value(link.toLongLong());
                lines.Add(line);
                ++added.lines;
            }
        }
        Read(slice.size());
    });
    lines.Send();
}

void CReceipt::Movements()
{
    const QString table = T("出入库明细");
    const QVector<CDbField> fields = Fields(table);
    const int n = int(fields.size());
    const QHash<qlonglong, qlonglong>& newKey = m_newKey[kStockBills];
    const Exchange::CRowsByPosition movements(m_main, table);
    Exchange::SliceRead read{table, T("SELECT m.*, p.分店名称, p.原编码 FROM 出入库明细 m LEFT JOIN %1 p ON p.原编码=m.序号")
                                        .arg(Exchange::kMovementOrigins),
                             T("m")};
    // slices of 10,000 movements: each slice costs the server two statements of their own
    // (the movements' and their origins' rows), and two slices wait at most, so memory stays
    // near 150 MB whatever the file's size
    read.size = 10000;
    // the file's side of a slice, beside the writes of the slice before: read only the file,
    // the fields and the keys of the bills added
    const auto prepare = [&](const QVector<Exchange::Row>& slice, qlonglong first) {
        MovementSlice ready;
        ready.size = slice.size();
        ready.taken.reserve(slice.size());
        for (int i = 0; i < slice.size(); ++i) {
            const Exchange::Row& row = slice[i];
            const QVariant link = row[kLinkAt];
            const bool automatic = link.isNull() || link.toLongLong() == 0;
            if (!automatic && !newKey.contains(link.toLongLong()))
                continue;
            MovementSlice::Taken t;
            t.number = first + i;
            if (automatic) {
                t.branch = Text(row.value(n)).trimmed();
                if (t.branch.isEmpty() || row.value(n + 1).isNull())
                    throw Refused{NoOriginText(t.number)};
                t.origin = row[n + 1].toLongLong();
                ready.byBranch[t.branch] << t.origin;
            }
            Exchange::Row fit = Fit(row.mid(0, n), fields, table, t.number);
            if (!automatic)
                fit[kLinkAt] = newKey.value(link.toLongLong());
            t.values = movements.Values(fit);
            ready.taken << std::move(t);
        }
        return ready;
    };
    const bool large = m_file.QueryValue(T("SELECT COUNT(*) FROM %1").arg(table)).toLongLong() > read.size;
    // On a server the slices of a large file are merged beside too, a slice ahead of their
    // writes, the held movements asked for on a connection of their own: the server then
    // writes one slice after the other without waiting for the merge. The main database's
    // rows that decide the merge are the movements it held before the receipt (the file's own
    // keys are each in it once): what a new connection sees.
    // The slice's rows then go as the server's text, made beside too, so that the server has
    // each slice's rows as soon as it asks for them.
    const QStringList originColumns{T("分店名称"), T("原编码")};
    std::unique_ptr<CDbConnection> reader;
    QVector<CDbField> originFields;
    if (large && m_main.IsServer()) {
        reader = std::make_unique<CDbConnection>();
        originFields = BoundWrites::FieldsOf(m_main, Exchange::kMovementOrigins, originColumns);
    }
    const auto prepareAndMerge = [&](const QVector<Exchange::Row>& slice, qlonglong first) {
        MovementSlice ready = prepare(slice, first);
        if (!reader)
            return ready;
        if (!reader->IsOpen())
            reader->Open(m_main.Path());
        MergeSlice(ready, *reader);
        BoundWrites::ConvertForFields(originFields, ready.origins);
        ready.rowsText = DbBulk::ServerText(ready.rows, movements.Names().size());
        ready.originsText = DbBulk::ServerText(ready.origins, originColumns.size());
        ready.rows.clear();
        ready.origins.clear();
        ready.asText = true;
        return ready;
    };
    CMovementSlices slices(m_file, read, m_job, prepareAndMerge);
    MovementSlice ready;
    while (slices.Next(ready)) {
        if (!ready.merged)
            MergeSlice(ready, m_main);
        added.movements += ready.movements;
        added.lines += ready.lines;
        if (ready.asText) {
            DbBulk::AddText(m_main, table, movements.Names(), ready.rowsText);
            DbBulk::AddText(m_main, Exchange::kMovementOrigins, originColumns, ready.originsText);
        } else {
            StockWriter::Rewrite::SendMovementRows(m_main, movements.Names(), ready.rows);
            BoundWrites::AddRowsInBulk(m_main, Exchange::kMovementOrigins, originColumns, ready.origins);
        }
        Read(ready.size);
        slices.Spent(std::move(ready));
    }
}

void CReceipt::MergeSlice(MovementSlice& slice, CDbConnection& asked)
{
    QHash<QString, QSet<qlonglong>> held;
    for (auto it = slice.byBranch.cbegin(); it != slice.byBranch.cend(); ++it)
        held.insert(it.key(), HeldOrigins(asked, it.key(), it.value()));
    slice.rows.reserve(slice.taken.size());
    for (MovementSlice::Taken& t : slice.taken) {
        if (!t.branch.isEmpty()) {
            if (held.value(t.branch).contains(t.origin))
                continue;
            slice.origins << QVariantList{t.branch, t.origin};
            ++slice.movements;
        } else {
            ++slice.lines;
        }
        slice.rows << std::move(t.values);
    }
    slice.merged = true;
}

void CReceipt::Journal()
{
    if (!m_journal)
        return;
    const QString table = T("收支明细表");
    const QVector<CDbField> fields = Fields(table);
    QHash<QString, int> at;
    for (int i = 0; i < fields.size(); ++i)
        at.insert(fields[i].name, i);
    // the balances as held, moved row by row as the writer will move them
    QHash<QString, double> balances;
    {
        CRecordset rs;
        rs.Open(m_main, T("SELECT * FROM 收支明细表0 WHERE 收支类别=?"), {T("合计项")}, adOpenForwardOnly, adLockReadOnly);
        if (rs.IsEOF())
            throw Refused{CJournalWriter::MissingTotalsText()};
        for (const char* c : {"现金", "活期", "定期", "信用卡", "银行1", "银行2", "债权", "债务", "净资产"})
            balances.insert(T(c), Number(rs.GetValue(T(c))));
    }
    const QVector<CDbField> totalsFields = Fields(T("收支明细表0"));
    QSet<QPair<QString, qlonglong>> seen;
    CJournalWriter journal(m_main);
    Exchange::ForSlices(m_file, {table}, m_job, [&](const QVector<Exchange::Row>& slice, qlonglong first) {
        QVector<QVector<QVariant>> taken;
        for (const NewRow& taking : NewRows(slice, first, fields, table, T("分店名称"), seen)) {
            const Exchange::Row& row = taking.row;
            const qlonglong number = taking.number;
            const auto field = [&row, &at](const QString& c) {
                const int f = at.value(c, -1);
                return f >= 0 ? row[f] : QVariant();
            };
            for (const auto& [column, amount] : CJournalWriter::BranchRowMoves(field)) {
                double& balance = balances[column];
                balance += amount;
                if (!Fits(totalsFields, column, balance))
                    throw Refused{RangeText(table, number, T("收支明细表0的“%1”").arg(column))};
            }
            taken << row;
        }
        journal.AddBranchRows(taken);
        added.journalRows += int(taken.size());
        Read(slice.size());
    });
}

StockWriter::CountChange CReceipt::ChangeOf(const QVariant& store, const QVariant& warehouse, const QVariant& total)
{
    StockWriter::CountChange change;
    change.store = Number(store);
    change.warehouse = Number(warehouse);
    change.total = total.isNull() ? change.store + change.warehouse : Number(total);
    return change;
}

void CReceipt::TakePendingChanges(int nameSize)
{
    const QString pending = T(kPendingChanges), table = BranchChanges::kTable;
    struct Kept {
        qlonglong key;
        QVariant code;
        QString name;
        StockWriter::CountChange change;
    };
    QVector<Kept> kept;
    QList<qlonglong> codes;
    {
        CRecordset rs;
        rs.Open(m_main,
                T("SELECT p.编号, c.产品编码, c.产品名称, c.门店数, c.仓库数, c.库存数 FROM %1 p JOIN %2 c "
                  "ON c.分店名称=p.分店名称 AND c.原编码=p.原编码 ORDER BY p.编号")
                    .arg(pending, table),
                {}, adOpenForwardOnly, adLockReadOnly);
        for (; !rs.IsEOF(); rs.MoveNext()) {
            kept.append({rs.GetValue(0).toLongLong(), rs.GetValue(1), Text(rs.GetValue(2)).trimmed(),
                         ChangeOf(rs.GetValue(3), rs.GetValue(4), rs.GetValue(5))});
            if (!rs.GetValue(1).isNull())
                codes << rs.GetValue(1).toLongLong();
        }
    }
    if (kept.isEmpty())
        return;
    LoadProducts(codes);
    QList<qlonglong> taken;
    for (const Kept& k : std::as_const(kept)) {
        const Moved moved = MoveProduct(k.code, k.name, nameSize, k.change, [&](const QString& what) {
            return T("总店暂未计入的分店变动使%1超出数值范围，没有接收任何数据！").arg(what);
        });
        if (moved != Moved::NoProduct)
            taken << k.key;
    }
    for (qlonglong key : std::as_const(taken))
        m_main.Execute(T("DELETE FROM %1 WHERE 编号=?").arg(pending), {key});
}

void CReceipt::Changes()
{
    const QString table = BranchChanges::kTable;
    const QVector<CDbField> fields = Fields(table);
    const int codeAt = At(fields, table, T("产品编码")), nameAt = At(fields, table, T("产品名称"));
    const int storeAt = At(fields, table, T("门店数")), warehouseAt = At(fields, table, T("仓库数"));
    const int totalAt = At(fields, table, T("库存数")), netAt = At(fields, table, T("净资产"));
    const int branchAt = At(fields, table, T("分店名称")), originAt = At(fields, table, T("原编码"));
    TakePendingChanges(fields[nameAt].definedSize);
    QSet<QPair<QString, qlonglong>> seen;
    Exchange::CRowsByPosition kept(m_main, table);
    QList<QVariantList> pending; // the rows kept for a product the head office lacks
    double net = 0;
    qlonglong netRow = 0;
    Exchange::ForSlices(m_file, {table}, m_job, [&](const QVector<Exchange::Row>& slice, qlonglong first) {
        const QVector<NewRow> rows = NewRows(slice, first, fields, table, T("分店名称"), seen);
        QList<qlonglong> codes;
        for (const NewRow& r : rows)
            if (!r.row[codeAt].isNull())
                codes << r.row[codeAt].toLongLong();
        LoadProducts(codes);
        for (const auto& [row, number] : rows) {
            kept.Add(row);
            ++added.changes;
            const StockWriter::CountChange change = ChangeOf(row[storeAt], row[warehouseAt], row[totalAt]);
            if (!change.IsZero()) {
                const QString name = Text(row[nameAt]).trimmed();
                const qlonglong at = number;
                const Moved moved = MoveProduct(row[codeAt], name, fields[nameAt].definedSize, change,
                                                [&](const QString& what) { return RangeText(table, at, what); });
                if (moved == Moved::NoProduct) {
                    m_missingProducts.insert(row[codeAt].toLongLong(), name);
                    pending << QVariantList{row[branchAt], row[originAt]};
                }
            }
            if (Number(row[netAt]) != 0) {
                net += Number(row[netAt]);
                netRow = number;
            }
        }
        Read(slice.size());
    });
    kept.Send();
    BoundWrites::AddRowsInBulk(m_main, T(kPendingChanges), {T("分店名称"), T("原编码")}, pending);
    if (net == 0)
        return;
    const double held = Number(m_main.QueryValue(T("SELECT 净资产 FROM 收支明细表0 WHERE 收支类别=?"), {T("合计项")}));
    if (!Fits(Fields(T("收支明细表0")), T("净资产"), held + net))
        throw Refused{RangeText(table, netRow, T("收支明细表0的“净资产”"))};
    CJournalWriter(m_main).MoveNetAssets(net);
}

std::optional<qlonglong> CReceipt::ChangedBill(const QString& branch, const QVariant& bill)
{
    if (bill.isNull())
        return 0;
    const QPair<QString, qlonglong> key{Folded(branch), bill.toLongLong()};
    if (m_newBills[kSalesBills].contains(key))
        return std::nullopt;
    auto it = m_heldSales.find(key);
    if (it != m_heldSales.end())
        return *it;
    const qlonglong held =
        m_main.QueryValue(T("SELECT 销货单编码 FROM 销货单 WHERE 销货分店=? AND 原编码=?"), {branch, key.second})
            .toLongLong();
    m_heldSales.insert(key, held);
    // the bill's header repeated in the file is named as a repeat of a bill added is: the
    // receipt takes something of the bill (its changes) and leaves the repeat out
    const QString header = T(kBills[kSalesBills].header);
    const QString sql = T("SELECT COUNT(*) FROM %1 WHERE 原编码=? AND %2=?").arg(header, T(kBills[kSalesBills].branch));
    const int headers = m_file.QueryValue(sql, {key.second, branch}).toInt();
    if (held != 0 && headers > 1)
        m_repeated[header] += headers - 1;
    return held;
}

void CReceipt::AddedGoods()
{
    AddedGoodsBills();
    AddedGoodsLines();
}

void CReceipt::AddedGoodsBills()
{
    const QString table = BranchAddedGoods::kBills;
    const QVector<CDbField> fields = Fields(table);
    const int branchAt = At(fields, table, T("分店名称")), originAt = At(fields, table, T("原编码"));
    const int billAt = At(fields, table, T("销货单编码")), remarkAt = At(fields, table, T("备注"));
    const QString bills = T(kBills[kSalesBills].header);
    const QVector<CDbField> billFields = Fields(bills);
    int amountAt[kAmountCount], billAmountAt[kAmountCount];
    for (int a = 0; a < kAmountCount; ++a) {
        amountAt[a] = At(fields, table, T(kBillAmounts[a]));
        billAmountAt[a] = At(billFields, bills, T(kBillAmounts[a]));
    }
    const int returnsAt = At(billFields, bills, T("退货情况")), billRemarkAt = At(billFields, bills, T("备注"));
    // per bill of the head office, the newest change it took: its 备注 is the bill's
    QHash<qlonglong, qlonglong> newest;
    TakeAddedGoods(table, billAt, [&](const Exchange::Row& row, qlonglong number, qlonglong held) {
        CRecordset header;
        header.Open(m_main, T("SELECT * FROM %1 WHERE 销货单编码=?").arg(bills), {held});
        if (header.IsEOF())
            return;
        for (int a = 0; a < kAmountCount; ++a) {
            const double value = Number(header.GetValue(billAmountAt[a])) + Number(row[amountAt[a]]);
            if (!FitsField(&billFields[billAmountAt[a]], value))
                throw Refused{RangeText(table, number, T("销货单的“%1”").arg(T(kBillAmounts[a])))};
            header.SetValue(billAmountAt[a], value);
        }
        // the 加货 mark as the save puts it, in front of the head office's own text
        const QString returns = Text(header.GetValue(returnsAt));
        if (!returns.contains(BranchChanges::kAddedLines))
            header.SetValue(returnsAt, Gbk::LeftBytes(BranchChanges::kAddedLines + QLatin1Char(',') + returns, 10));
        auto last = newest.find(held);
        if (last == newest.end()) {
            const QString sql = T("SELECT MAX(原编码) FROM %1 WHERE 分店名称=? AND 销货单编码=?").arg(table);
            const QString branch = Text(row[branchAt]).trimmed();
            last = newest.insert(held, m_main.QueryValue(sql, {branch, row[billAt]}).toLongLong());
        }
        const qlonglong origin = *Origin(row, originAt);
        if (origin > *last) {
            *last = origin;
            header.SetValue(billRemarkAt, row[remarkAt]);
        }
        header.Update();
    });
}

void CReceipt::AddedGoodsLines()
{
    Exchange::CRowsByPosition lines(m_main, T(kBills[kSalesBills].lines));
    TakeAddedGoods(BranchAddedGoods::kLines, kLinkAt, [&](const Exchange::Row& row, qlonglong, qlonglong held) {
        // the line as the branch's save wrote it: the line table's columns lead the row
        Exchange::Row line = row;
        line[kLinkAt] = held;
        lines.Add(line);
        ++added.lines;
    });
    lines.Send();
}

void CReceipt::TakeAddedGoods(const QString& table, int billAt,
                              const std::function<void(const Exchange::Row&, qlonglong, qlonglong)>& apply)
{
    const QVector<CDbField> fields = Fields(table);
    const int branchAt = At(fields, table, T("分店名称"));
    QSet<QPair<QString, qlonglong>> seen;
    Exchange::CRowsByPosition kept(m_main, table);
    Exchange::ForSlices(m_file, {table}, m_job, [&](const QVector<Exchange::Row>& slice, qlonglong first) {
        for (const auto& [row, number] : NewRows(slice, first, fields, table, T("分店名称"), seen)) {
            const std::optional<qlonglong> held = ChangedBill(Text(row[branchAt]).trimmed(), row[billAt]);
            if (held && *held == 0) {
                ++m_unplaced[table];
                continue;
            }
            kept.Add(row);
            ++added.addedGoods;
            if (held)
                apply(row, number, *held);
        }
        Read(slice.size());
    });
    kept.Send();
}

const char* const kProductCounts = "SELECT 产品编码, 门店数, 仓库数, 库存数, 产品名称, 规格型号, 颜色 FROM 产品";

void CReceipt::TakeCounts(Product& p, const CRecordset& rs)
{
    p.exists = true;
    p.store = Number(rs.GetValue(1));
    p.warehouse = Number(rs.GetValue(2));
    p.total = Number(rs.GetValue(3));
    p.naming = {Text(rs.GetValue(4)).trimmed(), Text(rs.GetValue(5)), Text(rs.GetValue(6))};
}

void CReceipt::LoadProducts(const QList<qlonglong>& codes)
{
    QList<qlonglong> unread;
    for (qlonglong code : codes)
        if (!m_products.contains(code)) {
            m_products.insert(code, Product{});
            unread << code;
        }
    if (unread.isEmpty())
        return;
    const auto read = [&](const CRecordset& rs) { TakeCounts(m_products[rs.GetValue(0).toLongLong()], rs); };
    const QString sql = T(kProductCounts) + T(" WHERE 产品编码");
    if (!m_main.IsServer()) {
        StockWriter::ForCodes(m_main, sql, unread, read);
        return;
    }
    // on a server the codes of a slice in one query, as one array, rather than in lists of
    // a few hundred
    QVariantList keys;
    keys.reserve(unread.size());
    for (qlonglong code : unread)
        keys << code;
    CRecordset rs;
    rs.Open(m_main, sql + T("=ANY(CAST(? AS bigint ARRAY))"), {StockWriter::ServerArrayText(keys)}, adOpenForwardOnly,
            adLockReadOnly);
    for (; !rs.IsEOF(); rs.MoveNext())
        read(rs);
}

CReceipt::Moved CReceipt::MoveProduct(const QVariant& code, const QString& name, int nameSize,
                                      const StockWriter::CountChange& change,
                                      const std::function<QString(const QString&)>& refusal)
{
    if (code.isNull())
        return Moved::NoCode;
    auto it = m_products.find(code.toLongLong());
    if (it == m_products.end() || !it->exists)
        return Moved::NoProduct;
    if (!ProductLineName::Names(it->naming, name, nameSize)) {
        m_otherProducts.insert(code.toLongLong());
        return Moved::OtherProduct;
    }
    it->change.store += change.store;
    it->change.warehouse += change.warehouse;
    it->change.total += change.total;
    const struct {
        const char* name;
        double value;
    } results[] = {
        {"门店数", it->store + it->change.store},
        {"仓库数", it->warehouse + it->change.warehouse},
        {"库存数", it->total + it->change.total},
    };
    ReadCountFields();
    for (int i = 0; i < 3; ++i)
        if (!FitsField(m_countFields[i] ? &*m_countFields[i] : nullptr, results[i].value))
            throw Refused{refusal(T("产品%1的%2").arg(code.toLongLong()).arg(T(results[i].name)))};
    return Moved::Yes;
}

void CReceipt::ReadCountFields()
{
    if (!m_countFields.isEmpty())
        return;
    const QVector<CDbField>& fields = m_main.Columns(T("产品"));
    for (const char* name : {"门店数", "仓库数", "库存数"}) {
        const auto f = std::find_if(fields.cbegin(), fields.cend(),
                                    [&](const CDbField& field) { return field.name == T(name); });
        m_countFields << (f == fields.cend() ? std::nullopt : std::optional<CDbField>(*f));
    }
}

void CReceipt::SendCounts()
{
    if (m_job)
        m_job->SetStage(T("正在更新库存数"));
    StockWriter::ProductCountChanges changes;
    for (auto it = m_products.cbegin(); it != m_products.cend(); ++it)
        if (it->exists && !it->change.IsZero())
            changes.append({it.key(), it->change});
    // in the order of the codes, the order in which the server keeps the products' rows and
    // key: the rows are then visited one page after the other instead of at random
    std::sort(changes.begin(), changes.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    StockWriter::SendProductCountsInBulk(m_main, changes, StockWriter::TotalRule::AddGiven);
}

} // namespace

CSaveOutcome Receive(CDbConnection& main, CDbConnection& exchange, Counts* counts, CJobProgress* job)
{
    CReceipt receipt(main, exchange, job);
    try {
        const QString refusal = receipt.Check();
        if (!refusal.isEmpty())
            return CSaveOutcome::Refusal(refusal);
    } catch (const CDbException& e) {
        return CSaveOutcome::Refusal(T("接收的文件无法读取：") + e.Description());
    }
    try {
        CUnitOfWork work(main);
        receipt.Merge();
        if (job) {
            job->ThrowIfStopAsked();
            job->SetStoppable(false);
        }
        work.Commit();
    } catch (const Refused& r) {
        return CSaveOutcome::Refusal(r.message);
    } catch (const CDbException& e) {
        return CSaveOutcome::Failure(DbNotSavedText(T("分店数据没有接收，数据没有改变："), e.Description()));
    }
    if (counts)
        *counts = receipt.added;
    return CSaveOutcome::Done(receipt.Notice());
}

} // namespace BranchReceipt
