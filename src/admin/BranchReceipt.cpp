// The receipt of a branch's upload: the file read and checked whole, then merged in one
// unit of work.
#include "admin/BranchReceipt.h"

#include "admin/ExchangeDatabase.h"
#include "db/Connection.h"
#include "db/Recordset.h"
#include "save/JournalWriter.h"
#include "save/StockWriter.h"

#include <QDateTime>
#include <QHash>
#include <QSet>

#include <optional>

namespace BranchReceipt {

namespace {

QString T(const char* s)
{
    return QString::fromUtf8(s);
}

struct BillKind {
    const char* header;
    const char* branch; // the branch column
    const char* lines;  // the line table; its link column is its 2nd field
    bool sales;         // lines from the shop lower its count
    bool stock;         // lines are movements (the stock rule)
};

const BillKind kBills[] = {
    {"进货单", "进货分店", "进货明细", false, false},
    {"销货单", "销货分店", "销货明细", true, false},
    {"出入库单", "仓库名称", "出入库明细", false, true},
};

constexpr int kLinkAt = 1; // the link column of a line table, and 出入库单编码 of a movement

// A table of the file, its rows made fit for the main database's columns.
struct FileTable {
    QString name;
    QVector<CDbField> fields; // the main database's
    QVector<Exchange::Row> rows;
    int At(const QString& column) const
    {
        for (int i = 0; i < fields.size(); ++i)
            if (fields[i].name == column)
                return i;
        throw CDbException(T("数据表“%1”没有字段“%2”").arg(name, column));
    }
};

QString ReadTable(CDbConnection& main, CDbConnection& exchange, const QString& table, FileTable& out)
{
    out.name = table;
    out.fields = main.Columns(table);
    out.rows = Exchange::ReadRows(exchange, T("SELECT * FROM %1 ORDER BY 1").arg(table)).rows;
    for (int r = 0; r < out.rows.size(); ++r) {
        const QString refusal = Exchange::FitRow(out.rows[r], out.fields, table, r + 1);
        if (!refusal.isEmpty())
            return refusal;
    }
    return {};
}

QString EmptyOriginText(const QString& table)
{
    return T("接收的文件中数据表“%1”有原编码为空的行，没有接收任何数据！").arg(table);
}

// The 原编码 of a header or journal row of the file; nullopt when it is empty.
std::optional<qlonglong> Origin(const Exchange::Row& row, int at)
{
    if (row[at].isNull())
        return std::nullopt;
    bool ok = false;
    const qlonglong v = row[at].toString().trimmed().toLongLong(&ok);
    return ok ? std::optional<qlonglong>(v) : std::nullopt;
}

QString Text(const QVariant& v)
{
    return v.isNull() ? QString() : v.toString();
}

// The 原编码 held by main for each branch of the file, in table by its branch column.
QHash<QString, QSet<qlonglong>> HeldOrigins(CDbConnection& main, const QString& table, const QString& branchColumn,
                                           const QSet<QString>& branches)
{
    QHash<QString, QSet<qlonglong>> held;
    for (const QString& branch : branches) {
        QSet<qlonglong>& keys = held[branch];
        CRecordset rs;
        if (branch.isEmpty())
            rs.Open(main, T("SELECT 原编码 FROM %1 WHERE (%2 IS NULL OR %2='') AND 原编码 IS NOT NULL")
                              .arg(table, branchColumn));
        else
            rs.Open(main, T("SELECT 原编码 FROM %1 WHERE %2=? AND 原编码 IS NOT NULL").arg(table, branchColumn),
                    {branch});
        for (; !rs.IsEOF(); rs.MoveNext())
            keys.insert(rs.GetValue(0).toLongLong());
    }
    return held;
}

// The five fields that name an automatic movement.
struct MovementKeyAt {
    int docNo, date, product, warehouse, warehouseCode;
};

QString MovementKey(const Exchange::Row& row, const MovementKeyAt& at)
{
    return Text(row[at.docNo]) + QChar(1) + Text(row[at.date]) + QChar(1)
           + QString::number(row[at.product].toLongLong()) + QChar(1) + Text(row[at.warehouse]) + QChar(1)
           + Text(row[at.warehouseCode]);
}

// The stock rule of one added movement, gathered per product.
void StockRule(const Exchange::Row& m, const FileTable& t, QHash<qlonglong, StockWriter::CountChange>& changes)
{
    if (Text(m[t.At(T("内部调整"))]).trimmed() == StockWriter::kYes)
        return;
    const QVariant product = m[t.At(T("产品编码"))];
    if (product.isNull())
        return;
    const double qty = m[t.At(T("数量"))].toDouble();
    const double signedQty = Text(m[t.At(T("出入库"))]).trimmed() == StockWriter::kIn ? qty : -qty;
    StockWriter::CountChange& c = changes[product.toLongLong()];
    if (Text(m[t.At(T("仓库名称"))]).trimmed() == StockWriter::kShop)
        c.store += signedQty;
    else
        c.warehouse += signedQty;
}

// A stored date text as a date for a parameter.
QVariant DateOf(const QString& stored)
{
    QDateTime t = QDateTime::fromString(stored, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!t.isValid())
        t = QDateTime(QDate::fromString(stored.left(10), QStringLiteral("yyyy-MM-dd")), QTime(0, 0));
    return t;
}

// The positions of a movement row as the stock writer takes them (1-based), linked to bill.
QVector<QVariant> ByPosition(const Exchange::Row& row, const QVariant& bill)
{
    QVector<QVariant> byPosition(row.size() + 1);
    for (int i = 0; i < row.size(); ++i)
        byPosition[i + 1] = row[i];
    byPosition[kLinkAt + 1] = bill;
    return byPosition;
}

} // namespace

CSaveOutcome Receive(CDbConnection& main, CDbConnection& exchange, Counts* counts)
{
    Counts added;
    // ---- check: the whole file, before anything is written --------------------------------
    FileTable headers[3], lines[3], journal;
    try {
        const QString layout = Exchange::CheckExchangeLayout(main, exchange);
        if (!layout.isEmpty())
            return CSaveOutcome::Refusal(layout);
        for (int k = 0; k < 3; ++k) {
            QString refusal = ReadTable(main, exchange, T(kBills[k].header), headers[k]);
            if (refusal.isEmpty())
                refusal = ReadTable(main, exchange, T(kBills[k].lines), lines[k]);
            if (!refusal.isEmpty())
                return CSaveOutcome::Refusal(refusal);
            const int originAt = headers[k].At(T("原编码"));
            for (const Exchange::Row& row : headers[k].rows)
                if (!Origin(row, originAt))
                    return CSaveOutcome::Refusal(EmptyOriginText(headers[k].name));
        }
        const QString refusal = ReadTable(main, exchange, T("收支明细表"), journal);
        if (!refusal.isEmpty())
            return CSaveOutcome::Refusal(refusal);
        const int originAt = journal.At(T("原编码"));
        for (const Exchange::Row& row : journal.rows)
            if (!Origin(row, originAt))
                return CSaveOutcome::Refusal(EmptyOriginText(journal.name));
        if (!journal.rows.isEmpty()
            && main.QueryValue(T("SELECT COUNT(*) FROM 收支明细表0 WHERE 收支类别=?"), {T("合计项")}).toInt() == 0)
            return CSaveOutcome::Refusal(CJournalWriter::MissingTotalsText());
    } catch (const CDbException& e) {
        return CSaveOutcome::Refusal(T("接收的文件无法读取：") + e.Description());
    }

    // ---- write: one unit of work ------------------------------------------------------------
    try {
        CUnitOfWork work(main);
        QHash<qlonglong, StockWriter::CountChange> changes;
        for (int k = 0; k < 3; ++k) {
            const BillKind& kind = kBills[k];
            const FileTable& h = headers[k];
            const FileTable& l = lines[k];
            if (h.rows.isEmpty())
                continue;
            const int branchAt = h.At(T(kind.branch)), originAt = h.At(T("原编码"));
            QSet<QString> branches;
            for (const Exchange::Row& row : h.rows)
                branches.insert(Text(row[branchAt]));
            QHash<QString, QSet<qlonglong>> held = HeldOrigins(main, h.name, T(kind.branch), branches);
            // the file's lines by the branch's bill key
            QHash<qlonglong, QVector<int>> linesOf;
            for (int i = 0; i < l.rows.size(); ++i)
                if (!l.rows[i][kLinkAt].isNull())
                    linesOf[l.rows[i][kLinkAt].toLongLong()] << i;

            CRecordset header;
            header.Open(main, T("SELECT * FROM %1 WHERE 1=0").arg(h.name));
            std::optional<CRecordset> lineRows;
            std::optional<StockWriter::CMovementRows> movements;
            if (kind.stock)
                movements.emplace(main);
            else
                lineRows.emplace().Open(main, T("SELECT * FROM %1 WHERE 1=0").arg(l.name));
            const int shopAt = kind.sales ? l.At(T("存放地")) : -1;
            const int productAt = l.At(T("产品编码"));
            const int qtyAt = l.At(T("数量"));

            for (const Exchange::Row& bill : h.rows) {
                const qlonglong origin = *Origin(bill, originAt);
                QSet<qlonglong>& keys = held[Text(bill[branchAt])];
                if (keys.contains(origin))
                    continue;
                keys.insert(origin);
                Exchange::CopyRowByPosition(bill, header, int(h.fields.size()), true);
                header.Update();
                const QVariant newKey = header.GetValue(0);
                ++added.bills;
                for (int i : linesOf.value(origin)) {
                    const Exchange::Row& line = l.rows[i];
                    if (movements) {
                        const QVector<QVariant> byPosition = ByPosition(line, newKey);
                        movements->Add(byPosition.constData(), int(line.size()));
                        StockRule(line, l, changes);
                    } else {
                        Exchange::CopyRowByPosition(line, *lineRows, int(l.fields.size()), true);
                        lineRows->SetValue(kLinkAt, newKey);
                        lineRows->Update();
                        if (kind.sales && Text(line[shopAt]).trimmed() == StockWriter::kShop
                            && !line[productAt].isNull()) {
                            const double qty = line[qtyAt].toDouble();
                            changes[line[productAt].toLongLong()].store -= qty;
                        }
                    }
                    ++added.lines;
                }
            }
        }

        // automatic movements, recognised by their five fields
        const FileTable& m = lines[2];
        const MovementKeyAt at{m.At(T("单据编号")), m.At(T("日期")), m.At(T("产品编码")), m.At(T("仓库名称")),
                               m.At(T("仓库代号"))};
        QVector<int> automatic;
        QString first, last;
        bool undated = false;
        for (int i = 0; i < m.rows.size(); ++i) {
            const QVariant link = m.rows[i][kLinkAt];
            if (!link.isNull() && link.toLongLong() != 0)
                continue;
            automatic << i;
            const QString date = Text(m.rows[i][at.date]);
            if (date.isEmpty())
                undated = true;
            else if (first.isEmpty() || date < first)
                first = date;
            if (date > last)
                last = date;
        }
        if (!automatic.isEmpty()) {
            // the head office's automatic movements of the file's days (and undated ones)
            QSet<QString> held;
            const MovementKeyAt heldAt{0, 1, 2, 3, 4};
            auto readHeld = [&](const QString& when, const QVariantList& params) {
                CRecordset rs;
                rs.Open(main,
                        T("SELECT 单据编号, 日期, 产品编码, 仓库名称, 仓库代号 FROM 出入库明细 "
                          "WHERE %1 AND (出入库单编码=0 OR 出入库单编码 IS NULL)")
                            .arg(when),
                        params);
                for (; !rs.IsEOF(); rs.MoveNext()) {
                    Exchange::Row row(5);
                    for (int c = 0; c < 5; ++c)
                        row[c] = rs.GetValue(c);
                    held.insert(MovementKey(row, heldAt));
                }
            };
            if (!first.isEmpty())
                readHeld(T("日期>=? AND 日期<=?"), {DateOf(first), DateOf(last)});
            if (undated)
                readHeld(T("日期 IS NULL"), {});
            StockWriter::CMovementRows movements(main);
            for (int i : automatic) {
                const Exchange::Row& row = m.rows[i];
                const QString key = MovementKey(row, at);
                if (held.contains(key))
                    continue;
                held.insert(key);
                const QVector<QVariant> byPosition = ByPosition(row, 0);
                movements.Add(byPosition.constData(), int(row.size()));
                StockRule(row, m, changes);
                ++added.movements;
            }
        }

        for (auto it = changes.cbegin(); it != changes.cend(); ++it)
            if (!it.value().IsZero())
                StockWriter::SendProductCounts(main, it.key(), it.value(), StockWriter::TotalRule::AddSigned);

        added.journalRows = CJournalWriter(main).MergeBranchRows(journal.rows);
        work.Commit();
    } catch (const CDbException& e) {
        return CSaveOutcome::Failure(T("分店数据没有接收，数据没有改变：") + e.Description());
    }
    if (counts)
        *counts = added;
    return CSaveOutcome::Done();
}

} // namespace BranchReceipt
