#pragma once
// The navigation layout of the outlook bar: the operator's layout file (operator name +
// "Config.txt" in the program folder) or the built-in layout of the edition, and the
// captions the twenty home-view buttons take for a folder.
//
// Layout file lines (GBK): a line without indentation starts a folder; an indented line
// (leading ASCII blanks, then two-byte characters led by 0xA1 such as the full-width
// blank) is an item of the last folder with that indentation removed. Nothing else is
// removed: blanks after a full-width indentation and trailing blanks stay in the caption.

#include <QString>
#include <QStringList>
#include <QVector>

class COutbarModel;
class CVendaronApp;

struct OutbarLayoutItem {
    QString text;
    int image = 0;
    bool operator==(const OutbarLayoutItem&) const = default;
};

struct OutbarLayoutFolder {
    QString name;
    int data = 0; // the folder's index
    QVector<OutbarLayoutItem> items;
    bool operator==(const OutbarLayoutFolder&) const = default;
};

struct OutbarLayout {
    QVector<OutbarLayoutFolder> folders;
    // True when the file held exactly one folder and "系统" was added as the second one;
    // that folder has no home-view captions.
    bool addedSystemFolder = false;
};

namespace OutbarLayoutRules {

constexpr int kLargeIconCount = 7; // icons cycle through 0..6
constexpr int kButtonCount = 20;

// Parses the lines of a layout file (line ends already removed). Item lines before the
// first folder line are ignored. When exactly one folder was read, "系统" (data 1) is added.
OutbarLayout ParseLayoutLines(const QStringList& lines);
// The built-in layout of the edition; in the production edition folder 0 has 装修单 and
// 装修单查询 when the company title contains "Lumeo".
OutbarLayout BuiltInLayout(bool tradingEdition, const QString& company);
// The layout the main frame shows: the operator's file appDir + user + "Config.txt" when it
// opens and the operator is not the administrator (rights 99), else the built-in layout.
OutbarLayout LoadLayout(const QString& appDir, const QString& user, int rights, bool tradingEdition,
                        const QString& company);
// LoadLayout for the application's state; when "系统" was added, empties the captions of
// folder 1 (entries 20 to 39) of theApp's caption table so its buttons stay hidden.
OutbarLayout LoadLayoutForApp(CVendaronApp& app, int rights);
// Adds the folders and items of a layout to the bar's model (item data 0).
void FillModel(COutbarModel& model, const OutbarLayout& layout);

// The twenty home-view captions of folder f from a caption table of 10 × 20 entries
// (entry 20·f + i); a folder outside 0..9 gives twenty empty captions.
QStringList HomeButtonCaptions(const QString* captionTable, int folder);

// Removes the indentation of one line; `indented` tells whether anything was removed.
QString StripLayoutIndent(const QString& line, bool& indented);

} // namespace OutbarLayoutRules
