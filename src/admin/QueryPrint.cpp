// The free query's print: title, signature line and printed columns.
#include "admin/QueryPrint.h"

#include "common/PrintGlobals.h"
#include "common/PrintTitle.h"

namespace QueryPrint {

// Derives the print's title, signature and columns from one test on the title text. Title comes
// first, since the other two take its result; its suffix goes at the end, so the test still holds
// for them. SetPrintColumns changes the global g_nPrintColumn.
bool IsDeliveryNote(const QString& title)
{
    return title.contains(QLatin1String("Ostrel"));
}

QString Title(const QString& infoLine)
{
    QString title = CompanyTitle(infoLine);
    if (IsDeliveryNote(title))
        title += QStringLiteral("批发送货单");
    return title;
}

QString Signature(const QString& title, const QStringList& addressLines)
{
    if (!IsDeliveryNote(title))
        return QStringLiteral("制表人:            财务审核:         业务员：       提货人:");
    // value() gives an empty string for a line that is absent, so a short address file leaves the
    // label without text.
    const QString address = addressLines.value(0).trimmed();
    const QString phone = addressLines.value(1).trimmed();
    return QStringLiteral("制单:      财务:        送货:        地址:") + address + QStringLiteral(" 电话/传真:") + phone;
}

void SetPrintColumns(const QString& title)
{
    if (!IsDeliveryNote(title)) {
        for (int& c : g_nPrintColumn)
            c = 1;
        return;
    }
    // Clears what an earlier print set before the listed columns get their widths, e.g. column 4
    // gets 160.
    for (int& c : g_nPrintColumn)
        c = 0;
    const int widths[][2] = {{4, 160}, {5, 130}, {6, 70}, {7, 80}, {8, 120}, {9, 135}, {15, 600}};
    for (const auto& w : widths)
        g_nPrintColumn[w[0]] = w[1];
}

} // namespace QueryPrint
