/*
 * Keeps print settings and print remarks in text files and picks the colour legend for a report
 * title. Settings live in the program folder, remarks and legend texts in the data folder. Each
 * reader and its writer take the path from the same function and must agree on the layout, because
 * the settings are told apart only by line position. Remark writers split their text with
 * TextLines, so CR LF and LF input is stored alike.
 */
#include "common/PrintFiles.h"

#include "core/TextFile.h"
#include "core/VendaronApp.h"

#include <algorithm>

namespace {

// Lines of a multi-line text (CR LF or LF), without a last empty line.
QStringList TextLines(const QString& text)
{
    // Dropping every CR first makes both line ends split the same way: "a\r\nb\r\n" gives a and b.
    // Empty text gives no lines.
    QString t = text;
    t.remove(QLatin1Char('\r'));
    QStringList lines = t.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

QStringList FixedLines(std::initializer_list<const char*> lines)
{
    QStringList out;
    for (const char* l : lines)
        out << QString::fromUtf8(l);
    return out;
}

} // namespace

// Reads blanks, a sign and digits and ignores what follows: " 12mm" gives 12, "abc" gives 0.
int LeadingInt(const QString& text)
{
    qsizetype i = 0;
    while (i < text.size() && (text[i] == QLatin1Char(' ') || text[i] == QLatin1Char('\t')))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-'))) {
        negative = text[i] == QLatin1Char('-');
        ++i;
    }
    long long value = 0;
    while (i < text.size() && text[i] >= QLatin1Char('0') && text[i] <= QLatin1Char('9')) {
        // Capping after each digit keeps a long run of digits from overflowing; "99999999999" ends
        // as 2147483647, and with a minus sign as -2147483647.
        value = std::min<long long>(value * 10 + (text[i].unicode() - '0'), 2147483647LL);
        ++i;
    }
    return int(negative ? -value : value);
}

QString PrintInfoPath()
{
    return theApp.m_strAppDir + QStringLiteral("PrintInfo.txt");
}

// When the file cannot be read, p is left untouched. Lines that are absent count as 0, except that
// both font values are raised to at least 1.
bool ReadPrintInfo(const QString& path, PrintParams& p)
{
    bool ok = false;
    const QStringList lines = TextFile::ReadLines(path, &ok);
    if (!ok)
        return false;
    auto line = [&](int i) { return i < lines.size() ? LeadingInt(lines[i]) : 0; };
    p.nLeft = line(0);
    p.nTop = line(1);
    p.nPageRows = line(2);
    p.nHeadFont = std::max(1, line(3));
    p.nBodyFont = std::max(1, line(4));
    p.bFillEmpty = line(5) != 0;
    return true;
}

// The order of the six values must match the line numbers in ReadPrintInfo.
bool WritePrintInfo(const QString& path, const PrintParams& p)
{
    // five numbers each ended by CR CR LF, then the flag without a line end
    const QString text = QStringLiteral("%1\r\r\n%2\r\r\n%3\r\r\n%4\r\r\n%5\r\r\n%6")
                             .arg(p.nLeft)
                             .arg(p.nTop)
                             .arg(p.nPageRows)
                             .arg(p.nHeadFont)
                             .arg(p.nBodyFont)
                             .arg(p.bFillEmpty ? 1 : 0);
    return TextFile::WriteText(path, text);
}

// A slash would split the title into folders, so "A/B" becomes "A_B". Titles that differ only in
// replaced characters share one remark file.
QString SanitizeFileTitle(const QString& title)
{
    QString out = title;
    for (QChar& c : out) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20 || c.unicode() == 0x7F)
            c = QLatin1Char('_');
    }
    return out;
}

QString ReportRemarkPath(const QString& title)
{
    return theApp.m_strDataDir + SanitizeFileTitle(title) + QStringLiteral("_打印备注.txt");
}

// Empty lines are dropped and every kept line ends in CR LF. Writing the result back adds no blank
// line, since TextLines removes the empty piece after the last line end.
QString ReadReportRemark(const QString& title)
{
    QString remark;
    for (const QString& line : TextFile::ReadLines(ReportRemarkPath(title))) {
        if (!line.isEmpty())
            remark += line + QStringLiteral("\r\n");
    }
    return remark;
}

bool WriteReportRemark(const QString& title, const QString& text)
{
    return TextFile::WriteLines(ReportRemarkPath(title), TextLines(text), LineEnd::CrCrLf);
}

QString CommonRemarkPath()
{
    return theApp.m_strDataDir + QStringLiteral("打印备注.txt");
}

QStringList ReadCommonRemark()
{
    QStringList out;
    for (const QString& line : TextFile::ReadLines(CommonRemarkPath())) {
        if (!line.isEmpty())
            out << line;
    }
    return out;
}

bool WriteCommonRemark(const QString& text)
{
    return TextFile::WriteLines(CommonRemarkPath(), TextLines(text), LineEnd::CrCrLf);
}

// The first matching rule wins: the particular titles have built-in legends and are tested before
// the general ones, which read a file. A title that fits none gets an empty list.
QStringList ColourLegendLines(const QString& title, const QString& strText2)
{
    if (title.contains(QStringLiteral("山东Ostrel家具有限公司入库单"))) {
        QStringList lines = FixedLines({"(白)", " 仓", " 库", "  ", "(黄)", " 采", " 购", " ", "(红)", " 供",
                                        " 应", " 商", "  ", "(蓝)", " 财", " 务", " "});
        if (strText2.indexOf(QStringLiteral("现金")) > 0) {
            const QStringList cash = FixedLines({" 财", " 务", "  ", "  ", "", "", ""});
            for (int i = 0; i < cash.size(); ++i)
                lines[10 + i] = cash[i];
        }
        return lines;
    }
    if (title.contains(QStringLiteral("Dorlun")) && title.contains(QStringLiteral("销售单")))
        return FixedLines({"(白)", " 存", " 根", "  ", "(黄)", " 仓", " 库", " ", "  ", "(红)", " 客", " 户",
                           " ", "  ", "(蓝)", " 财", " 务", " "});
    if (title.contains(QStringLiteral("Ostrel家具有限公司批发送货单")))
        return FixedLines({"(白)", " 存", " 根", "  ", "(红)", " 客", " 户", " ", "(蓝)", " 仓", " 库", " ",
                           "(黄)", " 财", " 务", " ", " ", " "});
    QString file;
    // The words must have other text before them; at the very start of the title the index is 0
    // and does not count.
    if (title.indexOf(QStringLiteral("销售单")) > 0)
        file = QStringLiteral("销售单颜色说明.txt");
    else if (title.indexOf(QStringLiteral("进货单")) > 0)
        file = QStringLiteral("进货单颜色说明.txt");
    if (file.isEmpty())
        return {};
    // At most 18 lines are used; a shorter file gives fewer.
    return TextFile::ReadLines(theApp.m_strDataDir + file).mid(0, 18);
}
