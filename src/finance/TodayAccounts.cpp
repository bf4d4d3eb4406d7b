/*
 * Computes the figures of the day screen and paints its chart. The queries give one row per
 * calendar day, ReadDaySums turns each into a day index with three sums, and FiguresOf adds these
 * into arrays of 366 slots, from which ChartTexts and PaintChart work. The index leaves out the
 * year, so the same day of different years falls into one slot. Purchases have to be added before
 * sales and the totals taken last, an order that FiguresOf keeps.
 */
#include "finance/TodayAccounts.h"

#include "core/Gbk.h"
#include "core/Utf8.h"
#include "db/Connection.h"
#include "db/DbTypes.h"
#include "db/Recordset.h"
#include "db/ValueText.h"
#include "db/DbValues.h"

#include <QFont>
#include <QPainter>
#include <QPolygon>

#include <cmath>

namespace TodayAccounts {

namespace {

// An aggregate as the engine returns it: a number, a stored number text, or null (0).
double NumberOf(const QVariant& value)
{
    if (value.isNull() || !value.isValid())
        return 0.0;
    // A text that can't be read as a number counts as 0 instead of stopping the whole reading.
    if (value.typeId() == QMetaType::QString)
        return ValueText::ReadStored(value.toString()).value_or(0.0);
    return value.toDouble();
}

// The day part "yyyy-MM-dd" of a stored date column.
QString DayOf(const CDbConnection& conn, const QString& column)
{
    // The first ten characters drop the time of day, so "2024-03-05 14:30:00" and "2024-03-05
    // 09:00:00" fall into one group. The server needs the cast because substr works on text.
    return conn.IsServer() ? T("substr(CAST(%1 AS TEXT), 1, 10)").arg(column) : T("substr(%1, 1, 10)").arg(column);
}

int Trunc(double v)
{
    if (!std::isfinite(v))
        return 0;
    // Converting a double beyond the range of int is undefined in C++, hence the clamp first. The
    // fraction is cut towards zero: -3.7 gives -3.
    return int(std::trunc(std::clamp(v, -1e9, 1e9)));
}

void DrawText(QPainter& p, const ChartText& t)
{
    // The position is the upper left corner of the text, not its baseline. The large rectangle and
    // TextDontClip keep long texts whole.
    p.drawText(QRect(t.pos, QSize(1000, 100)), Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, t.text);
}

} // namespace

// Counts from 0: 1 January is 0, 1 March is 59 or in a leap year 60, and 365 occurs only on 31
// December of a leap year. An invalid date gives -1, which the Add methods drop and the chart
// clamps to 0.
int DayOfYear(const QDate& date)
{
    return date.isValid() ? date.dayOfYear() - 1 : -1;
}

void CYearFigures::AddPurchases(int d, double payments, double receipts, double profitSum)
{
    if (d < 0 || d > 365)
        return;
    payment[size_t(d)] += payments;
    receipt[size_t(d)] += receipts;
    profit[size_t(d)] += profitSum;
    // Compares the slot's sum so far, not the single amount added, since several rows can fall on
    // one day index.
    maxPayment = std::max(maxPayment, payment[size_t(d)]);
}

// The mirror of AddPurchases: here the receipts set the maximum, and payments from sales bills
// leave maxPayment unchanged.
void CYearFigures::AddSales(int d, double receipts, double payments, double profitSum)
{
    if (d < 0 || d > 365)
        return;
    receipt[size_t(d)] += receipts;
    payment[size_t(d)] += payments;
    profit[size_t(d)] += profitSum;
    maxReceipt = std::max(maxReceipt, receipt[size_t(d)]);
}

void CYearFigures::Finish()
{
    // Starting from zero lets the totals be computed again without doubling.
    totalReceipt = totalPayment = totalProfit = 0;
    for (size_t i = 0; i < receipt.size(); ++i) {
        totalReceipt += receipt[i];
        totalPayment += payment[i];
        totalProfit += profit[i];
    }
}

// The last column is twice the size of the negative 其他支出: a value of -30 gives 30 + 30 = 60 and a
// positive one gives 0. FiguresOf halves it and adds it to the profit.
QString PurchaseDaysQuery(const CDbConnection& conn)
{
    return T("SELECT %1, SUM(应付金额), SUM(ABS(应付金额)), SUM(ABS(其他支出)) - SUM(其他支出) "
             "FROM 进货单 WHERE 进货日期 IS NOT NULL GROUP BY %1")
        .arg(DayOf(conn, T("进货日期")));
}

// Has the same column order as the purchase query, so ReadDaySums serves both, but the last column
// is the signed profit and is not halved.
QString SalesDaysQuery(const CDbConnection& conn)
{
    return T("SELECT %1, SUM(应收金额), SUM(ABS(应收金额)), SUM(利润) "
             "FROM 销货单 WHERE 销货日期 IS NOT NULL GROUP BY %1")
        .arg(DayOf(conn, T("销货日期")));
}

QVector<DaySums> ReadDaySums(CRecordset& rs)
{
    QVector<DaySums> days;
    if (rs.IsEmpty())
        return days;
    for (rs.MoveFirst(); !rs.IsEOF(); rs.MoveNext()) {
        const std::optional<QDateTime> date = ValueText::ReadDate(rs.GetValue(0).toString().trimmed());
        // A row whose day text can't be read as a date is left out, and its amounts are missing
        // from the totals as well.
        if (!date)
            continue;
        days.push_back({DayOfYear(date->date()), {NumberOf(rs.GetValue(1)), NumberOf(rs.GetValue(2)), NumberOf(rs.GetValue(3))}});
    }
    return days;
}

CYearFigures FiguresOf(const QVector<DaySums>& purchases, const QVector<DaySums>& sales)
{
    // every purchase bill first (the payments' maximum is taken after them), then every
    // sales bill (the receipts' maximum after them). Per day the sum S of the amounts and
    // the sum A of their sizes give the positive amounts, (A + S) / 2, and the sizes of
    // the negative ones, (A - S) / 2.
    CYearFigures f;
    // Amounts of 100, 50 and -30 on one day give S = 120 and A = 180, so 150 is paid and 30
    // received back.
    for (const DaySums& d : purchases) {
        const double sum = d.sums[0], abs = d.sums[1], other = d.sums[2];
        f.AddPurchases(d.day, (abs + sum) / 2, (abs - sum) / 2, other / 2);
    }
    // For sales the positive amounts are receipts and the negative ones payments.
    for (const DaySums& d : sales) {
        const double sum = d.sums[0], abs = d.sums[1], profit = d.sums[2];
        f.AddSales(d.day, (abs + sum) / 2, (abs - sum) / 2, profit);
    }
    f.Finish();
    return f;
}

CYearFigures ReadYearFigures(CDbConnection& conn)
{
    CRecordset purchases;
    purchases.OpenReadOnly(conn, PurchaseDaysQuery(conn));
    CRecordset sales;
    sales.OpenReadOnly(conn, SalesDaysQuery(conn));
    return FiguresOf(ReadDaySums(purchases), ReadDaySums(sales));
}

QString DayLinesQuery(const QString& table)
{
    // A table name can't be a bound parameter, so it is put into the text and has to come from the
    // program itself; the two dates are bound.
    return T("SELECT * FROM %1 WHERE 日期>=? AND 日期<? ORDER BY 序号").arg(table);
}

QVariantList DayLinesParams(const QDate& day)
{
    // The upper bound is the next midnight and is itself excluded, so every time within the day
    // matches and no line shows on two days.
    return {QDateTime(day, QTime(0, 0)), QDateTime(day.addDays(1), QTime(0, 0))};
}

QVector<int> DayLineWidths(const QVector<CDbField>& fields)
{
    QVector<int> widths{40};
    // Ten pixels per character, by the longer of field size and title, at most 15 characters: size
    // 8 with a shorter title gives 80, size 50 gives 150.
    for (const CDbField& f : fields)
        widths << 10 * std::min(15, std::max(f.definedSize, Gbk::ByteLength(f.name)));
    // These are grid positions, with 1 the first field, so a changed field order in the table
    // hides other columns. Width 0 hides a column but its cells are still filled.
    for (int c : {1, 2, 3, 4, 6, 13, 14})
        if (c < widths.size())
            widths[c] = 0;
    if (12 < widths.size())
        widths[12] = 90;
    return widths;
}

QVector<int> MonthX(int year)
{
    QVector<int> xs;
    for (int m = 1; m <= 12; ++m)
        xs << 2 * DayOfYear(QDate(year, m, 1));
    // Two pixels per day, the same step as the curves: 1 February lies at 62.
    return xs;
}

QVector<ChartText> ChartTexts(const CYearFigures& f, const QDate& day, int W, int H)
{
    const int d = std::clamp(DayOfYear(day), 0, 365);
    const double r = f.receipt[size_t(d)], p = f.payment[size_t(d)];
    QVector<ChartText> texts;
    // Stands just right of the day's marker line. Receipts of 500 and payments of 200 read
    // "(现金)500.00-200.00=300.00元".
    texts.push_back({{2 * d + 5, H / 4}, QString::asprintf("(现金)%.2f-%.2f=%.2f元", DbValues::RoundCents(r), DbValues::RoundCents(p), DbValues::RoundCents(r - p))});
    texts.push_back({{W - 50, 10}, T("销售收款")});
    texts.push_back({{W - 80, H / 2 - 40}, QString::asprintf("%10.2f元", DbValues::RoundCents(f.totalReceipt))});
    texts.push_back({{W - 80, H / 2 - 20}, QString::asprintf("%10.2f元", DbValues::RoundCents(-f.totalPayment))});
    // The rate divides by the receipts, so without any the whole profit text is left out. A profit
    // of 250 on receipts of 1000 shows 25.0%.
    if (f.totalReceipt > 0)
        texts.push_back({{W - 159, H / 2 + 25},
                         QString::asprintf("利润(%5.1f%%)=%10.2f元", f.totalProfit * 100 / f.totalReceipt, DbValues::RoundCents(f.totalProfit))});
    texts.push_back({{W - 109, H / 2 + 10}, QString::asprintf("余额=%10.2f元", DbValues::RoundCents(f.totalReceipt - f.totalPayment))});
    texts.push_back({{W - 50, H - 30}, T("进货付款")});
    texts.push_back({{7, 2}, QString::asprintf("%.2f元", DbValues::RoundCents(f.Scale()))});
    const QVector<int> xs = MonthX(day.year());
    for (int m = 1; m <= 12; ++m)
        texts.push_back({{xs[m - 1], H - 15}, QString::asprintf("%d月", m)});
    return texts;
}

QFont ChartFont()
{
    QFont font;
    font.setFamilies({T("宋体"), T("SimSun"), T("Noto Serif CJK SC"), T("Noto Sans CJK SC"), T("WenQuanYi Micro Hei")});
    // Pixels rather than points keep the text size in step with the fixed pixel offsets of
    // ChartTexts.
    font.setPixelSize(12);
    font.setWeight(QFont::Light);
    return font;
}

void PaintChart(QPainter& p, const QRect& rect, const CYearFigures& f, const QDate& day)
{
    p.save();
    p.translate(rect.topLeft());
    const int W = rect.width(), H = rect.height();
    p.setClipRect(QRect(0, 0, W, H));
    const QPen black(Qt::black, 1), red(QColor(255, 0, 0), 1);
    p.setFont(ChartFont());
    p.setPen(black);
    p.drawLine(0, H / 2, W, H / 2);
    const double S = f.Scale();
    if (S > 0) { // with no amounts at all there is no curve to draw
        QPolygon payments, receipts;
        for (int i = 0; i < 366; ++i) {
            // The middle line is zero, with payments below and receipts above, and an amount equal
            // to S reaches the edge. With H = 220 and S = 1000 a payment of 500 lies at y = 165
            // and a receipt of 500 at y = 55.
            payments << QPoint(2 * i, (H + Trunc(H * f.payment[size_t(i)] / S)) / 2);
            receipts << QPoint(2 * i, (H - Trunc(H * f.receipt[size_t(i)] / S)) / 2);
        }
        p.drawPolyline(payments);
        p.setPen(red);
        p.drawPolyline(receipts);
    }
    // Set again because the pen is still black when no curves were drawn.
    p.setPen(red);
    p.drawLine(W - 70, 20, W - 50, 20); // the receipts' legend
    p.setPen(black);
    const int d = std::clamp(DayOfYear(day), 0, 365);
    p.drawLine(2 * d, 0, 2 * d, H);             // the shown day
    p.drawLine(W - 70, H - 20, W - 50, H - 20); // the payments' legend
    for (const ChartText& t : ChartTexts(f, day, W, H))
        DrawText(p, t);
    for (int x : MonthX(day.year()))
        p.drawLine(x, H - 2, x, H - 5);
    p.restore();
}

QImage RenderChart(const CYearFigures& figures, const QDate& day, const QSize& size)
{
    QImage image(size, QImage::Format_RGB32);
    // A new QImage has undefined pixels and PaintChart draws no background, so the white must come
    // first.
    image.fill(Qt::white);
    QPainter p(&image);
    PaintChart(p, QRect(QPoint(0, 0), size), figures, day);
    p.end();
    return image;
}

} // namespace TodayAccounts
