/*
 * Stores an order's header, advance, customer, lines and door sizes in one transaction, once the
 * values are checked and the operator has agreed. SaveOrder fills a copy of the document and
 * assigns it back after the commit, so the caller does not get values of an order that was not
 * stored. The helpers run in a fixed order, because the door rows link to the key of the last
 * stored line. The document needs at least one line, since the first one supplies the warehouse
 * code.
 */
#include "sales/OrderSave.h"

#include "core/Utf8.h"
#include "save/Values.h"

#include "core/Gbk.h"
#include "core/OperationLog.h"
#include "core/TextFile.h"
#include "core/RecordFields.h"
#include "core/SaveContext.h"
#include "db/Connection.h"
#include "db/Recordset.h"
#include "db/ValueText.h"
#include "save/JournalWriter.h"
#include "save/StockModel.h"
#include "db/DbValues.h"

#include <cmath>

namespace {

// The header: a new order takes the screen's values; an order that products are added to
// keeps its own and only its received amount grows by the advance.
void WriteOrderHeader(CDbConnection& conn, const SalesSaveDoc& doc)
{
    SalesSave::ProbeWrite();
    // Products added to an existing order go under its editCode; for a new order the header row
    // must already exist under billCode, as it is updated here and not inserted.
    const QString key = doc.editCode.isEmpty() ? doc.billCode : doc.editCode;
    CRecordset head;
    head.Open(conn, T("SELECT * FROM ") + doc.HeaderTable() + T(" Where ") + doc.KeyField() + T("=?"),
              {key.toLongLong()}, adOpenStatic);
    if (head.IsEOF())
        throw CDbException(doc.mode + T("[") + key + T("]不存在"));
    // Cuts a text to the field's defined size, counted in QString characters; a size of 0 or less
    // sets no limit.
    auto fit = [&](const QString& field, const QString& text) {
        const int size = head.GetDefinedSize(field);
        return size > 0 && text.size() > size ? text.left(size) : text;
    };
    const double received = StockModel::NumberOf(head.GetValue(T("已收金额")));
    if (doc.editCode.isEmpty()) {
        head.SetValue(T("名称"), fit(T("名称"), doc.orderName));
        head.SetValue(T("客户"), fit(T("客户"), doc.customer));
        head.SetValue(T("备注"), fit(T("备注"), doc.remark));
        head.SetValue(T("日期"), doc.billDate);
        if (!doc.docNo.isEmpty())
            head.SetValue(T("单据编号"), fit(T("单据编号"), doc.docNo));
        if (!doc.deliveryDate.isEmpty())
            head.SetValue(T("交货日期"), doc.deliveryDate);
        head.SetValue(T("仓库代号"), fit(T("仓库代号"), doc.lines.front().Cell(OrderField::WarehouseCode)));
        head.SetValue(T("已收金额"), doc.advance);
    } else {
        // The advance is added to what the row held: 500 received and an advance of 200 give 700.
        head.SetValue(T("已收金额"), received + doc.advance);
    }
    head.Update();
}

// Adds a name missing from 客户 under the category 散户. SaveOrder passes it without trailing blanks,
// so a name of blanks alone arrives empty and adds nothing.
void AddLooseCustomer(CDbConnection& conn, const QString& name)
{
    if (name.isEmpty() || !conn.QueryValue(T("SELECT 客户编码 FROM 客户 Where 客户名=?"), {name}).isNull())
        return;
    SalesSave::ProbeWrite();
    CRecordset rs;
    rs.Open(conn, T("SELECT * FROM 客户 where false"), {}, adOpenStatic);
    rs.AddNew();
    rs.SetValue(T("客户类别"), T("散户"));
    rs.SetValue(T("客户名"), name);
    rs.Update();
}

// The line rows; returns the 序号 of the last one.
qlonglong StoreOrderLines(CDbConnection& conn, const SalesSaveDoc& doc)
{
    const QVector<CDbField>& fields = conn.Columns(doc.LineTable());
    const qlonglong key = (doc.editCode.isEmpty() ? doc.billCode : doc.editCode).toLongLong();
    CRecordset rs;
    // The condition fetches no rows; the recordset serves just to add new ones.
    rs.Open(conn, T("SELECT * FROM ") + doc.LineTable() + T(" where false"), {}, adOpenStatic);
    qlonglong last = 0;
    for (const SalesSaveLine& line : doc.lines) {
        SalesSave::ProbeWrite();
        rs.AddNew();
        rs.SetValue1(OrderField::Link, key);
        // Field numbers start at 1 and the list at 0, hence k - 1. Fields 1 and 2 are left out:
        // the first is the key read back after Update, the second the link set above.
        for (int k = 3; k <= fields.size(); ++k) {
            if (fields[k - 1].autoNumber)
                continue;
            const QString s = line.Cell(k);
            // Blank cells are not written, so their columns stay unset in the new row.
            if (!TextFile::TrimTrailingBlanks(s).isEmpty())
                RecordFields::Write(rs, fields[k - 1].name, s);
        }
        rs.Update();
        // The key is read once the row is stored; after the loop it is the last line's, which
        // StoreDoorRows takes as its link.
        last = rs.GetValue1(1).toLongLong();

        if (doc.mode == T("生产单") && !doc.customer.isEmpty()) {
            const qlonglong code = line.Cell(OrderField::Code).trimmed().toLongLong();
            CRecordset prod;
            prod.Open(conn, T("SELECT * FROM 产品 WHERE 产品编码=?"), {code}, adOpenStatic);
            // A code cell that is no number reads as 0 and marks no product.
            if (code > 0 && !prod.IsEOF()) {
                SalesSave::ProbeWrite();
                const QString old = prod.GetValue(T("产品编号")).toString();
                const QString list = old.isEmpty() ? doc.customer : old + T(",") + doc.customer;
                // Customers are joined by commas, so A followed by B gives A,B. The limit counts
                // GBK bytes, not characters: 50 bytes hold 25 Chinese characters.
                prod.SetValue(T("产品编号"), Gbk::LeftBytes(list, 50));
                prod.Update();
            }
        }
    }
    return last;
}

void StoreDoorRows(CDbConnection& conn, const SalesSaveDoc& doc, qlonglong lineKey)
{
    const QVector<CDbField>& fields = conn.Columns(T("门窗尺寸"));
    CRecordset rs;
    rs.Open(conn, T("SELECT * FROM 门窗尺寸 where false"), {}, adOpenStatic);
    for (const QStringList& cells : doc.doorRows) {
        SalesSave::ProbeWrite();
        rs.AddNew();
        rs.SetValue1(2, lineKey);
        // The index in cells is the field number, so entries 0 to 2 are not stored, and a row
        // shorter than the table ends the loop early.
        for (int k = 3; k <= fields.size() && k < cells.size(); ++k) {
            if (!ValueText::IsBlank(cells[k]))
                RecordFields::Write(rs, fields[k - 1].name, cells[k]);
        }
        rs.Update();
    }
}

} // namespace

namespace OrderSave {

CSaveOutcome SaveOrder(const CSaveContext& ctx, SalesSaveDoc& doc, CSaveQuestions& ask)
{
    CDbConnection& conn = ctx.Connection();
    // ---- every value first ----------------------------------------------------------------
    if (CSaveOutcome o = SalesSave::CheckKindRight(doc); !o)
        return o;
    if (!Values::Date(doc.billDate))
        return CSaveOutcome::Refusal(Values::CellDateMessage(doc.billDate), -1, T("日期"));
    if (!doc.deliveryDate.isEmpty() && !Values::Date(doc.deliveryDate))
        return CSaveOutcome::Refusal(Values::CellDateMessage(doc.deliveryDate), -1, T("交货日期"));
    SalesSaveDoc work = doc;
    try {
        if (CSaveOutcome o = SalesSave::CheckCellValues(conn, work); !o)
            return o;
        // ---- then every question --------------------------------------------------------------
        if (CSaveOutcome o = SalesSave::AskCellCuts(conn, work, ask); !o)
            return o;
    } catch (const CDbException& e) {
        return CSaveOutcome::Failure(e.Description());
    }
    // Asked before the transaction opens, so no unit of work is held while the operator decides.
    if (!ask.Confirm(T("确定要保存吗?")))
        return CSaveOutcome::Stop();
    // The question and the journal entry both use RoundCents, so the amount confirmed is the
    // amount posted.
    if (work.advance > 0 && !ask.Confirm(QString::asprintf("确实收入%.2f预收款吗?", DbValues::RoundCents(work.advance))))
        return CSaveOutcome::Stop();

    // ---- then every write, all or nothing ---------------------------------------------------
    work.customer = TextFile::TrimTrailingBlanks(work.customer);
    try {
        // Log, header, journal entry, customer and rows share this unit; an exception skips
        // Commit, so the order is not stored in part.
        CUnitOfWork unit(conn);
        SalesSave::ProbeWrite();
        WriteOperationLog(conn, ctx.user, work.mode, T("生产单编码:") + work.billCode + T(" 单据编号:") + work.docNo);
        WriteOrderHeader(conn, work);
        if (work.advance > 0) {
            SalesSave::ProbeWrite();
            CJournalEntry advance;
            advance.category = T("订单") + work.billCode;
            advance.name = work.customer + T("预收款");
            advance.income = DbValues::RoundCents(work.advance);
            advance.expense = 0.0;
            advance.payment = T("现金");
            advance.branch = ctx.warehouseName;
            CJournalWriter(conn).PostEntry(advance);
        }
        AddLooseCustomer(conn, work.customer);
        const qlonglong last = StoreOrderLines(conn, work);
        if (work.mode == T("装修单") && !work.doorRows.isEmpty())
            StoreDoorRows(conn, work, last);
        unit.Commit();
    } catch (const CDbException& e) {
        return CSaveOutcome::Failure(e.Description());
    }
    work.heldWarehouseCode = work.lines.front().Cell(OrderField::WarehouseCode);
    doc = work;
    // The files come after the commit, because they could not be rolled back together with the
    // database.
    return CSaveOutcome::Done(SalesSave::WriteKindFiles(ctx.appDir, doc));
}

} // namespace OrderSave
