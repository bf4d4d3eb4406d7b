// The sales bill in parts: no member of the bill is defined in a dialog file, the parts that
// hold the rules include no window code, and the lines part writes a read line's cells with
// the alignment of their titles.
#include "SalesFixture.h"

#include "common/GridCtrl.h"
#include "support/SourceDir.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// Definitions of CSalesBill members in a source text: a line that starts at column 0 and
// names CSalesBill::Member( (a declaration inside the class or a call is indented).
QStringList BillMembersDefinedIn(const QString& text)
{
    static const QRegularExpression definition(QStringLiteral(R"(^(?:[A-Za-z_][^\n;]*?\b)?CSalesBill::(~?\w+)\s*\()"),
                                               QRegularExpression::MultilineOption);
    QStringList names;
    for (auto m = definition.globalMatch(text); m.hasNext();)
        names << m.next().captured(1);
    return names;
}

QString ReadSource(const QString& relative)
{
    QFile f(TestFiles::SourcePath(relative));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll());
}

} // namespace

TEST(SalesParts, BillMemberDefinitionsAreFound)
{
    const struct {
        const char* text;
        QStringList names;
    } cases[] = {
        {"void CSalesBill::OnDiscount()\n{\n}\n", {QStringLiteral("OnDiscount")}},
        {"bool CSalesBill::s_bProductPicture = false;\n", {}},
        {"CSalesBill::CSalesBill() = default;\nCSalesBill::~CSalesBill() {}\n",
         {QStringLiteral("CSalesBill"), QStringLiteral("~CSalesBill")}},
        {"    CSalesBill::ShowControl(id, show);\n", {}},
        {"    QString CSalesBill::*member;\n", {}},
        {"// void CSalesBill::OnPrint()\n", {}},
        {"QString CSalesBill::BillCell(int row, int field) const\n", {QStringLiteral("BillCell")}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BillMembersDefinedIn(QString::fromUtf8(c.text)), c.names) << c.text;
}

// A dialog file holds the screen; the bill's rules and its parts live in plain files.
TEST(SalesParts, NoBillMemberIsDefinedInADialogFile)
{
    const QString src = TestFiles::SourcePath(QStringLiteral("src"));
    ASSERT_TRUE(QDir(src).exists()) << src.toStdString();
    int dialogs = 0;
    QDirIterator it(src, {QStringLiteral("*Dlg.cpp")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        ++dialogs;
        const QStringList names = BillMembersDefinedIn(QString::fromUtf8(f.readAll()));
        EXPECT_TRUE(names.isEmpty()) << QDir(src).relativeFilePath(f.fileName()).toStdString() << " defines CSalesBill::"
                                     << names.join(QStringLiteral(", CSalesBill::")).toStdString();
    }
    EXPECT_GT(dialogs, 10);
    // the bill's own file still defines members (the scan reads definitions)
    EXPECT_FALSE(BillMembersDefinedIn(ReadSource(QStringLiteral("src/sales/SalesBill.cpp"))).isEmpty());
}

// The bill, its field numbers and the parts that hold rules (lines, totals, order reading,
// the catalogue pane's and the discount's rules) are tested without a window: none of them
// includes a dialog, a grid control or a widget.
TEST(SalesParts, RulePartsIncludeNoWindowCode)
{
    static const QRegularExpression window(
        QStringLiteral(R"re(^\s*#\s*include\s*[<"]([^>"]*(Dlg|GridCtrl)\.h|QtWidgets/[^>"]*|Q(Widget|Dialog|MessageBox|)re"
                       R"re(Label|LineEdit|PushButton|CheckBox|ComboBox|TreeWidget|Application|MainWindow))[>"])re"),
        QRegularExpression::MultilineOption);
    const char* files[] = {"BillFields.h",     "DiscountCalc.h",     "DiscountCalc.cpp", "SalesBill.h",
                           "SalesLines.h",     "SalesTotals.h",      "SalesTotals.cpp",  "SalesOrderRead.h",
                           "SalesOrderRead.cpp", "SalesPane.h"};
    for (const char* name : files) {
        const QString text = ReadSource(QStringLiteral("src/sales/") + QString::fromUtf8(name));
        ASSERT_FALSE(text.isEmpty()) << name;
        const auto m = window.match(text);
        EXPECT_FALSE(m.hasMatch()) << name << " includes " << m.captured(1).toStdString();
    }
}

class SalesPartsTest : public SalesFixture {};

// A line read from an order keeps the alignment of its column: names, categories and models
// to the left, everything else centred.
TEST_F(SalesPartsTest, ReadCellsTakeTheAlignmentOfTheirTitle)
{
    BareBill b;
    ASSERT_TRUE(Open(b, "装修单")); // a bill grid and a door-size grid
    const int row = b.AddBillRow();
    const int door = b.AddDoorRow();
    const struct {
        const char* title;
        bool left;
    } cases[] = {{"产品名称", true}, {"产品类别", true}, {"规格型号", true}, {"规格", false},
                 {"数量", false},    {"客户", false},    {"", false}};
    for (const auto& c : cases) {
        const QString text = U("文字") + U(c.title);
        b.m_lines.SetAlignedBillCell(row, 3, U(c.title), text);
        b.m_lines.SetAlignedDoorCell(door, 2, U(c.title), text);
        for (CGridCtrl* grid : {static_cast<CGridCtrl*>(&b.bill), static_cast<CGridCtrl*>(&b.door)}) {
            GRID_CELL cell;
            cell.nRow = grid == &b.bill ? row : door;
            cell.nCol = grid == &b.bill ? 3 : 2;
            cell.nMask = GRID_MASK_TEXT | GRID_MASK_FORMAT;
            ASSERT_TRUE(grid->GetCell(&cell));
            EXPECT_EQ(cell.strText, text);
            EXPECT_EQ((cell.nFormat & DT_CENTER) == 0, c.left) << c.title;
            EXPECT_EQ((cell.nFormat & (DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX)),
                      unsigned(DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX))
                << c.title;
        }
    }
}
