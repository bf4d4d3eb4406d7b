#pragma once
// The one export of grids to an .xlsx workbook: every screen's EXCEL command gathers its
// grids' texts into sheets and writes them here.

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>

#include <vector>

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

// Writes the sheets as "Sheet1", "Sheet2", …: the titles in row 1 and the rows under them.
// A cell of a text column is a string cell; in the other columns a plain decimal number
// (CXlsxWriter::IsPlainNumber) becomes a number cell, every other text a string cell: codes
// with a leading zero ("0158", "03") stay texts and read back as written, and "=1+1" is
// never a formula.
// Empty texts are left out. False with "Cannot   start   Excel." in *error when the file
// cannot be written.
bool WriteGridWorkbook(const QString& path, const std::vector<GridSheet>& sheets, QString* error = nullptr);

// A grid row as an export writes it: a cell that shows its record's text without the trailing
// blanks takes the record's text itself (stored, the texts by the row's key in column 1), so
// that an unchanged cell goes out as it is stored; a cell typed over goes out as typed.
QStringList StoredTexts(const QStringList& row, const QHash<QString, QStringList>& stored);

// After an export has written its workbook: says where it was saved ("文件已保存到：" and
// the path) and, only when this computer has a program that opens workbooks (HasFileProgram),
// asks whether to open it there (Yes opens it; a program that then fails says "无法打开文件："
// and the path). The file is written either way: no failure is reported for a missing program.
void ShowSavedWorkbook(const QString& path);
