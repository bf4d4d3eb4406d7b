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

// False with a message in *error when the template is missing or no workbook, has no such
// sheet, or the new file cannot be written (nothing is left at outPath then).
bool FillXlsxTemplate(const QString& templatePath, const QString& outPath, const QString& sheetName,
                      const QVector<CTemplateCell>& cells, QString* error = nullptr);
