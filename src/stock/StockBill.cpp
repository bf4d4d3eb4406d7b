/*
 * Checks a stock bill and writes it. Save converts every line first, asks the confirmation, leaves
 * out lines without a known product, and then writes the movements, the log entry, the product
 * counts, the header and the order changes in one unit of work. The values ConvertLine produces
 * travel in CheckedLine to both the movement rows and the counting, so quantities are parsed once.
 * ApplyLine also leaves the product's warehouse code in the bill, which is why CompleteHeader has
 * to run after all lines are applied.
 */
#include "stock/StockBill.h"

#include "stock/StockBillReading.h"

#include "core/Gbk.h"
#include "core/RecordFields.h"
#include "db/Connection.h"
#include "db/Recordset.h"
#include "db/SqlDialect.h"
#include "save/BillHeader.h"
#include "save/SaveLocks.h"
#include "save/StockWriter.h"
#include "save/StockModel.h"
#include "save/Values.h"
#include "core/OperationLog.h"
#include "core/SaveContext.h"

#include <QSet>

#include <algorithm>

using namespace StockModel;

namespace StockBill {

namespace {

// A line that passed the checks, with the values its movement row receives.
struct CheckedLine {
    int index = 0;        // into bill.lines
    qlonglong code = 0;
    // Positions count from 1, hence the extra element: position p belongs to column p - 1 of the
    // table.
    QVariant values[SL_FIELD_COUNT + 1]; // by position; null = left at the default
};

bool IsValidDate(const QString& text)
{
    // The text is first brought to the form that would be written; it then has to look like a date
    // and also parse as one.
    return RecordFields::IsDateText(Values::DateToWrite(text)) && Values::Date(text).has_value();
}

QString DateValue(const QString& text)
{
    return Values::DateToWrite(text);
}

// Reads the cells of a line into the values of its movement row: numbers and dates
// checked through the one reader (the quantity must be given; another empty cell is left
// at the field's default), product copies cut to their column. A refused cell or a typed
// text too long for its column refuses the whole bill: *refusal names the line and field.
bool ConvertLine(const QVector<CDbField>& fields, const StockBillLine& line, int index, CheckedLine& out,
                 Values::CValueRefusal* refusal)
{
    // The second bound stops at the columns the table really has. The bill code is not taken from
    // the line: Save sets it later.
    for (int p = SL_DATE; p <= SL_FIELD_COUNT && p <= fields.size(); ++p) {
        const QString& text = line[p];
        const CDbField& f = fields[p - 1];
        const bool required = p == SL_QTY;
        // An empty quantity goes on to CheckColumn, so that it is refused there instead of being
        // skipped.
        if (text.isEmpty() && !required)
            continue;
        if (p == SL_DATE) {
            if (!IsValidDate(text)) {
                *refusal = {Values::FieldDateMessage(f.name, text), index, f.name};
                return false;
            }
            out.values[p] = DateValue(text);
        } else if (DbIsNumericType(f.type)) {
            if (const Values::CValueRefusal r = Values::CheckColumn(f, text, index, required)) {
                *refusal = r;
                return false;
            }
            out.values[p] = Values::ColumnValue(f, text);
        } else {
            QString t = text;
            // A column without a defined size is not limited. Otherwise only category and name are
            // shortened; any other text that is too long refuses the bill, so nothing typed is cut
            // silently.
            if (f.definedSize > 0 && t.size() > f.definedSize) {
                if (p == SL_CATEGORY || p == SL_NAME) {
                    t = t.left(f.definedSize); // a copy of the product's own text
                } else {
                    *refusal = {f.name + QStringLiteral("长度不能大于%1！").arg(f.definedSize), index, f.name};
                    return false;
                }
            }
            out.values[p] = t;
        }
    }
    return true;
}

// No movement row for a transfer between two warehouses (neither side the shop).
bool WritesMovementRow(const StockBillLine& line)
{
    // Such a line is only kept out of the movement table; Save still passes it to ApplyLine for
    // the counts.
    return !(line[SL_REASON] == kTransfer && line[SL_WAREHOUSE] != kShop && line[SL_OTHER] != kShop);
}

void ApplyLine(CDbConnection& conn, StockBillData& bill, const CheckedLine& checked, StockWriter::CBillStock& stock,
               const QString& branch)
{
    const StockBillLine& line = bill.lines[checked.index];
    const qlonglong code = checked.code;
    QString list;
    // An earlier line of this bill changed the product's number list, so the copy held in stock is
    // out of date. Without sending and reading again, this line would build on the old list and
    // overwrite the earlier line's numbers.
    if (stock.IsListChanged(code)) {
        stock.Send(); // the product's row as the bill's earlier lines left it
        CRecordset product;
        product.Open(conn, QStringLiteral("SELECT 产品编号, 仓库代号 FROM 产品 WHERE 产品编码=?"), {code}, adOpenStatic);
        if (product.IsEOF())
            return;
        list = RecordFields::Text(product, 0);
        // Overwritten by each line applied, so the header receives the code of the last one.
        bill.billWarehouseCode = RecordFields::Text(product, 1);
    } else {
        const StockWriter::CBillStock::Product* it = stock.Find(code);
        if (!it)
            return; // removed since the checks: its movement row stands, nothing to count
        list = it->list;
        bill.billWarehouseCode = it->warehouseCode;
    }

    const QString direction = line[SL_DIRECTION];
    const bool internal = line[SL_INTERNAL] == kYes;
    const QString a = line[SL_WAREHOUSE];
    const QString b = line[SL_OTHER];
    // the values read once by the checks (ConvertLine)
    const double q = checked.values[SL_QTY].toDouble();
    const double r = checked.values[SL_BALANCE].toDouble();
    const StockBillLineKind kind = KindOfStockBillLine(internal);

    const CountChange c = StockBillLineCounts(kind, direction, a, b, q, r);
    // Null means that the column is left out of the statement below.
    QVariant newList, newDate;
    if (direction == kIn || direction == kOut) {
        const double sign = direction == kIn ? 1.0 : -1.0;
        // Only an ordinary line changes the list of unit numbers: goods in add theirs, goods out
        // remove them. A line marked internal leaves the list as it is.
        if (kind == StockBillLineKind::Ordinary) {
            if (direction == kIn) {
                newList = AppendUnitNumber(list, line[SL_PRODUCT_NO]);
                // Only goods coming in on an ordinary line move the product's 入库日期, and only when
                // the bill's date is valid.
                if (IsValidDate(bill.billDate))
                    newDate = DateValue(bill.billDate);
            } else {
                newList = RemoveUnitNumbers(list, line[SL_PRODUCT_NO]);
            }
        } else if (kind == StockBillLineKind::Transfer && b != kShop && a != kShop && !b.isEmpty()) {
            // The other warehouse gets the opposite sign: for 5 units out of a to b, sign is -1,
            // so b changes by +5 here and a by -5 below. A side that is the shop, or an empty b,
            // skips this step.
            stock.MoveWarehouseRow(code, b, -sign * q);
        }
        stock.MoveWarehouseRow(code, a, sign * q);
    }

    // the counts and the product's other fields in one statement
    StockWriter::FieldValues set;
    if (!newList.isNull())
        set << qMakePair(QStringLiteral("产品编号"), newList);
    if (!newDate.isNull())
        set << qMakePair(QStringLiteral("入库日期"), newDate);
    if (!line[SL_UNIT].isEmpty())
        set << qMakePair(QStringLiteral("单位"), QVariant(line[SL_UNIT]));
    // at a branch the counts moved are the branch's own change, which the head office moves by
    stock.SendProductRow(code, set, &c, StockWriter::TotalRule::Identity, {branch, QStringLiteral("出入库单")});
    // Marks the product, so that a later line with the same code reads its list again at the top
    // of this method.
    if (!newList.isNull())
        stock.ListChanged(code);
}

void CompleteHeader(CDbConnection& conn, const StockBillData& bill, const QString& warehouseName)
{
    CRecordset rs;
    rs.Open(conn, QStringLiteral("SELECT * FROM 出入库单 Where 出入库单编码=?"), {bill.billCode.toLongLong()});
    // The header row must already exist. Throwing here makes Save leave before its commit, so the
    // movements and counts written earlier do not stay without a header.
    if (rs.IsEOF())
        throw CDbException(QStringLiteral("出入库单编码:") + bill.billCode + QStringLiteral(" 不存在"));
    if (IsValidDate(bill.billDate))
        rs.SetValue(QStringLiteral("日期"), DateValue(bill.billDate));
    rs.SetValue(QStringLiteral("经手人"), bill.handler);
    rs.SetValue(QStringLiteral("批准人"), bill.approver);
    // The limit counts GBK bytes, in which a Chinese character takes two: 50 bytes hold 25 of
    // them.
    rs.SetValue(QStringLiteral("备注"), Gbk::LeftBytes(bill.remark, 50));
    rs.SetValue(QStringLiteral("仓库代号"), bill.billWarehouseCode);
    // An empty number keeps what the header row already has.
    if (!bill.docNo.isEmpty())
        rs.SetValue(QStringLiteral("单据编号"), Gbk::LeftBytes(bill.docNo, 10));
    rs.SetValue(QStringLiteral("出入库"), bill.mode == 2 ? kOut : kIn);
    if (!warehouseName.isEmpty())
        rs.SetValue(QStringLiteral("仓库名称"), warehouseName);
    rs.SetValue(QStringLiteral("原编码"), rs.GetValue(QStringLiteral("出入库单编码")));
    rs.Update();
}

} // namespace

QString StockChangesCaption(int mode)
{
    return mode == 2 ? QStringLiteral("库存数减少") : QStringLiteral("库存数增加");
}

// Returns an empty text both for a bill without lines and for a refusal; *refusal is filled only
// in the second case, and may be null when the caller does not want it.
QString ConfirmationText(const StockBillData& bill, QString* refusal)
{
    if (bill.lines.isEmpty())
        return {};
    // Only the first line's warehouses are named, whatever the other lines hold.
    const QString a1 = bill.lines[0][SL_WAREHOUSE];
    const QString b1 = bill.lines[0][SL_OTHER];
    if (bill.stockChanges) {
        const QString caption =
            bill.stockChangesCaption.isEmpty() ? StockChangesCaption(bill.mode) : bill.stockChangesCaption;
        const QString text = bill.mode == 2 ? QStringLiteral("确实从“%1”出库吗?").arg(a1)
                                            : QStringLiteral("确实入到“%1”吗?").arg(a1);
        return text + QStringLiteral("(") + caption + QStringLiteral(")");
    }
    // With unchanged stock the bill is a move between two places, so the question cannot be put
    // without the other one.
    if (b1.isEmpty()) {
        if (refusal)
            *refusal = QStringLiteral("库存数不变时，必须选择一个对方仓库！");
        return {};
    }
    const QString text = bill.mode == 2 ? QStringLiteral("确实从“%1”调到“%2”吗?").arg(a1, b1)
                                        : QStringLiteral("确实从到“%1”调到“%2”吗?").arg(b1, a1);
    return text + QStringLiteral("(库存数不变)");
}

CSaveOutcome CheckDocNo(const QString& docNo, bool orderNo)
{
    // An order number is measured in characters, a document number in GBK bytes: five Chinese
    // characters make 10 bytes and pass, six make 12 and are refused.
    if (orderNo && docNo.size() > 6)
        return CSaveOutcome::Refusal(QStringLiteral("订单号长度不能大于6"));
    if (!orderNo && Gbk::ByteLength(docNo) > 10)
        return CSaveOutcome::Refusal(QStringLiteral("单据编号长度不能大于10"));
    return CSaveOutcome::Done();
}

CSaveOutcome Save(const CSaveContext& context, StockBillData& bill, CSaveQuestions& ask)
{
    CDbConnection& conn = context.Connection();
    try {
        // Must come before ConfirmationText, whose empty answer for a bill without lines would be
        // taken for a refusal.
        if (bill.lines.isEmpty()) {
            GiveBackBillHeader(conn, BillHeaderKind::StockBill(), bill.billCode);
            return CSaveOutcome::Done();
        }

        // 1. every value first
        QString refusal;
        const QString question = ConfirmationText(bill, &refusal);
        if (question.isEmpty())
            return CSaveOutcome::Refusal(refusal, 0, QStringLiteral("对方仓库"));
        const QVector<CDbField> fields = conn.Columns(QStringLiteral("出入库明细"));
        QVector<CheckedLine> checked;
        // The first line that fails ends the save, before the question is asked, and the outcome
        // names its line and field.
        for (int i = 0; i < bill.lines.size(); ++i) {
            CheckedLine cl;
            cl.index = i;
            Values::CValueRefusal refused;
            if (!ConvertLine(fields, bill.lines[i], i, cl, &refused))
                return CSaveOutcome::Refusal(refused.message, refused.line, refused.field);
            checked << cl;
        }
        // 2. then the question; nothing is written before it is answered
        if (!ask.Confirm(question))
            return CSaveOutcome::Stop();
        // The codes that are numbers are collected to be looked up in one call; the loop after it
        // deals with the others.
        QList<qlonglong> codes;
        for (const CheckedLine& cl : std::as_const(checked)) {
            bool isNumber = false;
            const qlonglong code = bill.lines[cl.index][SL_CODE].trimmed().toLongLong(&isNumber);
            if (isNumber)
                codes << code;
        }
        const QSet<qlonglong> known = StockWriter::ExistingProducts(conn, codes);
        QVector<CheckedLine> lines;
        // A line with an empty, non-numeric or unknown code is reported and left out, while the
        // remaining lines are still saved. Only here does cl.code get its value, which the writes
        // below rely on.
        for (CheckedLine& cl : checked) {
            const QString code = bill.lines[cl.index][SL_CODE].trimmed();
            if (code.isEmpty()) {
                ask.Notify(QStringLiteral("产品编码为空，忽略!"));
                continue;
            }
            bool isNumber = false;
            cl.code = code.toLongLong(&isNumber);
            if (!isNumber || !known.contains(cl.code)) {
                ask.Notify(QStringLiteral("产品库中无") + code + QStringLiteral("产品!"));
                continue;
            }
            lines << cl;
        }

        // 3. the writes, all or nothing, beside other saves (the products are locked when
        // they are read, see StockWriter::CBillStock)
        CRowLockedWork work(conn);
        StockWriter::CMovementRows movements(conn);
        const qlonglong billKey = bill.billCode.toLongLong();
        for (CheckedLine& cl : lines) {
            if (!WritesMovementRow(bill.lines[cl.index]))
                continue;
            // Set here for every row, so that the movement points to this bill's header.
            cl.values[SL_BILL] = billKey;
            // The count is limited by both the value array and the columns of the table.
            movements.Queue(cl.values, std::min<int>(SL_FIELD_COUNT, int(fields.size())));
        }
        movements.SendQueued();
        WriteOperationLog(conn, context.user, bill.mode == 2 ? kOut : kIn,
                          QStringLiteral("出入库单编码:") + bill.billCode + QStringLiteral(" 单据编号:") + bill.docNo);
        QList<qlonglong> lineCodes;
        for (const CheckedLine& cl : std::as_const(lines))
            lineCodes << cl.code;
        StockWriter::CBillStock stock(conn, lineCodes);
        // Holds the changes back so that they can go out together; ApplyLine sends early only when
        // it has to read a product again.
        stock.HoldWrites();
        // Runs in bill order, because a later line of the same product builds on the list the
        // earlier one left.
        for (const CheckedLine& cl : std::as_const(lines))
            ApplyLine(conn, bill, cl, stock, context.warehouseName);
        // What is still held has to go out before the commit, or it would not be part of this unit
        // of work.
        stock.Send();
        CompleteHeader(conn, bill, context.warehouseName);
        StockBillReading::WriteOrderChanges(conn, bill);
        work.Commit();
        return CSaveOutcome::Done();
    } catch (const CDbException& e) {
        // Only database errors become an outcome with their text; any other exception passes on to
        // the caller.
        return CSaveOutcome::Failure(e.Description());
    }
}

} // namespace StockBill
