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

// A category line (no indentation: a group such as 面料) and its line number, counting the
// root line as 0 and every non-blank line.
struct BomCategory {
    QString text;
    int line = 0;
};

// At most 99 category lines are read: the hundredth stops the reading (the items read so far
// stay) and the reader tells the operator this text.
inline constexpr int kBomCategoryLimit = 100;
inline QString BomCategoryLimitText() { return QStringLiteral("大类不能超过100！"); }

struct BomItems {
    bool found = false;   // false when there is no file (or the name makes no safe path)
    QString root;         // the first line, blanks removed at both ends
    QList<BomItem> items; // the item lines in file order; category lines and lines whose
                          // code is no whole number are left out
    QList<BomItem> lines; // every indented non-blank line in file order (text and depth; the
                          // other members set when the line reads as an item): the nodes of
                          // the composition tree, lines without ":" among them
    QList<BomCategory> categories;
    bool categoryLimit = false; // the hundredth category line stopped the reading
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

// ---- Folders of the two modes ------------------------------------------------------------
// The mode words, also the names of the folders that hold the files of each mode.
inline QString CostingMode() { return QStringLiteral("成本核算"); }
inline QString CompositionMode() { return QStringLiteral("产品构成"); }
// True when a product (or operator) name can stand in a file name: not empty, no "/", "\",
// ".." and no control character.
bool IsSafeFileNamePart(const QString& name);
// dataDir + mode + "/" + name + "[" + code + "]" + extension (".txt" or ".dat"), or "" when the
// name or code is no safe file name part.
QString BomModeFilePath(const QString& dataDir, const QString& mode, const QString& productName,
                        const QString& productCode, const QString& extension = QStringLiteral(".txt"));
// Creates the folder of the mode in dataDir when it is missing; false when that fails.
bool MakeBomModeFolder(const QString& dataDir, const QString& mode);

// ---- Quantities ----------------------------------------------------------------------------
// The quantity as an item line writes it: "%8.4f" without trailing zeros, trailing point and
// leading blanks (3 → "3", 2.5 → "2.5", 0.125 → "0.125").
QString FormatBomQuantity(double quantity);
// A line's quantity in the material's base unit: counted in the material's 中间单位 (unit equal
// to midUnit, not empty) it is quantity × coef2 / coef1 (系数2 base units per 系数1 middle
// units); any other unit, or a 系数 of 0, leaves the quantity as it is.
double BomBaseQuantity(double quantity, const QString& unit, const QString& midUnit, double coef1, double coef2);

// ---- Cost record ---------------------------------------------------------------------------
// The 32-byte record of a product's cost file (dataDir + "成本核算/" + entry + ".dat"): four
// little-endian IEEE-754 doubles, no header.
struct CostRecord {
    double labour = 0;   // 人工费用
    double overhead = 0; // 制造费用
    double other = 0;    // 其它费用
    double material = 0; // 材料费用
    // 成本价: never stored, always the sum.
    double Total() const { return labour + overhead + other + material; }
};
// A missing or unreadable file gives four zeros; a short file fills the values it covers.
CostRecord ReadCostRecord(const QString& path);
// Writes the 32 bytes anew, creating the folder of the file when it is missing; false with
// the reason in *error when the file cannot be written.
bool WriteCostRecord(const QString& path, const CostRecord& record, QString* error = nullptr);
QByteArray CostRecordBytes(const CostRecord& record);

// Reads one file keeping every line below the first that holds "[", also one whose head
// lacks a bracket or whose code is no whole number (code 0, quantity and unit empty): the
// material check keeps such items in the tree, so that the items below them stay there.
BomItems ReadBomBracketLinesFile(const QString& path);
