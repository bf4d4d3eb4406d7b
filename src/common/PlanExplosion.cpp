/*
 * Turns bills of materials into purchase lines. Explode hands each top-level item to PlanBomNode,
 * which looks the product up, nets the need against the stock left in this run, adds or updates a
 * line and goes on to the sub-items unless stock covers the item. m_available carries the
 * remaining stock from one call to the next, and m_lines with its index carries the merged lines,
 * so one object must serve the whole run. CPlanProducts answers lookups from a cache that Prefetch
 * can fill beforehand. FinishPlanLines belongs after the last Explode, because a later merge would
 * compute unrounded quantities again.
 */
#include "common/PlanExplosion.h"

#include "db/ValueText.h"

#include "core/Gbk.h"
#include "core/MessageBox.h"
#include "core/VendaronApp.h"
#include "db/Connection.h"
#include "db/Recordset.h"


#include <QSet>

#include <cmath>

namespace {


QString TrimZeros(const QString& s)
{
    return ValueText::WithoutTrailingZeros(s);
}

// A null coefficient becomes 0, which InMiddleUnits takes as unusable.
double Num(const QVariant& v)
{
    return v.isNull() ? 0.0 : v.toDouble();
}

QString Text(const QVariant& v)
{
    return v.isNull() ? QString() : v.toString().trimmed();
}

// A stored number as the screens show it: "%.4f" without trailing zeros and point.
QString FieldNumber(double v)
{
    return TrimZeros(QString::number(v, 'f', 4));
}

// All cells exist from the start, so they can be set by PlanCol position in any order.
QStringList EmptyLine()
{
    return QStringList(PlanCol::Count);
}

} // namespace

// (QString::number writes a number as the printf forms do, without reading a format)
QString ShortNumber(double v)
{
    return TrimZeros(QString::number(v, 'f', 2));
}

// The blanks go in front before the zeros are cut: 12.5 becomes "   12.50" and then "   12.5".
// CellNumber ignores the blanks when the cell is read back.
QString PaddedNumber(double v)
{
    return TrimZeros(QString::number(v, 'f', 2).rightJustified(8, QLatin1Char(' ')));
}

double CellNumber(const QString& text)
{
    return ValueText::Leading(text);
}

// ---- Products --------------------------------------------------------------------------

namespace {
// Load reads the columns by position, so their order here must match its GetValue numbers. The
// condition is left open for "=?" or an IN list.
const char* const kProductColumns = "SELECT 产品编码, 产品类别, 产品名称, 规格型号, 单位, 中间单位, 系数1, 系数2, 最后进价, "
                                    "库存数, 仓库代号, 供应商, 颜色 FROM 产品 WHERE 产品编码";
constexpr int kPrefetchChunk = 500;
} // namespace

// Runs one query for the given codes and caches an answer for each of them, found or not. Find
// relies on that: after Load it reads the entry without checking that it exists.
void CPlanProducts::Load(const QVector<qint64>& codes)
{
    if (codes.isEmpty())
        return;
    QString sql = QString::fromUtf8(kProductColumns);
    QVariantList params;
    if (codes.size() == 1) {
        sql += QStringLiteral("=?");
        params << codes[0];
    } else {
        QStringList marks;
        for (qint64 c : codes) {
            marks << QStringLiteral("?");
            params << c;
        }
        sql += QStringLiteral(" IN (") + marks.join(QLatin1Char(',')) + QStringLiteral(")");
    }
    // Every code is first entered as missing and the rows then overwrite those that exist. A
    // product that is gone is thus asked for only once; done after the loop, this would wipe the
    // rows just read.
    for (qint64 c : codes)
        m_cache.insert(c, std::nullopt);
    CRecordset rs;
    rs.Open(m_conn, sql, params, adOpenStatic, adLockReadOnly);
    for (; !rs.IsEOF(); rs.MoveNext()) {
        PlanProduct p;
        p.code = rs.GetValue(0).toLongLong();
        p.category = Text(rs.GetValue(1));
        p.name = Text(rs.GetValue(2));
        p.model = Text(rs.GetValue(3));
        p.unit = Text(rs.GetValue(4));
        p.midUnit = Text(rs.GetValue(5));
        p.coef1 = Num(rs.GetValue(6));
        p.coef2 = Num(rs.GetValue(7));
        p.lastCost = Num(rs.GetValue(8));
        p.stock = Num(rs.GetValue(9));
        p.warehouse = Text(rs.GetValue(10));
        p.supplier = Text(rs.GetValue(11));
        p.color = Text(rs.GetValue(12));
        m_cache.insert(p.code, p);
    }
}

// 1200 uncached codes are read in queries of 500, 500 and 200. When the count is a multiple of 500
// the last chunk is empty, and Load returns at once.
void CPlanProducts::Prefetch(const QVector<qint64>& codes)
{
    QVector<qint64> chunk;
    for (qint64 c : codes) {
        if (m_cache.contains(c))
            continue;
        chunk << c;
        if (chunk.size() == kPrefetchChunk) {
            Load(chunk);
            chunk.clear();
        }
    }
    Load(chunk);
}

// The text is trimmed for the lookup but compared as written: "007" finds product 7 with matches
// false, because "7" differs from "007". The flag is set on a copy, as one cache entry serves
// every spelling.
std::optional<PlanProduct> CPlanProducts::Find(const QString& codeText)
{
    bool ok = false;
    const qint64 code = codeText.trimmed().toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    auto it = m_cache.constFind(code);
    if (it == m_cache.constEnd()) {
        Load({code});
        it = m_cache.constFind(code);
    }
    if (!it->has_value())
        return std::nullopt;
    // the same row, but whether it matches depends on how the code was written
    PlanProduct p = **it;
    p.matches = QString::number(p.code) == codeText;
    return p;
}

// ---- The explosion ------------------------------------------------------------------------

CPlanExplosion::CPlanExplosion(CDbConnection& conn, PlanVariant variant) : m_variant(variant), m_products(conn) {}

// The stored stock counts until the run first nets the product; from then on the remainder in
// m_available does.
double CPlanExplosion::Available(const PlanProduct& p) const
{
    return m_available.value(p.code, p.stock);
}

// Both coefficients must be non-zero because PlanBomNode divides by either one, depending on the
// direction of the conversion.
bool CPlanExplosion::InMiddleUnits(const PlanProduct& p, const QString& unitWord) const
{
    if (m_variant != PlanVariant::Screen || unitWord.isEmpty() || unitWord != p.midUnit)
        return false;
    return p.coef1 != 0 && p.coef2 != 0; // without usable coefficients: base units
}

// The index holds positions in m_lines for one key column. Lines must therefore not be removed,
// reordered or given another key during a run, and col must stay the same; the variant, fixed at
// construction, sees to the latter.
int CPlanExplosion::FindLine(const QString& key, int col) const
{
    // lines are only appended during a run: the index covers every line added so far
    for (; m_nIndexed < m_lines.size(); ++m_nIndexed)
        if (!m_index.contains(m_lines[m_nIndexed][col])) // the first line of a key wins
            m_index.insert(m_lines[m_nIndexed][col], m_nIndexed);
    return m_index.value(key, -1);
}

// Collects each code once, leaving out invalid items and codes that are no whole number. Calling
// it is optional, since Find loads what is not cached, but then with a query per product.
void CPlanExplosion::Prefetch(const std::vector<const CBomTree*>& trees, const QStringList& moreCodes)
{
    QVector<qint64> codes;
    QSet<qint64> seen;
    auto add = [&](const QString& text) {
        bool ok = false;
        const qint64 c = text.trimmed().toLongLong(&ok);
        if (ok && !seen.contains(c)) {
            seen.insert(c);
            codes << c;
        }
    };
    for (const CBomTree* t : trees)
        for (const CBomNode* n : t->Items())
            if (const BomItemParts parts = ParseBomItem(n->text); parts.valid)
                add(parts.code);
    for (const QString& c : moreCodes)
        add(c);
    m_products.Prefetch(codes);
}

// The root stands for the product being made and gets no line; its text only serves the notices.
void CPlanExplosion::Explode(const CBomTree& tree, double qty)
{
    for (const auto& item : tree.Root().children)
        PlanBomNode(*item, qty, tree.Root().text);
}

// qty is the number of parents to make. An item that cannot be parsed, or whose product is gone,
// ends its branch: its sub-items are not planned either.
void CPlanExplosion::PlanBomNode(const CBomNode& item, double qty, const QString& rootText)
{
    const bool hasChildren = item.HasChildren();
    const BomItemParts parts = ParseBomItem(item.text);
    if (!parts.valid) {
        if (m_variant == PlanVariant::Monthly)
            AfxMessageBox(parts.head + QStringLiteral(" 中缺少[编码]"), MB_OK | MB_ICONINFORMATION);
        return;
    }
    const std::optional<PlanProduct> found = m_products.Find(parts.code);
    if (!found) {
        if (m_variant == PlanVariant::Screen) {
            const QString text = rootText + QStringLiteral("\r\n") + item.text + QStringLiteral("产品库中已无编码=") +
                                 parts.code + QStringLiteral("的产品！");
            if (m_notify)
                m_notify(text);
            else
                AfxMessageBox(text, MB_OK | MB_ICONINFORMATION);
        }
        return; // the monthly variant skips a product that is gone
    }
    const PlanProduct product = *found;

    // the parent's middle unit: the quantity is per middle unit of the parent
    double perParent = parts.qty;
    if (item.parent && !item.parent->IsRoot()) {
        const BomItemParts up = ParseBomItem(item.parent->text);
        if (up.valid) {
            if (const std::optional<PlanProduct> parent = m_products.Find(up.code);
                parent && !parts.unitWord.isEmpty() && parts.unitWord == parent->midUnit && parent->coef1 != 0)
                perParent = perParent * parent->coef2 / parent->coef1;
        }
    }
    const double need = perParent * qty;

    // netting against what is still available
    double stock = 0, S = 0;
    // Without an exact code match, stock and S stay 0 and the whole need counts as missing.
    const bool middle = product.matches && InMiddleUnits(product, parts.unitWord);
    // The two conversions undo each other: with coef1 2 and coef2 10, 30 base units are 6 middle
    // units. They are called only when middle is true, which rules out a zero divisor.
    auto toMiddle = [&](double v) { return v * product.coef1 / product.coef2; };
    auto toBase = [&](double v) { return v * product.coef2 / product.coef1; };
    bool covered = false;
    if (product.matches) {
        stock = Available(product);
        S = middle ? toMiddle(stock) : stock;
        const double d = S - need;
        if (d >= 0) {
            // Available works in base units, so a middle-unit remainder is converted back. With
            // the coefficients 2 and 10, stock 30 and need 4, S is 6 and the 2 left over are
            // stored as 10.
            m_available[product.code] = middle ? toBase(d) : d;
            covered = true;
        } else if (!hasChildren) {
            m_available[product.code] = 0;
        }
    }
    // Returning here also leaves out the sub-items.
    if (m_variant == PlanVariant::Monthly && !product.matches)
        return; // without its code the line cannot be kept

    // output, merged by name (screen) or by product code (monthly)
    const int keyCol = m_variant == PlanVariant::Screen ? PlanCol::Name : PlanCol::Code;
    const QString key = m_variant == PlanVariant::Screen ? parts.name : QString::number(product.code);
    const int row = FindLine(key, keyCol);
    if (row < 0) {
        // A line starts only with a shortfall; an item met from stock leaves no trace in m_lines.
        if (S < need) {
            QStringList cells = EmptyLine();
            if (m_variant == PlanVariant::Monthly)
                cells[PlanCol::Order] = QStringLiteral("1");
            if (product.matches) {
                cells[PlanCol::Code] = QString::number(product.code);
                cells[PlanCol::Category] = product.category;
                cells[PlanCol::Unit] = product.unit;
            }
            cells[PlanCol::Name] = parts.name;
            cells[PlanCol::Warehouse] = product.warehouse;
            cells[PlanCol::Supplier] = product.supplier;
            cells[PlanCol::Price] = FieldNumber(product.lastCost);
            cells[PlanCol::Need] = ShortNumber(need);
            cells[PlanCol::OnHand] = ShortNumber(stock);
            // The quantity to buy is in base units, like the stock, while the need keeps the
            // item's own unit.
            const double shortfall = middle ? toBase(need - S) : need - S;
            cells[PlanCol::Buy] = ShortNumber(shortfall);
            // The amount comes from the rounded text in the cell, so it agrees with the quantity
            // shown.
            cells[PlanCol::Amount] = ShortNumber(CellNumber(cells[PlanCol::Buy]) * product.lastCost);
            if (hasChildren && m_variant == PlanVariant::Screen)
                cells[PlanCol::Remark] = QStringLiteral("用子材料生产则采购数可减少");
            m_lines.push_back(cells);
        }
    } else {
        // The reference must not be used past this block: the recursion below appends to m_lines,
        // which may move the lines in memory.
        QStringList& cells = m_lines[row];
        const double total = CellNumber(cells[PlanCol::Need]) + need;
        cells[PlanCol::Need] = PaddedNumber(total);
        // The total is set against the stock recorded when the line began, so that stock counts
        // once. A need of 14 with 10 on hand buys 4; a further 6 makes 20 and buys 10.
        double E = CellNumber(cells[PlanCol::OnHand]);
        if (middle)
            E = toMiddle(E);
        if (E < total) {
            const double shortfall = middle ? toBase(total - E) : total - E;
            cells[PlanCol::Buy] = ShortNumber(shortfall);
            const double buy = m_variant == PlanVariant::Screen ? shortfall : CellNumber(cells[PlanCol::Buy]);
            cells[PlanCol::Amount] = ShortNumber(buy * CellNumber(cells[PlanCol::Price]));
        }
        S = E; // the sub-items make up for what the recorded stock does not cover
    }

    if (covered)
        return;
    // For an item's first line, a need of 14 with 10 in stock passes 4 down, so a sub-item of
    // quantity 3 then needs 12.
    for (const auto& child : item.children)
        PlanBomNode(*child, need - S, rootText);
}

// The caller's texts fill the line first and are replaced by the stored product only when the code
// matches exactly; the unit stays the caller's. Repeated calls for a product see the same stock,
// as m_available is not changed.
void CPlanExplosion::AddUnplannedLine(const QString& code, const QString& category, const QString& name,
                                      const QString& unitCell, const QString& qtyText, const QString& warehouse)
{
    QStringList cells = EmptyLine();
    cells[PlanCol::Category] = category;
    cells[PlanCol::Name] = name;
    cells[PlanCol::Unit] = unitCell;
    cells[PlanCol::Need] = qtyText;
    cells[PlanCol::Warehouse] = warehouse;
    cells[PlanCol::Code] = code;
    const double qty = CellNumber(qtyText);
    if (const std::optional<PlanProduct> p = m_products.Find(code); p && p->matches) {
        cells[PlanCol::Name] = p->name;
        cells[PlanCol::Category] = p->category;
        cells[PlanCol::Warehouse] = p->warehouse;
        cells[PlanCol::Supplier] = p->supplier;
        cells[PlanCol::Price] = FieldNumber(p->lastCost);
        const double stock = Available(*p);
        cells[PlanCol::OnHand] = TrimZeros(QString::asprintf("%f", stock));
        if (qty > stock) {
            cells[PlanCol::Buy] = PaddedNumber(qty - stock);
            cells[PlanCol::Amount] = PaddedNumber((qty - stock) * p->lastCost);
        }
    }
    cells[PlanCol::Remark] = QStringLiteral("没有成本核算数据");
    m_lines.push_back(cells);
}

// A quantity of 2.3 becomes 3 and, at a price of 4, the amount becomes 12; the amount must follow
// the rounding.
void FinishPlanLines(QVector<QStringList>& lines)
{
    for (int j = 0; j < lines.size(); ++j) {
        QStringList& cells = lines[j];
        cells[PlanCol::RowNo] = QString::number(j + 1);
        double v = CellNumber(cells[PlanCol::Buy]);
        double whole = std::trunc(v);
        if (whole != v)
            whole += 1;
        // An empty cell reads as 0 and so ends up as 1 too.
        if (whole == 0)
            whole = 1;
        cells[PlanCol::Buy] = QString::number(qint64(whole));
        cells[PlanCol::Amount] = ShortNumber(whole * CellNumber(cells[PlanCol::Price]));
    }
}
