/*
 * Draws the process-flow cards of production plan rows, two cards to a page. FlowCardsOf first
 * turns the title and the eight process names into two card descriptions: labels, plan columns and
 * ticket heads. DrawFlowCards then draws both for each plan row, placing the second below the
 * bottom line that the first one returns, and ends the page. Positions are given in unscaled units
 * and converted with the scale of the surface's resolution, except for a few small fixed offsets.
 */
#include "production/FlowCards.h"

#include "common/FormFrame.h"
#include "core/Utf8.h"

namespace {

// One card at Yk; returns the bottom line of its process table.
int DrawCard(CFormSurface& s, const FLOW_CARD& card, const PLAN_ROW& c, int yk, int left, int top)
{
    const double k = Forms::Scale(s.Dpi());
    // Scales only the distance, not the base, so calls can be chained from positions that are
    // already in surface units.
    auto at = [k](int base, double d) { return Forms::Trunc(base + d * k); };
    const int L = left;
    s.Select(FormFont::Head);
    const QSize extent = s.TextExtent(card.title);
    // Centres the title over the card's 840 units: at scale 1 a title 240 wide leaves 600 and
    // starts 300 right of the margin. A title wider than the card starts at twice the margin
    // instead.
    const int room = Forms::Trunc(840 * k) - extent.width();
    const int tx = room < 0 ? 2 * L : L + room / 2;
    s.Text(tx, yk + top, card.title);
    s.Line(tx, yk + top + extent.height(), tx + extent.width(), yk + top + extent.height());
    Forms::Logo(s, tx, yk + top, yk + top + 60);

    s.Select(FormFont::Body);
    // The body is measured from the bottom of the title, so a taller head font moves the whole
    // table down.
    const int yc = yk + extent.height() + top;
    const int x2 = at(L, 540);
    s.Text(L, at(yc, 50), T("交货日期:") + c[14]);
    s.Text(x2, at(yc, 50), T("下单日期:") + c[2]);
    s.Text(L, at(yc, 100), T("单号:") + c[3]);
    s.Text(x2, at(yc, 100), T("订货单位:") + c[5]);
    s.Text(L, at(yc, 150), T("型号:") + c[6]);
    s.Text(x2, at(yc, 150), T("规格:") + c[7]);
    s.Text(L, at(yc, 200), T("颜色:") + c[10]);
    // The requirement text may take several lines, 50 units apart; only the first carries the
    // label.
    const QStringList tech = Forms::Lines56(c[11]);
    int y = at(yc, 250);
    for (int i = 0; i < tech.size(); ++i) {
        s.Text(L, y, i == 0 ? T("技术要求:") + tech[i] : tech[i]);
        y = at(y, 50);
    }
    s.Text(at(L, 70), at(yc, 360), T("项目"));
    s.Text(at(L, 10), at(yc, 400), T("工序"));
    const struct {
        const char* text;
        double dx;
    } heads[] = {{" 规定完成时间", 140}, {" 实际完成时间", 340}, {"  完成人", 540}, {"   质检", 690}};
    for (const auto& h : heads)
        s.Text(at(L, h.dx), at(yc, 380), T(h.text));
    for (int i = 0; i < 4; ++i) {
        const int ry = at(yc, 450 + 50 * i);
        s.Text(L, ry, card.rows[i]);
        // Column 0 means that the row has no scheduled day, so its cell stays blank for writing by
        // hand.
        if (card.columns[i] > 0)
            s.Text(at(L, 200), ry, c[size_t(card.columns[i])]);
    }
    const int right = at(L, 840);
    const int tableTop = at(yc, 350);
    const int bottom = at(yc, 650);
    s.Line(L, tableTop, right, tableTop);
    // The lines run 10 above the text of each process row, an offset that does not scale.
    for (int d : {450, 500, 550, 600})
        s.Line(L, at(yc, d) - 10, right, at(yc, d) - 10);
    s.Line(L, bottom, right, bottom);
    for (double dx : {0.0, 140.0, 340.0, 540.0, 690.0, 840.0})
        s.Line(at(L, dx), tableTop, at(L, dx), bottom);
    // The diagonal splits the corner cell between its two headings.
    s.Line(L, tableTop, at(L, 140), at(yc, 450) - 10);

    const int ty = yk + top;
    for (int j = 0; j < 4; ++j) {
        // Tickets stand 266 units apart: 960, 1226, 1492 and 1758. The right edge below is the
        // next ticket's text position less 40, and the next frame starts 20 before that position,
        // which leaves a gap of 20 between frames.
        const int x = at(L, 960 + 266 * j);
        const QString lines[] = {card.tickets[j],
                                 T("单号:") + c[3],
                                 T("客户:") + c[5],
                                 T("型号:") + c[6],
                                 T("规格:") + c[7],
                                 Forms::PrefixBytes(T("颜色:") + c[10], 14),
                                 Forms::PrefixBytes(T("技术要求:") + c[11], 14)};
        for (int i = 0; i < 7; ++i)
            s.Text(x, at(ty, 50 * (i + 1)), lines[i]);
        // Drops the first five characters to fit the narrow ticket: 2024-05-17 becomes 05-17.
        s.Text(x, at(ty, 600), T("交货日期:") + c[14].mid(5));
        s.Text(x, at(ty, 650), T("完成时间:"));
        const int x1 = x - 20;
        const int xr = at(L, 1226 + 266 * j) - 40;
        const int yb = at(ty, 700);
        s.Line(x1, ty, xr, ty);
        s.Line(xr, ty, xr, yb);
        s.Line(xr, yb, x1, yb);
        s.Line(x1, yb, x1, ty);
    }
    return bottom;
}

} // namespace

std::array<FLOW_CARD, 2> FlowCardsOf(const QString& title, const std::array<QString, 8>& n)
{
    std::array<FLOW_CARD, 2> cards;
    auto fill = [](FLOW_CARD& c, const QString& name, std::array<QString, 4> rows, std::array<int, 4> columns,
                   std::array<QString, 4> tickets) {
        c.title = name;
        for (int i = 0; i < 4; ++i) {
            c.rows[i] = rows[size_t(i)];
            c.columns[i] = columns[size_t(i)];
            c.tickets[i] = tickets[size_t(i)];
        }
    };
    // The first match wins, so a title holding both firm words gets this variant. Here the first
    // card's last row is the eighth process, without a day, while its last ticket is the fourth
    // process.
    if (title.contains(Forms::Lumeo())) {
        fill(cards[0], T("木工工艺流程卡"), {n[0], n[1], n[2], n[7]}, {16, 17, 18, 0}, {n[0], n[1], n[2], n[3]});
        fill(cards[1], T("油工工艺流程卡"), {n[3], n[4], n[5], n[6]}, {19, 20, 21, 22}, {n[4], n[5], n[6], n[7]});
    } else if (title.contains(Forms::Ostrel())) {
        fill(cards[0], T("木架工艺流程卡"), {T(" 下弯料"), T(" 下直料"), T("  组装"), T("  打底")}, {18, 19, 20, 21},
             {T("      下弯料"), T("      下直料"), T("      组装"), T("      割海绵")});
        fill(cards[1], T("沙发工艺流程卡"), {T("  裁剪"), T("  缝纫"), T("  扪工"), T("  入库")}, {16, 17, 22, 0},
             {T("      裁剪"), T("      缝纫"), T("      扪工"), T("       打底")});
    } else {
        // For other titles the names are split four and four in order; the eighth process has no
        // plan column.
        fill(cards[0], T("工艺流程卡1"), {n[0], n[1], n[2], n[3]}, {16, 17, 18, 19}, {n[0], n[1], n[2], n[3]});
        fill(cards[1], T("工艺流程卡2"), {n[4], n[5], n[6], n[7]}, {20, 21, 22, 0}, {n[4], n[5], n[6], n[7]});
    }
    return cards;
}

void DrawFlowCards(CFormSurface& s, const QString& title, const std::vector<PLAN_ROW>& rows, int left, int top,
                   const std::array<QString, 8>& processNames)
{
    const std::array<FLOW_CARD, 2> cards = FlowCardsOf(title, processNames);
    for (const PLAN_ROW& row : rows) {
        const int bottom = DrawCard(s, cards[0], row, 0, left, top);
        // DrawCard adds the top margin itself, so the second title lies twice the margin plus 50
        // below the first table.
        DrawCard(s, cards[1], row, bottom + top + 50, left, top);
        s.EndPage();
    }
}
