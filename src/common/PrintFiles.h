#pragma once
// The settings files of printing:
//   P + "PrintInfo.txt"           six lines: left margin, top margin, rows per page, title
//                                 font height, table font height, fill with empty rows
//                                 ("1"/"0"). Lines 1-5 end with CR CR LF, line 6 has none.
//   D + title + "_打印备注.txt"     the remark of one report, one remark line per text line
//   D + "打印备注.txt"              the remark printed under every grid
//   D + "销售单颜色说明.txt",
//   D + "进货单颜色说明.txt"        the colour legends of the carbon copies
// (P = program folder, D = data folder of the application object). GBK text.

#include <QString>
#include <QStringList>

struct PrintParams {
    int nLeft = 0;
    int nTop = 0;
    int nPageRows = 0;
    int nHeadFont = 0;
    int nBodyFont = 0;
    bool bFillEmpty = false;
};

// The leading decimal number of a text as the C library reads it (blanks, a sign,
// digits); 0 when there is none.
int LeadingInt(const QString& text);

QString PrintInfoPath();
// Reads the six lines into p (missing lines read as 0; font heights below 1 become 1,
// the renderer divides by them). False when the file does not open: p is unchanged.
bool ReadPrintInfo(const QString& path, PrintParams& p);
bool WritePrintInfo(const QString& path, const PrintParams& p);

// A report title made fit to be part of a file name: path separators and control
// characters become "_", so the file stays inside the data folder.
QString SanitizeFileTitle(const QString& title);
QString ReportRemarkPath(const QString& title);
// The report's remark: every non-empty line followed by CR LF; "" without a file.
QString ReadReportRemark(const QString& title);
// Rewrites the report's remark file with the text's lines (CR CR LF each).
bool WriteReportRemark(const QString& title, const QString& text);

QString CommonRemarkPath();
QStringList ReadCommonRemark(); // its non-empty lines
bool WriteCommonRemark(const QString& text);

// The colour legend printed beside the table for a title (and the caller's second text);
// empty for titles without one.
QStringList ColourLegendLines(const QString& title, const QString& strText2);
