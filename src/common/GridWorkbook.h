#pragma once
// The one export of grids to an .xlsx workbook: every screen's EXCEL command gathers its
// grids' texts into sheets and writes them here.

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>
#include <vector>

class CJobProgress;
class QWidget;

// One grid as a sheet: the titles of row 1 and the text rows below.
struct GridSheet {
    QStringList titles;
    std::vector<QStringList> rows;
    // Per column (from 0): true for a column that holds texts (a name, a model number such as
    // "1.80", a code): its cells are string cells whatever they look like, so that a sheet
    // brought back reads every text as it was written. Columns past its end are not texts.
    QVector<bool> textColumns;
    bool IsTextColumn(int col) const { return col >= 0 && col < textColumns.size() && textColumns[col]; }
};

// A sheet whose rows are read one by one as they are written (a long list is never copied
// whole): row(i) for i in 0 … count-1.
struct GridSheetRows {
    QStringList titles;
    int count = 0;
    std::function<QStringList(int row)> row;
    QVector<bool> textColumns;
    bool IsTextColumn(int col) const { return col >= 0 && col < textColumns.size() && textColumns[col]; }
    // A cell of a column that is no text column goes as CXlsxWriter::WriteCellText writes a
    // grid text: a date ("2010-05-01", with a time or not) becomes a date cell too.
    bool dateCells = false;
    // Per column (from 0) its width in characters; 0, and columns past its end, the default.
    std::vector<double> widths;
};

// Writes the sheets as "Sheet1", "Sheet2", …: the titles in row 1 and the rows under them.
// A cell of a text column is a string cell; in the other columns a plain decimal number
// (CXlsxWriter::IsPlainNumber) becomes a number cell, every other text a string cell: codes
// with a leading zero ("0158", "03") stay texts and read back as written, and "=1+1" is
// never a formula.
// Empty texts are left out. False with "Cannot   start   Excel." in *error when the file
// cannot be written; on a full disk (or quota) *error says so, and that the old file stays
// (common/OutputFailure.h). A sheet of more rows than a workbook's sheet holds (its titles
// included, kMaxSheetRows) is refused before anything is written (SheetTooLongText).
// The rows go to the file as they are written: memory does not grow with the sheet.
// job, when given, hears the rows written and may stop it, as below.
// The rows a sheet of a workbook holds at most, its title row included.
constexpr int kMaxSheetRows = 1048576;
// The refusal of a sheet of rows data rows (its title row not counted) that is too long.
QString SheetTooLongText(qint64 rows);

bool WriteGridWorkbook(const QString& path, const std::vector<GridSheet>& sheets, QString* error = nullptr,
                       CJobProgress* job = nullptr);
// The same, the rows read as written; job, when given, hears the rows written ("正在写Excel
// 文件") and may stop it (CJobStopped) until the file takes the old one's place.
bool WriteGridWorkbook(const QString& path, const std::vector<GridSheetRows>& sheets, QString* error,
                       CJobProgress* job);

// An export of a long list beside the window (common/JobWindow.h: stage, rows written,
// 停止): gather (run in the job's thread, touching no widget; the screen's grid is not
// changed meanwhile) gives the sheets, which are written to path; then, still beside the
// window, the desktop is asked whether a program opens the file (for ShowSavedWorkbook).
// True when written; false when stopped (the old file stays, nothing said) or failed (its
// reason shown).
bool ExportWorkbookBesideWindow(QWidget* parent, const QString& path,
                                const std::function<std::vector<GridSheetRows>()>& gather);
// The same, a failure not shown: its reason goes to *failure (the caller tells it its own
// way); stopped, *failure stays empty.
bool ExportWorkbookBesideWindow(QWidget* parent, const QString& path,
                                const std::function<std::vector<GridSheetRows>()>& gather, QString* failure);

// A grid row as an export writes it: a cell that shows its record's text without the trailing
// blanks takes the record's text itself (stored, the texts by the row's key in column 1), so
// that an unchanged cell goes out as it is stored; a cell typed over goes out as typed.
QStringList StoredTexts(const QStringList& row, const QHash<QString, QStringList>& stored);

// After an export has written its workbook: says where it was saved ("文件已保存到：" and
// the path) and, only when this computer has a program that opens workbooks (HasFileProgram),
// asks whether to open it there (Yes opens it; a program that then fails says "无法打开文件："
// and the path). The file is written either way: no failure is reported for a missing program.
// The desktop's answer, when not known yet, is asked beside the window. rowsOfThePress, when not
// negative: the workbook holds the rows a list still being read showed at the press, and the
// operator is told so (as a print of such a list tells).
void ShowSavedWorkbook(const QString& path, int rowsOfThePress = -1);
