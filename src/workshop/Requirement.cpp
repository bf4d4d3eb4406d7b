/*
 * Walks a composition tree depth first and turns it into the rows of what to take from stock and
 * what to buy, with the cost built up on the way. Compute resets the state, has Prefetch load the
 * products the tree names, then gives each child of the root to Explode with the batch as
 * multiplier. Explode calls itself for the parts of an assembly with only the pieces still short.
 * All calls share the product and stock maps and the growing rows, so the order of the lines
 * matters: an earlier line takes stock before a later one.
 */
#include "workshop/Requirement.h"

#include "common/BomFile.h"
#include "common/PlanExplosion.h"
#include "db/Connection.h"
#include "db/Recordset.h"
#include "save/StockWriter.h"
#include "save/Values.h"
#include "workshop/Composition.h"
#include "db/DbValues.h"

#include <QSet>

namespace RequirementTexts {

// The order must follow the Need columns, as title c stands over cell c of a row.
QStringList Titles()
{
    return {QStringLiteral("序号"),   QStringLiteral("产品名称"), QStringLiteral("需求量"),
            QStringLiteral("需求单位"), QStringLiteral("现有数"),   QStringLiteral("拟采购数"),
            QStringLiteral("进货单位"), QStringLiteral("备注")};
}

} // namespace RequirementTexts

namespace {

// Only ASCII digits count; QChar::isDigit would also take the digits of other scripts.
bool IsDigitOrPoint(QChar c)
{
    return (c >= u'0' && c <= u'9') || c == u'.';
}

// The number text and the unit of an item line: the run of digits and "." after the first
// ":", and everything after it less trailing blanks.
void NumberAndUnit(const QString& text, QString* number, QString* unit)
{
    const qsizetype colon = text.indexOf(u':');
    // "A[12]:2.5kg " gives "2.5" and "kg". Without a colon both come out empty, and a blank right
    // after the colon ends the number at once, so the whole rest becomes the unit.
    QString rest = colon < 0 ? QString() : text.mid(colon + 1);
    while (!rest.isEmpty() && rest.back() == u' ')
        rest.chop(1);
    int n = 0;
    while (n < rest.size() && IsDigitOrPoint(rest[n]))
        ++n;
    *number = rest.left(n);
    *unit = rest.mid(n);
}

} // namespace

void CRequirement::Prefetch(const CBomTree& tree)
{
    QList<qlonglong> codes;
    for (const CBomNode* node : tree.Items()) {
        const BomItemParts parts = ParseBomItem(node->text);
        if (parts.valid)
            if (const std::optional<qlonglong> code = ReadCode(parts.code))
                codes << *code;
    }
    // The statement stops at the column name because ForCodes completes the condition with the
    // codes. The field indexes below follow the order of the SELECT.
    StockWriter::ForCodes(m_conn,
                          QStringLiteral("SELECT 产品编码, 产品名称, 零售价, 库存数, 单位, 中间单位, 系数1, 系数2 "
                                         "FROM 产品 WHERE 产品编码"),
                          codes, [&](const CRecordset& rs) {
                              Product p;
                              p.name = rs.GetValue(1).toString();
                              p.price = rs.GetValue(2).toDouble();
                              p.stock = rs.GetValue(3).toDouble();
                              p.unit = rs.GetValue(4).toString().trimmed();
                              p.midUnit = rs.GetValue(5).toString().trimmed();
                              p.coef1 = rs.GetValue(6).toDouble();
                              p.coef2 = rs.GetValue(7).toDouble();
                              const qlonglong code = rs.GetValue(0).toLongLong();
                              m_products.insert(code, p);
                              // This copy is drawn down during the run, while the product record
                              // keeps the stock as read.
                              m_stock.insert(code, p.stock);
                          });
}

RequirementResult CRequirement::Compute(const CBomTree& tree, int batch, bool onlyMissing, double labour,
                                        double overhead, double other)
{
    m_out = RequirementResult{};
    if (batch <= 0) {
        m_out.refusal = RequirementTexts::BatchRefusal();
        return m_out;
    }
    m_products.clear();
    m_stock.clear();
    m_rowOfName.clear();
    m_rowNeed.clear();
    m_rowOnHand.clear();
    m_bOnlyMissing = onlyMissing;
    Prefetch(tree);
    for (const auto& child : tree.Root().children)
        Explode(*child, batch);
    // Explode started from the whole batch, so its sum is divided back to one piece: 100 for a
    // batch of 3 gives 33.33. If the rounded text is refused as money, the unrounded value stays.
    const double perPiece = m_out.material / batch;
    m_out.material = Values::Number(DbValues::CentsText(perPiece), Values::Limit::Money).value_or(perPiece);
    m_out.costPrice = overhead + other + labour + m_out.material;
    // Runs last, so the list rests on the stock read before the repair, and a refused batch
    // repairs nothing.
    m_out.repaired = StockWriter::RepairMarkedStock(m_conn, m_branch, RequirementTexts::StockMark());
    return m_out;
}

void CRequirement::Explode(const CBomNode& node, double multiplier)
{
    const QString text = node.text.trimmed();
    bool hasParts = node.HasChildren();
    const BomItemParts parts = ParseBomItem(text);
    if (!parts.valid)
        return; // no head or no code: left out with everything below it
    const std::optional<qlonglong> code = ReadCode(parts.code);
    const auto found = code ? m_products.constFind(*code) : m_products.constEnd();
    if (found == m_products.constEnd()) {
        const QString notice = parts.code + QStringLiteral("产品库中无此编码的产品");
        if (!m_out.notices.contains(notice))
            m_out.notices << notice;
        return;
    }
    const Product& p = *found;
    if (node.parent && !node.parent->IsRoot()) {
        const QString parent = node.parent->text.trimmed().section(u':', 0, 0).trimmed();
        if (!parent.contains(u'[') || !parent.contains(u']')) {
            m_out.notices << parent + QStringLiteral(" 中缺少[编码]");
            return;
        }
    }
    QString numberText, unit;
    NumberAndUnit(text, &numberText, &unit);
    const double quantity = BomBaseQuantity(parts.qty, unit, p.midUnit, p.coef1, p.coef2);
    const double need = quantity * multiplier;
    m_out.material += need * p.price;

    // the stock left in this run
    const double stock = m_stock.value(*code);
    // With stock 5 and need 8 the rest is -3. A material without parts uses up the stock (0 left,
    // 3 to buy); an assembly keeps its parts flag, and its parts are exploded for the 3 missing
    // pieces.
    double remaining = stock - need;
    if (remaining < 0 && !hasParts)
        remaining = 0;
    if (remaining >= 0) {
        m_stock[*code] = remaining;
        hasParts = false; // covered: the parts are not needed
    }

    // The summed need is compared with the stock seen when the row was made, not with what is left
    // now: 10 on hand and needs of 6 and 7 give 13 - 10 = 3 to buy.
    const auto row = m_rowOfName.constFind(parts.name);
    if (row != m_rowOfName.constEnd()) {
        QStringList& cells = m_out.rows[*row];
        cells[Need::Quantity] = PaddedNumber(CellNumber(cells[Need::Quantity]) + Values::Lenient(numberText));
        m_rowNeed[*row] += need;
        if (m_rowOnHand[*row] < m_rowNeed[*row])
            cells[Need::Buy] = PaddedNumber(m_rowNeed[*row] - m_rowOnHand[*row]);
    } else if (!(m_bOnlyMissing && stock >= need)) {
        QStringList cells;
        for (int c = 0; c < Need::Count; ++c)
            cells << QString();
        cells[Need::RowNo] = QString::number(m_out.rows.size() + 1);
        cells[Need::Name] = parts.name;
        cells[Need::Quantity] = numberText;
        cells[Need::Unit] = unit;
        cells[Need::OnHand] = PaddedNumber(stock);
        cells[Need::BuyUnit] = p.unit;
        if (stock < need) {
            cells[Need::Buy] = PaddedNumber(need - stock);
            if (hasParts)
                cells[Need::Remark] = RequirementTexts::AssemblyNote();
        }
        // The index is taken before the row is appended; rows, needs and on-hand values must grow
        // together, as one index serves all three.
        m_rowOfName.insert(parts.name, int(m_out.rows.size()));
        m_rowNeed << need;
        m_rowOnHand << stock;
        m_out.rows << cells;
    }
    if (hasParts)
        for (const auto& child : node.children)
            Explode(*child, need - stock);
}

QVector<QStringList> OnlyMissingRows(const QVector<QStringList>& rows)
{
    QVector<QStringList> out;
    for (const QStringList& r : rows) {
        // value() reads a row too short to have this column as empty, so it is dropped too.
        if (r.value(Need::Buy).trimmed().isEmpty())
            continue;
        out << r;
        out.back()[Need::RowNo] = QString::number(out.size());
    }
    return out;
}
