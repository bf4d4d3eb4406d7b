// Compositions from the stock-out records: one read of the products, one of the stock-out
// movements, then one write per product that gained lines.
#include "workshop/StockOutAnalysis.h"

#include "common/BomFile.h"
#include "core/Gbk.h"
#include "core/TextFile.h"
#include "core/VendaronApp.h"
#include "db/Connection.h"
#include "db/Recordset.h"
#include "save/StockWriter.h"

#include <QHash>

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

// Every product whose entry the reason holds: for each "[digits]" in it, the product with
// that code text when the text before "[" ends with the product's name.
template <typename Found>
void ProductsInReason(const QString& reason, const QHash<QString, int>& byCode, const std::vector<Product>& products,
                      Found found)
{
    for (qsizetype close = reason.indexOf(u']'); close >= 0; close = reason.indexOf(u']', close + 1)) {
        qsizetype open = close;
        while (open > 0 && IsDigit(reason[open - 1]))
            --open;
        if (open == close || open == 0 || reason[open - 1] != u'[')
            continue;
        const auto it = byCode.constFind(reason.mid(open, close - open));
        if (it == byCode.cend())
            continue;
        const Product& p = products[size_t(*it)];
        if (QStringView(reason).left(open - 1).endsWith(p.name))
            found(*it);
    }
}

// Adds the product's issued materials to its file; the counts of what was written.
void WriteProduct(const Product& p, const QString& dataDir, const QString& mode, Result& result)
{
    const QString path = BomModeFilePath(dataDir, mode, p.name, p.code);
    if (path.isEmpty())
        return;
    const QString entry = p.name + u'[' + p.code + u']';
    std::optional<QByteArray> old = TextFile::Exists(path) ? TextFile::ReadBytes(path) : std::nullopt;
    const bool existed = old.has_value();
    QByteArray content = existed ? *old : QByteArray();
    int updated = 0, created = 0;
    bool exists = existed;
    for (const Material& m : p.issued) {
        const QByteArray line = Gbk::Encode(m.name + u'[' + m.code + QStringLiteral("]:") + m.quantity);
        if (!exists) {
            content = Gbk::Encode(entry) + "\r\n  " + line;
            exists = true;
            ++created;
            continue;
        }
        if (content.indexOf(Gbk::Encode(u'[' + m.code + u']'), 1) >= 0)
            continue;
        content += "\r\n " + line;
        ++updated;
    }
    if (updated + created == 0)
        return;
    if (!TextFile::WriteBytes(path, content))
        return;
    result.updated += updated;
    result.created += created;
}

} // namespace

Result Run(CDbConnection& conn, const QString& dataDir, const QString& mode,
           const std::function<void(int percent)>& progress)
{
    Result result;
    std::vector<Product> products;
    QHash<QString, int> byCode;
    {
        CRecordset rs;
        rs.Open(conn, QStringLiteral("SELECT 产品编码, 产品名称 FROM 产品 ORDER BY 产品编码"));
        const int n = rs.GetRecordCount();
        products.reserve(size_t(n));
        byCode.reserve(n);
        const int codeType = rs.GetField(0).type, nameType = rs.GetField(1).type;
        for (int r = 0; r < n; ++r) {
            Product p;
            p.code = theApp.FieldValueText(rs.GetValueAt(r, 0), codeType);
            p.name = theApp.FieldValueText(rs.GetValueAt(r, 1), nameType);
            byCode.insert(p.code, int(products.size()));
            products.push_back(std::move(p));
        }
    }
    {
        CRecordset rs;
        rs.Open(conn,
                QStringLiteral("SELECT 产品编码, 产品名称, 数量, 理由 FROM 出入库明细 WHERE 出入库=? ORDER BY 序号"),
                {StockWriter::kOut});
        const int n = rs.GetRecordCount();
        const int codeType = rs.GetField(0).type, nameType = rs.GetField(1).type, qtyType = rs.GetField(2).type;
        for (int r = 0; r < n; ++r) {
            // a reason without "]" names no product
            if (rs.TextContainsAt(r, 3, "]") == false)
                continue;
            const QString reason = rs.GetValueAt(r, 3).toString();
            ProductsInReason(reason, byCode, products, [&](int index) {
                Product& p = products[size_t(index)];
                if (p.lastRow == r)
                    return;
                p.lastRow = r;
                p.issued.push_back({theApp.FieldValueText(rs.GetValueAt(r, 1), nameType),
                                    theApp.FieldValueText(rs.GetValueAt(r, 0), codeType),
                                    theApp.FieldValueText(rs.GetValueAt(r, 2), qtyType)});
            });
        }
    }
    if (!products.empty())
        MakeBomModeFolder(dataDir, mode);
    int shown = -1;
    for (size_t i = 0; i < products.size(); ++i) {
        const Product& p = products[i];
        if (!p.issued.empty())
            WriteProduct(p, dataDir, mode, result);
        const int percent = int((i + 1) * 100 / products.size());
        if (progress && percent != shown)
            progress(shown = percent);
    }
    result.products = int(products.size());
    return result;
}

QString Message(const Result& result)
{
    if (result.updated > 0 || result.created > 0)
        return QStringLiteral("共更新%1个、新建%2个产品成本核算数据！").arg(result.updated).arg(result.created);
    return QStringLiteral("无数据更新！\r\n说明：出库原材料时选择读生产单才能自动生成成本核算数据！");
}

} // namespace StockOutAnalysis
