/*
 * Works out a door's cut sizes from its two sizes, quantity, kind and formula, then lists the
 * resulting lengths with their piece counts. Entering one of the columns 11 to 13 runs ComputeDoor
 * on that row, which fills cells of the door's rows from the ParseFormula values. WriteSummary
 * groups what ComputeDoor put into columns 18 and 21, so it has to run after it. The last handler
 * opens the formula file for editing and reloads the formulas.
 */
#include "sales/DoorSizes.h"

#include "common/ChoiceGridCtrl.h"
#include "common/RunAndWait.h"
#include "core/TextFile.h"
#include "core/Utf8.h"
#include "core/VendaronApp.h"
#include "sales/SalesBill.h"

#include <QFile>
#include <QVector>

#include <algorithm>

namespace DoorSizes {

namespace {

QString Cell(const CGridCtrl& grid, int row, int col)
{
    return grid.GetCellText(row, col);
}

void Put(CGridCtrl& grid, int row, int col, const QString& text)
{
    // Row 0 holds the headings, and a door at the bottom may lack its later rows, so writes
    // outside the lines are dropped.
    if (row >= 1 && row < grid.GetRows())
        grid.SetCellText(row, col, text);
}

void PutInt(CGridCtrl& grid, int row, int col, int value)
{
    Put(grid, row, col, QString::asprintf("%d", value));
}

// Columns 9 and 10 of the second row stay empty for a result of 0.
void PutIntOrEmpty(CGridCtrl& grid, int row, int col, int value)
{
    Put(grid, row, col, value == 0 ? QString() : QString::asprintf("%d", value));
}

} // namespace

int CellInt(const QString& text)
{
    int i = 0;
    while (i < text.size() && text[i].isSpace())
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+'))) {
        negative = text[i] == QLatin1Char('-');
        ++i;
    }
    qint64 v = 0;
    for (; i < text.size() && text[i] >= QLatin1Char('0') && text[i] <= QLatin1Char('9'); ++i) {
        v = v * 10 + (text[i].unicode() - '0');
        // Stopping here leaves v at 1000000009 at most, which still fits an int.
        if (v > 100000000)
            break; // sizes are far below this; a runaway text stays finite
    }
    return int(negative ? -v : v);
}

std::array<int, 8> ParseFormula(const QString& formula, int width, int height)
{
    std::array<int, 8> f = kDefaultFormula;
    if (formula.isEmpty())
        return f;
    QString rest = formula;
    QString token;
    // one step: the text before the first comma, when that comma is not the first character
    auto step = [&]() {
        const int comma = rest.indexOf(QLatin1Char(','));
        // A failed step leaves rest as it is, so the steps after it fail too, and those of the
        // first five values not yet set keep their defaults.
        if (comma <= 0)
            return false;
        token = rest.left(comma);
        rest = rest.mid(comma + 1);
        return true;
    };
    // A first value that is no number makes w + f[0] zero, which ComputeDoor shows as an empty
    // cell unless the door is sliding.
    if (step())
        f[0] = theApp.IsNumber(token) ? CellInt(token) : -width;
    for (int i : {1, 2})
        if (step())
            f[size_t(i)] = CellInt(token);
    if (step())
        f[3] = theApp.IsNumber(token) ? CellInt(token) : -height;
    if (step())
        f[4] = CellInt(token);
    // In -50,-10,90,-80,-74,126 no comma is left after -74, so all three of these values become
    // 126.
    for (int i : {5, 6, 7})
        f[size_t(i)] = step() ? CellInt(token) : CellInt(rest);
    return f;
}

void ComputeDoor(CGridCtrl& grid, int r)
{
    const int n = CellInt(Cell(grid, r, 26));
    const int w = CellInt(Cell(grid, r, 11));
    const int h = CellInt(Cell(grid, r, 12));
    const int q = CellInt(Cell(grid, r, 7));
    const std::array<int, 8> f = ParseFormula(Cell(grid, r, 25), w, h);
    const QString kind = Cell(grid, r, 5);
    const bool sliding = kind.contains(T("拉门"));
    const bool doubleLeaf = kind.contains(T("子母门"));
    const int m = Cell(grid, r + 1, 5) == T("双包") ? 2 : 1;
    const QString wall = Cell(grid, r, 13);

    PutInt(grid, r, 14, w + f[1]);
    PutInt(grid, r, 18, w + f[1] + f[2]);
    if (sliding)
        PutInt(grid, r, 10, (h + 30) / 4);
    Put(grid, r, 15, wall);
    Put(grid, r, 16, T("25"));
    PutInt(grid, r, 17, 2 * q);
    PutInt(grid, r, 21, 2 * q * m);

    PutIntOrEmpty(grid, r + 1, 9, sliding ? CellInt(Cell(grid, r, 9)) + 15 : w + f[0]);
    // Multiplying before the truncating division matters: h 2100 and f[3] -80 give 2 * 2020 / 3 +
    // 10 = 1356. The 子母门 test wins over the sliding one. A sliding door subtracts f[3], so h 2130
    // gives 540 + 80 = 620.
    const int leafHeight = doubleLeaf ? 2 * (h + f[3]) / 3 + 10 : sliding ? (h + 30) / 4 - f[3] : h + f[3];
    PutIntOrEmpty(grid, r + 1, 10, leafHeight);
    PutInt(grid, r + 1, 14, h + f[4]);
    PutInt(grid, r + 1, 18, h + f[4] + f[5]);
    Put(grid, r + 1, 15, wall);
    Put(grid, r + 1, 16, T("25"));
    PutInt(grid, r + 1, 17, q);
    PutInt(grid, r + 1, 21, q * m);
    // The fourth row is written just when the third exists and has text in column 6.
    if (n > 2 && r + 2 < grid.GetRows() && !Cell(grid, r + 2, 6).isEmpty()) {
        PutInt(grid, r + 2, 18, h + f[4] + f[6]);
        if (n >= 4)
            PutInt(grid, r + 3, 18, h + f[4] + f[7]);
    }
}

void WriteSummary(CGridCtrl& grid)
{
    struct Group {
        QString text;
        qint64 sum = 0;
    };
    QVector<Group> groups;
    qint64 pending = 0; // rows without a text wait for the next new text
    const int rows = grid.GetRows();
    for (int r = 1; r < rows; ++r) {
        const QString text = Cell(grid, r, 18);
        const int v = CellInt(Cell(grid, r, 21));
        if (text.isEmpty()) {
            pending += v;
            continue;
        }
        auto it = std::find_if(groups.begin(), groups.end(), [&](const Group& g) { return g.text == text; });
        if (it != groups.end()) {
            it->sum += v;
        } else {
            // Pending counts join a new text, not a repeated one: 990 with 4, an empty text with
            // 1, 990 with 4 and 2306 with 2 give 990*8 and 2306*3.
            groups.push_back({text, pending + v});
            pending = 0;
        }
    }
    for (int r = 1; r < rows; ++r) {
        // A line adds at most one group, so the groups fit the rows; going over every row also
        // clears what a longer summary left behind.
        const bool has = r - 1 < groups.size() && groups[r - 1].sum != 0;
        grid.SetCellText(r, 22, has ? groups[r - 1].text + QString::asprintf("*%lld", groups[r - 1].sum) : QString());
    }
}

} // namespace DoorSizes

// ---- The screen's handlers ------------------------------------------------------------------------

void CSalesBill::DoorSizeFocus(int row, int col)
{
    if (row < 0)
        return;
    if (m_gridDoorSize && m_gridDoorSize->GetChosenRow() != row)
        m_gridDoorSize->ChooseRow(row, std::max(1, col));
    if (m_gridBill)
        m_gridBill->ClearChoice();
    EnableControl(IDC_SALES_DELETE, true);
    if (!m_gridDoorSize || (col != 11 && col != 12 && col != 13))
        return;
    const QString rows = m_gridDoorSize->GetCellText(row, 26);
    if (rows.isEmpty())
        return;
    // ComputeDoor writes into the row below, so it runs for doors of two or more rows; a smaller
    // count still refreshes the summary.
    if (DoorSizes::CellInt(rows) >= 2 && row >= 1)
        DoorSizes::ComputeDoor(*m_gridDoorSize, row);
    DoorSizes::WriteSummary(*m_gridDoorSize);
    m_gridDoorSize->Invalidate();
}

void CSalesBill::OnSizeFormula()
{
    const QString picture = theApp.m_strDataDir + QStringLiteral("公式.jpg");
    if (QFile::exists(picture) && m_pfnOpenFile)
        m_pfnOpenFile(picture);
    const QString path = theApp.m_strDataDir + QStringLiteral("尺寸公式.txt");
    if (!QFile::exists(path))
        TextFile::WriteLines(path, {DoorSizes::DefaultFormulaLine()}, LineEnd::CrLf);
    // The reload has to come after the editor, or the edited formulas would not be picked up.
    RunEditorAndWait(path, 1);
    theApp.LoadSizeFormulas();
}
