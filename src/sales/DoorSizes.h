#pragma once
// The cut sizes of a door in the door-size grid of decoration orders and the summary of
// lengths and pieces. Column k of the grid shows field k of 门窗尺寸; a door takes n
// consecutive rows (column 26), its first row holds the kind (5), the quantity (7), the two
// sizes W and H (11, 12), the wall text (13) and its size formula (25). All arithmetic is on
// integers, divisions truncate toward zero.

#include <QString>

#include <array>

class CGridCtrl;

namespace DoorSizes {

// The built-in values of an empty formula (F1 … F8).
constexpr std::array<int, 8> kDefaultFormula{{-50, -10, 100, -80, 6, 200, 0, 0}};
// The formula file's first line, written when the file is missing.
inline QString DefaultFormulaLine() { return QStringLiteral("-50,-10,90,-80,-74,126"); }

// The integer of a cell: a leading sign and digits, anything else gives 0.
int CellInt(const QString& text);

// F1 … F8 of a formula line for the sizes W and H: comma-separated values read from the
// left; a first or fourth value that is no number gives −W or −H; the sixth to eighth
// values take the rest of the line once no comma is left.
std::array<int, 8> ParseFormula(const QString& formula, int width, int height);

// Writes the cut sizes of the door whose first row is r (rows below the grid are ignored).
void ComputeDoor(CGridCtrl& grid, int r);

// Column 22 of every row: the distinct texts of column 18 in order of first occurrence with
// the sums of their column 21, "%s*%d", one group per row; empty past the last group or
// for a sum of 0.
void WriteSummary(CGridCtrl& grid);

} // namespace DoorSizes
