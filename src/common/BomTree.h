#pragma once
// A product's bill of materials as a plain tree: the root holds the file's first line,
// every item line (name "[" code "]" ":" quantity [unit word] …) one node.
//
// The parent of an item is the nearest earlier item indented less; items indented alike
// are siblings, and a deeper step of several blanks counts as one level. Indentation is
// counted in GBK bytes of leading ASCII blanks and full-width blanks (a full-width blank
// counts two). The items come from the bill-of-materials reader (common/BomFile.h).
//
//   CBomTree tree = LoadBomTree(name, code, fallbackRootText);
//   for (const auto& item : tree.Root().children) … PlanItem(*item, qty) …

#include <QString>

#include <memory>
#include <vector>

struct CBomNode {
    QString text;      // the line without its indentation
    int depth = 0;     // levels below the root (items start at 1)
    CBomNode* parent = nullptr;
    std::vector<std::unique_ptr<CBomNode>> children;

    bool IsRoot() const { return parent == nullptr; }
    bool HasChildren() const { return !children.empty(); }
};

class CBomTree {
public:
    CBomTree();
    explicit CBomTree(const QString& rootText);
    CBomTree(CBomTree&&) noexcept = default;
    CBomTree& operator=(CBomTree&&) noexcept = default;

    CBomNode& Root() { return *m_root; }
    const CBomNode& Root() const { return *m_root; }
    // Adds an item under parent (the root when null) and returns it.
    CBomNode& Add(const QString& text, CBomNode* parent = nullptr);
    // Adds an item line by its indentation in bytes, after the items added so far.
    CBomNode& AddIndented(const QString& text, int indent);
    // Every node below the root, depth first, in file order.
    std::vector<const CBomNode*> Items() const;

private:
    std::unique_ptr<CBomNode> m_root;
    // the open chain of the last items: (indentation, node)
    std::vector<std::pair<int, CBomNode*>> m_chain;
};

struct BomItems;

// The tree of the items read from a file (their depths as indentation); the root text is
// the file's first line, the fallback when that is empty or when there was no file.
CBomTree BomTreeFromItems(const BomItems& items, const QString& fallbackRoot);

// The tree of every indented line read from a file (lines without ":" among them), the
// shared parent rule above; the root text as in BomTreeFromItems.
CBomTree CompositionTreeFromItems(const BomItems& items, const QString& fallbackRoot);

// Reads the bill of materials of a product (data folder, name and code as in its file
// name). A file that cannot be read gives the root alone, with the fallback text;
// *opened tells which.
CBomTree LoadBomTree(const QString& productName, const QString& productCode, const QString& fallbackRoot,
                     bool* opened = nullptr);

// An item's parts: head (before the first ":"), name (head up to "["), code (between the
// head's "[" and "]"), quantity (the leading digits and "." after ":") and unit word (the
// rest). valid is false when the head lacks "[" or "]".
struct BomItemParts {
    bool valid = false;
    QString head, name, code, unitWord;
    double qty = 0;
};
BomItemParts ParseBomItem(const QString& text);
