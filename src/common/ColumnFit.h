#pragma once
// Preset column widths that fit what a column usually shows: a date, an amount with its
// cents, a code, and always the column's own title, measured in the grid's font; and boxes
// as wide as the widest text they show, measured in the box's font.

#include <QString>
#include <QStringList>

class CGridCtrl;
class QLineEdit;
struct CDbField;

// The longest text a field usually shows: "2026-12-14" for dates, "-9999999.99" for amounts,
// "99999.99" for other real numbers, "9999999" for whole numbers; empty for texts (their
// preset width stays).
QString UsualFieldText(const CDbField& field);

// Widens each shown column c (width above 0) of the grid to its title (row 0) and
// samples[c] (when given), with a margin; never narrows a column nor shows a hidden one.
void FitPresetWidths(CGridCtrl& grid, const QStringList& samples);

// Makes the box at least as wide as `widest` in its own font, with its frame and text
// margins (it may grow with its layout; a smaller maximum width is raised to it).
void FitBoxToText(QLineEdit* box, const QString& widest);
