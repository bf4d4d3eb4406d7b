/*
 * Builds and reads the tree of a product's bill of materials. Lines arrive in file order through
 * AddIndented, which keeps a chain of open items to find each parent; Add then hangs the node
 * under it. LoadBomTree reads the items and passes them to BomTreeFromItems, and Items walks the
 * result back into a flat list. ParseBomItem works apart from the tree, on the text of one line.
 */
#include "common/BomTree.h"

#include "db/ValueText.h"

#include "common/BomFile.h"
#include "core/VendaronApp.h"

namespace {

bool IsDigitOrPoint(QChar c)
{
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('.');
}

} // namespace

CBomTree::CBomTree() : CBomTree(QString()) {}

CBomTree::CBomTree(const QString& rootText) : m_root(std::make_unique<CBomNode>())
{
    m_root->text = rootText;
}

CBomNode& CBomTree::Add(const QString& text, CBomNode* parent)
{
    CBomNode* p = parent ? parent : m_root.get();
    // Nodes live on the heap, so the raw parent and m_chain pointers stay valid when a children
    // vector grows or the whole tree is moved.
    auto node = std::make_unique<CBomNode>();
    node->text = text;
    node->parent = p;
    node->depth = p->depth + 1;
    p->children.push_back(std::move(node));
    return *p->children.back();
}

CBomNode& CBomTree::AddIndented(const QString& text, int indent)
{
    // The parent is the nearest earlier item indented less: close every open item
    // indented as much or more.
    while (!m_chain.empty() && m_chain.back().first >= indent)
        m_chain.pop_back();
    // Depth comes from the parent, not from the blanks: indents 0, 4, 2 give depths 1, 2, 2, as
    // the 2 closes the 4 and hangs under the 0.
    CBomNode& node = Add(text, m_chain.empty() ? nullptr : m_chain.back().second);
    m_chain.emplace_back(indent, &node);
    return node;
}

std::vector<const CBomNode*> CBomTree::Items() const
{
    std::vector<const CBomNode*> out;
    // Children go on the stack last first, so the first child is popped next, before its siblings.
    std::vector<const CBomNode*> stack;
    for (auto it = m_root->children.rbegin(); it != m_root->children.rend(); ++it)
        stack.push_back(it->get());
    while (!stack.empty()) {
        const CBomNode* n = stack.back();
        stack.pop_back();
        out.push_back(n);
        for (auto it = n->children.rbegin(); it != n->children.rend(); ++it)
            stack.push_back(it->get());
    }
    return out;
}

CBomTree BomTreeFromItems(const BomItems& items, const QString& fallbackRoot)
{
    CBomTree tree(items.root.isEmpty() ? fallbackRoot : items.root);
    for (const BomItem& item : items.items)
        if (!item.text.isEmpty())
            tree.AddIndented(item.text, item.depth);
    return tree;
}

CBomTree CompositionTreeFromItems(const BomItems& items, const QString& fallbackRoot)
{
    CBomTree tree(items.root.isEmpty() ? fallbackRoot : items.root);
    for (const BomItem& line : items.lines)
        if (!line.text.isEmpty())
            tree.AddIndented(line.text, line.depth);
    return tree;
}

CBomTree LoadBomTree(const QString& productName, const QString& productCode, const QString& fallbackRoot, bool* opened)
{
    const BomItems items = ReadBomItems(theApp.m_strDataDir, productName, productCode);
    if (opened)
        *opened = items.found;
    if (!items.found)
        return CBomTree(fallbackRoot);
    return BomTreeFromItems(items, fallbackRoot);
}

BomItemParts ParseBomItem(const QString& text)
{
    BomItemParts p;
    const QString t = text.trimmed();
    // "轴承[A1]:2.5个 备用" gives name 轴承, code A1, quantity 2.5 and unit word 个. Without a colon the
    // head stays empty and the result invalid.
    const int colon = int(t.indexOf(QLatin1Char(':')));
    p.head = colon < 0 ? QString() : t.left(colon).trimmed();
    const int open = int(p.head.indexOf(QLatin1Char('[')));
    const int close = int(p.head.indexOf(QLatin1Char(']')));
    if (open < 0 || close < 0)
        return p;
    p.valid = true;
    p.name = p.head.left(open);
    p.code = close > open ? p.head.mid(open + 1, close - open - 1).trimmed() : QString();
    const QString rest = t.mid(colon + 1).trimmed();
    int n = 0;
    while (n < rest.size() && IsDigitOrPoint(rest[n]))
        ++n;
    QString number = rest.left(n);
    // With no point the inner search gives -1 and the outer one starts at 0, finding nothing; with
    // one point, second is -1 as well.
    const int second = int(number.indexOf(QLatin1Char('.'), number.indexOf(QLatin1Char('.')) + 1));
    if (number.indexOf(QLatin1Char('.')) >= 0 && second > 0)
        number.truncate(second); // "1.2.3" reads 1.2
    p.qty = ValueText::Leading(number);
    p.unitWord = rest.mid(n).section(QLatin1Char(' '), 0, 0); // further text may follow a blank
    return p;
}
