/*
 * Draws the parts sheet and the certificate, one page each, from the field texts of one order
 * line. The parts sheet is a ruled form at fixed distances below its title, while the certificate
 * places bare values at distances scaled to the printer, without title, labels or rules.
 */
#include "production/PartsForms.h"

#include "common/FormFrame.h"
#include "core/Utf8.h"

namespace {

void Lines(CFormSurface& s, int x, int y, const QString& text)
{
    const QStringList lines = Forms::Lines50(text);
    for (int i = 0; i < lines.size(); ++i)
        s.Text(x, y + 50 * i, lines[i]);
}

} // namespace

void DrawPartsSheet(CFormSurface& s, const PARTS_SHEET& sh)
{
    const LINE_FIELDS& c = sh.line;
    s.Select(FormFont::Head);
    const QSize extent = s.TextExtent(sh.title);
    const int xt = (1250 - extent.width()) / 2;
    const int t = 30 + extent.height();
    s.Text(xt, 30, sh.title);
    s.Line(xt, t, xt + extent.width(), t);
    Forms::Logo(s, xt, 20, 90);
    Forms::DateLine(s, t + 10, sh.today);
    s.Select(FormFont::Body);
    // Field 2 comes first here and the header number follows: 3 and A7 give No:3-A7.
    QString number = T("No:") + c[2];
    if (!sh.headerNo.isEmpty())
        number += T("-") + sh.headerNo;
    s.Text(1190, t + 20, number);
    s.Line(0, t + 50, 1390, t + 50);
    s.Text(40, t + 60, T("型号"));
    s.Text(550, t + 60, T("规格"));
    s.Text(905, t + 60, T("数量"));
    s.Text(1045, t + 60, T("交货日期"));
    s.Text(150, t + 60, c[5]);
    s.Text(645, t + 60, c[10]);
    s.Text(985, t + 60, c[7]);
    s.Text(1200, t + 60, c[14]);
    s.Text(40, t + 130, T("颜色"));
    Lines(s, 150, t + 110, c[12]);
    s.Text(40, t + 210, T("技术"));
    s.Text(40, t + 260, T("要求"));
    Lines(s, 150, t + 210, c[13]);
    s.Text(40, t + 310, T("检验"));
    s.Text(40, t + 360, T("记录"));
    s.Text(40, t + 430, T("备注"));
    Lines(s, 150, t + 410, c[9]);
    const char* labels[] = {"下    料", "木    工", "雕    刻", "腻    子", "擦    色", "底    漆", "面    漆", "质    检"};
    // Eight names 50 apart, from t + 110 to t + 460, fill the rows between t + 100 and t + 500.
    for (int i = 0; i < 8; ++i)
        s.Text(1045, t + 110 + 50 * i, T(labels[i]));
    s.Line(540, t + 100, 1390, t + 100);
    for (int y : {100, 200, 300, 400, 500})
        s.Line(0, t + y, 1390, t + y);
    // Ruled only across the process column, so the bands on the left stay 100 high and hold two
    // lines of text.
    for (int y : {150, 250, 350, 450})
        s.Line(1035, t + y, 1390, t + y);
    for (int x : {0, 140, 1035, 1190, 1390})
        s.Line(x, t + 50, x, t + 500);
    for (int x : {540, 635, 895, 975})
        s.Line(x, t + 50, x, t + 100);
    s.EndPage();
}

void DrawCertificate(CFormSurface& s, const QString& title, const LINE_FIELDS& c, int left, int top)
{
    const double k = Forms::Scale(s.Dpi());
    // Only the distance d is scaled, not the base, and the sum is cut to a whole unit.
    auto at = [k](int base, double d) { return Forms::Trunc(base + d * k); };
    s.Select(FormFont::Head);
    // The title is measured but not drawn; its height only moves the values down.
    const int h = s.TextExtent(title).height();
    s.Select(FormFont::Body);
    const int y0 = top + h + 10;
    int rows[9] = {};
    rows[1] = at(y0, 650);
    const int steps[] = {65, 70, 80, 75, 75, 70, 75};
    // Each row builds on the truncated one before it. With top 30, h 40 and k 1, y0 is 80 and rows
    // 1 to 4 are 730, 795, 865 and 945. Row 6 carries no text but is needed to reach row 7.
    for (int i = 2; i <= 8; ++i)
        rows[i] = at(rows[i - 1], steps[i - 2]);
    s.Text(at(left, 10), at(rows[2], 10), c[5]);
    s.Text(at(left, 10), at(rows[3], 10), c[2]);
    s.Text(at(left, 55), at(rows[4], 10), Forms::PrefixBytes(c[12], 20));
    s.Text(at(left, 80), at(rows[5], 10), c[10]);
    s.Text(at(left, 10), at(rows[7], 10), c[15]);
    s.Text(at(left, 10), at(rows[8], 10), T("02"));
    s.EndPage();
}
