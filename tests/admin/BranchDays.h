#pragma once
// A branch's day made by the program's own saves, at the site of a save context: sales,
// goods receipts, stock bills, returns, settlements and postings, each as its screen saves
// it; and the figures an exchange moves (every product's counts and the journal totals).
#include "ExchangeSites.h"

#include "admin/BranchUpload.h"
#include "common/BomTree.h"
#include "common/ChoiceGridCtrl.h"
#include "masterdata/CatalogModel.h"

#include "core/SaveContext.h"
#include "purchasing/PurchaseBill.h"
#include "sales/BillFields.h"
#include "sales/SalesContinue.h"
#include "sales/SalesSave.h"
#include "save/BillHeader.h"
#include "save/JournalWriter.h"
#include "save/ProductWrite.h"
#include "save/ProductLineName.h"
#include "save/StockModel.h"
#include "settlement/OrderSettle.h"
#include "settlement/Settlement.h"
#include "settlement/SlipReturn.h"
#include "stock/CountSheet.h"
#include "stock/ProductReconcile.h"
#include "stock/SplitCombine.h"
#include "stock/StockBillProduct.h"
#include "stock/StockBill.h"
#include "stock/StockListWrite.h"
#include "support/InsertRow.h"
#include "workshop/Acceptance.h"
#include "workshop/JobSave.h"
#include "workshop/WorkRecord.h"

#include <QDateTime>
#include <QFile>
#include <QHash>

#include <array>
#include <functional>
#include <memory>
#include <tuple>

class AllYes : public CSaveQuestions {
public:
    bool Confirm(const QString&) override { return true; }
};

inline const char* const kAccounts[] = {"现金", "活期", "定期", "信用卡", "银行1", "银行2", "债权", "债务"};
// The accounts of the journal totals that travel with the branch's rows.
inline const char* const kMoved[] = {"现金", "活期", "定期", "信用卡", "银行1", "银行2", "净资产"};
inline const char* const kCounts[] = {"门店数", "仓库数", "库存数"};
constexpr int kProducts = 6;

// What a site holds of the figures an exchange moves: every product's counts and the totals.
struct Figures {
    QHash<int, std::array<double, 3>> counts;
    QHash<QString, double> totals;
};

// How a sale or goods receipt is paid; how credit bills are settled.
enum class Pay { Cash, Bank, Credit };
enum class Settle { One, All, Part };
// A goods receipt's switches and its lines' unit.
struct ReceiptSwitches {
    bool stockUp = true, autoStockIn = true;
    const char* unit = "个";
    bool outsourced = false; // a 外购单
};

// The program's own saves of a branch's day, at the site of a save context.
class BranchDays : public ExchangeSites {
protected:
    static QString Today() { return QDate::currentDate().toString(U("yyyy-MM-dd")); }
    // The text a line gives the branch's product of code, as the screens name it.
    QString NameOf(int code) const
    {
        if (code == m_ownProduct)
            return U("分店自建椅子");
        return m_lineNames.value(code, U("品"));
    }
    // The save context of the branch at site.
    static CSaveContext BranchContext(CDbConnection& site, const QString& branch)
    {
        CSaveContext ctx = theApp.SaveContext();
        ctx.connection = &site;
        ctx.warehouseName = branch;
        return ctx;
    }

    // A sale of lines (product, place, quantity): cash, into a bank account, or on credit with
    // an advance (into the bank account when one is named). Returns the bill's code.
    QString Sale(const CSaveContext& ctx, const QVector<std::tuple<int, const char*, int>>& lines, Pay pay, int price,
                 const QString& bank = {})
    {
        SalesSaveDoc doc;
        doc.mode = U("销售单");
        doc.billCode = SalesContinue::PrepareNext(ctx.Connection(), doc.mode, ctx.user, ctx.warehouseCode).billCode;
        doc.billDate = Today();
        doc.now = QDateTime::currentDateTime();
        doc.heldCategory = U("床");
        doc.credit = pay == Pay::Credit;
        doc.bank = pay == Pay::Bank || (doc.credit && !bank.isEmpty());
        if (doc.bank) {
            doc.bankName = !bank.isEmpty() ? bank : price % 2 ? U("活期") : U("银行1");
            doc.bankColumn = doc.bankName;
        }
        if (doc.credit)
            doc.customer = U("甲客户");
        doc.reduceStock = m_reduceStock;
        doc.autoStockOut = m_autoStockOut;
        for (const auto& [code, place, qty] : lines) {
            SalesSaveLine line;
            line.SetCell(SalesField::Link, doc.billCode);
            line.SetCell(SalesField::Code, QString::number(code));
            line.SetCell(SalesField::Name, NameOf(code));
            line.SetCell(SalesField::Qty, QString::number(qty));
            line.SetCell(SalesField::Unit, U("个"));
            line.SetCell(SalesField::Price, QString::number(price));
            line.SetCell(SalesField::Place, U(place));
            line.SetCell(SalesField::Settle, doc.credit ? U("赊帐") : U("现金"));
            line.SetCell(SalesField::Customer, doc.customer);
            line.SetCell(SalesField::WarehouseCode, theApp.GetWarehouseCode(U(place)));
            line.SetCell(SalesField::Amount, QString::number(qty * price));
            doc.lines << line;
            doc.total += qty * price;
        }
        if (doc.credit)
            doc.advance = price;
        AllYes yes;
        const CSaveOutcome out = SalesSave::Save(ctx, doc, yes);
        EXPECT_TRUE(out.Saved()) << out.message.toStdString();
        return doc.billCode;
    }
    // A goods receipt of lines (product, place, quantity), paid in cash, from 活期 or on credit,
    // with the bill's switches; unit: the lines' unit. Returns the bill's code.
    QString GoodsReceipt(const CSaveContext& ctx, const QVector<std::tuple<int, const char*, int>>& lines, Pay pay,
                         int price, const ReceiptSwitches& switches = ReceiptSwitches())
    {
        CDbConnection& c = ctx.Connection();
        CPurchaseBill bill;
        if (switches.outsourced)
            bill.m_strMode = U("外购单");
        c.Execute(U("INSERT INTO %1 (进货日期, 经手人, 备注) VALUES (?, ?, '')").arg(bill.m_strMode), {Today(), ctx.user});
        bill.m_strCode = QString::number(Last(c, bill.m_strMode, bill.HeaderKey()));
        bill.m_strDate = Today();
        bill.m_strBranch = ctx.warehouseName;
        bill.m_bRound = false;
        bill.m_bCredit = pay == Pay::Credit;
        bill.m_bCash = pay == Pay::Cash;
        bill.m_bBank = pay == Pay::Bank;
        bill.m_bStockUp = switches.stockUp;
        bill.m_bAutoStockIn = switches.autoStockIn;
        if (bill.m_bBank)
            bill.m_strBankName = bill.m_strBankColumn = U("活期");
        bill.LoadLineFields(c);
        const PurchaseLayout lay = bill.Layout();
        for (const auto& [code, place, qty] : lines) {
            auto& l = bill.AppendLine();
            l.SetCell(lay.link, bill.m_strCode);
            l.SetCell(lay.code, QString::number(code));
            l.SetCell(lay.name, NameOf(code));
            l.SetCell(lay.qty, QString::number(qty));
            l.SetCell(lay.unit, U(switches.unit));
            l.SetCell(lay.price, QString::number(price));
            l.SetCell(lay.store, U(place));
            l.SetCell(lay.supplier, U("甲供应商"));
            l.SetCell(lay.date, bill.m_strDate);
            l.SetCell(lay.settle, bill.m_bCredit ? U("赊帐") : U("现金"));
            if (lay.warehouse)
                l.SetCell(lay.warehouse, theApp.GetWarehouseCode(U(place)));
        }
        EXPECT_TRUE(Purchase::RecalcAmounts(bill));
        AllYes yes;
        const CSaveOutcome out = Purchase::SaveBill(ctx, bill, yes);
        EXPECT_TRUE(out.Saved()) << out.message.toStdString();
        return bill.m_strCode;
    }
    // A stock bill: stock-in (mode 1) or stock-out (mode 2) of lines (product, warehouse,
    // quantity, 库存余数); with other set, a transfer between warehouse and other. With
    // transfer each line is a transfer and the box 库存数增加 is off; each line may be
    // marked a transfer of its own (the line editor's lines), the box then as the last line
    // left it. Returns the bill's code.
    struct StockLine {
        int code;
        const char* warehouse;
        int qty;
        int balance = 0;
        const char* other = nullptr;
        bool transfer = false; // a transfer line of the line editor
    };
    QString StockBillOf(const CSaveContext& ctx, int mode, const QVector<StockLine>& lines, bool transfer)
    {
        StockBillData bill;
        bill.mode = mode;
        bill.stockChanges = !transfer;
        bill.billCode = TakeBillHeader(ctx.Connection(), BillHeaderKind::StockBill(),
                                       StockBillHeaderFields(mode, ctx.user, ctx.warehouseCode));
        bill.billDate = Today();
        bill.handler = U("张三");
        bill.docNo = U("D") + bill.billCode;
        for (const StockLine& s : lines) {
            const bool moved = transfer || s.transfer;
            StockBillLine l;
            l[SL_DATE] = Today();
            l[SL_CODE] = QString::number(s.code);
            l[SL_NAME] = NameOf(s.code);
            l[SL_QTY] = QString::number(s.qty);
            l[SL_UNIT] = U("个");
            l[SL_DIRECTION] = mode == 1 ? StockModel::kIn : StockModel::kOut;
            l[SL_REASON] = moved ? StockModel::kTransfer : l[SL_DIRECTION];
            l[SL_INTERNAL] = moved ? StockModel::kYes : StockModel::kNo;
            l[SL_WAREHOUSE] = U(s.warehouse);
            l[SL_WH_CODE] = theApp.GetWarehouseCode(U(s.warehouse));
            if (s.balance != 0)
                l[SL_BALANCE] = QString::number(s.balance);
            if (s.other)
                l[SL_OTHER] = U(s.other);
            bill.lines << l;
            if (!transfer)
                bill.stockChanges = !s.transfer; // the line editor leaves the box as its last line
        }
        AllYes yes;
        const CSaveOutcome out = StockBill::Save(ctx, bill, yes);
        EXPECT_TRUE(out.Saved()) << out.message.toStdString();
        return bill.billCode;
    }

    // 加货 of lines (product, place, quantity) on the sales bill bill, paid in cash.
    void AddGoods(const CSaveContext& ctx, const QString& bill, const QVector<std::tuple<int, const char*, int>>& lines,
                  int price)
    {
        SalesSaveDoc doc;
        doc.mode = U("销售单");
        doc.billCode = doc.editCode = bill;
        doc.billDate = Today();
        doc.now = QDateTime::currentDateTime();
        doc.heldCategory = U("床");
        doc.credit = doc.bank = false;
        doc.reduceStock = doc.autoStockOut = true;
        for (const auto& [code, place, qty] : lines) {
            SalesSaveLine line;
            line.SetCell(SalesField::Code, QString::number(code));
            line.SetCell(SalesField::Name, NameOf(code));
            line.SetCell(SalesField::Qty, QString::number(qty));
            line.SetCell(SalesField::Unit, U("个"));
            line.SetCell(SalesField::Price, QString::number(price));
            line.SetCell(SalesField::Place, U(place));
            line.SetCell(SalesField::Settle, U("现金"));
            line.SetCell(SalesField::WarehouseCode, theApp.GetWarehouseCode(U(place)));
            line.SetCell(SalesField::Amount, QString::number(qty * price));
            doc.lines << line;
            doc.total += qty * price;
        }
        AllYes yes;
        const CSaveOutcome out = SalesSave::Save(ctx, doc, yes);
        EXPECT_TRUE(out.Saved()) << out.message.toStdString();
        AddedGoodsSave added{ctx.warehouseName, bill.toLongLong(), ++m_moment, {}, doc.total};
        for (const auto& [code, place, qty] : lines)
            added.lines << LineText(code, qty, qty * price);
        m_addedGoods << added;
    }
    // A sales line as product×quantity=amount.
    static QString LineText(int code, double qty, double amount)
    {
        return QStringLiteral("%1×%2=%3").arg(code).arg(qty).arg(amount);
    }
    // The lines of a sales bill, each as LineText, in their order: at a branch (branch empty) of
    // the bill of that key; at the head office of the bill branch sent with that key.
    static QStringList SalesLinesOf(CDbConnection& c, qlonglong bill, const QString& branch = {})
    {
        QStringList out;
        CRecordset rs;
        if (branch.isEmpty())
            rs.Open(c, U("SELECT 产品编码, 数量, 金额 FROM 销货明细 WHERE 销货单编码=? ORDER BY 序号"), {bill});
        else
            rs.Open(c,
                    U("SELECT l.产品编码, l.数量, l.金额 FROM 销货明细 l JOIN 销货单 h ON h.销货单编码=l.销货单编码 "
                      "WHERE h.销货分店=? AND h.原编码=? ORDER BY l.序号"),
                    {branch, bill});
        for (; !rs.IsEOF(); rs.MoveNext())
            out << LineText(rs.GetValue(0).toInt(), rs.GetValue(1).toDouble(), rs.GetValue(2).toDouble());
        return out;
    }
    // The product card's save of product (named 品, kept in 二仓) with its counts set.
    static void SetCounts(const CSaveContext& ctx, int product, const char* store, const char* warehouse)
    {
        CProductDetailData d;
        d.m_strName = U("品");
        d.m_strWarehouseCode = U("002");
        d.m_strUnit = U("个");
        d.m_strStoreQty = U(store);
        d.m_strWarehouseQty = U(warehouse);
        const CSaveOutcome out = SaveProductEdit(ctx, QString::number(product), d, nullptr);
        EXPECT_TRUE(out.Saved()) << out.message.toStdString();
    }
    // The stock list's save (保存 on 库存) of cells typed into product's row: field and text.
    static void ListSave(const CSaveContext& ctx, int product, const QList<std::pair<const char*, const char*>>& cells)
    {
        CRecordset probe;
        probe.Open(ctx.Connection(), U("SELECT * FROM 产品 where false"));
        probe.AddNew();
        StockPendingRow row;
        row.key = QString::number(product);
        row.code = product;
        int slot = 0;
        for (const auto& [field, text] : cells) {
            QVariant value;
            bool skip = false;
            EXPECT_EQ(StockListWrite::ConvertCell(probe, U(field), U(text), value, skip), QString()) << field;
            row.fields << U(field);
            row.fieldSlots << ++slot;
            row.values << value;
            row.readTexts << std::optional<QString>();
        }
        probe.CancelUpdate();
        StockWriteResult written;
        const CSaveOutcome out = StockListWrite::Save(ctx, {row}, {}, written);
        EXPECT_TRUE(out.Saved()) << out.message.toStdString();
    }
    // A work record of 李四 (A01) on process 裁剪[3], without an order, dispatched now.
    static JobRow CuttingByA01()
    {
        JobRow row = EmptyJobRow();
        row[Job::WorkerNo] = U("A01");
        row[Job::WorkerName] = U("李四");
        row[Job::LineKey] = U("0");
        row[Job::ProcessCode] = U("3");
        row[Job::ProcessName] = U("裁剪");
        row[Job::DispatchTime] = QDateTime::currentDateTime().toString(U("yyyy-MM-dd HH:mm:ss"));
        return row;
    }
    // The workshop's dispatch (派工) at ctx of work without an order on process 裁剪[3], whose
    // composition takes material from stock: consumed of it.
    static void DispatchWork(const CSaveContext& ctx, int material, const char* consumed)
    {
        CDbConnection& c = ctx.Connection();
        CBomTree tree(U("沙发[1]"));
        CBomNode& item = tree.Add(U(" 木架[2]:1:裁剪[3]"));
        tree.Add(U("  品[%1]:2.5:裁剪[3]").arg(material), &item);
        JobRow row = CuttingByA01();
        row[Job::Consumed] = U(consumed);
        std::vector<JobSave::Row> rows{{row, {}}};
        JobSave::Context j;
        j.rights = g_nRights;
        j.composition = &tree;
        j.warehouseName = ctx.warehouseName;
        JobSave::Result result;
        const CSaveOutcome out = JobSave::Save(c, j, rows, &result);
        EXPECT_TRUE(out.Saved()) << out.message.toStdString();
        EXPECT_EQ(result.movements, 1);
    }
    // 产品拆分 of product into parts (code, quantity), or 组合 of the parts into it.
    static void SplitOrCombine(const CSaveContext& ctx, bool split, int product, const QList<std::pair<int, int>>& parts)
    {
        QList<SplitCombine::Part> list;
        for (const auto& [code, qty] : parts)
            list.append({code, U("件"), double(qty), QString::number(qty)});
        EXPECT_EQ(SplitCombine::Apply(ctx, split ? SplitCombine::Direction::Split : SplitCombine::Direction::Combine,
                                      product, list, Today()),
                  QString());
    }
    // A workshop 验收 at ctx of qty of product made by a work record without an order, its
    // 半成品 named name (as the job names it, not as the product's row) and placed by the job's
    // warehouse code.
    static void Accept(const CSaveContext& ctx, int product, int qty, const char* name, const char* warehouseCode)
    {
        CDbConnection& c = ctx.Connection();
        if (c.QueryValue(U("SELECT COUNT(*) FROM 工序 WHERE 工序编码=3")).toInt() == 0)
            InsertRow(c, U("工序"), {{"工序编码", 3}, {"工序类别", U("木工")}, {"名称", U("裁剪")}, {"工资/工时", 0.0},
                                    {"仓库代号", U("002")}, {"半成品工资", 1.0}, {"车间号", 0}},
                      true);
        JobRow row = CuttingByA01();
        row[Job::HourlyRate] = U("0");
        row[Job::Hours] = U("0");
        row[Job::SemiCode] = QString::number(product);
        row[Job::SemiName] = U(name);
        row[Job::Total] = row[Job::Passed] = QString::number(qty);
        row[Job::Consumed] = U("0");
        row[Job::PieceRate] = U("1");
        row[Job::WarehouseCode] = U(warehouseCode);
        row[Job::Remark] = WorkRecord::KindWord(2);
        ApplyWageRule(row, false);
        std::vector<JobSave::Row> rows{{row, {}}};
        Acceptance::Context a;
        a.mode = 2;
        a.processes = {{U("3"), U("3")}};
        a.operatorName = U("张三");
        a.warehouseName = ctx.warehouseName;
        AllYes yes;
        const CSaveOutcome out = Acceptance::Accept(c, a, rows, 0, yes);
        EXPECT_TRUE(out.Saved()) << out.message.toStdString();
    }
    // The branch's rows of the day made a day older (bills, movements, journal rows and the
    // branch's changes), so that the next saves make a day of their own: a later upload of
    // today carries only those.
    static void EndDay(CDbConnection& c)
    {
        const struct {
            const char *table, *key, *date;
        } dated[] = {{"销货单", "销货单编码", "销货日期"}, {"进货单", "进货单编码", "进货日期"},
                     {"出入库单", "出入库单编码", "日期"},   {"出入库明细", "序号", "日期"},
                     {"收支明细表", "收支编码", "日期"},     {"分店变动", "编号", "日期"}};
        CUnitOfWork work(c);
        for (const auto& d : dated) {
            QList<std::pair<QVariant, QDateTime>> rows;
            CRecordset rs;
            rs.Open(c, U("SELECT %1, %2 FROM %3 WHERE %2 IS NOT NULL").arg(U(d.key), U(d.date), U(d.table)));
            for (; !rs.IsEOF(); rs.MoveNext()) {
                const QVariant v = rs.GetValue(1);
                QDateTime at = v.toDateTime();
                if (!at.isValid())
                    at = QDateTime(QDate::fromString(v.toString().left(10), U("yyyy-MM-dd")), QTime(0, 0));
                if (at.isValid())
                    rows.append({rs.GetValue(0), at.addDays(-1)});
            }
            for (const auto& [key, at] : rows)
                c.Execute(U("UPDATE %1 SET %2=? WHERE %3=?").arg(U(d.table), U(d.date), U(d.key)), {at, key});
        }
        work.Commit();
    }
    // The branch's upload of today at site, kept under a name of its own (n); its path.
    static QString KeptUpload(CDbConnection& site, const CTempHome& home, const QString& branch, int n)
    {
        const CSaveOutcome out = BranchUpload::Upload(site, home.Dir(), branch, QDate::currentDate());
        EXPECT_TRUE(out.Saved()) << out.message.toStdString();
        const QString path = home.Dir() + Exchange::DatedName(branch, QDate::currentDate(), Exchange::kUploadTail);
        const QString kept = home.File(U("上报%1.mdb").arg(n));
        QFile::remove(kept);
        EXPECT_TRUE(QFile::copy(path, kept));
        return kept;
    }

    // ---- saves that set a product's counts ----------------------------------------------------
    // The product card's save of product with its counts set, its other fields as its row holds them.
    static void CardCounts(const CSaveContext& ctx, int product, const QString& store, const QString& warehouse)
    {
        CProductDetailData d;
        const std::pair<const char*, QString CProductDetailData::*> texts[] = {
            {"产品名称", &CProductDetailData::m_strName},   {"规格型号", &CProductDetailData::m_strModel},
            {"颜色", &CProductDetailData::m_strColor},      {"仓库代号", &CProductDetailData::m_strWarehouseCode},
            {"产品类别", &CProductDetailData::m_strCategory}, {"单位", &CProductDetailData::m_strUnit},
            {"中间单位", &CProductDetailData::m_strUnitMid}, {"最大单位", &CProductDetailData::m_strUnitMax},
            {"产品编号", &CProductDetailData::m_strProductNo}};
        for (const auto& [field, member] : texts)
            d.*member = ctx.Connection().QueryValue(U("SELECT %1 FROM 产品 WHERE 产品编码=?").arg(U(field)), {product})
                            .toString();
        d.m_strStoreQty = store;
        d.m_strWarehouseQty = warehouse;
        const CSaveOutcome out = SaveProductEdit(ctx, QString::number(product), d, nullptr);
        EXPECT_TRUE(out.Saved()) << out.message.toStdString();
    }
    // A new product named name with its counts, by the product card (增加新名称) or by the stock
    // bill's card; its code. The head office, when given, holds a product of that code and name
    // without stock, as its catalogue would.
    static qlonglong NewProduct(const CSaveContext& ctx, bool stockBillCard, const QString& name, const char* store,
                                const char* warehouse, CDbConnection* head = nullptr)
    {
        CProductDetailData d;
        d.m_strName = name;
        d.m_strUnit = U("个");
        d.m_strWarehouseCode = U("002");
        d.m_strUnitMidQty = d.m_strUnitBaseQty = U("1");
        d.m_strStoreQty = U(store);
        d.m_strWarehouseQty = U(warehouse);
        QString code;
        CSaveOutcome out;
        if (stockBillCard) {
            QStringList values;
            out = StockBillProduct::Write(ctx.Connection(), ctx.warehouseName, d, U("床"), 9, &code, &values);
        } else {
            NewProductResult made;
            out = SaveNewProduct(ctx, d, false, {}, made);
            code = made.code;
        }
        EXPECT_TRUE(out.Saved()) << out.message.toStdString();
        if (head)
            head->Execute(U("INSERT INTO 产品 (产品编码, 产品名称, 单位, 仓库代号) VALUES (?, ?, '个', '002')"),
                          {code.toLongLong(), name});
        return code.toLongLong();
    }
    // The catalogue (all products listed) at the site of ctx, without its window: the list
    // reads the program's connection, which is the site's while it is open.
    struct Catalogue {
        std::unique_ptr<CDbConnection> program; // the program's own, while the site's stands in
        CChoiceGridCtrl grid;
        CCatalogModel model;
        Catalogue(const CSaveContext& ctx, const QString& widthFile)
        {
            if (ctx.connection != theApp.m_pConnection.get()) {
                program = std::move(theApp.m_pConnection);
                theApp.m_pConnection.reset(ctx.connection);
            }
            model.m_context = ctx;
            model.SetGrid(&grid);
            model.InitRights(g_nRights);
            model.BuildBaseQuery(g_nRights);
            model.LoadFields();
            model.ReadWidthFile(widthFile);
            model.SetUpGrid();
            model.OpenList(model.CategoryQuery({}, false, true));
            model.FillGrid();
        }
        ~Catalogue()
        {
            if (program) {
                (void)theApp.m_pConnection.release(); // the site's, not the program's to close
                theApp.m_pConnection = std::move(program);
            }
        }
        int RowOf(int product)
        {
            for (int r = 1; r < model.m_nRows; ++r)
                if (model.CellText(r, PF_CODE) == QString::number(product))
                    return r;
            return -1;
        }
    };
    // The catalogue's 存盘 of a count (门店数, 仓库数 or 库存数) typed into product's row.
    void CatalogSave(const CSaveContext& ctx, int product, const char* field, const QString& text)
    {
        Catalogue list(ctx, m_settingsDir.File(U("产品列表宽.txt")));
        const int row = list.RowOf(product), k = list.model.FieldPosition(U(field));
        ASSERT_GT(row, 0);
        list.model.SetCellText(row, k, text);
        list.model.MarkEdited(row, list.model.m_nFieldCol[k]);
        const CatalogSaveResult saved = list.model.Save();
        EXPECT_TRUE(saved.ok) << saved.outcome.message.toStdString();
        EXPECT_GE(saved.rowsWritten, 1); // with those whose 零售价 it raised
    }
    // The catalogue's 导出 of every product to the workbook path, or its 导入 of it.
    void CatalogExchange(const CSaveContext& ctx, const QString& path, bool import)
    {
        Catalogue list(ctx, m_settingsDir.File(U("产品列表宽.txt")));
        int imported = 0;
        const CSaveOutcome out = import ? list.model.ImportExcel(path, &imported) : list.model.ExportExcel(path);
        EXPECT_TRUE(out.Saved()) << out.message.toStdString();
    }
    // The count sheet's repair (盘点表) of the products.
    static void RepairCounts(const CSaveContext& ctx, const QSet<qlonglong>& products)
    {
        EXPECT_NO_THROW(CountSheet::RepairProducts(ctx, products));
    }
    // 补平 of product whose listed movements add up to in − out, answered 是: its 仓库数 stored.
    static void ReconcileCounts(const CSaveContext& ctx, int product, double in, double out)
    {
        ProductReconcile::Product p;
        p.code = product;
        p.name = ctx.Connection().QueryValue(U("SELECT 产品名称 FROM 产品 WHERE 产品编码=?"), {product}).toString();
        p.warehouseCode = U("002");
        p.inQty = in;
        p.outQty = out;
        p.warehouseCount = Num(ctx.Connection(), U("SELECT 仓库数 FROM 产品 WHERE 产品编码=?"), {product});
        p.shopCount = Num(ctx.Connection(), U("SELECT 门店数 FROM 产品 WHERE 产品编码=?"), {product});
        p.today = QDate::currentDate();
        AllYes yes;
        const ProductReconcile::Result r = ProductReconcile::Reconcile(ctx, p, yes);
        EXPECT_TRUE(r.outcome.Saved()) << r.outcome.message.toStdString();
    }
    // One of the saves that set counts, of product by amount, chosen by which: the stock
    // list's save of one count (门店数, 仓库数 or 库存数 alone), the product card, the count
    // sheet's repair, 补平, a 外购单 (cash, into the shop and 二仓), the catalogue's 存盘 of
    // one count, or its 导入 of the sheet its 导出 wrote before the stock list's save of 门店数.
    void CountSave(const CSaveContext& ctx, int which, int product, int amount)
    {
        CDbConnection& c = ctx.Connection();
        auto held = [&](const char* field) {
            return Num(c, U("SELECT %1 FROM 产品 WHERE 产品编码=?").arg(U(field)), {product});
        };
        switch (which % kCountSaves) {
        case 7:
        case 8:
        case 9: {
            const char* field = kCounts[which % kCountSaves - 7];
            CatalogSave(ctx, product, field, QString::number(held(field) + amount));
            return;
        }
        case 10: {
            const QString sheet = m_settingsDir.File(U("产品.xlsx"));
            CatalogExchange(ctx, sheet, false);
            ListSave(ctx, product, {{"门店数", QByteArray::number(held("门店数") - amount).constData()}});
            CatalogExchange(ctx, sheet, true);
            return;
        }
        default:
            break;
        }
        switch (which % kCountSaves) {
        case 0:
        case 1:
        case 2: {
            const char* field = kCounts[which % kCountSaves];
            const QByteArray typed = QString::number(held(field) + amount).toUtf8();
            ListSave(ctx, product, {{field, typed.constData()}});
            break;
        }
        case 3:
            CardCounts(ctx, product, QString::number(held("门店数") - amount), QString::number(held("仓库数") + 2 * amount));
            break;
        case 4:
            RepairCounts(ctx, {product});
            break;
        case 5:
            ReconcileCounts(ctx, product, held("仓库数") + held("门店数") + amount, 0);
            break;
        default:
            GoodsReceipt(ctx, {{product, "门店", amount}, {product, "二仓", 1}}, Pay::Cash, 5, {true, true, "个", true});
            break;
        }
    }
    static constexpr int kCountSaves = 11;

    // ---- the bill query's commands -------------------------------------------------------
    // The lines (序号) of a bill of table (销货明细, 进货明细, 出入库明细) by its link column.
    static QList<qlonglong> LinesOf(CDbConnection& c, const char* table, const char* link, const QString& bill)
    {
        QList<qlonglong> keys;
        CRecordset rs;
        rs.Open(c, U("SELECT 序号 FROM %1 WHERE %2=? ORDER BY 序号").arg(U(table), U(link)), {bill.toLongLong()});
        for (; !rs.IsEOF(); rs.MoveNext())
            keys << rs.GetValue(0).toLongLong();
        return keys;
    }
    SlipReturn::Context ReturnContext(const CSaveContext& ctx, const char* mode, const QString& bank = {})
    {
        SlipReturn::Context r;
        r.mode = U(mode);
        r.bank = !bank.isEmpty();
        r.bankName = r.bankColumn = bank;
        r.save = ctx;
        r.appDir = m_settingsDir.Dir();
        return r;
    }
    // 退货 of a line (序号) of bill at the query of mode (销售单查询, 进货单查询, 出入库单查询).
    void ReturnLine(const CSaveContext& ctx, const char* mode, qlonglong line, const QString& bill,
                    const QString& bank = {})
    {
        AllYes yes;
        const CSaveOutcome out = SlipReturn::ReturnLine(ctx.Connection(), ReturnContext(ctx, mode, bank), yes,
                                                        {line, bill.toLongLong()});
        EXPECT_TRUE(out.Saved()) << out.message.toStdString();
    }
    // 退部分货 of qty of a line.
    void ReturnPart(const CSaveContext& ctx, const char* mode, qlonglong line, const QString& bill, int qty,
                    const QString& bank = {})
    {
        AllYes yes;
        const CSaveOutcome out = SlipReturn::ReturnPart(
            ctx.Connection(), ReturnContext(ctx, mode, bank), yes, {line, bill.toLongLong()}, [qty](QString* text) {
                *text = QString::number(qty);
                return true;
            });
        EXPECT_TRUE(out.Saved()) << out.message.toStdString();
    }
    Settlement::Context SettleContext(const CSaveContext& ctx, const char* mode, const QString& bank)
    {
        Settlement::Context s;
        s.mode = U(mode);
        s.bank = !bank.isEmpty();
        s.bankName = s.bankColumn = bank;
        s.save = ctx;
        return s;
    }
    // 结帐, 结全部帐 or 结部分帐 (of amount) of bills at the query of mode.
    void SettleBills(const CSaveContext& ctx, const char* mode, Settle how, const QStringList& bills,
                     const QString& bank = {}, double amount = 0)
    {
        AllYes yes;
        const Settlement::Context s = SettleContext(ctx, mode, bank);
        CSaveOutcome out;
        if (how == Settle::One)
            out = Settlement::SettleBill(ctx.Connection(), s, yes, bills.front(), [](QString*) { return true; });
        else if (how == Settle::All)
            out = Settlement::SettleAll(ctx.Connection(), s, yes, bills, Today(), 0);
        else
            out = Settlement::SettlePart(ctx.Connection(), s, yes, bills, [amount](QString* text) {
                *text = QString::number(amount);
                return true;
            });
        EXPECT_TRUE(out.Saved()) << out.message.toStdString();
    }
    // 订单查询's 结帐 of credit lines (序号) of sales bills in 应收帐款.
    static void SettleOrderLines(const CSaveContext& ctx, const QList<qlonglong>& lines)
    {
        OrderQuery::ModeInfo info;
        ASSERT_TRUE(OrderQuery::ModeOf(U("应收帐款"), &info));
        std::vector<OrderSettle::Line> listed;
        for (qlonglong key : lines) {
            CRecordset rs;
            rs.Open(ctx.Connection(), U("SELECT 销货单编码, 产品, 数量, 单价 FROM 销货明细 WHERE 序号=?"), {key});
            listed.push_back({key, rs.GetValue(0).toString(), rs.GetValue(1).toString(), rs.GetValue(2).toString(),
                              rs.GetValue(3).toString()});
        }
        AllYes yes;
        OrderSettle::Result result;
        const CSaveOutcome out = OrderSettle::Settle(ctx.Connection(), info, listed, 0, yes,
                                                     QDateTime::currentDateTime(), &result, ctx.warehouseName);
        EXPECT_TRUE(out.Saved()) << out.message.toStdString();
    }
    // A production order (生产单) of one line of product with an advance of amount.
    static void OrderAdvance(const CSaveContext& ctx, int product, double amount)
    {
        SalesSaveDoc doc;
        doc.mode = U("生产单");
        doc.billCode = SalesContinue::PrepareNext(ctx.Connection(), doc.mode, ctx.user, ctx.warehouseCode).billCode;
        doc.billDate = Today();
        doc.now = QDateTime::currentDateTime();
        doc.heldCategory = U("床");
        doc.orderName = U("新房");
        doc.customer = U("赵六");
        doc.deliveryDate = Today();
        doc.advance = amount;
        SalesSaveLine line;
        line.SetCell(OrderField::Link, doc.billCode);
        line.SetCell(OrderField::Code, QString::number(product));
        line.SetCell(4, U("床"));
        line.SetCell(5, U("品"));
        line.SetCell(6, U("个"));
        line.SetCell(7, U("1"));
        line.SetCell(OrderField::WarehouseCode, U("002"));
        doc.lines << line;
        AllYes yes;
        const CSaveOutcome out = SalesSave::Save(ctx, doc, yes);
        EXPECT_TRUE(out.Saved()) << out.message.toStdString();
    }
    // A posting of the cash book: income or expense of amount in the account column.
    static void CashBook(CDbConnection& c, bool income, const QString& account, double amount)
    {
        CCashBookEntry e;
        e.kind = income ? CCashBookEntry::Income : CCashBookEntry::Expense;
        e.payWay = e.payColumn = account;
        e.amount = amount;
        e.date = Today();
        e.category = U("杂项");
        e.name = U("x");
        CJournalWriter(c).PostCashBook(e);
    }

    // ---- the head office's own change of a received bill ---------------------------------------
    // A credit sale of lines at the branch of ctx (worth more than its advance, the price, by
    // more than 5), brought to the head office (receive: the
    // branch's upload received there), settled there by the head office itself (结帐, or
    // 结部分帐 of 5), then 加货 of added at the branch, paid in cash. The head office's
    // settlement is kept for ExpectHeadSettlementsKept; what it moved at the head office is
    // added to m_headOwn. Returns the branch's bill.
    QString SettledAtHeadThenAdded(const CSaveContext& ctx, const std::function<void()>& receive, Settle how,
                                   const QVector<std::tuple<int, const char*, int>>& lines,
                                   const QVector<std::tuple<int, const char*, int>>& added, int price)
    {
        const QString bill = Sale(ctx, lines, Pay::Credit, price);
        receive();
        const QString held = m_other
                                 .QueryValue(U("SELECT 销货单编码 FROM 销货单 WHERE 销货分店=? AND 原编码=?"),
                                             {ctx.warehouseName, bill.toLongLong()})
                                 .toString();
        EXPECT_FALSE(held.isEmpty()) << "the head office holds the bill";
        const Figures before = FiguresOf(m_other);
        SettleBills(BranchContext(m_other, QString()), "销售单查询", how, {held}, {}, 5);
        const Figures moved = Moved(before, FiguresOf(m_other));
        for (auto it = moved.totals.cbegin(); it != moved.totals.cend(); ++it)
            m_headOwn.totals[it.key()] += it.value();
        const QString paid = U("SELECT 已收金额 FROM 销货单 WHERE 销货单编码=?");
        m_headSettled.append({&ctx.Connection(), ctx.warehouseName, bill.toLongLong(),
                              Num(m_other, paid, {held.toLongLong()}) - Num(ctx.Connection(), paid, {bill.toLongLong()})});
        AddGoods(ctx, bill, added, price);
        return bill;
    }
    // Every bill SettledAtHeadThenAdded made holds at the head office, once every file is
    // received, what the branch's copy holds and what the head office's settlement added to
    // it: its 已收金额 that much above the branch's. (A bill returned at the branch is left
    // out: a return stays at the branch.)
    void ExpectHeadSettlementsKept()
    {
        for (const HeadSettled& s : std::as_const(m_headSettled)) {
            const QVariantList key{s.bill};
            if (s.site->QueryValue(U("SELECT 退货情况 FROM 销货单 WHERE 销货单编码=?"), key).toString().contains(U("退")))
                continue;
            EXPECT_NEAR(Num(m_other, U("SELECT 已收金额 FROM 销货单 WHERE 销货分店=? AND 原编码=?"), {s.branch, s.bill})
                            - Num(*s.site, U("SELECT 已收金额 FROM 销货单 WHERE 销货单编码=?"), key),
                        s.settled, 1e-6)
                << s.branch.toStdString() << " " << s.bill;
            EXPECT_NEAR(Num(m_other, U("SELECT 应收金额 FROM 销货单 WHERE 销货分店=? AND 原编码=?"), {s.branch, s.bill}),
                        Num(*s.site, U("SELECT 应收金额 FROM 销货单 WHERE 销货单编码=?"), key), 1e-6)
                << s.branch.toStdString() << " " << s.bill;
        }
    }

    // ---- figures ----------------------------------------------------------------------------
    static Figures FiguresOf(CDbConnection& c)
    {
        Figures f;
        CRecordset rs;
        rs.Open(c, U("SELECT 产品编码, 门店数, 仓库数, 库存数 FROM 产品"));
        for (; !rs.IsEOF(); rs.MoveNext())
            f.counts.insert(rs.GetValue(0).toInt(),
                            {rs.GetValue(1).toDouble(), rs.GetValue(2).toDouble(), rs.GetValue(3).toDouble()});
        for (const char* a : kMoved)
            f.totals.insert(U(a), Num(c, U("SELECT %1 FROM 收支明细表0 WHERE 收支类别='合计项'").arg(U(a))));
        return f;
    }
    // after − before.
    static Figures Moved(const Figures& before, const Figures& after)
    {
        Figures d;
        for (auto it = after.counts.cbegin(); it != after.counts.cend(); ++it)
            for (int i = 0; i < 3; ++i)
                d.counts[it.key()][i] = it.value()[i] - before.counts.value(it.key())[i];
        for (auto it = after.totals.cbegin(); it != after.totals.cend(); ++it)
            d.totals[it.key()] = it.value() - before.totals.value(it.key());
        return d;
    }
    // Expects the head office to have moved what the branch moved (every product but those
    // of skip, every travelling account), named by what.
    static void ExpectSameMoves(const Figures& branch, const Figures& head, const std::string& what,
                                const QList<int>& skip = {})
    {
        for (auto it = branch.counts.cbegin(); it != branch.counts.cend(); ++it)
            for (int i = 0; i < 3; ++i)
                EXPECT_NEAR(head.counts.value(it.key())[i], skip.contains(it.key()) ? 0.0 : it.value()[i], 1e-9)
                    << what << ": product " << it.key() << " " << kCounts[i];
        for (const char* column : kMoved)
            EXPECT_NEAR(head.totals.value(U(column)), branch.totals.value(U(column)), 1e-6) << what << ": " << column;
    }

    // Each 加货 AddGoods saved: its branch and bill, its moment (m_moment), the lines it added
    // (LineText) and what it added to 应收金额.
    struct AddedGoodsSave {
        QString branch;
        qlonglong bill;
        int moment;
        QStringList lines;
        double owed;
    };
    QList<AddedGoodsSave> m_addedGoods;
    int m_moment = 0; // counts the saves and uploads a test follows, in their order

    struct HeadSettled {
        CDbConnection* site; // the branch's
        QString branch;
        qlonglong bill;      // at the branch
        double settled;      // what the head office's settlement added to 已收金额
    };
    QList<HeadSettled> m_headSettled; // the bills SettledAtHeadThenAdded made
    Figures m_headOwn;                // what the head office's own settlements moved there
    int m_ownProduct = 0;          // the branch's own product (0: none)
    QHash<int, QString> m_lineNames; // the texts the lines give products (none: "品")
    bool m_reduceStock = true, m_autoStockOut = true; // a sale's switches
    CTempHome m_settingsDir;       // the settings files of the returns (none: counts and movements)
};
