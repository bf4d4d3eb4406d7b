// The dispatch sheet form.
#include "workshop/DispatchSheet.h"

#include "common/FormFrame.h"
#include "common/FormSurface.h"
#include "core/Utf8.h"

namespace {

// Order-line positions printed
constexpr int kLineProductName = 5, kLineQuantity = 7, kLineSpec = 10, kLineDelivery = 14;

} // namespace

// Draws dispatch sheets as stacked blocks and supplies the small rules around printing them: the
// title, the number of blocks, the date texts and the printed mark. DrawDispatchSheet works out
// the column positions and the title's place once, then draws each block in coordinates that start
// at its own top. The running offset V moves the block down the page and grows by the block height
// after each one. Fonts are selected before texts are measured, because the measured sizes set the
// positions below.
QString DispatchSheetTitle()
{
    const QString form = T("派工单");
    return Forms::Title(form, T("Ostrel家具有限公司") + form);
}

// Rows are counted from the header as row 0, so job row 3 of 5 leaves rows 3 and 4 and gives 2
// blocks. The lower bound keeps one block even when the row lies past the end.
int DispatchBlockCount(int jobRow, int jobRows, bool fourRows)
{
    if (!fourRows)
        return 1;
    return std::clamp(jobRows - jobRow, 1, 4);
}

QString DatePartOf(const QString& text)
{
    qsizetype from = 0;
    while (from < text.size() && text[from] == u' ')
        ++from;
    QString s = text.mid(from);
    const qsizetype blank = s.indexOf(u' ');
    // The text no longer starts with a blank, so a blank found is at 1 or later. Without one, -1
    // leaves a plain date whole, and a text of blanks alone ends up empty.
    if (blank > 0)
        s.truncate(blank);
    return s;
}

// Printing again leaves the text as it is, so the mark does not pile up.
QString MarkPrinted(const QString& handling)
{
    const QString mark = T("已打印");
    return handling.contains(mark) ? handling : handling + mark;
}

// The same product as W in DrawDispatchSheet, so the two must change together. At 600 dots per
// inch it is 1390 * 600 / 180, cut to 4633.
int DispatchSheetWidth(int dpi)
{
    return int(1390 * Forms::Scale(dpi));
}

void DrawDispatchSheet(CFormSurface& s, const DispatchSheet& sheet)
{
    const double u = Forms::Scale(s.Dpi());
    // Each position is cut to whole pixels before the next builds on it. At 600 dots per inch x1
    // is 466 and x2 is 466 + 1333.3, cut to 1799, where 540 units in one step would come to 1800.
    // Merging steps therefore shifts lines.
    auto at = [u](double base, double units) { return int(base + units * u); };
    const int W = at(0, 1390);
    const int x1 = at(0, 140), x2 = at(x1, 400), x3 = at(x2, 95), x4 = at(x3, 400), x5 = at(x4, 155), x6 = at(x5, 200);

    s.Select(FormFont::Head);
    const QSize title = s.TextExtent(sheet.title);
    const int titleX = std::max(0, (W - title.width()) / 2);
    const QString date = T("日期:") + sheet.today.toString(QStringLiteral("yyyy年MM月dd日 "));

    int V = 0;
    for (const DispatchBlock& block : sheet.blocks) {
        auto job = [&block](int field) { return block.job.value(field); };
        auto line = [&block](int position) { return block.line.value(position); };
        // V is captured by reference and added here, so the y values passed in count from the
        // block's top.
        auto text = [&s, &V](int x, int y, const QString& t) { s.Text(x, y + V, t); };
        auto hline = [&s, &V](int from, int to, int y) { s.Line(from, y + V, to, y + V); };
        auto vline = [&s, &V](int x, int top, int bottom) { s.Line(x, top + V, x, bottom + V); };

        // title, logo and underline
        s.Select(FormFont::Head);
        const int titleY = at(0, 30);
        text(titleX, titleY, sheet.title);
        // A QRect made from two points includes both corners, hence the - 1: at one pixel per unit
        // the logo is 100 wide and 60 high.
        if (!sheet.logo.isNull())
            s.Image(QRect(QPoint(at(titleX, -120), titleY + V), QPoint(at(titleX, -20) - 1, at(titleY, 60) + V - 1)),
                    sheet.logo);
        const int yU = titleY + title.height();
        hline(titleX, titleX + title.width(), yU);

        // date
        s.Select(FormFont::Body);
        // Measured after the body font is selected; the title's font would give another width and
        // height.
        const QSize d = s.TextExtent(date);
        const int yD = yU + d.height();
        text((W - d.width()) / 2, yD, date);

        const int yN = at(yD, 50), y1 = at(yN, 50), y2 = at(y1, 50), y3 = at(y2, 50), y4 = at(y3, 50), y5 = at(y4, 50);
        // The block height: two row steps below y5, which leaves room for the footer before the
        // next block starts.
        const int H = at(at(y5, 50), 50);

        // the ordered product
        hline(0, x6, y1);
        // A plain + 10 is in device pixels and does not grow with the resolution, unlike the
        // distances passed through at().
        text(at(0, 40), y1 + 10, T("型号"));
        text(at(x2, 10), y1 + 10, T("规格"));
        text(at(x4, -130), y1 + 10, T("数量"));
        text(at(x4, 10), y1 + 10, T("交货日期"));
        text(x1 + 10, y1 + 10, line(kLineProductName));
        text(x3 + 10, y1 + 10, line(kLineSpec));
        text(at(x4, -50), y1 + 10, line(kLineQuantity));
        text(x5 + 10, y1 + 10, line(kLineDelivery));
        for (int y : {y2, y3, y4, y5})
            hline(0, x6, y);
        hline(x2, x6, y2);

        // the worker
        text(at(0, 40), yN, T("姓名：") + job(Job::WorkerName) + T("   工号：") + job(Job::WorkerNo));
        text(at(x6, -300), yN, T("单据编号：") + job(Job::OrderNo));

        // header and figures
        text(at(0, 20), y3 + 10,
             T("工序名称 工资/产品     工资    产品名称 产品总数 合格数  合格率    派工时间    验收时间"));
        const int yF = y4 + 10;
        int X = at(0, 40);
        text(at(X, -30), yF, job(Job::ProcessName));
        // each further column: the step, the line's offset and the text
        struct Column {
            double step, line;
            QString value;
        };
        // Outside acceptance the value is empty but the column stays, so the lines still fit the
        // header text. The percent sign is added only with the rate, so it does not print alone.
        const Column columns[] = {
            {180, -80, job(Job::PieceRate)},
            {100, -10, job(Job::Wage)},
            {160, -10, job(Job::SemiName)},
            {220, -90, job(Job::Total)},
            {100, -50, sheet.acceptance ? job(Job::Passed) : QString()},
            {70, -10, sheet.acceptance ? job(Job::PassRate) + u'%' : QString()},
            {150, -10, DatePartOf(job(Job::DispatchTime))},
            {180, -10, sheet.acceptance ? DatePartOf(job(Job::AcceptTime)) : QString()},
        };
        for (const Column& c : columns) {
            // X adds up from column to column. At one pixel per unit the first step goes from 40
            // to 220, with the text at 220 and its line at 140; the next text is at 320 with its
            // line at 310.
            X = at(X, c.step);
            vline(at(X, c.line), y3, y5);
            text(X, yF, c.value);
        }

        // footer, unscaled
        text(30, y5 + 10,
             T("  制单人：") + sheet.operatorName + T("                                 验收人(签字)："));

        // the frame's verticals
        vline(0, y1, y5);
        // These stop at y2 because the figures further down have columns of their own, drawn in
        // the loop above.
        for (int x : {x1, x2, x3, at(x4, -130), at(x4, -60), x4, x5})
            vline(x, y1, y2);
        vline(x6, y1, y5);

        V += H;
    }
}
