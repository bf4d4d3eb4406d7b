// The text layer of a printed PDF names every hanzi by itself, not by a radical that shares
// its glyph: a search of the saved file for 日期 finds it.
#include "common/GridPrint.h"
#include "common/GridPrintSource.h"
#include "common/PdfTextMap.h"
#include "common/PrintGlobals.h"
#include "common/PrintParamDlg.h"
#include "core/MessageBox.h"
#include "core/VendaronApp.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QPrinter>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace {

QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void WriteAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// pdftotext's reading of the file, as it stands (nothing read back through radicals).
QString PlainText(const QString& pdf)
{
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (tool.isEmpty()) {
        ADD_FAILURE() << "pdftotext is missing: run scripts/install-deps.sh (poppler-utils)";
        return {};
    }
    QProcess run;
    run.start(tool, {pdf, QStringLiteral("-")});
    if (!run.waitForFinished(60000))
        return {};
    return QString::fromUtf8(run.readAllStandardOutput());
}

} // namespace

// The maps of a font that is not on this machine: a Kangxi radical is named by its
// compatibility character, each entry where it stood; what is not one radical (a letter, a
// run of characters, a pair) stays as it was, and so does every other byte of the file.
TEST(PdfTextMapTest, AMapNamesAGlyphByItsCharacterInPlace)
{
    CTempHome home;
    const QByteArray before = "%PDF-1.4\n"
                              "4 0 obj\n<< /Length 300 >>\nstream\n"
                              "/CIDInit /ProcSet findresource begin\nbegincmap\n"
                              "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n"
                              "3 beginbfrange\n"
                              "<0000> <0000> <0000>\n"
                              "<0001> <0004> [<2F47> <0041> <2F2F> <2EDA> ]\n"
                              "<0005> <0005> <2f00>\n"
                              "<0006> <0008> <2F08>\n"
                              "endbfrange\n"
                              "2 beginbfchar\n<0009> <2F3E>\n<000A> <2F4700410042>\nendbfchar\n"
                              "endcmap\nend\nendstream\nendobj\n"
                              "5 0 obj\n<< /Type /Font\n/Subtype /Type0\n/BaseFont /ABCDEF+NoSuchFont-Regular\n"
                              "/ToUnicode 4 0 R>>\nendobj\n%%EOF\n";
    QByteArray expected = before;
    expected.replace("[<2F47> <0041> <2F2F>", "[<65E5> <0041> <5DE5>");
    expected.replace("<0005> <0005> <2f00>", "<0005> <0005> <4E00>");
    expected.replace("<0009> <2F3E>", "<0009> <6236>");
    const QString pdf = home.File(QStringLiteral("a.pdf"));
    WriteAll(pdf, before);
    QString why;
    ASSERT_TRUE(PdfTextMap::MendRadicals(pdf, &why)) << why.toStdString();
    EXPECT_EQ(ReadAll(pdf), expected) << ReadAll(pdf).toStdString();

    // a file with no map is left as it is
    const QByteArray plain = "%PDF-1.4\n1 0 obj\n<< >>\nendobj\n%%EOF\n";
    WriteAll(pdf, plain);
    ASSERT_TRUE(PdfTextMap::MendRadicals(pdf, &why));
    EXPECT_EQ(ReadAll(pdf), plain);
    // a file that cannot be opened is told
    EXPECT_FALSE(PdfTextMap::MendRadicals(home.File(QStringLiteral("nosuch/a.pdf")), &why));
    EXPECT_FALSE(why.isEmpty());
}

// A list printed into a PDF reads back as it was typed, characters whose glyph a radical
// shares among them (日, 工, 户 with the simplified font's glyph, 页, 门, 长, 见).
TEST(PdfTextMapTest, APrintedListReadsBackAsTyped)
{
    CTempHome home;
    const QString oldAppDir = theApp.m_strAppDir;
    const QString oldDataDir = theApp.m_strDataDir;
    QDir(home.Dir()).mkpath(QStringLiteral("data"));
    theApp.m_strAppDir = home.Dir();
    theApp.m_strDataDir = home.Dir() + QStringLiteral("data/");
    std::fill(std::begin(g_nPrintColumn), std::end(g_nPrintColumn), 0);
    g_hPrintDC.reset();
    const MessageBoxHook oldBox = SetMessageBoxHook([](const QString&, unsigned) { return IDOK; });
    CPrintParamDlg::SetModalHook([](CPrintParamDlg&) { return int(IDOK); });
    const QString pdf = home.File(QStringLiteral("list.pdf"));
    SetPrinterDialogHook([pdf](QPrinter& printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        return true;
    });

    const QStringList words = {QStringLiteral("日期"), QStringLiteral("工资"), QStringLiteral("客户"),
                               QStringLiteral("页码"), QStringLiteral("门店"), QStringLiteral("长度"),
                               QStringLiteral("见面"), QStringLiteral("一月")};
    CGridPrintTable table(QStringLiteral("工资单"), {QStringLiteral("名称")});
    for (const QString& w : words)
        table.AddRow({w});
    g_nPrintColumn[1] = 1;
    const bool printed = PrintGrid(table, {}, {}, {});

    CPrintParamDlg::SetModalHook({});
    SetPrinterDialogHook({});
    SetMessageBoxHook(oldBox);
    g_hPrintDC.reset();
    theApp.m_strAppDir = oldAppDir;
    theApp.m_strDataDir = oldDataDir;

    ASSERT_TRUE(printed);
    const QString text = PlainText(pdf);
    for (const QString& w : words)
        EXPECT_TRUE(text.contains(w)) << w.toStdString() << " not in: " << text.toStdString();
    for (const QChar c : text)
        EXPECT_FALSE(c.unicode() >= 0x2E80 && c.unicode() <= 0x2FDF) << "a radical in: " << text.toStdString();
}
