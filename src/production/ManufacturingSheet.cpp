/*
 * Draws the manufacturing sheet of an order or a plan row, and the preview page, by placing texts
 * and rules at computed coordinates. A printed copy is built top down: the shared heading yields
 * T, T gives the row offsets in Rows, and texts and rulings are set from those. The offsets leave
 * out the copy's top J, which is added at the drawing calls, so a second copy can go lower on the
 * same page. LineFieldsOfGrid supplies the order's texts beforehand. DrawOrderSheet and
 * DrawPlanSheet end the page; DrawPreviewPage does not.
 */
#include "production/ManufacturingSheet.h"

#include "common/FormFrame.h"
#include "common/GridCtrl.h"
#include "core/Utf8.h"

namespace {

// A text in 50-byte lines from (x, y), 50 units apart (or `pitch`).
void Lines(CFormSurface& s, int x, int y, const QString& text, int pitch = 50)
{
    const QStringList lines = Forms::Lines50(text);
    for (int i = 0; i < lines.size(); ++i)
        s.Text(x, y + pitch * i, lines[i]);
}

// The heading shared by both screens; returns T (the title's underline) without J.
int Heading(CFormSurface& s, int j, const QString& title, const QDate& today, const QString& customer)
{
    // Head must be current before the title is measured; the body font selected further down stays
    // current for the caller.
    s.Select(FormFont::Head);
    const QSize extent = s.TextExtent(title);
    // Centred on a width of 1250, not on the 1390 of the rules: a title 450 wide starts at (1250 -
    // 450) / 2 = 400.
    const int xt = (1250 - extent.width()) / 2;
    const int t = 30 + extent.height();
    s.Text(xt, j + 30, title);
    s.Line(xt, j + t, xt + extent.width(), j + t);
    Forms::Logo(s, xt, j + 20, j + 90);
    s.Select(FormFont::Body);
    Forms::DateLine(s, j + t + 10, today);
    s.Text(10, j + t + 10, T("客户:") + customer);
    return t;
}

// Vertical offsets of one copy, without J: the text of the value row, the rule y0 under its first
// line, then the rules r1 to r7.
struct Rows {
    int yv, y0, r1, r2, r3, r4, r5, r6, r7;
};

Rows RowsFrom(int yv, int y0, int r1)
{
    // The last band, r6 to r7, is 100 high, the steps before it 50: r1 = 230 gives r2 = 280, r6 =
    // 480 and r7 = 580.
    return {yv, y0, r1, r1 + 50, r1 + 100, r1 + 150, r1 + 200, r1 + 250, r1 + 350};
}

// shortBottom is where the rules around the size and quantity columns stop: r2 for an order, whose
// lines can reach down that far, and y0 for a plan row.
void Rulings(CFormSurface& s, int j, int t, const Rows& r, int shortBottom)
{
    s.Line(540, j + r.y0, 1390, j + r.y0);
    for (int y : {r.y0, r.r1, r.r2, r.r4, r.r6, r.r7})
        s.Line(0, j + y, 1390, j + y);
    // r3 and r5 are ruled only right of x 1035, so the left part keeps bands 100 high, room for
    // two text lines, while the process column is divided every 50.
    for (int y : {r.r1, r.r3, r.r5})
        s.Line(1035, j + y, 1390, j + y);
    for (int x : {0, 140, 1390})
        s.Line(x, j + t + 50, x, j + r.r7);
    for (int x : {1035, 1190})
        s.Line(x, j + t + 50, x, j + r.r6);
    for (int x : {540, 635, 895, 975})
        s.Line(x, j + t + 50, x, j + shortBottom);
}

void ValueLabels(CFormSurface& s, int j, int y)
{
    s.Text(40, j + y, T("型号"));
    s.Text(555, j + y, T("规格"));
    s.Text(905, j + y, T("数量"));
    s.Text(1045, j + y, T("交货日期"));
}

// One copy of the order query's sheet at J; returns r7 (without J).
int OrderCopy(CFormSurface& s, const ORDER_SHEET& sh, int j)
{
    const double scale = Forms::Scale(s.Dpi());
    const int focus = sh.row >= 1 && sh.row < int(sh.rows.size()) ? sh.row : 1;
    auto cell = [&sh](int row, int field) {
        return row >= 1 && row < int(sh.rows.size()) ? sh.rows[size_t(row)][size_t(field)] : QString();
    };
    const bool ostrel = sh.title.contains(Forms::Ostrel());
    const int t = Heading(s, j, sh.title, sh.today, cell(focus, 29));
    QString number = T("№:") + sh.today.toString(QStringLiteral("yyyy")) + T("-");
    if (!sh.headerNo.isEmpty())
        number += sh.headerNo + T("-");
    number += cell(focus, 2);
    // Measured first so that the number ends at x 1390. In 2030, header number A7 and field 2 = 3
    // give №:2030-A7-3.
    s.Text(1390 - s.TextExtent(number).width(), j + t + 20, number);
    s.Line(0, j + t + 50, 1390, j + t + 50);

    Rows r;
    QString fabric, tech;
    if (!sh.multi || sh.rows.size() <= 2) { // one line prints the single-line body
        const int y0 = t + 100;
        // Only this height follows the printer scale (1.5 makes it 75); the steps in RowsFrom are
        // fixed.
        r = RowsFrom(t + 60, y0, y0 + Forms::Trunc(50 * scale));
        ValueLabels(s, j, r.yv);
        s.Text(150, j + r.yv, cell(focus, 5));
        s.Text(645, j + r.yv, cell(focus, 10));
        s.Text(985, j + r.yv, cell(focus, 7));
        s.Text(1200, j + r.yv, cell(focus, 14));
        fabric = cell(focus, 12);
        tech = cell(focus, 13);
    } else {
        const int rr = int(sh.rows.size()); // rows with the title row: one past the last line
        // The pass for row == rr is past the last line, where cell() gives empty texts: it prints
        // nothing and only adds blanks to fabric and tech.
        for (int row = 1; row <= rr; ++row) {
            const int y = row == 1 ? t + 80 : t + 130 + 40 * (row - 2);
            s.Text(1200, j + y, cell(row, 14));
            s.Text(150, j + y, cell(row, 5));
            s.Text(645, j + y, cell(row, 10));
            s.Text(985, j + y, cell(row, 7));
            if (row >= 2 && row < rr)
                s.Line(140, j + y, 1390, j + y);
            // The sheet has one fabric and one tech field, so the texts of all lines are joined,
            // parted by two blanks.
            fabric += cell(row, 12) + T("  ");
            tech += cell(row, 13) + T("  ");
        }
        // Puts r1 at the top of the last line, which then fills the band from r1 to r2. Three
        // lines: rr = 4, k = 5, r1 = t + 170, the y of row 3 above.
        const int k = std::max(rr + 1, 3);
        r = RowsFrom(t + 80, t + 130, t + 40 * k - 30);
        ValueLabels(s, j, r.yv);
    }
    if (!ostrel)
        s.Text(40, j + r.y0 + 10, T("颜色"));
    s.Text(40, j + r.r2 + 10, T("面料"));
    Lines(s, 150, j + r.r2 + 10, fabric);
    s.Text(40, j + r.r4 + 10, T("技术"));
    s.Text(40, j + r.r5 + 10, T("要求"));
    Lines(s, 150, j + r.r4 + 10, tech);
    s.Text(40, j + r.r6 + 30, T("备注"));
    Lines(s, 150, j + r.r6 + 10, cell(focus, 9));

    if (!ostrel) {
        // The band below r6 is 100 high without a rule in its middle, so the sixth name is set 50
        // below the fifth.
        const int ys[] = {r.r2, r.r3, r.r4, r.r5, r.r6, r.r6 + 50};
        for (int i = 0; i < 6; ++i)
            s.Text(1045, j + ys[i] + 10, sh.processNames[size_t(i)]);
    } else if (cell(focus, 4).contains(T("席梦思"))) {
        const char* labels[] = {"裁    剪", "缝    纫", "打    底", "围    边", "包    装"};
        const int ys[] = {r.r2, r.r3, r.r4, r.r5, r.r6};
        for (int i = 0; i < 5; ++i)
            s.Text(1045, j + ys[i] + 10, T(labels[i]));
    } else {
        // Six names need one row more than the five above, so this list starts at r1 instead of
        // r2.
        const char* labels[] = {"扪    工", "车    工", "裁    工", "海    棉", "木    工", "制    垫"};
        const int ys[] = {r.r1, r.r2, r.r3, r.r4, r.r5, r.r6};
        for (int i = 0; i < 6; ++i)
            s.Text(1045, j + ys[i] + 10, T(labels[i]));
    }
    Rulings(s, j, t, r, r.r2);
    return r.r7;
}

// One copy of a plan row's sheet at J. It has a single line, and r1 lies an unscaled 50 below y0,
// so r7 is t + 500; DrawPlanSheet relies on that when it places the second copy.
void PlanCopy(CFormSurface& s, const PLAN_SHEET& sh, int j)
{
    const PLAN_ROW& c = sh.row;
    const bool ostrel = sh.title.contains(Forms::Ostrel());
    const int t = Heading(s, j, sh.title, sh.today, c[5]);
    s.Text(1240, j + t + 20, T("No:") + c[3]);
    s.Line(0, j + t + 50, 1390, j + t + 50);
    const int y0 = t + 100;
    const Rows r = RowsFrom(t + 60, y0, y0 + 50);
    ValueLabels(s, j, r.yv);
    s.Text(150, j + r.yv, c[6]);
    s.Text(645, j + r.yv, c[7]);
    s.Text(985, j + r.yv, c[9]);
    s.Text(1200, j + r.yv, c[14]);
    s.Text(40, j + r.y0 + 10, T("颜色"));
    s.Text(150, j + r.y0 + 10, c[10]);
    s.Text(40, j + r.r1 + 10, T("面料"));
    s.Text(40, j + r.r2 + 10, T("技术"));
    s.Text(40, j + r.r3 + 10, T("要求"));
    Lines(s, 150, j + r.r2 + 10, c[11]);
    s.Text(40, j + r.r4 + 10, T("检验"));
    s.Text(40, j + r.r5 + 10, T("记录"));
    s.Text(40, j + r.r6 + 30, T("备注"));
    Lines(s, 150, j + r.r6 + 10, c[13]);
    const char* fixed[] = {"扪    工", "车    工", "裁    工", "海    棉", "木    工", "制    垫"};
    const int ys[] = {r.y0, r.r1, r.r2, r.r3, r.r4, r.r5};
    for (int i = 0; i < 6; ++i)
        s.Text(1045, j + ys[i] + 10, ostrel ? T(fixed[i]) : sh.processNames[size_t(i)]);
    Rulings(s, j, t, r, r.y0);
}

} // namespace

std::vector<LINE_FIELDS> LineFieldsOfGrid(const IGridPrintSource& grid, const std::array<int, 39>& columnMap,
                                          int only)
{
    // One entry for each grid row, and at least one, so an index means the same row in both even
    // when `only` leaves the others empty.
    std::vector<LINE_FIELDS> rows(size_t(std::max(grid.GetRows(), 1)));
    for (int r = 1; r < grid.GetRows(); ++r)
        for (int f = 1; f < 39 && (only < 1 || r == only); ++f) {
            const int col = columnMap[size_t(f)];
            if (col > 0 && col < grid.GetCols())
                rows[size_t(r)][size_t(f)] = grid.GetCellText(r, col);
        }
    return rows;
}

// Prints one copy, or two on the same page when the title contains the Ostrel text and field 4 of
// the focused line contains 沙发. The second starts 40 below the first one's last rule: r7 = 580
// puts it at 620.
void DrawOrderSheet(CFormSurface& s, const ORDER_SHEET& sheet)
{
    const int r7 = OrderCopy(s, sheet, 0);
    // The same fallback as in OrderCopy, so the test looks at the line that was drawn.
    const int focus = sheet.row >= 1 && sheet.row < int(sheet.rows.size()) ? sheet.row : 1;
    const bool sofa = focus < int(sheet.rows.size()) && sheet.rows[size_t(focus)][4].contains(T("沙发"));
    if (sheet.title.contains(Forms::Ostrel()) && sofa)
        OrderCopy(s, sheet, r7 + 40);
    s.EndPage();
}

void DrawPlanSheet(CFormSurface& s, const PLAN_SHEET& sheet)
{
    PlanCopy(s, sheet, 0);
    if (sheet.title.contains(Forms::Ostrel())) {
        // PlanCopy leaves the body font selected, so Head is set again before measuring. The sum
        // is t + 520, which is 20 below the first copy's r7.
        s.Select(FormFont::Head);
        PlanCopy(s, sheet, 30 + s.TextExtent(sheet.title).height() + 520);
    }
    s.EndPage();
}

void DrawPreviewPage(CFormSurface& s, const PREVIEW_PAGE& p)
{
    const LINE_FIELDS& g = p.line;
    s.Select(FormFont::Body);
    s.Text(180, 10, T("生产制造单"));
    s.Line(180, 27, 375, 27);
    s.Text(210, 30, T("日期:") + p.today.toString(QStringLiteral("yyyy年MM月dd日 ")));
    // The line's own customer comes first; p.customer fills in only when field 29 is empty.
    s.Text(10, 30, T("客户:") + (g[29].isEmpty() ? p.customer : g[29]));
    QString number = T("No:") + g[2];
    if (!p.noSuffix.isEmpty())
        number += T("-") + p.noSuffix;
    s.Text(500, 30, number);
    const struct {
        const char* label;
        int x, y;
    } labels[] = {{"名称", 20, 50},     {"规格", 220, 50},    {"数量", 420, 50},    {"交货日期", 496, 50},
                  {"面料", 20, 100},    {"技术要求", 5, 140}, {"检验记录", 5, 170}, {"备注", 20, 200}};
    for (const auto& l : labels)
        s.Text(l.x, l.y, T(l.label));
    s.Text(70, 50, g[5]);
    s.Text(270, 50, g[10]);
    s.Text(470, 50, g[7]);
    s.Text(570, 50, g[14]);
    if (p.twoLines) {
        s.Text(270, 70, p.nextSize);
        s.Text(470, 70, p.nextQuantity);
    }
    Lines(s, 70, 90, g[12], 20);
    Lines(s, 70, 130, g[13], 20);
    Lines(s, 70, 190, g[9], 20);
    // The names at y 70 to 170 fill the six rows, each 20 high, between the rules at 68 and 188.
    for (int i = 0; i < 6; ++i)
        s.Text(501, 70 + 20 * i, p.processNames[size_t(i)]);
    for (int y : {48, 68, 88, 128, 168, 188, 228})
        s.Line(3, y, 645, y);
    s.Line(268, 68, 645, 68);
    // Like r3 and r5 on the printed sheet, these rules halve the bands for the process column
    // alone.
    s.Line(488, 108, 645, 108);
    s.Line(488, 148, 645, 148);
    for (int x : {3, 68, 645})
        s.Line(x, 48, x, 228);
    for (int x : {210, 260, 410, 460})
        s.Line(x, 48, x, 68);
    for (int x : {488, 565})
        s.Line(x, 48, x, 188);
}
