// The one export of grids to a workbook: sheets in order, titles in row 1, numbers as
// number cells by the writer's rule, every other text (codes with leading zeros, "=1+1")
// kept as a string, the refusal's text when the file cannot be written.
#include "common/GridWorkbook.h"

#include "common/Spreadsheet.h"
#include "common/XlsxTemplate.h"
#include "core/FileProgram.h"
#include "core/MessageBox.h"
#include "support/FileSizeLimit.h"
#include "support/TempHome.h"
#include "support/Utf8Text.h"

#include <QDir>
#include <QFile>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>

TEST(GridWorkbook, WorkbookHoldsLinesThenListWithTextsKept)
{
    // sheet 1 the first grid, sheet 2 the second
    GridSheet lines{{U("序号"), U("产品"), U("数量")}, {{U("1"), U("餐桌"), U("2")}, {U("2"), U("=1+1"), U("")}}};
    GridSheet list{{U("销货单编码"), U("单据编号")}, {{U("12"), U("00123")}}};
    CTempHome home;
    const QString path = home.File(U("导出.xlsx"));
    ASSERT_TRUE(WriteGridWorkbook(path, {lines, list}));
    CWorkbook book;
    ASSERT_TRUE(ReadWorkbook(path, book));
    ASSERT_EQ(book.sheets.size(), 2);
    const CSheet& s1 = book.sheets[0];
    const CSheet& s2 = book.sheets[1];
    EXPECT_EQ(CellText(s1.Cell(0, 1)), U("产品"));
    EXPECT_EQ(s1.Cell(1, 2).typeId(), QMetaType::Double);
    EXPECT_EQ(s1.Cell(2, 1), QVariant(U("=1+1"))); // a text, never a formula
    EXPECT_EQ(CellText(s2.Cell(0, 0)), U("销货单编码"));
    EXPECT_EQ(s2.Cell(1, 1), QVariant(U("00123")));
    EXPECT_EQ(s2.Cell(1, 0).toDouble(), 12);

    QString error;
    EXPECT_FALSE(WriteGridWorkbook(home.File(U("无此目录/x.xlsx")), {lines, list}, &error));
    EXPECT_EQ(error, U("Cannot   start   Excel."));
}

TEST(GridWorkbook, WorkbookNumbersFollowTheWritersRule)
{
    GridSheet list{{U("a")}, {}};
    const char* texts[] = {"0", "12", "-3.5", "0.25", "007", "00", "1e3", "12.", ".5", "1.12345678901", "123456789012345",
                           "1234567890123456", "-", "１２"};
    for (const char* t : texts)
        list.rows.push_back({U(t)});
    CTempHome home;
    const QString path = home.File(U("numbers.xlsx"));
    ASSERT_TRUE(WriteGridWorkbook(path, {GridSheet{}, list}));
    CWorkbook book;
    ASSERT_TRUE(ReadWorkbook(path, book));
    for (int i = 0; i < int(std::size(texts)); ++i) {
        const QVariant v = book.sheets[1].Cell(i + 1, 0);
        EXPECT_EQ(v.typeId() == QMetaType::Double, CXlsxWriter::IsPlainNumber(U(texts[i]))) << texts[i];
    }
}

// Every way the program writes a workbook (the grids' export, the writer's cell rule that
// the catalogue, stock and purchase exports use, the template filler of the cost sheet and
// the cutting list) reads a code with a leading zero back as it was written, and a number
// as the same number.
TEST(GridWorkbook, CodesWithALeadingZeroReadBackAsWrittenInEveryExport)
{
    const struct {
        const char* written;
        const char* read; // the text the import reads back
        bool number;
    } cases[] = {
        {"0158", "0158", false}, {"03", "03", false},     {"0012", "0012", false},  {"00", "00", false},
        {"0001.5", "0001.5", false}, {"07-12", "07-12", false}, {"0", "0", true},  {"0.5", "0.5", true},
        {"158", "158", true},     {"-3.5", "-3.5", true},   {"12.50", "12.5", true}, {"=1+1", "=1+1", false},
    };
    CTempHome home;
    std::vector<QStringList> rows;
    QVector<CTemplateCell> cells;
    {
        CXlsxWriter cellRule(home.File(U("cells.xlsx")));
        cellRule.AddSheet(U("Sheet1"));
        int r = 0;
        for (const auto& c : cases) {
            rows.push_back({U(c.written)});
            cellRule.WriteCellText(r, 0, U(c.written));
            cells.push_back({U("A%1").arg(r + 1), U(c.written)});
            ++r;
        }
        ASSERT_TRUE(cellRule.Close());
    }
    ASSERT_TRUE(WriteGridWorkbook(home.File(U("grid.xlsx")), {GridSheet{{U("工号")}, rows}}));
    {
        CXlsxWriter blank(home.File(U("template.xlsx")));
        blank.AddSheet(U("Sheet1"));
        blank.WriteText(0, 1, U("模板"));
        ASSERT_TRUE(blank.Close());
    }
    ASSERT_TRUE(FillXlsxTemplate(home.File(U("template.xlsx")), home.File(U("filled.xlsx")), U("Sheet1"), cells));
    const struct {
        const char* file;
        int firstRow;
    } exports[] = {{"grid.xlsx", 1}, {"cells.xlsx", 0}, {"filled.xlsx", 0}};
    for (const auto& e : exports) {
        CWorkbook book;
        ASSERT_TRUE(ReadWorkbook(home.File(U(e.file)), book)) << e.file;
        const CSheet& sheet = book.sheets.first();
        for (int i = 0; i < int(std::size(cases)); ++i) {
            const QVariant v = sheet.Cell(e.firstRow + i, 0);
            EXPECT_EQ(CellText(v), U(cases[i].read)) << e.file << " " << cases[i].written;
            EXPECT_EQ(v.typeId() == QMetaType::Double, cases[i].number) << e.file << " " << cases[i].written;
        }
    }
}

// On a full disk (a file-size limit stands for it) the export says so in Chinese and that
// nothing changed: the workbook written before stays as it was, nothing left beside it.
TEST(GridWorkbook, AFullDiskIsToldAndTheOldWorkbookStays)
{
    CTempHome home;
    const QString path = home.File(U("导出.xlsx"));
    GridSheet list{{U("产品名称"), U("数量")}, {}};
    for (int i = 0; i < 2000; ++i)
        list.rows.push_back({U("沙发%1").arg(i), QString::number(i)});
    home.WriteBytes(U("导出.xlsx"), "the workbook of yesterday");
    const struct {
        const char* what;
        std::function<bool(QString*)> write;
    } writers[] = {
        {"the grid export", [&](QString* error) { return WriteGridWorkbook(path, {list}, error); }},
        {"the writer",
         [&](QString* error) {
             CXlsxWriter out(path);
             for (int r = 0; r < 2000; ++r)
                 out.WriteText(r, 0, U("第%1行").arg(r));
             return out.Close(error);
         }},
    };
    for (const auto& w : writers) {
        QString error;
        bool written = true;
        {
            CFileSizeLimit limit(16);
            written = w.write(&error);
        }
        EXPECT_FALSE(written) << w.what;
        EXPECT_TRUE(error.contains(U("磁盘已满"))) << w.what << ": " << error.toStdString();
        EXPECT_TRUE(error.contains(U("没有改变"))) << w.what << ": " << error.toStdString();
        EXPECT_FALSE(error.contains(U("ZIP"), Qt::CaseInsensitive)) << w.what << ": " << error.toStdString();
        EXPECT_EQ(home.ReadBytes(U("导出.xlsx")), QByteArray("the workbook of yesterday")) << w.what;
        EXPECT_EQ(QDir(home.Dir()).entryList(QDir::Files | QDir::Hidden), QStringList{U("导出.xlsx")}) << w.what;
    }
}

// The desktop's program for workbooks (xdg-mime, which may take seconds to answer) is never
// waited for on the window's thread: the window keeps turning while it is asked.
TEST(GridWorkbook, TheDesktopsProgramIsNotWaitedForOnTheWindowsThread)
{
    CTempHome home;
    QDir(home.Dir()).mkpath(U("bin"));
    // the desktop answers only once the window has taken a turn while it was asked (or, a hang
    // guard, after 30 s without one: then it says so)
    const QByteArray started = QFile::encodeName(home.File(U("started")));
    const QByteArray turned = QFile::encodeName(home.File(U("turned")));
    home.WriteBytes(U("bin/xdg-mime"), "#!/bin/sh\ntouch '" + started + "'\ni=0\n"
                                       "while [ ! -e '" + turned + "' ] && [ $i -lt 300 ]; do sleep 0.1; i=$((i+1)); done\n"
                                       "[ -e '" + turned + "' ] && echo calc.desktop\n");
    QFile::setPermissions(home.File(U("bin/xdg-mime")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QByteArray oldPath = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(home.File(U("bin"))) + ":" + oldPath);
    const CFileProgram oldProgram = SetFileProgram({});
    QStringList messages;
    const MessageBoxHook oldHook = SetMessageBoxHook([&](const QString& text, unsigned) {
        messages << text;
        return IDNO;
    });
    const QString path = home.File(U("库存.xlsx"));
    ASSERT_TRUE(WriteGridWorkbook(path, {GridSheet{{U("产品名称")}, {{U("沙发")}}}}));
    // a timer of the window's thread marks each turn taken while the desktop is asked
    QTimer turn;
    turn.setInterval(10);
    QObject::connect(&turn, &QTimer::timeout, [&] {
        if (QFile::exists(QFile::decodeName(started)))
            QFile(QFile::decodeName(turned)).open(QIODevice::WriteOnly);
    });
    turn.start();
    ShowSavedWorkbook(path);
    turn.stop();
    SetMessageBoxHook(oldHook);
    SetFileProgram(oldProgram);
    qputenv("PATH", oldPath);
    EXPECT_TRUE(QFile::exists(QFile::decodeName(turned))) << "the window was held while the desktop was asked";
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains(U("是否现在打开"))) << messages[0].toStdString(); // the desktop said yes
}
