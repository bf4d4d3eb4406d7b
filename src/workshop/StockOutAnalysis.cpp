// Compositions from the stock-out records: one read of the products, one of the stock-out
// movements, then one write per product that gained lines.
#include "workshop/StockOutAnalysis.h"

#include "common/BomFile.h"
#include "core/AtomicFile.h"
#include "core/Gbk.h"
#include "core/ServerFiles.h"
#include "core/TextFile.h"
#include "core/RecordFields.h"
#include "db/Connection.h"
#include "db/Recordset.h"
#include "save/StockWriter.h"
#include "workshop/Composition.h"

#include <QFile>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <optional>
#include <vector>

namespace StockOutAnalysis {

namespace {

struct Material {
    QString name, code, quantity;
};

struct Product {
    QString code, name;
    std::vector<Material> issued; // in movement order
    int lastRow = -1;             // the movement row added last (a row counts once per product)
};

bool IsDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// A "[digits]" of a reason: the code text and where its "[" stands.
struct Bracket {
    QString code;
    qsizetype open = 0;
};

// The "[digits]" of a reason whose "[" is not its first character (an entry needs a name
// before it, or at least the "[" in front of the digits).
std::vector<Bracket> Brackets(const QString& reason)
{
    std::vector<Bracket> found;
    for (qsizetype close = reason.indexOf(u']'); close >= 0; close = reason.indexOf(u']', close + 1)) {
        qsizetype open = close;
        while (open > 0 && IsDigit(reason[open - 1]))
            --open;
        if (open == close || open == 0 || reason[open - 1] != u'[')
            continue;
        found.push_back({reason.mid(open, close - open), open - 1});
    }
    return found;
}

// A stock-out row that may name products.
struct Issue {
    int row = 0;
    QString reason;
    std::vector<Bracket> brackets;
};

// A file to write and the counts it brings.
struct Pending {
    AtomicFile::FileContent file;
    int updated = 0, created = 0;
};

// The product's file with its issued materials added (nothing when none is new). The text
// added is gathered first and turned into GBK once.
std::optional<Pending> ProductFile(const Product& p, const QString& dataDir, const QString& mode)
{
    const QString path = BomModeFilePath(dataDir, mode, p.name, p.code);
    if (path.isEmpty())
        return std::nullopt;
    const std::optional<QByteArray> old = TextFile::Exists(path) ? TextFile::ReadBytes(path) : std::nullopt;
    const bool existed = old.has_value();
    QString added;
    int updated = 0, created = 0;
    for (const Material& m : p.issued) {
        const QString line = m.name + u'[' + m.code + QStringLiteral("]:") + m.quantity;
        if (!existed && created == 0) {
            added = p.name + u'[' + p.code + QStringLiteral("]\r\n  ") + line;
            ++created;
            continue;
        }
        // listed already: "[" + code + "]" after the file's first character (codes are digits)
        const QString marker = u'[' + m.code + u']';
        if ((existed && old->indexOf(marker.toLatin1(), 1) >= 0) || added.indexOf(marker, existed ? 0 : 1) >= 0)
            continue;
        added += QStringLiteral("\r\n ") + line;
        ++updated;
    }
    if (updated + created == 0)
        return std::nullopt;
    // the lines after the bytes already there, the whole file written anew
    return Pending{{path, (existed ? *old : QByteArray()) + Gbk::Encode(added)}, updated, created};
}

// The files of a batch written together (one flush of the disk for all): a failure leaves
// its file as it was and is listed.
void WriteBatch(std::vector<Pending>& batch, Result& result)
{
    if (batch.empty())
        return;
    std::vector<AtomicFile::FileContent> files;
    files.reserve(batch.size());
    for (Pending& p : batch)
        files.push_back(std::move(p.file));
    std::vector<QString> errors;
    AtomicFile::WriteMany(files, &errors);
    for (size_t i = 0; i < batch.size(); ++i) {
        if (!errors[i].isEmpty()) {
            result.failed << errors[i];
            continue;
        }
        result.updated += batch[i].updated;
        result.created += batch[i].created;
    }
    batch.clear();
}

constexpr size_t kFilesPerFlush = 1000;

} // namespace

Result Run(CDbConnection& conn, const QString& dataDir, const QString& mode,
           const std::function<void(int percent)>& progress)
{
    Result result;
    CRecordset moves;
    std::vector<Issue> issues;
    QSet<QString> codes; // the code texts in brackets
    {
        // a reason without "]" names no product: the engine leaves such rows out (plain text)
        moves.Open(conn,
                   QStringLiteral("SELECT 产品编码, 产品名称, 数量, 理由 FROM 出入库明细 WHERE 出入库=? AND 理由 LIKE ? "
                                  "ORDER BY 序号"),
                   {StockWriter::kOut, QStringLiteral("%]%")});
        const int n = moves.GetRecordCount();
        for (int r = 0; r < n; ++r) {
            Issue issue{r, moves.GetValueAt(r, 3).toString(), {}};
            issue.brackets = Brackets(issue.reason);
            if (issue.brackets.empty())
                continue;
            for (const Bracket& b : issue.brackets)
                codes.insert(b.code);
            issues.push_back(std::move(issue));
        }
    }

    // the products of those codes, in code order (a code is written without leading zeros)
    std::vector<qlonglong> keys;
    for (const QString& code : codes)
        if (const auto key = ReadCode(code); key && QString::number(*key) == code)
            keys.push_back(*key);
    std::sort(keys.begin(), keys.end());
    std::vector<Product> products;
    QHash<QString, int> byCode;
    constexpr size_t kChunk = 500;
    for (size_t first = 0; first < keys.size(); first += kChunk) {
        const size_t count = std::min(kChunk, keys.size() - first);
        QVariantList params;
        QStringList marks;
        for (size_t i = first; i < first + count; ++i) {
            params << keys[i];
            marks << QStringLiteral("?");
        }
        CRecordset rs;
        rs.Open(conn,
                QStringLiteral("SELECT 产品编码, 产品名称 FROM 产品 WHERE 产品编码 IN (%1) ORDER BY 产品编码")
                    .arg(marks.join(u',')),
                params);
        const int codeType = rs.GetField(0).type, nameType = rs.GetField(1).type;
        for (int r = 0; r < rs.GetRecordCount(); ++r) {
            Product p;
            p.code = RecordFields::TextOf(rs.GetValueAt(r, 0), codeType);
            p.name = RecordFields::TextOf(rs.GetValueAt(r, 1), nameType);
            if (byCode.contains(p.code))
                continue;
            byCode.insert(p.code, int(products.size()));
            products.push_back(std::move(p));
        }
    }

    // each row to every product whose entry its reason holds, once per product
    const int codeType = moves.GetField(0).type, nameType = moves.GetField(1).type, qtyType = moves.GetField(2).type;
    for (const Issue& issue : issues) {
        for (const Bracket& b : issue.brackets) {
            const auto it = byCode.constFind(b.code);
            if (it == byCode.cend())
                continue;
            Product& p = products[size_t(*it)];
            if (p.lastRow == issue.row || !QStringView(issue.reason).left(b.open).endsWith(p.name))
                continue;
            p.lastRow = issue.row;
            p.issued.push_back({RecordFields::TextOf(moves.GetValueAt(issue.row, 1), nameType),
                                RecordFields::TextOf(moves.GetValueAt(issue.row, 0), codeType),
                                RecordFields::TextOf(moves.GetValueAt(issue.row, 2), qtyType)});
        }
    }
    if (!products.empty())
        MakeBomModeFolder(dataDir, mode);
    int shown = -1;
    std::vector<Pending> batch;
    for (size_t i = 0; i < products.size(); ++i) {
        if (!products[i].issued.empty())
            if (std::optional<Pending> file = ProductFile(products[i], dataDir, mode))
                batch.push_back(std::move(*file));
        if (batch.size() >= kFilesPerFlush || i + 1 == products.size())
            WriteBatch(batch, result);
        const int percent = int((i + 1) * 100 / products.size());
        if (progress && percent != shown)
            progress(shown = percent);
    }
    result.products = int(products.size());
    return result;
}

QString Message(const Result& result)
{
    QString failed;
    if (!result.failed.isEmpty())
        failed = QStringLiteral("\r\n%1个文件没有写入，保持原样：\r\n").arg(result.failed.size())
                 + result.failed.mid(0, 5).join(QStringLiteral("\r\n"));
    if (result.updated > 0 || result.created > 0)
        return QStringLiteral("共更新%1个、新建%2个产品成本核算数据！").arg(result.updated).arg(result.created) + failed;
    if (!failed.isEmpty())
        return QStringLiteral("无数据更新！") + failed;
    return QStringLiteral("无数据更新！\r\n说明：出库原材料时选择读生产单才能自动生成成本核算数据！");
}

} // namespace StockOutAnalysis
