/*
 * Runs pdftotext as a child process and turns its standard output into plain text or into words
 * with boxes. Both readers pass what they read through FromPdfGlyphs, so tests can compare with
 * ordinary characters. PdfText reports problems as test failures, while PdfWords returns no pages
 * when the tool is missing or doesn't finish in time.
 */
#include "support/PdfText.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <gtest/gtest.h>

namespace TestFiles {

QString FromPdfGlyphs(const QString& text)
{
    QString out;
    out.reserve(text.size());
    // Only this range is normalized: form KC over the whole text would also change other
    // characters, such as full-width digits and punctuation.
    for (const QChar c : text) // Kangxi radicals decompose to their characters
        out += c.unicode() >= 0x2F00 && c.unicode() <= 0x2FDF ? QString(c).normalized(QString::NormalizationForm_KC)
                                                              : QString(c);
    // These radicals lie in another Unicode block and have no compatibility decomposition, so
    // normalization would leave them as they are; hence the table.
    const struct {
        char16_t radical, character;
    } kSupplement[] = {{u'\u2EDA', u'页'}, {u'\u2ED4', u'门'}, {u'\u2ECB', u'车'}, {u'\u2EC9', u'贝'},
                       {u'\u2EC5', u'见'}, {u'\u2ED3', u'长'}, {u'\u2EE2', u'马'}, {u'\u2EDB', u'风'},
                       {u'\u2EC6', u'角'}};
    for (const auto& r : kSupplement)
        out.replace(QChar(r.radical), QChar(r.character));
    return out;
}

QVector<QVector<PdfWord>> PdfWords(const QString& path)
{
    QVector<QVector<PdfWord>> pages;
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (tool.isEmpty())
        return pages;
    QProcess run;
    run.start(tool, {QStringLiteral("-bbox"), path, QStringLiteral("-")});
    if (!run.waitForFinished(60000))
        return pages;
    const QString html = QString::fromUtf8(run.readAllStandardOutput());
    // One pattern matches page starts and words, so matches arrive in document order and each word
    // belongs to the page opened last. A page start leaves the five captures empty.
    static const QRegularExpression item(QStringLiteral("<page |<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" "
                                                        "xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">([^<]*)</word>"));
    for (auto it = item.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        if (m.captured(0).startsWith(QStringLiteral("<page"))) {
            pages.push_back({});
            continue;
        }
        // The captures run xMin, yMin, xMax, yMax but PdfWord holds both x values first, hence the
        // order 1, 3, 2, 4.
        if (!pages.isEmpty())
            pages.back().push_back({FromPdfGlyphs(m.captured(5)), m.captured(1).toDouble(), m.captured(3).toDouble(),
                                    m.captured(2).toDouble(), m.captured(4).toDouble()});
    }
    return pages;
}

QString PdfText(const QString& path, bool layout)
{
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (tool.isEmpty()) {
        ADD_FAILURE() << "pdftotext is missing: run scripts/install-deps.sh (poppler-utils)";
        return {};
    }
    if (!QFile::exists(path)) {
        ADD_FAILURE() << "no PDF at " << path.toStdString();
        return {};
    }
    QStringList args;
    if (layout)
        args << QStringLiteral("-layout");
    args << path << QStringLiteral("-");
    QProcess p;
    p.start(tool, args);
    // waitForFinished is also false when the process never started; the exit code means something
    // only after a normal exit.
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        ADD_FAILURE() << "pdftotext failed on " << path.toStdString() << ": "
                      << p.readAllStandardError().toStdString();
        return {};
    }
    const QString text = FromPdfGlyphs(QString::fromUtf8(p.readAllStandardOutput()));
    if (text.trimmed().isEmpty())
        ADD_FAILURE() << "the PDF at " << path.toStdString() << " holds no text";
    return text;
}

} // namespace TestFiles
