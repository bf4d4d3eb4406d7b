#pragma once
// What every printed form shares: its title from Info.txt, the print parameters asked and
// kept in PrintInfo.txt, the printer scale, the date line, the logo, the text cuts, and the
// print job that gives the form a surface to draw on.

#include "common/FormSurface.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace Forms {

// The company part of Info.txt's first line (data folder) followed by formName; the
// default title unchanged when Info.txt cannot be opened.
QString Title(const QString& formName, const QString& defaultTitle);
// The company part alone; false (and company empty) when Info.txt cannot be opened.
bool CompanyPart(QString* company);

// The firm words that choose a form's variant.
QString Ostrel();
QString Lumeo();

// The printer scale: 1, or dpi / 180 at 600 dots per inch and more.
double Scale(int dpi);
// A coordinate cut toward zero.
inline int Trunc(double v) { return int(v); }

// The print parameters of a form after the dialog.
struct Params {
    int left = 0, top = 0;
    QString title;
    bool ok = false; // 确定 was pressed
};
// The parameter exchange: the font globals set to 50 and 30, the dialog filled with the
// form's defaults and PrintInfo.txt (whose font lines go into the globals at once); 确定
// takes the dialog's title, fonts and margins and rewrites PrintInfo.txt; any other answer
// keeps the file and gives the fallback margins and the title unchanged.
Params AskParams(QWidget* parent, const QString& title, int left, int top, int head, int body, int fallbackLeft,
                 int fallbackTop);
// PrintInfo.txt's bytes: five numbers each ended by CR LF, then the fill flag.
QByteArray PrintInfoBytes(int left, int top, int rows, int head, int body, bool fill);

// "日期:" and the date "%Y年%m月%d日 " in the body font, centred on 1250 units.
void DateLine(CFormSurface& s, int y, const QDate& date);
// The logo left of a title (titleX − 120 to titleX − 20), when one is loaded.
void Logo(CFormSurface& s, int titleX, int top, int bottom);

// A text in 50-byte lines on whole characters (the last line whole).
QStringList Lines50(const QString& text);
// A text in lines of 56 bytes, 57 when the first 56 bytes hold an odd count of ASCII
// bytes; a cut inside a character moves back to its start. Empty text: no line.
QStringList Lines56(const QString& text);
// The first n bytes of a text, a cut inside a character moved back to its start.
QString PrefixBytes(const QString& text, int n);

// The job: the printer choice (nothing when cancelled), then the form drawn on a surface
// with the font globals. A form wider or higher than the page turns the page, or is
// shrunk to fit it (see FitToPage): draw runs once to measure the form and once to print
// it, so it must draw the same both times and do nothing else. Both run beside the window
// (PaintBesideWindow: 停止, a PDF replaced only when whole): draw reads only what the caller
// took before (never a grid or a list the window may change). A job that cannot start is
// reported and nothing is drawn. False when nothing was printed.
// prepare, when given, runs in the job first (gathering what the form shows from what the
// caller took before).
bool Run(QWidget* parent, const QString& title, const std::function<void(CFormSurface&)>& draw,
         const std::function<void()>& prepare = {});
// "打印任务无法开始，请检查打印机！"
QString JobFailedText();

} // namespace Forms
