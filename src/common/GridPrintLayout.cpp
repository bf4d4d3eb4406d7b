#include "common/GridPrintLayout.h"

#include "db/ValueText.h"

#include "core/Gbk.h"
#include "common/Capitals.h"
#include "common/PrintGlobals.h"
#include "core/LongJob.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

const QString kBatchTitle = QStringLiteral("Ostrel家具有限公司批发送货单");
const QString kIntakeTitle = QStringLiteral("山东Ostrel家具有限公司入库单");
constexpr int kMaxPadding = 4000; // blanks added to one text at most
// The widest an automatic column grows to fit its texts, in heights of the table font (a
// Chinese character is about as wide as the font is high)
constexpr int kAutoWidthFonts = 10;

bool IsPriceHeader(const QString& h)
{
    return h == QStringLiteral("单价") || h == QStringLiteral("金额");
}

bool IsTextHeader(const QString& h)
{
    static const QStringList kText = {QStringLiteral("产品"), QStringLiteral("名称"), QStringLiteral("产品名称"),
                                      QStringLiteral("规格型号"), QStringLiteral("备注"),
                                      QStringLiteral("收支名称")};
    return kText.contains(h);
}

int Width(const IPrintMeasure& m, const QString& text, int h, bool bold = false)
{
    return m.TextSize(text, h, bold).width();
}

QString Blanks(int n)
{
    return QString(n, QLatin1Char(' '));
}

// The fewest blanks n (0 … kMaxPadding) for which enough(n) holds, where enough holds for
// every n from some count on; kMaxPadding when it never does. The count is guessed from the
// widths of the text and of a blank (widths add up in a line of one font) and then checked
// with the measure itself: a text is measured a few times, not once per blank.
int FewestBlanks(int guess, const std::function<bool(int)>& enough)
{
    int n = std::clamp(guess, 0, kMaxPadding);
    if (enough(n)) {
        while (n > 0 && enough(n - 1))
            --n;
        return n;
    }
    while (n < kMaxPadding && !enough(n + 1))
        ++n;
    return std::min(n + 1, kMaxPadding);
}

// How many blanks of font h make up the room between width and target (rounded up).
int BlanksFor(int target, int width, int h, const IPrintMeasure& m)
{
    const int blank = std::max(1, Width(m, QStringLiteral(" "), h));
    return target > width ? (target - width + blank - 1) / blank : 0;
}

QString PadFront(QString text, int target, int h, const IPrintMeasure& m)
{
    const int n = FewestBlanks(BlanksFor(target, Width(m, text, h), h, m),
                               [&](int k) { return Width(m, Blanks(k) + text, h) >= target; });
    return Blanks(n) + text;
}

// Blanks before the text while it stays within target: it ends at target at most.
QString PadFrontWithin(QString text, int target, int h, const IPrintMeasure& m)
{
    // the most blanks that keep it within target: one fewer than the fewest that do not
    const int n = FewestBlanks(BlanksFor(target, Width(m, text, h), h, m),
                               [&](int k) { return Width(m, Blanks(k + 1) + text, h) > target; });
    return Blanks(n) + text;
}

// Blanks taken in turn before and after the text until it is as wide as target.
QString PadBoth(QString text, int target, int h, const IPrintMeasure& m)
{
    auto both = [&](int k) { return Blanks((k + 1) / 2) + text + Blanks(k / 2); };
    const int n = FewestBlanks(BlanksFor(target, Width(m, text, h), h, m),
                               [&](int k) { return Width(m, both(k), h) >= target; });
    return both(n);
}

// The largest font height from *fontH down to minFont at which text is at most room wide
// (minFont when none is): guessed from the width at *fontH, then checked with the measure.
void ShrinkToFit(const QString& text, int room, int minFont, int* fontH, const IPrintMeasure& m)
{
    const int top = *fontH;
    if (top <= minFont)
        return;
    const int wide = Width(m, text, top);
    if (wide <= room)
        return;
    int h = std::clamp(int(qint64(top) * std::max(room, 0) / std::max(wide, 1)), minFont, top - 1);
    if (Width(m, text, h) <= room) {
        while (h + 1 < top && Width(m, text, h + 1) <= room)
            ++h;
    } else {
        while (h > minFont && Width(m, text, h) > room)
            --h;
    }
    *fontH = h;
}

// A cell text brought inside its column: a wide text is printed smaller, down to
// minFont; what is still too wide loses characters at its end (cut): a cell never runs into
// the next column.
QString FitCell(QString text, int room, int minFont, bool cut, int* fontH, const IPrintMeasure& m)
{
    if (room < 1 || text.isEmpty())
        return text;
    ShrinkToFit(text, room, minFont, fontH, m);
    if (!cut)
        return text;
    while (!text.isEmpty() && Width(m, text, *fontH) > room)
        text.chop(text.size() >= 2 && text.at(text.size() - 1).isLowSurrogate() ? 2 : 1);
    return text;
}

} // namespace

double PrintScale(int dpi)
{
    return dpi >= 600 ? dpi / 180.0 : 1.0;
}

int PrintPageCount(int gridRows, int rowsPerPage)
{
    if (rowsPerPage < 1 || gridRows <= 2)
        return 1;
    return (rowsPerPage + gridRows - 2) / rowsPerPage;
}

QString FormatPriceCell(const QString& text)
{
    QString t = text;
    if (t.startsWith(QLatin1Char('.')))
        t.prepend(QLatin1Char('0'));
    const qsizetype dot = t.indexOf(QLatin1Char('.'));
    if (!t.isEmpty() && dot < 0)
        t += QStringLiteral(".00");
    else if (dot >= 0 && t.size() - dot - 1 == 1)
        t += QLatin1Char('0');
    return t;
}

double LeadingDouble(const QString& text)
{
    return ValueText::Leading(text);
}

QString TotalsLine(const QString& label, double amount, int width, int fontHeight, const IPrintMeasure& m)
{
    QString left = label + AmountInCapitals(amount).replace(QStringLiteral("零零"), QStringLiteral("零"));
    const QString right = QStringLiteral("(小写:") + FormatThousands(amount) + QStringLiteral("元)");
    // blanks while one more still leaves the line inside the width: the closing ")" stays
    // off the table's right border
    const int n = FewestBlanks(BlanksFor(width, Width(m, left + right, fontHeight), fontHeight, m), [&](int k) {
        return Width(m, left + Blanks(k + 1) + right, fontHeight) > width;
    });
    return left + Blanks(n) + right;
}

GridPrintColumns ComputePrintColumns(const IGridPrintSource& grid, int bodyFont, double scale,
                                     const IPrintMeasure& m, int* modes, CJobProgress* job)
{
    const int body = std::max(1, bodyFont);
    const int cols = std::max(0, grid.GetCols());
    const int rows = std::max(0, grid.GetRows());
    GridPrintColumns out;
    out.width.fill(0, cols);
    out.left.fill(0, cols);
    modes[0] = 1;
    if (cols == 0)
        return out;
    out.width[0] = 2 * body + 20;
    for (int i = 1; i < cols && i < PRINT_COLUMNS; ++i) {
        if (modes[i] == 0)
            continue;
        if (modes[i] == PRINT_FIT_TEXT) {
            if (grid.IsColHidden(i))
                modes[i] = 0;
            else
                out.width[i] = 1; // grows to its widest text below
            continue;
        }
        const double w = grid.IsColHidden(i) ? 0.0 : std::max(0, grid.GetColPixels(i));
        double v = std::trunc(w * w / (1.5 * body));
        if (v < 1) {
            modes[i] = 0; // stays unprinted until a screen sets it again
            continue;
        }
        const double headerWidth = Gbk::ByteLength(grid.GetCellText(0, i)) * scale;
        if (headerWidth > v)
            v = std::trunc(headerWidth);
        if (modes[i] > 1)
            v = modes[i];
        out.width[i] = int(std::min(v * scale, 1.0e7));
    }
    // automatic columns grow to their widest text, header row included, up to a cap: a long
    // text is printed smaller and cut in its cell rather than widen the table until the page
    // must shrink it out of reading
    const int cap = kAutoWidthFonts * body;
    for (int i = 0; i < cols && i < PRINT_COLUMNS; ++i) {
        if ((modes[i] != 1 && modes[i] != PRINT_FIT_TEXT) || out.width[i] <= 0)
            continue;
        const bool price = IsPriceHeader(grid.GetCellText(0, i));
        for (int r = 0; r < rows; ++r) {
            if (job && r % 1024 == 0) {
                job->ThrowIfStopAsked();
                job->SetProgress(qint64(i) * rows + r, qint64(cols) * rows);
            }
            QString text = grid.GetCellText(r, i);
            if (price && !text.contains(QLatin1Char('.')))
                text += QStringLiteral(".00");
            const int tw = Width(m, text, body);
            if (tw > out.width[i])
                out.width[i] = std::max(out.width[i], std::min(tw + 2 * body, cap));
        }
    }
    int x = 0;
    for (int i = 0; i < cols; ++i) {
        out.left[i] = x;
        x += out.width[i];
    }
    out.tableWidth = x;
    return out;
}

GridPageLayout LayoutGridPage(const GridPageInput& in, const GridPrintColumns& cols, const IPrintMeasure& m)
{
    GridPageLayout out;
    const IGridPrintSource& grid = *in.grid;
    const int rows = grid.GetRows();
    const int nCols = int(cols.width.size());
    const int R = in.nEndRow - in.nFirstRow;

    // 1. page counter
    out.nPages = PrintPageCount(rows, R);
    out.nPage = R >= 1 ? (in.nEndRow - 1) / R : 1;
    if (out.nPages > 1)
        out.strCounter = QStringLiteral("第%1页 共%2页").arg(out.nPage).arg(out.nPages);

    // 2.-3. scale and fonts
    const double s = PrintScale(in.nDpi);
    const int head = std::max(1, in.nHeadFont);
    const int body = std::max(1, in.nBodyFont);
    const int small = std::max(1, int(20 * s));
    const QSize titleSize = m.TextSize(in.strTitle, head, true);
    auto text = [&](int x, int y, const QString& t, int h, bool bold = false) {
        if (!t.isEmpty())
            out.texts.push_back(PrintTextItem{x, y, t, h, bold});
    };
    auto rule = [&](int x1, int y1, int x2, int y2, int width = 1) {
        out.rules.push_back(PrintRule{x1, y1, x2, y2, width});
    };

    // 4. columns
    const int left = in.nLeft;
    const int tableWidth = cols.tableWidth;
    const int right = left + tableWidth;
    out.nTableRight = right;

    // 5.-6. title, underline, logo
    const bool batch = in.strTitle.contains(kBatchTitle);
    int top = std::max(in.nTop, 35);
    if (batch)
        top += 50;
    const int titleX = left + (tableWidth - titleSize.width()) / 2;
    text(titleX, top, in.strTitle, head, true);
    const int underline = top + titleSize.height();
    rule(titleX, underline, titleX + titleSize.width(), underline);
    if (in.bHasLogo)
        out.logoRect = QRect(titleX - 150, top - 35, 140, 100);

    // 7. date line and row height
    int y = underline + 20;
    const QString date = !in.strText3.isEmpty()
                             ? in.strText3
                             : QStringLiteral("日期:") + in.today.toString(QStringLiteral("yyyy年MM月dd日 "));
    const QSize dateSize = m.TextSize(date, body, false);
    int rowH = dateSize.height() + 20;
    int p = 0;
    if (batch) {
        const int q = 900 / (std::max(R, 0) + 7);
        p = q < 70 ? 0 : q - 70;
        rowH = std::max(rowH + 2 * p, 70);
    }
    out.nRowHeight = rowH;

    // 8. the caller's line above the table, the date centred on the same line
    QString text2 = in.strText2.trimmed();
    if (!text2.isEmpty()) {
        const qsizetype blank = text2.indexOf(QLatin1Char(' '));
        if (blank >= 0) {
            const QString head2 = text2.left(blank);
            QString tail = text2.mid(blank);
            for (int n = 0; n < kMaxPadding && Width(m, head2 + tail, body) < tableWidth; ++n)
                tail.prepend(QLatin1Char(' '));
            text2 = head2 + tail;
        }
        text2.replace(QLatin1Char('_'), QLatin1Char(' '));
        text(left + 15, y, text2, body);
    }
    text(left + (tableWidth - dateSize.width()) / 2, y, date, body);
    y += titleSize.height();

    // 9. header row
    QStringList headers;
    for (int c = 0; c < nCols; ++c)
        headers << grid.GetCellText(0, c);
    for (int c = 0; c < nCols; ++c) {
        if (!cols.IsPrinted(c))
            continue;
        const int target = cols.width[c] - 50;
        const QString h = c == 0 ? PadFront(headers[c], target, body, m) : PadBoth(headers[c], target, body, m);
        text(cols.left[c] + left + 15, y + p + 3, h, body);
    }
    rule(left, y - 11, right, y - 11);
    rule(left, y - 10, right, y - 10);

    // 10. data rows
    const int dataEnd = std::min(in.nEndRow, rows);
    const int nSlots = in.bFillEmpty ? std::max(R, 0) : std::max(dataEnd - in.nFirstRow, 0);
    for (int k = 0; k < nSlots; ++k) {
        const int g = in.nFirstRow + k;
        const int yr = y + (k + 1) * rowH;
        rule(left, yr - 10, right, yr - 10);
        if (g >= rows || g < 0)
            continue; // an empty row filling the last page
        for (int c = 0; c < nCols; ++c) {
            if (!cols.IsPrinted(c))
                continue;
            const int w = cols.width[c];
            const QString& h = headers[c];
            QString cell = grid.GetCellText(g, c);
            int fontH = body;
            if (c == 0) {
                cell = PadFront(cell, w - 50, body, m);
            } else if (IsTextHeader(h)) {
                // a long remark is printed smaller, as far as it must to fit the room its
                // cell gives it, and is not cut
                if (h == QStringLiteral("备注"))
                    ShrinkToFit(cell, w - 20, 1, &fontH, m);
                // a long name is printed smaller, and cut when even that is too wide
                cell = FitCell(cell, w - 20, std::max(1, body * 2 / 3), true, &fontH, m);
            } else if (IsPriceHeader(h)) {
                cell = FormatPriceCell(cell);
                if (h == QStringLiteral("金额"))
                    out.dSum += LeadingDouble(cell);
                cell = PadFront(cell, w - 30, body, m);
                // figures are never cut: only printed smaller
                cell = FitCell(cell, w - 20, std::max(1, body / 2), false, &fontH, m);
            } else {
                cell = PadBoth(cell, w - 50, body, m);
                if (Width(m, cell, fontH) > w - 20)
                    cell = FitCell(cell.trimmed(), w - 20, std::max(1, body * 2 / 3), true, &fontH, m);
            }
            text(cols.left[c] + left + 15, yr + p + 3, cell, fontH);
        }
    }

    // 11. table frame
    const int bottom = y + (nSlots + 1) * rowH;
    rule(left, bottom - 10, right, bottom - 10);
    rule(left, bottom - 9, right, bottom - 9);
    for (int c = 1; c < nCols; ++c) {
        if (cols.IsPrinted(c))
            rule(left + cols.left[c], y - 11, left + cols.left[c], bottom - 9);
    }

    // 12. totals and the remark line, each ruled
    double sum = out.dSum;
    double amount = in.dPrintAmount;
    if (in.strTitle.contains(kIntakeTitle)) {
        sum = std::trunc(sum);
        amount = std::trunc(amount);
    }
    int line = bottom; // top of the next line under the table
    auto ruledLine = [&](const QString& t, int fontH) {
        text(left + 15, line + 3, t, fontH);
        rule(left, line + rowH - 10, right, line + rowH - 10);
        rule(left, line + rowH - 9, right, line + rowH - 9);
        line += rowH;
    };
    // the lines end as far inside the right border as they start inside the left one
    const int lineWidth = right - (left + 15) - 15;
    // a totals line wider than a narrow table is printed smaller, as far as it must to end
    // inside the border (its figures are never cut): at the largest font it fits in, however
    // small the table
    auto totals = [&](const QString& label, double value) {
        int fontH = body;
        ShrinkToFit(TotalsLine(label, value, lineWidth, body, m), lineWidth, 1, &fontH, m);
        ruledLine(TotalsLine(label, value, lineWidth, fontH, m), fontH);
    };
    if (sum != 0)
        totals(QStringLiteral("合计金额："), sum);
    if (amount != 0 && amount != sum)
        totals(QStringLiteral("总计金额："), amount);
    if (!in.strRemark.isEmpty())
        ruledLine(in.strRemark, body);
    const int frameBottom = line - 9;
    rule(left, y - 11, left, frameBottom, 3);
    rule(right, y - 11, right, frameBottom, 3);

    // 13. the caller's line under the table, then the page counter
    text(left + 15, line + 3, in.strText1, body);
    line += rowH;
    if (!out.strCounter.isEmpty()) {
        const QString counter = PadFrontWithin(out.strCounter, right - (left + 15) - 15, body, m);
        text(left + 15, line + 3, counter, body);
        line += rowH;
    }

    // 14. the remark printed under every grid
    for (const QString& r : in.commonRemark) {
        if (r.isEmpty())
            continue;
        text(left + 15, line + 3, r, body);
        line += rowH;
    }

    // 15. colour legend beside the table
    if (!in.legend.isEmpty()) {
        const int lineH = m.TextSize(in.legend.first(), small, false).height();
        int ly = titleSize.height() + lineH + rowH + top + 5;
        for (const QString& l : in.legend) {
            text(right + 10, ly, l, small);
            ly += lineH;
        }
    }
    return out;
}

int LayoutBottom(const GridPageLayout& layout, const IPrintMeasure& m)
{
    int bottom = 0;
    for (const PrintRule& r : layout.rules)
        bottom = std::max({bottom, r.y1, r.y2});
    for (const PrintTextItem& t : layout.texts)
        bottom = std::max(bottom, t.y + m.TextSize(t.text, t.fontHeight, t.bold).height());
    return bottom;
}

QRect LayoutExtent(const GridPageLayout& layout, const IPrintMeasure& m)
{
    QRect r = layout.logoRect;
    for (const PrintRule& rule : layout.rules)
        r |= QRect(QPoint(std::min(rule.x1, rule.x2), std::min(rule.y1, rule.y2)),
                   QPoint(std::max(rule.x1, rule.x2), std::max(rule.y1, rule.y2)));
    for (const PrintTextItem& t : layout.texts)
        if (!t.text.isEmpty())
            r |= QRect(QPoint(t.x, t.y), m.TextSize(t.text, t.fontHeight, t.bold));
    return r;
}

int RowsPerPageThatFit(const GridPageInput& in, const GridPrintColumns& cols, const IPrintMeasure& m, int wanted,
                       int pageHeight)
{
    const int rows = in.grid ? in.grid->GetRows() : 0;
    const int want = std::max(1, std::min(wanted, std::max(1, rows - 1)));
    if (pageHeight <= 0 || rows < 2)
        return want;
    // a page of one row, counted with the page counter and both totals lines that any page
    // may carry besides
    GridPageInput probe = in;
    probe.nFirstRow = 1;
    probe.nEndRow = 2;
    probe.bFillEmpty = true;
    const GridPageLayout one = LayoutGridPage(probe, cols, m);
    const int rowH = std::max(1, one.nRowHeight);
    const int extra = (one.strCounter.isEmpty() ? rowH : 0) + 2 * rowH;
    const int fit = 1 + (pageHeight - LayoutBottom(one, m) - extra) / rowH;
    return std::max(1, std::min(want, fit));
}
