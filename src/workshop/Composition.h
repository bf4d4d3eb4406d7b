#pragma once
// The composition of an order line's product as the workshop reads it: the file
// dataDir + "产品构成/" + name + "[" + code + "].txt" as a tree (common/BomTree.h), the item
// of a process found by its mark, and the materials below it.
//
// An item line may end with a process mark ":" + process name + "[" + 工序编码 + "]". The
// item of a process is the first item, depth first, whose text holds name + "[" + code + "]"
// after its first character; its children are the materials that the process consumes,
// each read as material code (between the first "[" and "]") and process reference (the
// same in the child's own mark, after its second ":").

#include "common/BomFile.h"
#include "common/BomTree.h"

#include <QString>

#include <optional>

// The tree of the product's composition file; a missing file (or a name that is no safe
// file name) gives the root "全部" alone. info, when given, receives what was read (found,
// categories, the category limit).
CBomTree LoadWorkshopComposition(const QString& dataDir, const QString& productName, const QString& productCode,
                                 BomItems* info = nullptr);

// The key of a process's item: name + "[" + code + "]".
QString ProcessKey(const QString& processName, const QString& processCode);

// Depth first from node (node itself first): the first node whose text holds key starting
// after its first character; null when none.
const CBomNode* FindCompositionItem(const CBomNode& node, const QString& key);

// The two references of a material line.
struct MaterialRef {
    std::optional<qlonglong> code;    // the material's 产品编码; none when it is no whole number
    std::optional<qlonglong> process; // the 工序编码 of its own mark; none without a mark
};
MaterialRef ReadMaterialRef(const QString& text);

// The text between the first "[" and the next "]" ("" when either is missing).
QString BracketText(const QString& text);
// A product or process code read as a whole number; none for anything else.
std::optional<qlonglong> ReadCode(const QString& text);
