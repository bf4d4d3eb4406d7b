#include "production/MaterialCheck.h"

#include "common/BomFile.h"
#include "core/TextFile.h"
#include "db/ValueText.h"

namespace MaterialCheck {

QColor ColourOf(int result)
{
    if (result == Short)
        return QColor(255, 0, 0);
    if (result == Enough)
        return QColor(70, 160, 80);
    return {};
}

bool WriteCostHandOver(const QString& appDir, const QString& name, const QString& code)
{
    const QString text = name + QLatin1Char('[') + code + QLatin1Char(']');
    if (text == QLatin1String("[]"))
        return false;
    return TextFile::WriteText(appDir + QStringLiteral("成本核算名称.txt"), text);
}

} // namespace MaterialCheck

namespace {

// The name part of an item text: before its first ":" (the whole text without one),
// without blanks around; the code between its brackets. False without "[" or "]" or
// with nothing between them.
bool HeadCode(const QString& text, QString* head, QString* code)
{
    const int colon = int(text.indexOf(QLatin1Char(':')));
    *head = (colon < 0 ? text : text.left(colon)).trimmed();
    const int open = int(head->indexOf(QLatin1Char('[')));
    const int close = int(head->indexOf(QLatin1Char(']')));
    if (open < 0 || close < 0)
        return false;
    *code = close > open ? head->mid(open + 1, close - open - 1).trimmed() : QString();
    return !code->isEmpty();
}

// The middle unit applies: the unit written is the product's middle unit and both
// coefficients are usable (a 0 skips the conversion).
bool InMiddleUnit(const PlanProduct& p, const QString& unit)
{
    return !unit.isEmpty() && unit == p.midUnit && p.coef1 != 0 && p.coef2 != 0;
}

} // namespace

CMaterialCheck::CMaterialCheck(CDbConnection& conn, const QString& dataDir, const QString& countedStatus)
    : m_strDataDir(dataDir), m_strCounted(countedStatus), m_products(conn)
{
}

int CMaterialCheck::CheckRow(const QString& name, const QString& code, const QString& quantity, const QString& status)
{
    const double own = ValueText::Leading(quantity);
    const int result = CheckLine(name, code, own + double(m_above.value(code, 0)));
    if (status == m_strCounted)
        m_above[code] += ValueText::LeadingInteger(quantity);
    return result;
}

int CMaterialCheck::CheckLine(const QString& name, const QString& code, double quantity)
{
    m_dQty = quantity;
    const CBomTree* tree = Tree(name, code);
    if (!tree)
        return MaterialCheck::NoComposition;
    m_bEnough = true;
    for (const auto& item : tree->Root().children)
        CheckItem(*item, quantity);
    return m_bEnough ? MaterialCheck::Enough : MaterialCheck::Short;
}

const CBomTree* CMaterialCheck::Tree(const QString& name, const QString& code)
{
    const QString path = BomFilePath(m_strDataDir, name, code);
    if (path.isEmpty())
        return nullptr; // a name that would leave the folder has no composition
    const auto it = m_trees.constFind(path);
    if (it != m_trees.constEnd())
        return it->get();
    const BomItems items = ReadBomBracketLinesFile(path);
    std::shared_ptr<CBomTree> tree;
    if (items.found) {
        tree = std::make_shared<CBomTree>(BomTreeFromItems(items, name));
        QVector<qint64> codes;
        for (const BomItem& item : items.items)
            if (item.code > 0)
                codes << item.code;
        m_products.Prefetch(codes);
    }
    m_trees.insert(path, tree);
    return tree.get();
}

std::optional<PlanProduct> CMaterialCheck::Product(const QString& codeText)
{
    // a code is bound as a whole number; any other text names no product
    if (!ValueText::ReadStoredInteger(QStringView(codeText)))
        return std::nullopt;
    return m_products.Find(codeText);
}

void CMaterialCheck::CheckItem(const CBomNode& item, double qty)
{
    const BomItemParts parts = ParseBomItem(item.text);
    if (!parts.valid)
        return; // an item without a code is ignored with everything below it
    double per = parts.qty;
    if (item.parent && !item.parent->IsRoot()) {
        QString head, parentCode;
        if (!HeadCode(item.parent->text, &head, &parentCode)) {
            m_messages << head + QStringLiteral(" 中缺少[编码]");
            return;
        }
        if (const auto parent = Product(parentCode); parent && InMiddleUnit(*parent, parts.unitWord))
            per = per * parent->coef2 / parent->coef1;
    }
    const double need = per * qty;
    double stock = 0;
    if (const auto p = Product(parts.code); p && p->matches) {
        stock = p->stock;
        if (InMiddleUnit(*p, parts.unitWord))
            stock = stock * p->coef1 / p->coef2;
    }
    if (stock < need) {
        m_bEnough = false;
        for (const auto& child : item.children)
            CheckItem(*child, need - stock);
    }
}
