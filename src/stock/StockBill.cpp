#include "stock/StockBill.h"

#include "stock/StockBillReading.h"

#include "core/Gbk.h"
#include "core/MessageBox.h"
#include "core/VendaronApp.h"
#include "db/Connection.h"
#include "db/Recordset.h"
#include "db/SqlDialect.h"
#include "stock/BillHeader.h"
#include "stock/StockModel.h"
#include "save/Values.h"

#include <QSet>

#include <algorithm>

using namespace StockModel;

namespace StockBill {

namespace {

// A line that passed the checks, with the values its movement row receives.
struct CheckedLine {
    int index = 0;        // into bill.lines
    qlonglong code = 0;
    QVariant values[SL_FIELD_COUNT + 1]; // by position; null = left at the default
};

bool IsValidDate(const QString& text)
{
    return theApp.IsDate(Values::DateToWrite(text)) && Values::Date(text).has_value();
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
    for (int p = SL_DATE; p <= SL_FIELD_COUNT && p <= fields.size(); ++p) {
        const QString& text = line[p];
        const CDbField& f = fields[p - 1];
        const bool required = p == SL_QTY;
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
    return !(line[SL_REASON] == kTransfer && line[SL_WAREHOUSE] != kShop && line[SL_OTHER] != kShop);
}

// " IN (?,?,…)" for n values.
QString InList(qsizetype n)
{
    QString marks;
    marks.reserve(n * 2 + 6);
    marks += QStringLiteral(" IN (");
    for (qsizetype i = 0; i < n; ++i)
        marks += i ? QStringLiteral(",?") : QStringLiteral("?");
    return marks + QLatin1Char(')');
}

// Runs sql + " IN (…)" over the codes in a few queries instead of one per line, calling
// each for every row found.
template <typename Each>
void ForCodes(CDbConnection& conn, const QString& sql, QList<qlonglong> codes, Each each)
{
    std::sort(codes.begin(), codes.end());
    codes.erase(std::unique(codes.begin(), codes.end()), codes.end());
    constexpr qsizetype kChunk = 500;
    for (qsizetype i = 0; i < codes.size(); i += kChunk) {
        QVariantList params;
        for (qsizetype j = i; j < codes.size() && j < i + kChunk; ++j)
            params << codes[j];
        CRecordset rs;
        rs.Open(conn, sql + InList(params.size()), params, adOpenStatic);
        for (; !rs.IsEOF(); rs.MoveNext())
            each(rs);
    }
}

// What the lines of a bill read of their products and per-warehouse rows, read once for the
// whole bill inside its unit of work.
struct ProductCopy {
    QString list;          // 产品编号
    QString warehouseCode; // 仓库代号
    QVariantList fields;   // 产品类别, 序号, 产品名称, 规格型号, 仓库代号: a new per-warehouse row's copy
};
struct ProductCopies {
    QHash<qlonglong, ProductCopy> rows;
    QSet<qlonglong> changed; // lists written since: read again
    // the (product, warehouse name) pairs that have a row: as stored, and in lower case
    QSet<QPair<qlonglong, QString>> pairs, foldedPairs;
};

ProductCopies ReadProductCopies(CDbConnection& conn, const QList<qlonglong>& codes)
{
    ProductCopies copies;
    ForCodes(conn,
             QStringLiteral("SELECT 产品编码, 产品编号, 仓库代号, 产品类别, 序号, 产品名称, 规格型号 FROM 产品 "
                            "WHERE 产品编码"),
             codes, [&](const CRecordset& rs) {
                 copies.rows.insert(rs.GetValue(0).toLongLong(),
                                    {theApp.GetFieldText(rs, 1), theApp.GetFieldText(rs, 2),
                                     {rs.GetValue(3), rs.GetValue(4), rs.GetValue(5), rs.GetValue(6), rs.GetValue(2)}});
             });
    ForCodes(conn, QStringLiteral("SELECT 产品编码, 仓库名称 FROM 产品仓库分布 WHERE 产品编码"), codes,
             [&](const CRecordset& rs) {
                 const qlonglong code = rs.GetValue(0).toLongLong();
                 const QString name = rs.GetValue(1).toString();
                 copies.pairs.insert({code, name});
                 copies.foldedPairs.insert({code, name.toLower()});
             });
    return copies;
}

// AddToWarehouseRow for a line of the bill: sent ahead when the bill's reads tell whether
// the pair has a row; a name that matches a row only without regard to case goes the
// engine's own way.
void MoveWarehouseRow(CDbConnection& conn, ProductCopies& copies, qlonglong code, const QString& name,
                      double signedQty)
{
    const QPair<qlonglong, QString> pair{code, name};
    if (copies.pairs.contains(pair)) {
        SendToWarehouseRow(conn, code, name, signedQty);
        return;
    }
    const QPair<qlonglong, QString> folded{code, name.toLower()};
    const auto product = copies.rows.constFind(code);
    if (!copies.foldedPairs.contains(folded) && product != copies.rows.constEnd()) {
        SendNewWarehouseRow(conn, code, name, signedQty, product->fields);
        copies.pairs.insert(pair);
        copies.foldedPairs.insert(folded);
        return;
    }
    AddToWarehouseRow(conn, code, name, signedQty);
}

void ApplyLine(CDbConnection& conn, StockBillData& bill, const StockBillLine& line, qlonglong code,
               ProductCopies& copies)
{
    QString list;
    if (copies.changed.contains(code)) {
        CRecordset product;
        product.Open(conn, QStringLiteral("SELECT 产品编号, 仓库代号 FROM 产品 WHERE 产品编码=?"), {code}, adOpenStatic);
        if (product.IsEOF())
            return;
        list = theApp.GetFieldText(product, 0);
        bill.billWarehouseCode = theApp.GetFieldText(product, 1);
    } else {
        const auto it = copies.rows.constFind(code);
        if (it == copies.rows.constEnd())
            return; // removed since the checks: its movement row stands, nothing to count
        list = it->list;
        bill.billWarehouseCode = it->warehouseCode;
    }

    const QString direction = line[SL_DIRECTION];
    const bool internal = line[SL_INTERNAL] == kYes;
    const QString a = line[SL_WAREHOUSE];
    const QString b = line[SL_OTHER];
    // both passed the checks (ConvertLine)
    const double q = Values::Number(line[SL_QTY], Values::Limit::Quantity).value_or(0.0);
    const double r = Values::Number(line[SL_BALANCE], Values::Limit::Quantity).value_or(0.0);
    const bool ordinary = bill.stockChanges && !internal;
    const bool transfer = !bill.stockChanges && internal;

    CountChange c;
    QVariant newList, newDate;
    if (direction == kIn || direction == kOut) {
        const double sign = direction == kIn ? 1.0 : -1.0;
        if (ordinary) {
            c.warehouse = sign * q;
            if (direction == kIn) {
                newList = AppendUnitNumber(list, line[SL_PRODUCT_NO]);
                c.stockIn = q;
                if (IsValidDate(bill.billDate))
                    newDate = DateValue(bill.billDate);
            } else {
                newList = RemoveUnitNumbers(list, line[SL_PRODUCT_NO]);
                c.stockOut = q;
                c.store = r; // taken back into the shop
            }
        } else if (transfer) {
            // on a stock-in line A receives and B gives; on a stock-out line the reverse
            if (b == kShop) {
                c.store = -sign * q;
                c.warehouse = sign * q;
            } else if (a == kShop) {
                c.store = sign * q;
                c.warehouse = -sign * q;
            } else {
                MoveWarehouseRow(conn, copies, code, b, -sign * q);
            }
        }
        MoveWarehouseRow(conn, copies, code, a, sign * q);
    }
    SendProductCounts(conn, code, c, TotalRule::Identity);

    QStringList sets;
    QVariantList params;
    if (!newList.isNull()) {
        sets << QStringLiteral("产品编号=?");
        params << newList;
    }
    if (!newDate.isNull()) {
        sets << QStringLiteral("入库日期=?");
        params << newDate;
    }
    if (!line[SL_UNIT].isEmpty()) {
        sets << QStringLiteral("单位=?");
        params << line[SL_UNIT];
    }
    if (!sets.isEmpty()) {
        params << code;
        conn.ExecuteAhead(QStringLiteral("UPDATE 产品 SET ") + sets.join(QStringLiteral(", "))
                              + QStringLiteral(" WHERE 产品编码=?"),
                          params);
        if (!newList.isNull())
            copies.changed.insert(code);
    }
}

void CompleteHeader(CDbConnection& conn, const StockBillData& bill)
{
    CRecordset rs;
    rs.Open(conn, QStringLiteral("SELECT * FROM 出入库单 Where 出入库单编码=?"), {bill.billCode.toLongLong()});
    if (rs.IsEOF())
        throw CDbException(QStringLiteral("出入库单编码:") + bill.billCode + QStringLiteral(" 不存在"));
    if (IsValidDate(bill.billDate))
        rs.SetValue(QStringLiteral("日期"), DateValue(bill.billDate));
    rs.SetValue(QStringLiteral("经手人"), bill.handler);
    rs.SetValue(QStringLiteral("批准人"), bill.approver);
    rs.SetValue(QStringLiteral("备注"), Gbk::LeftBytes(bill.remark, 50));
    rs.SetValue(QStringLiteral("仓库代号"), bill.billWarehouseCode);
    if (!bill.docNo.isEmpty())
        rs.SetValue(QStringLiteral("单据编号"), Gbk::LeftBytes(bill.docNo, 10));
    rs.SetValue(QStringLiteral("出入库"), bill.mode == 2 ? kOut : kIn);
    if (!theApp.m_strWarehouseName.isEmpty())
        rs.SetValue(QStringLiteral("仓库名称"), theApp.m_strWarehouseName);
    rs.SetValue(QStringLiteral("原编码"), rs.GetValue(QStringLiteral("出入库单编码")));
    rs.Update();
}

} // namespace

QString StockChangesCaption(int mode)
{
    return mode == 2 ? QStringLiteral("库存数减少") : QStringLiteral("库存数增加");
}

QString ConfirmationText(const StockBillData& bill, QString* refusal)
{
    if (bill.lines.isEmpty())
        return {};
    const QString a1 = bill.lines[0][SL_WAREHOUSE];
    const QString b1 = bill.lines[0][SL_OTHER];
    if (bill.stockChanges) {
        const QString caption =
            bill.stockChangesCaption.isEmpty() ? StockChangesCaption(bill.mode) : bill.stockChangesCaption;
        const QString text = bill.mode == 2 ? QStringLiteral("确实从“%1”出库吗?").arg(a1)
                                            : QStringLiteral("确实入到“%1”吗?").arg(a1);
        return text + QStringLiteral("(") + caption + QStringLiteral(")");
    }
    if (b1.isEmpty()) {
        if (refusal)
            *refusal = QStringLiteral("库存数不变时，必须选择一个对方仓库！");
        return {};
    }
    const QString text = bill.mode == 2 ? QStringLiteral("确实从“%1”调到“%2”吗?").arg(a1, b1)
                                        : QStringLiteral("确实从到“%1”调到“%2”吗?").arg(b1, a1);
    return text + QStringLiteral("(库存数不变)");
}

int Save(StockBillData& bill)
{
    CDbConnection& conn = *theApp.m_pConnection;
    try {
        if (bill.lines.isEmpty()) {
            GiveBackBillHeader(conn, BillHeaderKind::StockBill(), bill.billCode);
            return 1;
        }

        // 1. checks and questions; nothing is written before all are answered
        QString refusal;
        const QString question = ConfirmationText(bill, &refusal);
        if (question.isEmpty()) {
            AfxMessageBox(refusal, MB_OK);
            return 0;
        }
        const QVector<CDbField> fields = conn.Columns(QStringLiteral("出入库明细"));
        QVector<CheckedLine> checked;
        for (int i = 0; i < bill.lines.size(); ++i) {
            CheckedLine cl;
            cl.index = i;
            Values::CValueRefusal refused;
            if (!ConvertLine(fields, bill.lines[i], i, cl, &refused)) {
                AfxMessageBox(refused.message, MB_OK | MB_ICONINFORMATION);
                return 0;
            }
            checked << cl;
        }
        if (AfxMessageBox(question, MB_YESNO | MB_ICONINFORMATION) != IDYES)
            return 0;
        QList<qlonglong> codes;
        for (const CheckedLine& cl : std::as_const(checked)) {
            bool isNumber = false;
            const qlonglong code = bill.lines[cl.index][SL_CODE].trimmed().toLongLong(&isNumber);
            if (isNumber)
                codes << code;
        }
        QSet<qlonglong> known;
        ForCodes(conn, QStringLiteral("SELECT 产品编码 FROM 产品 WHERE 产品编码"), codes,
                 [&](const CRecordset& rs) { known.insert(rs.GetValue(0).toLongLong()); });
        QVector<CheckedLine> lines;
        for (CheckedLine& cl : checked) {
            const QString code = bill.lines[cl.index][SL_CODE].trimmed();
            if (code.isEmpty()) {
                AfxMessageBox(QStringLiteral("产品编码为空，忽略!"), MB_OK | MB_ICONINFORMATION);
                continue;
            }
            bool isNumber = false;
            cl.code = code.toLongLong(&isNumber);
            if (!isNumber || !known.contains(cl.code)) {
                AfxMessageBox(QStringLiteral("产品库中无") + code + QStringLiteral("产品!"));
                continue;
            }
            lines << cl;
        }

        // 2. the writes, all or nothing
        CUnitOfWork work(conn);
        CRecordset movements;
        movements.Open(conn, QStringLiteral("SELECT * FROM 出入库明细 WHERE 1=0"));
        const qlonglong billKey = bill.billCode.toLongLong();
        for (const CheckedLine& cl : std::as_const(lines)) {
            if (!WritesMovementRow(bill.lines[cl.index]))
                continue;
            movements.AddNew();
            movements.SetValue1(SL_BILL, billKey);
            for (int p = SL_DATE; p <= SL_FIELD_COUNT && p <= fields.size(); ++p)
                if (!cl.values[p].isNull())
                    movements.SetValue1(p, cl.values[p]);
            movements.Update();
        }
        theApp.WriteOperationLog(theApp.m_strUser, bill.mode == 2 ? kOut : kIn,
                                 QStringLiteral("出入库单编码:") + bill.billCode + QStringLiteral(" 单据编号:")
                                     + bill.docNo);
        QList<qlonglong> lineCodes;
        for (const CheckedLine& cl : std::as_const(lines))
            lineCodes << cl.code;
        ProductCopies copies = ReadProductCopies(conn, lineCodes);
        for (const CheckedLine& cl : std::as_const(lines))
            ApplyLine(conn, bill, bill.lines[cl.index], cl.code, copies);
        CompleteHeader(conn, bill);
        StockBillReading::WriteOrderChanges(conn, bill);
        work.Commit();
        return 1;
    } catch (const CDbException& e) {
        AfxMessageBox(e.Description(), MB_OK | MB_ICONWARNING);
        return 0;
    }
}

} // namespace StockBill
