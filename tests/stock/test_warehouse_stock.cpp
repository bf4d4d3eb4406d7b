// The stock of one warehouse: filters, 补齐产品, hiding rows, the save by key and the print.
#include "StockListFixture.h"
#include "support/PdfText.h"

#include "common/PrintGlobals.h"
#include "common/GridPrint.h"
#include "common/PrintParamDlg.h"
#include "stock/WarehouseStock.h"

#include <QPrinter>
#include <QProcess>
#include <QStandardPaths>

namespace {

class WarehouseStockTest : public StockListFixture {
protected:
    void SetUp() override
    {
        StockListFixture::SetUp();
        stock.SetGrid(&stockGrid);
        stock.m_strWarehouseCode = U("001");
        stock.m_strWarehouseName = U("一号库");
    }
    qlonglong Row(const QString& code, const char* warehouse, const char* warehouseName, double qty)
    {
        return InsertInto("产品仓库分布", {{"产品编码", code.toLongLong()},
                                           {"产品名称", U("名")},
                                           {"仓库代号", U(warehouse)},
                                           {"仓库名称", U(warehouseName)},
                                           {"产品数量", qty}});
    }
    int FieldCol(const char* field)
    {
        const auto& cols = Db().Columns(U("产品仓库分布"));
        for (int i = 0; i < cols.size(); ++i)
            if (cols[i].name == U(field))
                return i + 1;
        return -1;
    }
    QStringList Keys()
    {
        QStringList keys;
        for (int r = 1; r < stock.m_nRowCount; ++r)
            keys << stockGrid.GetCellText(r, 1);
        return keys;
    }
    CChoiceGridCtrl stockGrid;
    CWarehouseStockList stock;
};

} // namespace

TEST_F(WarehouseStockTest, FiltersExcludeEachOther)
{
    const QString p = Insert({{"产品名称", U("甲")}, {"仓库代号", U("001")}});
    const qlonglong zero = Row(p, "001", "一号库", 0);
    const qlonglong some = Row(p, "001", "门店", 3);
    Row(p, "002", "二号库", 5);
    stock.Open();
    EXPECT_EQ(Keys(), (QStringList{QString::number(zero), QString::number(some)}));
    EXPECT_EQ(stockGrid.GetColPixels(1), 0);
    EXPECT_EQ(stockGrid.GetCellText(0, 0), U("序号"));
    EXPECT_EQ(stockGrid.GetCellText(0, FieldCol("产品数量")), U("产品数量"));

    stock.SetHideZero(true);
    EXPECT_EQ(Keys(), QStringList{QString::number(some)});
    stock.SetOnlyZero(true);
    EXPECT_FALSE(stock.m_bHideZero);
    EXPECT_EQ(Keys(), QStringList{QString::number(zero)});
    stock.SetHideZero(true);
    EXPECT_FALSE(stock.m_bOnlyZero);
    stock.SetHideZero(false);
    EXPECT_EQ(Keys().size(), 2);
}

TEST_F(WarehouseStockTest, FillMissingAddsOnlyProductsWithoutAnyRow)
{
    const QString bare = Insert({{"产品名称", U("无行")}, {"规格型号", U("大")}, {"仓库代号", U("001")}, {"序号", 7}});
    const QString elsewhere = Insert({{"产品名称", U("别处有")}, {"仓库代号", U("001")}});
    Insert({{"产品名称", U("别的库")}, {"仓库代号", U("002")}});
    Row(elsewhere, "002", "二号库", 4);
    stock.Open();
    stock.SetHideZero(true);
    EXPECT_EQ(stock.FillMissing(), 1);
    ASSERT_EQ(stock.m_nRowCount, 2); // the filters are not applied after it
    EXPECT_EQ(stockGrid.GetCellText(1, FieldCol("产品编码")), bare);
    EXPECT_EQ(stockGrid.GetCellText(1, FieldCol("产品名称")), U("无行"));
    EXPECT_EQ(stockGrid.GetCellText(1, FieldCol("产品规格")), U("大"));
    EXPECT_EQ(stockGrid.GetCellText(1, FieldCol("排序号")), U("7"));
    EXPECT_EQ(stockGrid.GetCellText(1, FieldCol("仓库名称")), U("一号库"));
    EXPECT_EQ(stockGrid.GetCellText(1, FieldCol("产品数量")), U("0"));
    EXPECT_EQ(stock.FillMissing(), 0);
}

TEST_F(WarehouseStockTest, DeleteHidesAndSaveWritesByKey)
{
    const QString p = Insert({{"产品名称", U("甲")}, {"仓库代号", U("001")}});
    const qlonglong a = Row(p, "001", "一号库", 1);
    const qlonglong b = Row(p, "001", "门店", 2);
    const qlonglong c = Row(p, "001", "三号", 3);
    stock.Open();
    m_messages.clear();
    EXPECT_FALSE(stock.DeleteRow(0));
    EXPECT_EQ(m_messages, QStringList{U("请选择要删除的行！")});
    const int qty = FieldCol("产品数量");
    // edit the third row, hide the first: the edit moves up with its row
    stockGrid.SetCellText(3, qty, U("30"));
    stock.MarkEdited(3, qty);
    ASSERT_TRUE(stock.DeleteRow(1));
    EXPECT_EQ(stockGrid.GetCellText(1, 0), U("1"));
    EXPECT_EQ(stockGrid.GetCellText(2, 1), QString::number(c));
    // another workstation changes the second row, and deletes the third
    Db().Execute(U("UPDATE 产品仓库分布 SET 产品数量=22 WHERE 编号=?"), {b});
    Db().Execute(U("DELETE FROM 产品仓库分布 WHERE 编号=?"), {c});
    const StockSaveResult r = stock.Save();
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.rowsWritten, 1);
    EXPECT_EQ(Value("产品仓库分布", "产品数量", "编号", a).toDouble(), 1); // hidden, kept
    EXPECT_EQ(Value("产品仓库分布", "产品数量", "编号", b).toDouble(), 22);
    // the edited row whose record went is added again
    EXPECT_EQ(Count(U("SELECT COUNT(*) FROM 产品仓库分布 WHERE 产品数量=30 AND 仓库名称='三号'")), 1);
    // the next fill shows the hidden row again
    EXPECT_EQ(stock.m_nRowCount, 4);

    // a refused value leaves its row unwritten and the grid as it is
    stockGrid.SetCellText(1, qty, U("abc"));
    stock.MarkEdited(1, qty);
    m_messages.clear();
    EXPECT_EQ(stock.Save().rowsRefused, 1);
    EXPECT_EQ(m_messages.size(), 1);
    EXPECT_EQ(stockGrid.GetCellText(1, qty), U("abc"));
}

// The count edited here was changed by another workstation since the list was read: the
// save is refused and writes nothing; its 备注 edit of another row waits with it.
TEST_F(WarehouseStockTest, ACountChangedMeanwhileRefusesTheSave)
{
    const QString p = Insert({{"产品名称", U("甲")}, {"仓库代号", U("001")}});
    const qlonglong a = Row(p, "001", "一号库", 1);
    const qlonglong b = Row(p, "001", "二号", 2);
    stock.Open();
    const int qty = FieldCol("产品数量");
    const int remark = FieldCol("备注");
    stockGrid.SetCellText(1, remark, U("看过"));
    stock.MarkEdited(1, remark);
    stockGrid.SetCellText(2, qty, U("5"));
    stock.MarkEdited(2, qty);
    Db().Execute(U("UPDATE 产品仓库分布 SET 产品数量=7 WHERE 编号=?"), {b}); // another workstation
    m_messages.clear();
    EXPECT_FALSE(stock.Save().ok);
    ASSERT_EQ(m_messages.size(), 1);
    EXPECT_TRUE(m_messages[0].contains(U("数据已被其他用户修改，请刷新后再试"))) << m_messages[0].toStdString();
    EXPECT_EQ(Value("产品仓库分布", "产品数量", "编号", b).toDouble(), 7);
    EXPECT_TRUE(Value("产品仓库分布", "备注", "编号", a).toString().isEmpty());
    EXPECT_EQ(stockGrid.GetCellText(2, qty), U("5"));
}

TEST_F(WarehouseStockTest, PrintsEveryShownColumnUnderTheWarehouseTitle)
{
    const QString p = Insert({{"产品名称", U("甲")}, {"仓库代号", U("001")}});
    Row(p, "001", "一号库", 1);
    stock.Open();
    const QString widths = m_home.File(U("打印仓库产品列表宽.txt"));
    ASSERT_FALSE(QFile::exists(widths));
    stock.PreparePrint(widths);
    ASSERT_TRUE(QFile::exists(widths));
    EXPECT_EQ(stockGrid.GetWindowText(), U("一号库产品清单"));
    EXPECT_EQ(g_nPrintColumn[1], 0);
    EXPECT_EQ(g_nPrintColumn[FieldCol("产品数量")], 1);
    // later prints size the columns from the file
    m_home.WriteBytes(U("打印仓库产品列表宽.txt"), "40\r\n0\r\n0;x\r\n");
    stock.PreparePrint(widths);
    EXPECT_EQ(stockGrid.GetColPixels(2), 0);
    EXPECT_EQ(g_nPrintColumn[2], 0);

    // columns narrow enough for the page
    m_home.WriteBytes(U("打印仓库产品列表宽.txt"), "40\r\n0\r\n0\r\n60\r\n0\r\n60\r\n0\r\n0\r\n0\r\n60\r\n0\r\n");
    stock.PreparePrint(widths);
    const QString pdf = m_home.File(U("仓库.pdf"));
    CPrintParamDlg::SetModalHook([](CPrintParamDlg&) { return int(IDOK); });
    SetPrinterDialogHook([pdf](QPrinter& printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        return true;
    });
    g_hPrintDC.reset();
    EXPECT_TRUE(PrintGrid(&stockGrid, {}, {}, {}));
    CPrintParamDlg::SetModalHook({});
    SetPrinterDialogHook({});
    g_hPrintDC.reset();
    const QString out = TestFiles::PdfText(pdf);
    // the text map names 一 by the radical that shares its glyph
    EXPECT_TRUE(out.normalized(QString::NormalizationForm_KC).contains(U("一号库产品清单"))) << out.toStdString();
}
