/*
 * Builds the text of a manufacturing sheet from one grid row and draws it, twice on one page, on a
 * form surface. ProductionSheetOf turns a request into plain strings and decides which of two
 * layouts applies; DrawProductionSheet only reads those strings, so preview, printer and other
 * devices get the same form. Positions run as a chain down the page, each taken from the border
 * before it, so changing one row height moves everything below it. PrintProductionSheet joins the
 * parts: the preview first, then the sheet, then the print job.
 */
#include "production/ProductionSheet.h"

#include "common/CustomerFirms.h"
#include "common/GridCtrl.h"
#include "common/FormFrame.h"
#include "common/PrintGlobals.h"
#include "core/Gbk.h"
#include "core/MessageBox.h"
#include "core/Utf8.h"
#include "core/VendaronApp.h"
#include "production/PrintPreviewDlg.h"

#include <QPainter>

#include <cmath>

namespace {

double Scale(int dpiX)
{
    // The switch is a step, not a slope: 599 dpi gives 1.0, while 600 dpi gives 3.33.
    return dpiX > 599 ? dpiX / 180.0 : 1.0;
}

// a + d·A, truncated
int Add(int base, double units, double a)
{
    return int(std::trunc(base + units * a));
}

// Texts longer than 50 bytes in pieces of 50 bytes on whole characters.
QStringList Pieces(const QString& text)
{
    QStringList pieces;
    const int length = Gbk::ByteLength(text);
    // Lengths are counted in GBK bytes, not in characters. Empty text also returns here, as one
    // empty piece, so a caller gets at least one line.
    if (length <= 50)
        return {text};
    int from = 0;
    while (from < length) {
        const QString piece = theApp.MidBytes(text, from, from + 50);
        // An empty piece would leave from where it is, and the loop would never end.
        if (piece.isEmpty())
            break;
        pieces << piece;
        // Advance by what the piece really holds, not by 50: a piece cut on whole characters can
        // be shorter, and the next one must start right behind it.
        from += Gbk::ByteLength(piece);
    }
    return pieces;
}

} // namespace

PRODUCTION_SHEET ProductionSheetOf(const PRODUCTION_SHEET_REQUEST& r, const QDate& today)
{
    // Reads a field through the request's column map. A missing grid, or a field number outside
    // the map, gives empty text, so the form can still be drawn with that place blank.
    auto cell = [&r](int field) {
        if (!r.grid || field < 0 || field >= int(r.columnMap.size()))
            return QString();
        return r.grid->GetCellText(r.row, r.columnMap[size_t(field)]);
    };
    PRODUCTION_SHEET s;
    s.title = r.title;
    s.customer = r.customer;
    s.date = today.toString(QStringLiteral("yyyy年MM月dd日 "));
    // The year is that of the print date, not of the order. Printed in 2024, field 2 "17" with
    // suffix "2" gives "№:2024-17-2"; without a suffix the last dash is left out too.
    s.number = T("№:") + today.toString(QStringLiteral("yyyy")) + T("-") + cell(2);
    if (!r.noSuffix.isEmpty())
        s.number += T("-") + r.noSuffix;
    s.productName = cell(5);
    s.quantity = cell(7);
    s.remark = cell(9);
    s.spec = cell(10);
    s.color = cell(11);
    s.fabric = cell(12);
    s.techReq = cell(13);
    s.deliveryDate = cell(14);
    // The title alone selects the layout. The flag set here also drives the row arithmetic in
    // DrawProductionSheet, so labels and rows change together.
    s.ostrel = r.title.contains(CustomerFirm::Ostrel());
    if (s.ostrel) {
        const char* fixed[] = {"扪    工", "车    工", "裁    工", "海    棉", "木    工", "制    垫"};
        for (int i = 0; i < 6; ++i)
            s.process[size_t(i)] = T(fixed[i]);
    } else {
        for (int i = 0; i < 6; ++i)
            s.process[size_t(i)] = theApp.m_strProcessName[i];
    }
    return s;
}

// Each border starts from the truncated one before it, so fractions are lost step by step. At
// scale 1 the result is 140, 540, 635, 1035, 1190, 1390; at 600 dpi it is 466, 1799, 2115, 3448,
// 3964, 4630.
std::array<int, 6> ProductionSheetBorders(int dpiX)
{
    const double a = Scale(dpiX);
    std::array<int, 6> x{};
    x[0] = Add(0, 140, a);
    x[1] = Add(x[0], 400, a);
    x[2] = Add(x[1], 95, a);
    x[3] = Add(x[2], 400, a);
    x[4] = Add(x[3], 155, a);
    x[5] = Add(x[4], 200, a);
    return x;
}

void DrawProductionSheet(CFormSurface& p, const PRODUCTION_SHEET& s, const QImage& logo)
{
    const int dpiX = p.Dpi();
    const double a = Scale(dpiX);
    const std::array<int, 6> x = ProductionSheetBorders(dpiX);
    const int x1 = x[0], x2 = x[1], x3 = x[2], x4 = x[3], x5 = x[4], x6 = x[5];
    // Used for centring the title and the date. It is scaled in one step, so at 600 dpi it is 4633
    // while the last border, summed from truncated parts, is 4630.
    const int width = Add(0, 1390, a);

    auto text = [&](int tx, int ty, const QString& t) { p.Text(tx, ty, t); };
    auto hline = [&](int from, int to, int y) { p.Line(from, y, to, y); };
    auto vline = [&](int vx, int top, int bottom) { p.Line(vx, top, vx, bottom); };

    int top = 0;
    for (int copy = 0; copy < 2; ++copy) {
        // title, underlined, with the logo left of it
        p.Select(FormFont::Head);
        const QSize title = p.TextExtent(s.title);
        // The extent is measured with the head font selected above; measuring after the change to
        // the body font would put the title and its underline off centre.
        const int titleLeft = (width - title.width()) / 2;
        text(titleLeft, top + 30, s.title);
        hline(titleLeft, titleLeft + title.width(), top + 30 + title.height());
        if (!logo.isNull())
            p.Image(QRect(QPoint(Add(titleLeft, -120, a), top + 20), QPoint(titleLeft - 20 - 1, Add(top + 30, 60, a) - 1)),
                    logo);
        // customer, date and number
        p.Select(FormFont::Body);
        const int l = Add(top + 30 + title.height(), 10, a);
        text(10, l, T("客户:") + s.customer);
        const QString date = T("日期:") + s.date;
        text((width - p.TextExtent(date).width()) / 2, l, date);
        text(x6 - p.TextExtent(s.number).width(), l, s.number);

        // rows
        const int t = Add(l, 40, a);
        const int row1End = Add(t, 50, a);
        const int colourTop = row1End;
        const int colourEnd = Add(colourTop, 50, a); // also the right part's line in the Ostrel form
        // Without a colour row the fabric row starts right under row 1 and is twice as high. Both
        // layouts thus use 100 units here, and the rows below keep their places apart from
        // truncation.
        const int fabricTop = s.ostrel ? row1End : colourEnd;
        const int fabricEnd = s.ostrel ? Add(fabricTop, 100, a) : Add(fabricTop, 50, a);
        const int techTop = fabricEnd;
        const int techMid = Add(techTop, 50, a);
        const int techEnd = Add(techTop, 100, a);
        const int inspTop = techEnd;
        const int inspMid = Add(inspTop, 50, a);
        const int inspEnd = Add(inspTop, 100, a);
        const int remarkTop = inspEnd;
        const int end = Add(remarkTop, 100, a);
        const int labelX = Add(0, 40, a);
        const int low = Add(0, 30, a); // labels standing lower in their row

        // row 1
        text(labelX, t + 10, T("型号"));
        text(x1 + 10, t + 10, s.productName);
        text(Add(x2, 10, a), t + 10, T("规格"));
        text(x3 + 10, t + 10, s.spec);
        text(Add(x4, -130, a), t + 10, T("数量"));
        text(x4 - 50, t + 10, s.quantity);
        text(x4 + 10, t + 10, T("交货日期"));
        text(x5 + 10, t + 10, s.deliveryDate);

        // left part: one value piece per line, 50 units apart
        auto value = [&](int y, const QString& v) {
            // Pieces are drawn 50 units apart, so a 100-unit row has line positions for two of
            // them, up to 100 bytes of text.
            const QStringList pieces = Pieces(v);
            for (int i = 0; i < pieces.size(); ++i)
                text(x1 + 10, Add(y, 50.0 * i, a), pieces[i]);
        };
        if (!s.ostrel) {
            text(labelX, colourTop + low, T("颜色"));
            value(colourTop + 10, s.color);
        }
        text(labelX, fabricTop + low, T("面料"));
        value(fabricTop + 10, s.fabric);
        text(labelX, techTop + 10, T("技术"));
        text(labelX, techMid + 10, T("要求"));
        value(techTop + 10, s.techReq);
        text(labelX, inspTop + 10, T("检验"));
        text(labelX, inspMid + 10, T("记录"));
        text(labelX, remarkTop + low, T("备注"));
        value(remarkTop + 10, s.remark);

        // right part: six process labels, one per 50-unit row from the colour row on
        for (int i = 0; i < 6; ++i)
            text(x4 + 10, Add(row1End, 50.0 * i, a) + 10, s.process[size_t(i)]);

        // rulings
        for (int y : {t, row1End, fabricEnd, techEnd, inspEnd, end})
            hline(0, x6, y);
        // These lines cover just the right part, where they halve the 100-unit blocks so that each
        // process label gets a row of its own.
        for (int y : {colourEnd, techMid, inspMid})
            hline(x4, x6, y);
        for (int vx : {0, x1, x6})
            vline(vx, t, end);
        for (int vx : {x2, x3, Add(x4, -140, a), Add(x4, -60, a)})
            vline(vx, t, row1End);
        // The six process rows take 300 units below row 1 and end where the remark begins, so
        // these two verticals stop there and the remark can use the full width.
        for (int vx : {x4, x5})
            vline(vx, t, remarkTop);

        // The second copy hangs on the end of the first, 20 units lower. The page is ended after
        // the loop, which keeps both on one sheet.
        top = Add(end, 20, a);
    }
    p.EndPage();
}

void DrawProductionSheet(QPainter& painter, const PRODUCTION_SHEET& sheet, int dpiX, int headFont, int bodyFont,
                         const QImage& logo)
{
    CPainterSurface surface(painter, dpiX);
    surface.SetFontHeights(headFont, bodyFont);
    // The drawing changes painter state such as the font; save and restore give the caller's
    // painter back as it was at this point.
    painter.save();
    DrawProductionSheet(surface, sheet, logo);
    painter.restore();
}

bool PrintProductionSheet(QWidget* parent, const PRODUCTION_SHEET_REQUEST& request)
{
    CPrintPreviewDlg preview(parent);
    preview.m_pGrid = request.grid;
    preview.m_nRow = request.row;
    preview.m_strCustomer = request.customer;
    preview.m_strNoSuffix = request.noSuffix;
    preview.m_nColumnMap = request.columnMap;
    preview.m_strTitle = request.title;
    if (preview.DoModal() != IDOK)
        return false;
    // Built after the preview has closed, so the grid is read at this moment and must still exist.
    // The drawing callback refers to this local by reference and may only run while Forms::Run is
    // active.
    const PRODUCTION_SHEET sheet = ProductionSheetOf(request, QDate::currentDate());
    return Forms::Run(parent, request.title,
                      [&sheet](CFormSurface& surface) { DrawProductionSheet(surface, sheet, g_picPrintLogo); });
}
