#pragma once
// The print of the free query's grid: its title from the company title and, for the
// Ostrel firm, a delivery-note title, signature and column set; the firm's address and
// telephone come from the data folder's "公司地址.txt" (line 1 address, line 2 telephone).

#include <QString>
#include <QStringList>

namespace QueryPrint {

// The company part of the first line of "Info.txt", with "批发送货单" after it when it
// holds "Ostrel".
QString Title(const QString& infoLine);
bool IsDeliveryNote(const QString& title);
// The signature line under the list; addressLines are the lines of "公司地址.txt".
QString Signature(const QString& title, const QStringList& addressLines);
// Sets g_nPrintColumn for the title: every column, or the delivery note's seven columns
// with their widths.
void SetPrintColumns(const QString& title);

} // namespace QueryPrint
