// The sales bill in parts: no member of the bill is defined in a dialog file, the parts that
// hold the rules include no window code, and the lines part writes a read line's cells with
// the alignment of their titles.
#include "SalesFixture.h"

#include "common/GridCtrl.h"
#include "core/Rights.h"
#include "sales/SalesOpening.h"
#include "support/TableQuestions.h"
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

// Whether an operator may open a kind, and the warehouses the entry may use: the refusal the
// screen shows, without a window.
TEST(SalesParts, OpeningRightsAndWarehousesAreARule)
{
    const QStringList names{U("成品仓"), U("半成品仓"), U("原料仓")};
    const int slot0 = WarehouseBit(0), slot1 = WarehouseBit(1), slot2 = WarehouseBit(2);
    const struct {
        const char* mode;
        int rights;
        bool trading;
        const char* refusal; // empty: opened
        std::array<bool, 3> allowed;
    } cases[] = {
        {"销售单", RIGHTS_ADMIN, false, "", {true, true, true}},
        {"销售单", RIGHT_PRODUCTION | slot0, false, "无此操作权限!", {}},
        {"生产单", RIGHT_SALES | slot0, false, "无此操作权限!", {}},
        {"销售单", RIGHT_SALES, false, "无此操作权限!", {}}, // no warehouse in the production edition
        {"销售单", RIGHT_SALES, true, "", {false, false, false}},
        {"销售单", RIGHT_SALES | slot2, false, "", {false, false, true}},
        {"生产单", RIGHT_PRODUCTION | slot0 | slot1 | slot2, false, "", {true, false, false}},
        {"配件单", RIGHT_PRODUCTION | slot0 | slot1 | slot2, false, "", {true, true, false}},
        {"生产单", RIGHT_PRODUCTION | slot1 | slot2, false, "没有成品仓库", {}},
        {"配件单", RIGHT_PRODUCTION | slot2, false, "没有半成品仓库", {}},
        {"生产单", RIGHT_PRODUCTION | slot2, true, "", {false, false, true}}, // the trading edition keeps them
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + " " + std::to_string(c.rights) + (c.trading ? " trading" : ""));
        std::array<bool, 8> allowed{};
        const CSaveOutcome o = SalesOpening::CheckRights(U(c.mode), c.rights, c.trading, names, &allowed);
        if (*c.refusal) {
            EXPECT_EQ(o.status, SaveStatus::Refused);
            EXPECT_EQ(o.message, U(c.refusal));
            continue;
        }
        ASSERT_TRUE(o.Saved()) << o.message.toStdString();
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(allowed[size_t(i)], c.allowed[size_t(i)]) << i;
    }
}

// A bill whose screen side answers from a table and keeps the outcomes: the parts show no
// message box of their own.
struct ScriptedBill : BareBill {
    CTableQuestions ask;
    QVector<CSaveOutcome> shown;
    CSaveQuestions& Questions() override { return ask; }
    void ShowOutcome(const CSaveOutcome& outcome) override { shown << outcome; }
};

TEST_F(SalesPartsTest, PartsHandTheirQuestionsAndRefusalsToTheScreen)
{
    theApp.m_bTradingEdition = 1;
    int boxes = 0;
    SetMessageBoxHook([&](const QString&, unsigned) {
        ++boxes;
        return int(IDOK);
    });
    ScriptedBill b;
    ASSERT_TRUE(Open(b, "销售单"));
    b.OnTradeHistory(); // no line selected
    b.m_strDocNo = U("1 2");
    b.OnDocNoChanged();
    ASSERT_EQ(b.shown.size(), 2);
    EXPECT_EQ(b.shown[0].status, SaveStatus::Refused);
    EXPECT_EQ(b.shown[0].message, U("请选择要查看的行！"));
    EXPECT_EQ(b.shown[1].message, U("单据编号中不能有空格"));

    ScriptedBill order;
    ASSERT_TRUE(Open(order, "生产单"));
    bool printed = false;
    order.m_pfnPrintSheet = [&](const PRODUCTION_SHEET_REQUEST&) { printed = true; };
    order.ask.answers = {IDNO};
    order.OnPrint();
    EXPECT_EQ(order.ask.asked, QStringList{U("如果需要保存后再打印，请从订单查询中打印！\r\n确实要现在打印吗？")});
    EXPECT_FALSE(printed);

    ScriptedBill parts;
    ASSERT_TRUE(Open(parts, "配件单"));
    parts.OnPrint();
    ASSERT_EQ(parts.shown.size(), 1);
    EXPECT_EQ(parts.shown[0].message, U("请从配件单查询中打印"));

    // a refused opening reaches the screen too
    ScriptedBill refused;
    refused.m_strMode = U("生产单");
    EXPECT_FALSE(refused.CheckRightsAndWarehouses(RIGHT_SALES));
    ASSERT_EQ(refused.shown.size(), 1);
    EXPECT_EQ(refused.shown[0].message, NoRightText());
    EXPECT_EQ(boxes, 0);
}
