// The catalogue's saves refuse every bad number before they write anything: a new product
// and an edit from the editor (the field's message and the field, every table unchanged),
// and the list's 存盘 (the row with the bad cell is not written); the sound neighbours save.
#include "CatalogFixture.h"

#include "save/ProductWrite.h"
#include "save/Values.h"
#include "support/TableDump.h"
#include "support/TableQuestions.h"

namespace {

// Texts that must be refused even where a common parser would give a value: "+5" reads as 5, and
// "1e300" still fits a double while "1e309" overflows to infinity. Testing the parsed result for
// infinity or NaN would therefore not be enough.
const char* const kBadNumbers[] = {"NaN", "inf", "-inf", "1e309", "1e300", "1.2.3", "+5",
                                   "1-2", "abc", ".",   "-.",   "99999999999999999999"};

// The editor's number members by field, one of each kind: a price, a factor, the two counts.
struct Member {
    // The name the refusal has to carry in its field and message; the member pointer beside it
    // lets one loop put the bad text into a different member on each round.
    const char* field;
    QString CProductDetailData::*member;
} const kMembers[] = {
    {"零售价", &CProductDetailData::m_strRetailPrice},
    {"系数1", &CProductDetailData::m_strUnitMidQty},
    {"门店数", &CProductDetailData::m_strStoreQty},
    {"仓库数", &CProductDetailData::m_strWarehouseQty},
};

class CatalogValuesTest : public CatalogFixture {
protected:
    // A prefilled card that saves as it stands, so a refusal comes from the one member a test
    // spoils. Its warehouse count of 3 is the 3 added in the stock check further down.
    CProductDetailData Card()
    {
        CProductDetailData d;
        PrefillNewProduct(theApp.SaveContext(), d, U("成品"), U("新柜"), QString());
        d.m_strWarehouseQty = U("3");
        return d;
    }
};

} // namespace

TEST_F(CatalogValuesTest, BadNumbersOfTheEditorAreRefusedBeforeAnyWrite)
{
    // The edit needs a stored product to aim at; the new-product save does not use this code.
    const QString code = Insert({{"产品类别", U("成品")}, {"产品名称", U("柜")}, {"仓库数", 4.0}, {"库存数", 4.0},
                                 {"序号", 1}});
    for (const Member& m : kMembers) {
        for (const char* text : kBadNumbers) {
            SCOPED_TRACE(std::string(m.field) + " " + text);
            CProductDetailData d = Card();
            d.*m.member = U(text);
            // One dump serves both saves: it is compared after the edit, so a write by either of
            // them shows up.
            const QString before = DumpAllTables(Db());
            NewProductResult out;
            const CSaveOutcome added = SaveNewProduct(theApp.SaveContext(), d, true, U("1"), out);
            EXPECT_EQ(added, SaveStatus::Refused);
            // The message must quote the text as it was typed, not a parsed or trimmed form.
            EXPECT_EQ(added.message, Values::FieldNumberMessage(U(m.field), U(text)));
            EXPECT_EQ(added.field, U(m.field));
            const CSaveOutcome edited = SaveProductEdit(theApp.SaveContext(), code, d, nullptr);
            EXPECT_EQ(edited, SaveStatus::Refused);
            EXPECT_EQ(edited.field, U(m.field));
            EXPECT_EQ(DumpAllTables(Db()), before);
        }
    }
    // the sound neighbours
    const char* const sound[] = {"12.5", " 32.00 ", "-3", "0.01", ""};
    // The same text goes into the price and the store count, so both are checked against one
    // expected value.
    for (const char* text : sound) {
        SCOPED_TRACE(text);
        CProductDetailData d = Card();
        d.m_strRetailPrice = U(text);
        d.m_strStoreQty = U(text);
        NewProductResult out;
        ASSERT_EQ(SaveNewProduct(theApp.SaveContext(), d, false, QString(), out), SaveStatus::Saved);
        // The expected value comes from the parser itself, which must read " 32.00 " as 32; a text
        // it gave no value for would be compared as -1.
        const double v = Values::Number(U(text), Values::Limit::Money).value_or(-1);
        EXPECT_DOUBLE_EQ(Product(out.code, "零售价").toDouble(), v);
        EXPECT_DOUBLE_EQ(Product(out.code, "门店数").toDouble(), v);
        // Stock is the store count plus the card's warehouse count: "12.5" gives 15.5 and "-3"
        // gives 0.
        EXPECT_DOUBLE_EQ(Product(out.code, "库存数").toDouble(), v + 3);
        // The same card must also pass as an edit of the product just created, whose code came
        // back in out.
        ASSERT_EQ(SaveProductEdit(theApp.SaveContext(), out.code, d, nullptr), SaveStatus::Saved);
    }
}

TEST_F(CatalogValuesTest, TheListRefusesTheRowOfABadCellBeforeTheUnitOpens)
{
    const QString code = Insert({{"产品名称", U("柜")}, {"零售价", 20.0}, {"门店数", 1.0}, {"序号", 1}});
    for (const char* text : kBadNumbers) {
        SCOPED_TRACE(text);
        // The list is read afresh each round, so the bad cell is typed over the stored value and
        // not over the previous bad text.
        ListAll();
        EditCell(1, FieldPositionOf("门店数"), U(text));
        const QString before = DumpAllTables(Db());
        m_messages.clear();
        const CatalogSaveResult r = model.Save();
        EXPECT_EQ(r.rowsRefused, 1);
        EXPECT_EQ(r.rowsWritten, 0);
        EXPECT_EQ(m_messages, QStringList{Values::FieldNumberMessage(U("门店数"), U(text))});
        EXPECT_EQ(DumpAllTables(Db()), before);
        // The refused text is still a pending edit after Save; it is dropped here so that it
        // cannot count in the next round.
        model.ResetEdits();
    }
    // After all the refused rounds the product still holds the count it was inserted with.
    EXPECT_EQ(Product(code, "门店数").toDouble(), 1.0);
}
