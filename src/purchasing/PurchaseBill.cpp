/*
 * Checks a purchase-side bill and stores it with its lines, and for receipts also its stock
 * movements and payment. A bill's mode text selects its header table, line table and the
 * PurchaseLayout that maps meanings to field positions, so these must agree with the loaded
 * m_fields. SaveBill runs in phases: it checks the values, asks the operator, then writes inside
 * one transaction, and updates the document number file after the commit. Typed cells become
 * CDocRow records once in ReadLines, and later steps work from those rows. The remaining functions
 * recalculate totals and keep the number and settings files.
 */
#include "purchasing/PurchaseBill.h"

#include "core/Gbk.h"
#include "core/TextFile.h"
#include "core/Utf8.h"
#include "core/SaveContext.h"
#include "db/Connection.h"
#include "db/Recordset.h"
#include "db/SqlDialect.h"
#include "purchasing/ReceiptPosting.h"
#include "save/LineRows.h"
#include "save/BillHeader.h"
#include "save/Document.h"
#include "save/LineCells.h"
#include "save/PartyCredit.h"
#include "save/SaveLocks.h"
#include "save/StockWriter.h"
#include "save/StockModel.h"
#include "db/ValueText.h"
#include "save/Values.h"
#include "db/DbValues.h"

#include <cmath>

namespace {

// The number at the start of a text, as atoi reads it (wide enough for 11 digits).
qlonglong LeadingInt(const QString& text)
{
    return ValueText::LeadingInteger(text);
}

} // namespace

CSaveOutcome Purchase::CheckCell(const CDbField& f, QString& cell, int line, CSaveQuestions& ask)
{
    return LineCells::CheckCell(f, cell, line, ask);
}

// Works in two passes: the first turns each line's cells into a typed row, the second checks
// quantity and price where their columns are text. The first problem ends it with the line index
// for the caller to point at. A null rows pointer means check only, and on a refusal the caller's
// rows are left untouched.
CSaveOutcome Purchase::ReadLines(const CPurchaseBill& bill, QVector<CDocRow>* rows)
{
    const CTableMap map(bill.m_fields);
    QVector<CDocRow> read(bill.m_lines.size());
    for (int i = 0; i < bill.m_lines.size(); ++i)
        if (CSaveOutcome o = Document::ReadRow(map, bill.m_lines[i].cells, i, {}, &read[i]); !o)
            return o;
    // a line states a readable quantity (a receipt line a readable price too)
    const PurchaseLayout lay = bill.Layout();
    // Position 0 in the layout means that the mode has no such field; the name then stays empty
    // and the check below is skipped.
    const QString qty = lay.qty ? map.Field(lay.qty).name : QString();
    const QString price = lay.price ? map.Field(lay.price).name : QString();
    // (a number column was read above; a text column is read here)
    const auto readable = [&](const CDocRow& row, int pos, const QString& field, Values::Limit limit, bool required) {
        // A number column has already been parsed by ReadRow, so only a missing value can still be
        // wrong, and only where one is required.
        if (LineCells::IsNumericKind(map.Field(pos).type))
            return !required || !row.IsNull(field);
        return Values::Number(row.Text(field), limit, required).has_value();
    };
    for (int i = 0; i < read.size(); ++i) {
        if (!qty.isEmpty() && !readable(read[i], lay.qty, qty, Values::Limit::Quantity, true))
            return CSaveOutcome::Refusal(bill.IsReceipt() ? T("数量和单价中有非法数字!") : T("数量中有非法数字!"), i,
                                         T("数量"));
        // The price is not required: an empty one passes, while a text that is no number is
        // refused.
        if (bill.IsReceipt() && !price.isEmpty() && !readable(read[i], lay.price, price, Values::Limit::Money, false))
            return CSaveOutcome::Refusal(T("数量和单价中有非法数字!"), i, T("单价"));
    }
    if (rows)
        *rows = std::move(read);
    return CSaveOutcome::Done();
}

CSaveOutcome Purchase::CheckCellValues(const CPurchaseBill& bill)
{
    return ReadLines(bill, nullptr);
}

// Each accepted cut goes into the bill's cell at once and, when rows are given, into the already
// read row too. Without the second step StoreLines would still write the uncut text. If the
// operator stops at a later cell, the earlier cuts stay in the bill.
CSaveOutcome Purchase::AskCellCuts(CPurchaseBill& bill, CSaveQuestions& ask, QVector<CDocRow>* rows)
{
    for (int i = 0; i < bill.m_lines.size(); ++i) {
        PurchaseLine& line = bill.m_lines[i];
        // Field positions count from 1 while m_fields counts from 0, hence k - 1. Field 1, the
        // line's own number, is not typed and is left out.
        for (int k = 2; k <= bill.FieldCount(); ++k) {
            QString cell = line.Cell(k);
            if (CSaveOutcome o = LineCells::AskCut(bill.m_fields[k - 1], cell, ask); !o)
                return o;
            if (cell == line.Cell(k))
                continue;
            line.SetCell(k, cell);
            if (rows && i < rows->size())
                (*rows)[i].Set(bill.m_fields[k - 1].name, cell); // a cut is a text
        }
    }
    return CSaveOutcome::Done();
}

// The values are checked before the first question, so the operator is not asked about cuts on a
// bill that is refused anyway.
CSaveOutcome Purchase::CheckCells(CPurchaseBill& bill, CSaveQuestions& ask)
{
    if (CSaveOutcome o = CheckCellValues(bill); !o)
        return o;
    return AskCellCuts(bill, ask);
}

namespace {

// The line rows, each a new row of the line table, from the typed lines.
void StoreLines(CDbConnection& conn, const CPurchaseBill& bill, const QVector<CDocRow>& rows)
{
    // the first two fields are the line's own number and the bill's key
    LineRows::Store(conn, bill.LineTable(), bill.m_fields, 2, bill.m_strCode.toLongLong(), int(rows.size()),
                    [&](int line, int field) {
                        const CDocRow& row = rows[line];
                        const QString& name = bill.m_fields[field - 1].name;
                        // Field 2 is the bill's key, so neither of the first two fields takes its
                        // value from the typed cells. A NULL value yields a null string as well.
                        if (field < 3 || row.IsNull(name))
                            return QString();
                        const QString s = TextFile::TrimTrailingBlanks(row.Text(name));
                        // For a bill numbered as an order, the line's document number gets the
                        // prefix 订单 before at most 10 GBK bytes of the typed number. An empty
                        // number stays empty and gets no prefix.
                        if (bill.m_bOrderNo && !s.isEmpty() && name == T("单据编号"))
                            return T("订单") + Gbk::LeftBytes(s, 10);
                        return s;
                    });
}

void AddSupplier(const CSaveContext& context, CDbConnection& conn, const QString& name)
{
    CRecordset rs;
    // The condition selects no row: the recordset is opened for its columns alone, so that AddNew
    // has something to fill without reading the supplier table.
    rs.Open(conn, T("SELECT * FROM 供应商 where false"), {}, adOpenStatic);
    rs.AddNew();
    rs.SetValue(T("供应商类别"), T("新类别"));
    rs.SetValue(T("供应商"), name);
    rs.SetValue(T("电话"), T("0"));
    rs.SetValue(T("地址"), T("a"));
    rs.SetValue(T("拼音码"), context.PinyinCode(name));
    rs.Update();
}

// A missing row and a NULL code give the same null value, so both count as not existing.
bool SupplierExists(CDbConnection& conn, const QString& name)
{
    return !conn.QueryValue(T("SELECT 供应商编码 FROM 供应商 where 供应商=?"), {name}).isNull();
}

} // namespace

// The numbers are 1-based positions in the line table of the mode and follow its column order, so
// a column inserted there shifts them. Positions not assigned keep the defaults of the type. An
// unknown mode gets the 进货单 layout, which matches the fallback in LineTable.
PurchaseLayout PurchaseLayout::For(const QString& mode)
{
    PurchaseLayout l;
    if (mode == T("外购单")) {
        l.unit = 6, l.qty = 7, l.price = 8, l.amount = 9, l.store = 10, l.settle = 11, l.supplier = 12;
        l.productNo = 15, l.date = 18, l.warehouse = 19, l.remark = 20;
    } else if (mode == T("拆分")) {
        l.code = 4, l.name = 5, l.qty = 6, l.category = 0;
    } else if (mode == T("采购单")) {
        l.unit = 6, l.need = 7, l.onHand = 8, l.qty = 9, l.mark = 10, l.remark = 11, l.warehouse = 12;
        l.supplier = 13, l.date = 14, l.price = 15, l.amount = 16;
    } else {
        l.date = 6, l.qty = 7, l.unit = 8, l.price = 9, l.store = 10, l.settle = 11, l.supplier = 12;
        l.pinyin = 14, l.productNo = 15, l.employee = 16, l.remark = 17, l.warehouse = 18, l.amount = 19;
        l.pieces = 20, l.pieceDetail = 21;
    }
    return l;
}

// Decides whether SaveBill posts stock and payment; for the other modes it stores just the lines
// and the header texts.
bool CPurchaseBill::IsReceipt() const
{
    return m_strMode == T("进货单") || m_strMode == T("外购单");
}

QString CPurchaseBill::LineTable() const
{
    if (m_strMode == T("外购单"))
        return T("外购明细");
    if (m_strMode == T("采购单"))
        return T("采购明细");
    if (m_strMode == T("拆分"))
        return T("产品拆分表");
    return T("进货明细");
}

// Must run for the current mode before lines are read or saved, because ReadLines and SaveBill
// look fields up here by layout position.
void CPurchaseBill::LoadLineFields(CDbConnection& conn)
{
    m_fields = conn.Columns(LineTable());
}

// Adds one cell more than there are fields, so that the 1-based position of the last field is a
// valid index. The reference points into m_lines, and a later append may invalidate it.
PurchaseLine& CPurchaseBill::AppendLine()
{
    PurchaseLine line;
    for (int i = 0; i <= FieldCount(); ++i)
        line.cells << QString();
    m_lines.push_back(line);
    return m_lines.back();
}

namespace Purchase {

bool IsPlainNumber(const QString& text)
{
    return ValueText::IsDecimal(text);
}

// Refuses a lone "-" on top of the decimal test, since it may be the start of a number but is not
// one yet.
bool IsDecimalText(const QString& text)
{
    return text != QLatin1String("-") && ValueText::IsDecimal(text);
}

// Rewrites the amount cells and the bill's total from quantity and price; a bill that is no
// receipt is left alone and counts as success. On a bad piece detail it returns false before the
// totals are set, though lines ahead of the bad one already carry their new values. The refusal
// pointer may be null.
bool RecalcAmounts(CPurchaseBill& bill, QString* refusal)
{
    if (!bill.IsReceipt())
        return true;
    const PurchaseLayout lay = bill.Layout();
    double total = 0;
    for (PurchaseLine& line : bill.m_lines) {
        // A filled piece detail wins over what was typed: piece count and quantity are both
        // derived from it, and this must come before the amount, which uses the quantity.
        if (lay.pieceDetail && !line.Cell(lay.pieceDetail).isEmpty()) {
            const StockModel::Pieces p = StockModel::ParsePieces(line.Cell(lay.pieceDetail));
            if (!p.ok) {
                if (refusal)
                    *refusal = StockModel::BadPieceText(p.badToken);
                return false;
            }
            line.SetCell(lay.pieces, QString::asprintf("%d", p.count));
            line.SetCell(lay.qty, StockModel::TrimNumber(p.total));
        }
        const double a = Values::Lenient(line.Cell(lay.qty)) * Values::Lenient(line.Cell(lay.price));
        line.SetCell(lay.amount, DbValues::CentsText(a, 8).trimmed());
        // Sums the unrounded amounts, not the texts in the cells, so rounding of single lines does
        // not add up in the total.
        total += a;
    }
    // Rounding cuts the total to whole units and books the difference as other cost, replacing any
    // value entered there. A total of 123.45 gives -0.45 and ends at 123; trunc goes toward zero,
    // so -5.6 gives 0.6 and ends at -5.
    if (bill.m_bRound)
        bill.m_dOtherCost = std::trunc(total) - total;
    total += bill.m_dOtherCost;
    bill.m_dTotal = DbValues::RoundCents(total);
    bill.m_dOtherCost = DbValues::RoundCents(bill.m_dOtherCost);
    return true;
}

// Uses the 采购单 layout whatever the bill's mode is, so it may be called only for such a bill.
// Unlike RecalcAmounts it adds no other cost and does not round the total.
void RecalcOrderAmounts(CPurchaseBill& bill)
{
    const PurchaseLayout lay = PurchaseLayout::For(T("采购单"));
    double total = 0;
    for (PurchaseLine& line : bill.m_lines) {
        const double a = Values::Lenient(line.Cell(lay.qty)) * Values::Lenient(line.Cell(lay.price));
        line.SetCell(lay.amount, DbValues::CentsText(a, 8).trimmed());
        total += a;
    }
    bill.m_dTotal = total;
}

QString DocNumberPath(const QString& appDir, const QString& mode)
{
    return DocNumberFilePath(appDir, mode);
}

// Reads the last stored number and returns the next one, or an empty text when the file is
// missing, empty or holds no number. Leading zeros are lost: "0099" gives "100". Nothing is
// reserved here; the file changes only when SaveBill succeeds, so two bills opened before that get
// the same number.
QString NextDocNumber(const QString& appDir, const QString& mode)
{
    bool ok = false;
    const QString first = TextFile::ReadFirstLine(DocNumberPath(appDir, mode), &ok);
    if (!ok || first.isEmpty() || !IsDecimalText(first))
        return {};
    return QString::number(LeadingInt(first) + 1);
}

// No separator is inserted, so appDir must end with one. Modes other than the two receipts have no
// settings file and get an empty path.
QString SettingsPath(const QString& appDir, const QString& mode)
{
    if (mode == T("进货单"))
        return appDir + T("进货配置.txt");
    if (mode == T("外购单"))
        return appDir + T("外购配置.txt");
    return {};
}

// When the file cannot be read the bill keeps its present flags. The meaning of a line depends on
// its position alone.
bool ReadSettings(const QString& path, CPurchaseBill& bill)
{
    bool ok = false;
    const QStringList lines = TextFile::ReadLines(path, &ok);
    if (!ok)
        return false;
    // A line missing from a short file reads as off, and so does one that starts with no number.
    auto flag = [&](int i) { return i < lines.size() && LeadingInt(lines[i]) != 0; };
    bill.m_bCredit = flag(0);
    bill.m_bCash = flag(1);
    bill.m_bStockUp = flag(2);
    bill.m_bAutoStockIn = flag(3);
    bill.m_bRound = flag(4);
    // line 6 (银行) is read and ignored: 银行 always starts unticked
    bill.m_bOrderNo = flag(6);
    // A file with fewer than eight lines leaves the popup flag as it was instead of switching it
    // off.
    if (lines.size() > 7)
        bill.m_bPopup = flag(7);
    return true;
}

bool WriteSettings(const QString& path, const CPurchaseBill& bill)
{
    QStringList lines;
    // The order must match the indexes in ReadSettings. The bank flag is written although it is
    // not read back, because it holds the sixth place and keeps the order-number flag on the
    // seventh.
    for (bool b : {bill.m_bCredit, bill.m_bCash, bill.m_bStockUp, bill.m_bAutoStockIn, bill.m_bRound, bill.m_bBank,
                   bill.m_bOrderNo, bill.m_bPopup})
        lines << (b ? T("1") : T("0"));
    return TextFile::WriteLines(path, lines, LineEnd::CrCrLf);
}

// Returns a refusal for a bad value, a stop when the operator declines, a failure for a database
// error, and otherwise done. The bill itself may change even when nothing is stored: cells and the
// document number can be cut on the way.
CSaveOutcome SaveBill(const CSaveContext& context, CPurchaseBill& bill, CSaveQuestions& ask)
{
    CDbConnection& conn = context.Connection();
    // Taken before the questions, so the time handed to the payment is when the save began, not
    // when the operator finished answering.
    const QDateTime started = QDateTime::currentDateTime();
    const QVariantList key{bill.m_strCode.toLongLong()};
    // The mode text doubles as the name of the header table; the bill's code goes in as a
    // parameter.
    const QString headerSql = T("SELECT * FROM ") + bill.m_strMode + T(" Where ") + bill.HeaderKey() + T("=?");

    try {
        // A bill without lines is not stored: its header is given back and the save counts as
        // done. The later code relies on this, since it takes rows.front() without a test.
        if (bill.m_lines.isEmpty()) {
            if (Gbk::ByteLength(bill.m_strRemark) > 50)
                return CSaveOutcome::Refusal(T("备注长度不能大于50！"), -1, T("备注"));
            GiveBackBillHeader(conn, BillHeaderKind::OfTable(bill.m_strMode), bill.m_strCode);
            return CSaveOutcome::Done();
        }
    } catch (const CDbException& e) {
        return CSaveOutcome::Failure(e.Description());
    }

    // ---- every value first -----------------------------------------------------------------
    if (Gbk::ByteLength(bill.m_strRemark) > 50)
        return CSaveOutcome::Refusal(T("备注长度不能大于50！"), -1, T("备注"));
    const PurchaseLayout lay = bill.Layout();
    const auto name = [&](int pos) { return pos > 0 ? bill.m_fields[pos - 1].name : QString(); };
    const QString supplier = name(lay.supplier);
    // A credit receipt creates a debt to one party, so each line must name a supplier and all must
    // name the same one. Trailing blanks are ignored in the comparison.
    if (bill.IsReceipt() && bill.m_bCredit) {
        QString remembered;
        for (int i = 0; i < bill.m_lines.size(); ++i) {
            const QString s = TextFile::TrimTrailingBlanks(bill.m_lines[i].Cell(lay.supplier));
            if (s.isEmpty())
                return CSaveOutcome::Refusal(T("赊帐时，供应商不能为空！"), i, T("供应商"));
            if (!remembered.isEmpty() && s != remembered)
                return CSaveOutcome::Refusal(T("赊帐时，只能有一家供应商！"), i, T("供应商"));
            remembered = s;
        }
    }
    QVector<CDocRow> rows; // the lines read once, each field by name with its type
    if (CSaveOutcome o = ReadLines(bill, &rows); !o)
        return o;

    // ---- then every question ---------------------------------------------------------------
    // the number file takes the number as typed, once the bill is stored
    const bool writeNumberFile = IsDecimalText(bill.m_strDocNo) && !bill.m_bOrderNo;
    const QString numberFileText = bill.m_strDocNo;
    QStringList newSuppliers;
    try {
        if (bill.IsReceipt()) {
            if (bill.m_bCredit) {
                QString remembered;
                for (const CDocRow& line : std::as_const(rows)) {
                    const QString s = TextFile::TrimTrailingBlanks(line.Text(supplier));
                    if (s == remembered)
                        continue;
                    remembered = s;
                    if (!SupplierExists(conn, s)) {
                        if (!ask.Confirm(T("供应商库中没有“") + s + T("”,是否现在将其加入供应商库？")))
                            return CSaveOutcome::Stop();
                        // Just remembered for now; the supplier is added inside the transaction,
                        // so a later refusal by the operator leaves no new supplier behind.
                        newSuppliers << s;
                    }
                }
            }
            // What is still open: a total of 1000 with 200 prepaid and a deposit of 100 leaves
            // 700.
            const double d = bill.m_dTotal - bill.m_dPrepay - bill.m_dDeposit;
            if (bill.m_bCredit) {
                if (bill.m_dDeposit != 0 && !ask.Confirm(QString::asprintf("确实已交定金%.2f元吗?", DbValues::RoundCents(bill.m_dDeposit))))
                    return CSaveOutcome::Stop();
                if (bill.m_dPrepay != 0 && !ask.Confirm(QString::asprintf("确实交预付款%.2f元吗?", DbValues::RoundCents(bill.m_dPrepay))))
                    return CSaveOutcome::Stop();
                // The small threshold keeps a floating-point remainder from raising a question
                // about a debt of 0.00.
                if (d > 0.001 && !ask.Confirm(QString::asprintf("确实赊帐%.2f元吗?", DbValues::RoundCents(d))))
                    return CSaveOutcome::Stop();
            } else {
                if (bill.m_dDeposit != 0 && !ask.Confirm(QString::asprintf("此单已付过%.2f元现金吗?", DbValues::RoundCents(bill.m_dDeposit))))
                    return CSaveOutcome::Stop();
                const QString q = bill.m_bBank
                                      ? T("确实从“") + bill.m_strBankName + QString::asprintf("”支出%.2f元吗?", DbValues::RoundCents(d))
                                      : QString::asprintf("确实支出%.2f元现金吗?", DbValues::RoundCents(d));
                if (!ask.Confirm(q))
                    return CSaveOutcome::Stop();
            }
        }
    } catch (const CDbException& e) {
        return CSaveOutcome::Failure(e.Description());
    }
    // Comes after ReadLines and passes the rows along, so that bill and rows carry the same cut
    // texts into the writes.
    if (CSaveOutcome o = AskCellCuts(bill, ask, &rows); !o)
        return o;
    if (!bill.m_strDocNo.isEmpty() && Gbk::ByteLength(bill.m_strDocNo) > 10) {
        // The operator is told, not asked. The limit counts GBK bytes, so five Chinese characters
        // fill it.
        ask.Notify(bill.m_strDocNo + T("单据编号长度不能超过10"));
        bill.m_strDocNo = Gbk::LeftBytes(bill.m_strDocNo, 10);
    }

    // ---- then every write, all or nothing --------------------------------------------------
    QStringList notices;
    try {
        // beside other saves: the bill's products first, locked by code, then its suppliers
        CRowLockedWork work(conn);
        QList<qlonglong> codes;
        QStringList suppliers;
        for (const PurchaseLine& line : bill.m_lines) {
            bool isCode = false;
            // A code that is not a whole number adds nothing to the list, so no product is locked
            // for that line.
            const qlonglong code = line.Cell(lay.code).trimmed().toLongLong(&isCode);
            if (isCode)
                codes << code;
            if (!line.credit.IsEmpty())
                suppliers << line.credit.party;
        }
        StockWriter::CBillStock stock(conn, codes); // locks them, reads their stock rows once
        SaveLocks::LockParties(conn, T("供应商"), T("供应商编码"), T("供应商"), suppliers);
        for (const QString& s : newSuppliers)
            AddSupplier(context, conn, s);
        // the reads the save needs before the writes sent ahead, so that the server writes the
        // lines while the lines' products are worked out here
        CRecordset header;
        header.Open(conn, headerSql, key);
        // A header row that no longer exists ends the save through the handler below, before any
        // line is written.
        if (header.IsEOF())
            throw CDbException(bill.m_strMode + T("[") + bill.m_strCode + T("]不存在"));
        CRecordset products;
        QHash<qlonglong, int> productRows;
        if (bill.IsReceipt())
            ReadBillProducts(conn, codes, products, productRows);
        StoreLines(conn, bill, rows);
        QList<PartyCredit> credits;
        for (const PurchaseLine& line : bill.m_lines)
            credits << line.credit;
        LineItem::ApplyPartyCredits(conn, credits);
        // purchase-order lines copied onto this receipt and still on it
        if (bill.m_strMode == T("进货单"))
            for (const PurchaseLine& line : bill.m_lines)
                if (line.orderLine > 0)
                    conn.Execute(T("UPDATE 采购明细 SET 进货单编码=? WHERE 序号=?"),
                                 {bill.m_strCode.toLongLong(), line.orderLine});

        const CDocRow& first = rows.front();
        // Cuts a text to the column's defined size, counted in characters and not in GBK bytes. A
        // size of 0 or less sets no limit.
        auto putText = [&](const QString& field, const QString& text) {
            const int size = header.GetDefinedSize(field);
            header.SetValue(field, size > 0 && text.size() > size ? text.left(size) : text);
        };
        if (bill.IsReceipt()) {
            ReceiptContext ctx;
            ctx.outsourced = bill.m_strMode == T("外购单");
            ctx.billCode = bill.m_strCode;
            ctx.date = bill.m_strDate;
            ctx.stockUp = bill.m_bStockUp;
            ctx.autoStockIn = bill.m_bAutoStockIn;
            ctx.currentWarehouseCode = context.warehouseCode;
            ctx.branch = bill.m_strBranch;
            // Stock writes are held while the lines are worked through and go out with Send after
            // the loop; without that call they would not reach the database.
            stock.HoldWrites();
            ctx.stock = &stock;
            StockWriter::CMovementRows movements(conn);
            ctx.movements = &movements;
            ctx.products = &products;
            ctx.productRows = &productRows;
            double total = 0, paid = 0, debt = 0;
            for (const CDocRow& line : std::as_const(rows)) {
                // The values are matched to ReceiptLineInput by position, so their order must
                // follow its members.
                const ReceiptLineInput in{line.Text(name(lay.code)),      line.Text(name(lay.name)),
                                          line.Number(name(lay.qty)),     line.Text(name(lay.unit)),
                                          line.Number(name(lay.price)),   line.Text(name(lay.store)),
                                          line.Text(name(lay.productNo)), line.Text(name(lay.remark)),
                                          line.Text(name(lay.warehouse))};
                const ReceiptLineResult r = UpdateReceiptLine(conn, in, ctx, &notices);
                // A line whose product was not found adds nothing to the total, the payment or the
                // debt.
                if (!r.found)
                    continue;
                const double a = r.quantity * r.price;
                total += a;
                // Debt is kept negative and each line is rounded before it is added, while the
                // total sums unrounded amounts and is rounded once at the end.
                if (bill.m_bCredit)
                    debt -= DbValues::RoundCents(a);
                else
                    paid += DbValues::RoundCents(a);
            }
            // Both queues must be sent before the commit, the movements first and then the stock
            // rows.
            movements.SendQueued();
            stock.Send();
            total += bill.m_dOtherCost;
            // The other cost follows the lines into debt or payment. On a cash bill with lines of
            // 123.45 and -0.45 from rounding, paid ends at 123.
            if (bill.m_dOtherCost != 0) {
                if (bill.m_bCredit)
                    debt -= bill.m_dOtherCost;
                else
                    paid += bill.m_dOtherCost;
            }
            // A credit bill pays just the prepayment now, a cash bill the rest after it. With
            // lines of 1000 and a prepayment of 200, credit gives paid 200 and debt -1000, cash
            // gives paid 800 and debt 0.
            paid += bill.m_bCredit ? bill.m_dPrepay : -bill.m_dPrepay;
            const double total2 = DbValues::RoundCents(total);

            header.SetValue(T("应付金额"), total2);
            header.SetValue(T("已付金额"), (bill.m_bCredit ? paid : total2) + bill.m_dDeposit);
            header.SetValue(T("其他支出"), bill.m_dOtherCost);
            header.SetValue(T("备注"), bill.m_strRemark);
            putText(T("供应商"), first.Text(supplier));
            if (!bill.m_strDate.isEmpty())
                header.SetValue(T("进货日期"), bill.m_strDate);
            if (!bill.m_strBranch.isEmpty())
                putText(T("进货分店"), bill.m_strBranch);
            // the header's own key (for a 外购单 too)
            header.SetValue(T("原编码"), header.GetValue(bill.HeaderKey()));
            // The first line's warehouse goes into the header only when the bill has no header
            // warehouse yet, so an existing one is not overwritten.
            if (bill.m_strHeaderWarehouse.isEmpty())
                putText(T("仓库代号"), first.Text(name(lay.warehouse)));
            if (!bill.m_strDocNo.isEmpty())
                header.SetValue(T("单据编号"), bill.m_strDocNo);
            header.Update();

            // Posted after the header is updated but still before the commit, so bill and payment
            // are stored together or not at all.
            PurchasePayment pay;
            pay.paid = paid;
            pay.debt = debt;
            pay.prepay = bill.m_dPrepay;
            pay.mode = bill.m_strMode;
            pay.billCode = bill.m_strCode;
            pay.docNo = bill.m_strDocNo;
            pay.credit = bill.m_bCredit;
            pay.bank = bill.m_bBank;
            pay.bankName = bill.m_strBankName;
            pay.bankColumn = bill.m_strBankColumn;
            pay.orderNo = bill.m_bOrderNo;
            pay.started = started;
            pay.branch = bill.m_strBranch;
            PostPurchasePayment(conn, pay);
        } else {
            // An order or split moves no stock and no money, so only the descriptive header fields
            // are filled. An empty date or document number leaves the stored value in place.
            header.SetValue(T("备注"), bill.m_strRemark);
            putText(T("供应商"), first.Text(supplier));
            if (!bill.m_strDate.isEmpty())
                header.SetValue(T("日期"), bill.m_strDate);
            if (bill.m_strHeaderWarehouse.isEmpty())
                putText(T("仓库代号"), first.Text(name(lay.warehouse)));
            if (!bill.m_strDocNo.isEmpty())
                header.SetValue(T("单据编号"), bill.m_strDocNo);
            header.Update();
        }
        work.Commit();
    } catch (const CDbException& e) {
        CSaveOutcome failed = CSaveOutcome::Failure(e.Description());
        // Notices collected before the error are handed back too, so the caller can still show
        // them.
        failed.notices = notices;
        return failed;
    }
    QString numberFileError;
    // Runs after the commit, so a number file that cannot be written does not undo the bill; the
    // outcome is still done and carries the message as a warning.
    if (writeNumberFile && !TextFile::WriteText(DocNumberPath(context.appDir, bill.m_strMode), numberFileText, &numberFileError))
        numberFileError = QStringLiteral("单据已保存，但单据编号文件没有写入：\r\n") + numberFileError;
    CSaveOutcome saved = CSaveOutcome::Done(numberFileError);
    saved.notices = notices;
    return saved;
}

} // namespace Purchase
