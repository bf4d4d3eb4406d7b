#pragma once
// Filling an .xlsx template: copies the template to a new file and sets the values of the
// listed cells of one sheet, keeping everything else (labels, styles, widths, merged
// cells, print setup, the other sheets) as the template has it. A cell keeps its style; a
// plain decimal number (CXlsxWriter::IsPlainNumber) becomes a number cell, any other text a
// text cell, and an empty text leaves the cell without a value.
//
//   QVector<CTemplateCell> cells{{"A1", "下料单"}, {"D7", "2"}};
//   if (!FillXlsxTemplate(templatePath, outPath, "Sheet1", cells, &error)) … show error …
//
// When a cell is listed twice the later value wins.

#include <QString>
#include <QVector>

struct CTemplateCell {
    QString ref;  // "B3", "AA12"
    QString text;
};

// The row (from 1) and column (from 1) of a cell reference; false for no reference.
bool ParseCellRef(const QString& ref, int* row, int* col);

// True when path names the template file itself (the same file by another spelling too).
bool IsTemplateFile(const QString& templatePath, const QString& path);
// "“path”是模板文件，不能用作导出的文件，请另选文件名！"
QString TemplateAsOutputText(const QString& path);

// False with a message in *error when the template is missing or no workbook, has no such
// sheet, outPath is the template itself (which is never written over), or the new file
// cannot be written (nothing is left at outPath then).
bool FillXlsxTemplate(const QString& templatePath, const QString& outPath, const QString& sheetName,
                      const QVector<CTemplateCell>& cells, QString* error = nullptr);
