// The workshop's reading of a product's composition.
#include "workshop/Composition.h"

#include "db/ValueText.h"

CBomTree LoadWorkshopComposition(const QString& dataDir, const QString& productName, const QString& productCode,
                                 BomItems* info)
{
    const BomItems items =
        ReadBomItemsFile(BomModeFilePath(dataDir, CompositionMode(), productName, productCode));
    // Copied out before the found test, so the caller also learns that the file was missing.
    if (info)
        *info = items;
    const QString fallback = QStringLiteral("全部");
    if (!items.found)
        return CBomTree(fallback);
    return CompositionTreeFromItems(items, fallback);
}

QString ProcessKey(const QString& processName, const QString& processCode)
{
    return processName + u'[' + processCode + u']';
}

const CBomNode* FindCompositionItem(const CBomNode& node, const QString& key)
{
    if (key.isEmpty())
        return nullptr;
    // Only the first occurrence counts, and it must lie after position 0: a node whose text begins
    // with the key is passed over, and the search goes on in its children.
    if (node.text.indexOf(key) > 0)
        return &node;
    for (const auto& child : node.children)
        if (const CBomNode* found = FindCompositionItem(*child, key))
            return found;
    return nullptr;
}

QString BracketText(const QString& text)
{
    const int open = int(text.indexOf(u'['));
    if (open < 0)
        return {};
    // The search starts behind the "[", so an earlier "]" does no harm: "a]b[12]" gives "12".
    const int close = int(text.indexOf(u']', open + 1));
    if (close < 0)
        return {};
    return text.mid(open + 1, close - open - 1);
}

std::optional<qlonglong> ReadCode(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    // Only the digits 0 to 9 pass, so a sign or a decimal point gives none.
    for (QChar c : t)
        if (c < u'0' || c > u'9')
            return std::nullopt;
    return ValueText::ReadStoredInteger(t);
}

MaterialRef ReadMaterialRef(const QString& text)
{
    MaterialRef ref;
    ref.code = ReadCode(BracketText(text));
    const int first = int(text.indexOf(u':'));
    // For "板[12]:3:裁剪[7]" the code is 12 and the process 7; with one colon the process stays
    // empty.
    const int second = first < 0 ? -1 : int(text.indexOf(u':', first + 1));
    if (second >= 0)
        ref.process = ReadCode(BracketText(text.mid(second + 1)));
    return ref;
}
