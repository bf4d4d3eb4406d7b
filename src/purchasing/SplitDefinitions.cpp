// Split definitions: loading, taking a component, deleting and saving the rows of one product.
#include "purchasing/SplitDefinitions.h"

#include "core/TextFile.h"
#include "core/Utf8.h"
#include "core/VendaronApp.h"
#include "db/Connection.h"
#include "db/Recordset.h"

namespace {

// The two placeholders are filled by Pair, which must keep the order big product, then small
// product.
const QString kPairSql = QStringLiteral("select * from 产品拆分表 where 大产品编码=? and 小产品编码=?");

// Text that is not a number turns into code 0, so DeleteStored and Save skip lines with a blank
// code before they call this.
QVariantList Pair(const PurchaseLine& line)
{
    return {line.Cell(2).trimmed().toLongLong(), line.Cell(4).trimmed().toLongLong()};
}

} // namespace

namespace SplitDefs {

// The mode is set before LoadLineFields, and the lines are cleared before the stored rows are
// appended, so loading another product leaves none of the earlier one's lines behind.
void Load(CDbConnection& conn, CPurchaseBill& bill, const QString& splitCode)
{
    bill.m_strMode = T("拆分");
    bill.LoadLineFields(conn);
    bill.m_lines.clear();
    CRecordset rs;
    rs.Open(conn, T("SELECT * FROM 产品拆分表 WHERE 大产品编码=? ORDER BY 编号"), {splitCode.trimmed().toLongLong()},
            adOpenStatic);
    // Cells count from 1 and recordset fields from 0: cell 2 takes field 1, the big product's
    // code.
    for (; !rs.IsEOF(); rs.MoveNext()) {
        PurchaseLine& line = bill.AppendLine();
        for (int k = 1; k <= bill.FieldCount(); ++k)
            line.SetCell(k, theApp.GetFieldText(rs, k - 1));
    }
}

// Cell 1 stays empty, as the line has no stored row yet.
void AddComponent(CPurchaseBill& bill, const QString& splitCode, const QString& splitName, const CatalogProduct& p)
{
    PurchaseLine& line = bill.AppendLine();
    line.SetCell(2, splitCode);
    line.SetCell(3, splitName);
    line.SetCell(4, p.code);
    line.SetCell(5, ProductLineText(p.name, p.spec));
    line.SetCell(6, T("1"));
}

// Works at once on the given connection, with no unit of work of its own; database errors pass to
// the caller.
void DeleteStored(CDbConnection& conn, const PurchaseLine& line)
{
    if (line.Cell(2).trimmed().isEmpty() || line.Cell(4).trimmed().isEmpty())
        return;
    CRecordset rs;
    rs.Open(conn, kPairSql, Pair(line), adOpenStatic);
    for (; !rs.IsEOF(); rs.MoveNext())
        rs.Delete();
}

// Two lines with the same pair end in one row: the second finds what the first wrote and updates
// it.
CSaveOutcome Save(CDbConnection& conn, CPurchaseBill& bill, CSaveQuestions& ask)
{
    // The questions are asked before the transaction opens, so no transaction waits for an answer.
    if (CSaveOutcome o = Purchase::CheckCells(bill, ask); !o)
        return o;
    try {
        CUnitOfWork work(conn);
        for (const PurchaseLine& line : bill.m_lines) {
            if (line.Cell(2).trimmed().isEmpty() || line.Cell(4).trimmed().isEmpty())
                continue;
            CRecordset rs;
            rs.Open(conn, kPairSql, Pair(line), adOpenStatic);
            if (rs.IsEOF())
                rs.AddNew();
            // Starts at 2, so the row's first field is never written. A cell that is blank after
            // trimming is skipped too, and an existing row keeps its stored value there.
            for (int k = 2; k <= bill.FieldCount(); ++k) {
                const QString s = TextFile::TrimTrailingBlanks(line.Cell(k));
                if (!s.isEmpty())
                    theApp.WriteFieldValue(rs, bill.m_fields[k - 1].name, s);
            }
            rs.Update();
        }
        // An exception on any line leaves the block before this point, so the lines already
        // written are not committed.
        work.Commit();
    } catch (const CDbException& e) {
        return CSaveOutcome::Failure(e.Description());
    }
    return CSaveOutcome::Done();
}

} // namespace SplitDefs
