#pragma once
// Bill-of-materials files of products: the costing screen writes one GBK text file per
// product, data folder + "成本核算/" + product name + "[" + product code + "].txt".
//
// The first line is the root text. Every other line is a category line or an item line;
// an item line holds name "[" code "]" ":" quantity, the quantity (digits and ".")
// directly followed by an optional unit word, then optional further text. Lines are
// indented to show the structure: a line deeper than the one before it is its child.

#include <QList>
#include <QString>

struct BomItem {
    QString name;         // text before "[" (trailing blanks removed)
    qint64 code = 0;      // the product code between "[" and "]"
    double quantity = 0;  // the leading run of digits and "." after ":" (0 when none)
    QString quantityText; // that run as written
    QString unit;         // the word directly after the number, up to a blank (may be empty)
    int depth = 0;        // each leading ASCII blank one level, each 0xA1 byte one
    QString text;         // the line without its indentation and trailing blanks
};

struct BomItems {
    bool found = false;   // false when there is no file (or the name makes no safe path)
    QString root;         // the first line, blanks removed at both ends
    QList<BomItem> items; // the item lines in file order; category lines and lines whose
                          // code is no whole number are left out
};

// The file of one product, or "" when the name holds a path separator or ".." or is
// empty (the name comes from typed text and must never leave the folder).
QString BomFilePath(const QString& dataDir, const QString& productName, const QString& productCode);

// Reads the bill of materials of one product (name and code as in its file name).
BomItems ReadBomItems(const QString& dataDir, const QString& productName, const QString& productCode);
// Reads one file by its path.
BomItems ReadBomItemsFile(const QString& path);
// Parses one line (already without its line end); false for a category or malformed line.
bool ParseBomLine(const QByteArray& line, BomItem& item);

// Reads one file keeping every line below the first that holds "[", also one whose head
// lacks a bracket or whose code is no whole number (code 0, quantity and unit empty): the
// material check keeps such items in the tree, so that the items below them stay there.
BomItems ReadBomBracketLinesFile(const QString& path);
