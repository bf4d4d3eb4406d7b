// The rights word: boxes in and out, the test rule, warehouse flags and the filter.
#include "core/Rights.h"
#include "db/Recordset.h"

#include "LoginFixture.h"

#include <initializer_list>

namespace {

// Checks how tick boxes become a rights word and back, how a word is tested for a right, and how
// its warehouse bits narrow a query. Ticked builds the box array that EncodeRights packs and
// DecodeRights restores, the latter only for as many warehouses as exist. The WarehouseFilter
// tests need the database of LoginFixture, because a warehouse's place in the loaded list decides
// which bit stands for it. They compare the SQL text with its bound values and in two cases also
// run the query.
RightsBoxes Ticked(std::initializer_list<int> boxes)
{
    // The braces clear the whole array, so boxes not named stay unticked.
    RightsBoxes b{};
    for (int x : boxes)
        b[x] = true;
    return b;
}

} // namespace

TEST(Rights, EncodeTable)
{
    struct Case {
        // An initializer_list does not own its elements. They live as long as cases does; a Case
        // copied out of this scope would point at nothing.
        std::initializer_list<int> boxes;
        int word;
    };
    // Each box adds one bit, but the administrator box gives RIGHTS_ADMIN whatever else is ticked.
    // The last row's bits are 1 + 2 + 32 + 64 = 99, the administrator's own value, so a marker bit
    // is added.
    const Case cases[] = {
        {{}, 0},
        {{BoxSales}, 0x4},
        {{BoxReceipt, BoxFinance, BoxWarehouse2}, 0x1 | 0x1000 | 0x8000},
        {{BoxWarehouse8, BoxCosting}, 0x200000 | 0x1000000},
        {{BoxAdmin}, RIGHTS_ADMIN},
        {{BoxAdmin, BoxSales}, RIGHTS_ADMIN},
        // 进货 + 进货查询 + 出入库查询 + 生产 adds up to 99: marked so that it is no administrator
        {{BoxReceipt, BoxReceiptQuery, BoxStockQuery, BoxProduction}, 99 | RIGHT_NOT_ADMIN},
    };
    for (const Case& c : cases) {
        RightsBoxes b{};
        for (int x : c.boxes)
            b[x] = true;
        EXPECT_EQ(EncodeRights(b), c.word) << c.word;
    }
}

TEST(Rights, CollisionWordIsNotAdministratorAndDecodesToTheSameBoxes)
{
    const RightsBoxes boxes = Ticked({BoxReceipt, BoxReceiptQuery, BoxStockQuery, BoxProduction});
    const int word = EncodeRights(boxes);
    EXPECT_NE(word, RIGHTS_ADMIN);
    EXPECT_FALSE(IsAdministrator(word));
    // An administrator would pass this test, so the refusal shows that the marked word is judged
    // by its single bits.
    EXPECT_FALSE(HasRight(RIGHT_SALES, word));
    EXPECT_TRUE(HasRight(RIGHT_PRODUCTION, word));
    // The marker bit has no box of its own; encoding the boxes again puts it back.
    EXPECT_EQ(DecodeRights(word, 3), boxes);
    EXPECT_EQ(EncodeRights(DecodeRights(word, 3)), word);
}

TEST(Rights, DecodeDropsWarehousesThatDoNotExist)
{
    // 仓库7 (0x100000) with three warehouses: no box, and saving again drops the bit
    const int word = RIGHT_SALES | WarehouseBit(0) | WarehouseBit(6);
    // With a count of 3 only slots 0 to 2 are decoded, so the bit of slot 6 is left behind.
    const RightsBoxes boxes = DecodeRights(word, 3);
    EXPECT_TRUE(boxes[BoxSales]);
    EXPECT_TRUE(boxes[BoxWarehouse1]);
    EXPECT_FALSE(boxes[BoxWarehouse7]);
    EXPECT_EQ(EncodeRights(boxes), RIGHT_SALES | WarehouseBit(0));
}

TEST(Rights, AdministratorDecodesToAllExistingBoxes)
{
    // Every box comes back ticked, the administrator's included, except those of warehouses 3 to
    // 8, as only two exist.
    const RightsBoxes boxes = DecodeRights(RIGHTS_ADMIN, 2);
    for (int b = 0; b < RIGHTS_BOX_COUNT; ++b) {
        const bool missingWarehouse = b >= BoxWarehouse3 && b <= BoxWarehouse8;
        EXPECT_EQ(boxes[b], !missingWarehouse) << RightsBoxAt(b).caption;
    }
    EXPECT_EQ(EncodeRights(boxes), RIGHTS_ADMIN);
}

TEST(Rights, TestRuleAndRefusal)
{
    EXPECT_TRUE(HasRight(RIGHT_COSTING, RIGHTS_ADMIN));
    EXPECT_FALSE(HasRight(RIGHT_SALES, 0));
    // A mask of several rights passes when the word holds any one of them.
    EXPECT_TRUE(HasRight(RIGHT_DISPATCH | RIGHT_FINANCE, RIGHT_FINANCE));

    QStringList shown;
    // The hook stands in for the message box and records its text. It refers to the local shown,
    // so the previous hook must be put back before the test ends.
    const auto prev = SetMessageBoxHook([&](const QString& t, unsigned) {
        shown << t;
        return IDOK;
    });
    EXPECT_FALSE(CheckRight(RIGHT_SALES, NoRightText(), 0));
    EXPECT_TRUE(CheckRight(RIGHT_SALES, NoRightText(), RIGHT_SALES));
    EXPECT_FALSE(CheckRight(RIGHT_PURCHASE, NoPurchaseRightText(), RIGHT_SALES));
    SetMessageBoxHook(prev);
    // Two texts for three checks: a granted right shows nothing.
    EXPECT_EQ(shown, (QStringList{QStringLiteral("无此操作权限!"), QStringLiteral("无此操作权限(有采购权才行)!")}));
}

TEST(Rights, ParseStoredText)
{
    EXPECT_EQ(ParseRights(QStringLiteral("99")), 99);
    // Spaces around the number are skipped; 16388 is 0x4004, the sales bit plus that of the first
    // warehouse.
    EXPECT_EQ(ParseRights(QStringLiteral(" 16388 ")), 16388);
    // Reading stops at the first character that is no digit; a text without a leading number gives
    // 0, which grants nothing.
    EXPECT_EQ(ParseRights(QStringLiteral("12abc")), 12);
    EXPECT_EQ(ParseRights(QString()), 0);
    EXPECT_EQ(ParseRights(QStringLiteral("管理员")), 0);
}

class WarehouseFilter : public LoginFixture {};

TEST_F(WarehouseFilter, AdministratorOrNoWarehousesGetsEveryRow)
{
    EXPECT_EQ(AppendWarehouseFilter(QStringLiteral("产品"), RIGHTS_ADMIN).sql, QStringLiteral("SELECT * FROM 产品 where 1=1"));
    // While no warehouse is defined there is nothing to narrow by, so even a plain user gets every
    // row.
    EXPECT_EQ(AppendWarehouseFilter(QStringLiteral("产品"), RIGHT_SALES).sql, QStringLiteral("SELECT * FROM 产品 where 1=1"));
    AddWarehouses({QStringLiteral("001"), QStringLiteral("002")});
    const SqlText admin = AppendWarehouseFilter(QStringLiteral("产品"), RIGHTS_ADMIN);
    EXPECT_EQ(admin.sql, QStringLiteral("SELECT * FROM 产品 where 1=1"));
    EXPECT_TRUE(admin.params.isEmpty());
}

TEST_F(WarehouseFilter, AllowedWarehousesAreBound)
{
    AddWarehouses({QStringLiteral("001"), QStringLiteral("002"), QStringLiteral("003")});
    // Bits 0 and 2 pick the first and third codes of the list, and the values are bound in that
    // order.
    const SqlText f = AppendWarehouseFilter(QStringLiteral("产品"), WarehouseBit(0) | WarehouseBit(2));
    EXPECT_EQ(f.sql, QStringLiteral("SELECT * FROM 产品 Where (仓库代号=?  OR 仓库代号=? ) "));
    EXPECT_EQ(f.params, (QVariantList{QStringLiteral("001"), QStringLiteral("003")}));

    // the text runs and narrows the rows, also with a code that holds a quote
    Conn().Execute(QStringLiteral("UPDATE 仓库 SET 仓库代号=? WHERE 仓库代号='003'"), {QStringLiteral("0'3")});
    // The row was changed directly in the database, so the program's list must be read again for
    // the filter to bind the new code.
    theApp.LoadWarehouseTables();
    for (const QString& code : {QStringLiteral("001"), QStringLiteral("002"), QStringLiteral("0'3")})
        Conn().Execute(QStringLiteral("INSERT INTO 产品 (产品名称, 仓库代号) VALUES (?, ?)"), {QStringLiteral("椅") + code, code});
    SqlText q = AppendWarehouseFilter(QStringLiteral("产品"), WarehouseBit(0) | WarehouseBit(2));
    // The filter leaves the WHERE clause open at its end, so further conditions or an order can
    // follow.
    q.sql += QStringLiteral(" order by 产品编码");
    CRecordset rs;
    rs.Open(Conn(), q.sql, q.params);
    QStringList seen;
    for (; !rs.IsEOF(); rs.MoveNext())
        seen << rs.GetValue(QStringLiteral("仓库代号")).toString();
    EXPECT_EQ(seen, (QStringList{QStringLiteral("001"), QStringLiteral("0'3")}));
}

TEST_F(WarehouseFilter, NoAllowedWarehouseMatchesNoRow)
{
    AddWarehouses({QStringLiteral("001")});
    Conn().Execute(QStringLiteral("INSERT INTO 产品 (产品名称, 仓库代号) VALUES ('桌', '001')"));
    SqlText q = AppendWarehouseFilter(QStringLiteral("产品"), RIGHT_SALES);
    // Warehouses exist but the word allows none, so the condition is false for every row instead
    // of being left out.
    EXPECT_EQ(q.sql, QStringLiteral("SELECT * FROM 产品 where 1=0"));
    // A caller can still append its own condition and value after the false one.
    q.sql += QStringLiteral(" AND 产品名称 LIKE ?");
    q.params << QStringLiteral("%");
    CRecordset rs;
    rs.Open(Conn(), q.sql, q.params);
    EXPECT_TRUE(rs.IsEOF());
}

TEST_F(WarehouseFilter, OwnFlagsAndWarehousesBeyondEight)
{
    QStringList codes;
    // Padding to three digits makes the codes "001" to "011".
    for (int i = 1; i <= 11; ++i)
        codes << QStringLiteral("%1").arg(i, 3, 10, QLatin1Char('0'));
    AddWarehouses(codes);
    // bit 0x1000000 would be warehouse 11's bit if slots went past eight: it is 成本核算
    const SqlText f = AppendWarehouseFilter(QStringLiteral("员工"), RIGHT_COSTING | WarehouseBit(1));
    // Only eight slots have bits, so the costing right selects no eleventh warehouse and "002" is
    // the only value.
    EXPECT_EQ(f.params, (QVariantList{QStringLiteral("002")}));
    std::array<bool, RIGHTS_WAREHOUSE_SLOTS> flags{};
    flags[3] = true;
    // Flags passed in replace those of the word: slot 3 gives "004", and the word's slot 1 is
    // ignored.
    EXPECT_EQ(AppendWarehouseFilter(QStringLiteral("员工"), WarehouseBit(1), flags).params,
              (QVariantList{QStringLiteral("004")}));
    // The table name becomes part of the SQL text and cannot be bound, so anything more than a
    // name throws, for an administrator too.
    EXPECT_THROW(AppendWarehouseFilter(QStringLiteral("产品 where 1=1;--"), RIGHTS_ADMIN), CDbException);
}
