#pragma once
// The composition box of the cost screen: its text, the tree built from it, the insertion
// of a material line below its category, a new composition, loading, and the save with its
// 成本价 question.
//
// A composition text is GBK lines separated by CR LF (common/BomFile.h). The box holds the
// whole file and the save writes its bytes exactly: nothing is added and nothing is cut.
// A product is named by its entry: name + "[" + 产品编码 + "]".

#include "common/BomFile.h"
#include "common/BomTree.h"
#include "save/SaveOutcome.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class CDbConnection;

namespace CostComposition {

// ---- texts -----------------------------------------------------------------------------
inline QString SelectRowText() { return QStringLiteral("请选中一行后再点此按钮！"); }
inline QString SelectProductText() { return QStringLiteral("请在表中选择一种产品再按此按钮！"); }
inline QString CompositionCaption() { return QStringLiteral("产品构成(可以修改冒号后的数字)"); }
inline QString PartsCaption() { return QStringLiteral("产品构成(可以在后面加上:工序名称[序号])"); }

// 成本核算 may be used with the administrator's word or the 成本核算 bit.
bool HasCostRight(int rights);

// ---- entries -----------------------------------------------------------------------------
QString MakeEntry(const QString& name, const QString& code);
// The text between the first "[" and the first "]" after it; "" when either is missing.
QString EntryCode(const QString& entry);
// The code of an entry read as a whole number; none for anything else.
std::optional<qlonglong> EntryCodeNumber(const QString& entry);
// The code when both "[" and "]" stand after the first character, else none (the screen then
// keeps the code it took last).
std::optional<QString> CodeAfterFirstChar(const QString& entry);
// "" when the name may become an entry: a name holding "(" gets
// "请将产品名称“name”中的小括去掉！", a name that cannot stand in a file name (empty, "/", "\",
// "..", control characters) "产品名称“name”不能用作文件名！".
QString ProductNameRefusal(const QString& name);

// ---- lines ---------------------------------------------------------------------------------
// The text split at CR LF and at ","; empty pieces are left out.
QStringList Pieces(const QString& text);
// The number of those pieces.
int LineCount(const QString& text);
// Indentation width of a piece: an ASCII blank counts 1, a full-width blank 2.
int IndentOf(const QString& piece, int* textStart = nullptr);

// The tree of the box: the first piece the root, unindented pieces skipped, the others nodes
// by the nesting rule. *newest: the last node whose piece does not occur in lastText (the
// line just added), null when none.
CBomTree TreeFromText(const QString& text, const QString& lastText, const CBomNode** newest = nullptr);

// The tree of a file and its category lines (line numbers counting the root as 0 and every
// non-blank line); the table is replaced, not merged. *limit: the hundredth category line
// stopped the reading.
CBomTree TreeFromFile(const QString& path, const QString& fallbackRoot, QList<BomCategory>& categories,
                      bool* limit = nullptr);

// ---- insertion -------------------------------------------------------------------------
// The line of a material: " " + name + "[" + code + "]:" + quantity (FormatBomQuantity) +
// unit when the unit differs from the base unit, then CR LF.
QString MaterialLine(const QString& name, const QString& code, double quantity, const QString& unit,
                     const QString& baseUnit);

struct Insertion {
    QString text;
    int lineCount = 0;
    QList<BomCategory> categories;
    int line = 0; // the line after which the material went
};
// Inserts line after line insertLine (0: below the first of the first five category entries
// whose text occurs in productCategory after its first character, else after line
// lineCount). The categories after the insertion point move down one line (first five).
Insertion InsertMaterial(const QString& text, int insertLine, int lineCount, const QList<BomCategory>& categories,
                         const QString& productCategory, const QString& line);

// ---- new composition ---------------------------------------------------------------------
struct NewComposition {
    QString text;
    QList<BomCategory> categories;
};
// entry + CR LF and up to six category lines: the level-2 lines of the category file from the
// line starting with "原材料" on (lines 1, 2, …). A company title holding "Ostrel" gives the
// fixed lines 面料, 缝纫, 海绵, 木架, 扪工 instead (the table keeps the file's entries).
NewComposition StartComposition(const QString& entry, const QByteArray& categoryFile, const QString& company);

// ---- files -------------------------------------------------------------------------------
// dataDir + mode + "/" + entry + extension; "" when the entry makes no safe file name.
QString EntryPath(const QString& dataDir, const QString& mode, const QString& entry,
                  const QString& extension = QStringLiteral(".txt"));
// The cost file of an entry (always in the 成本核算 folder).
QString CostPath(const QString& dataDir, const QString& entry);

struct Loaded {
    bool found = false;
    QString text; // the whole file, up to a NUL byte
};
Loaded ReadComposition(const QString& path);
// The text's GBK bytes, exactly; false with the reason in *error.
bool WriteComposition(const QString& path, const QString& text, QString* error = nullptr);

// ---- the save ------------------------------------------------------------------------------
// 成本价 as offered: "%.2f" with ".00" removed (123.00 → 123, 123.50 → 123.50).
QString CostPriceText(double costPrice);

struct SaveRequest {
    QString dataDir, mode, entry, composition;
    // the typed costs as the edits hold them (成本核算 only)
    QString labour, overhead, other;
    double material = 0;
    double costPrice = 0;
};
// Checks the typed costs, asks whether 成本价 of the entry's product becomes the cost price
// (when it differs and is not 0, and the entry names a product), writes the composition file
// and in mode 成本核算 the cost file, then the answer in one unit of work. An empty entry is a
// plain stop.
CSaveOutcome Save(CDbConnection& conn, CSaveQuestions& ask, const SaveRequest& request);

} // namespace CostComposition
