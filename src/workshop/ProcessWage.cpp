// Process wage rates: the lists, the moves, the save and the labour cost.
#include "workshop/ProcessWage.h"

#include "common/BomFile.h"
#include "common/DetailListRules.h"
#include "db/Connection.h"
#include "save/Values.h"
#include "workshop/Composition.h"
#include "workshop/RecordRows.h"

namespace ProcessWage {

namespace {

// A position past the end of a short row reads as empty text, so callers can ask for any field
// without checking the length first.
QString Cell(const QStringList& row, int col)
{
    return col >= 0 && col < row.size() ? row[col] : QString();
}

// " AND 产品编码=?" for a code that reads as a whole number; a code that does not matches
// no row.
void AppendProduct(SqlText& q, const QString& productCode)
{
    // A blank code adds no condition here, which leaves the query unrestricted; Rates has to catch
    // a blank code itself, because there it must mean no rows.
    if (productCode.trimmed().isEmpty())
        return;
    if (const auto code = ReadCode(productCode)) {
        q.sql += QStringLiteral(" AND 产品编码=?");
        q.params << *code;
    } else {
        q.sql += QStringLiteral(" AND 1=0");
    }
}

} // namespace

std::array<bool, RIGHTS_WAREHOUSE_SLOTS> AllowedWarehouses(int rights)
{
    std::array<bool, RIGHTS_WAREHOUSE_SLOTS> flags = WarehouseFlags(rights);
    // Only slots that hold a warehouse are tested by name. With 3 warehouses, slots 0 to 2 are
    // looked at and the later ones keep what WarehouseFlags gave.
    for (int i = 0; i < RIGHTS_WAREHOUSE_SLOTS && i < g_nWarehouseCount; ++i)
        if (!g_strWarehouseName[i].contains(QStringLiteral("成品")))
            flags[size_t(i)] = false;
    return flags;
}

QString Refusal(int rights)
{
    // This comes before the warehouse test, so the administrator can open the screen even when no
    // warehouse name fits.
    if (IsAdministrator(rights))
        return {};
    if (!HasRight(RIGHT_DISPATCH, rights))
        return NoDispatchRightText();
    // With no warehouses defined there is nothing to choose from, and the dispatch right alone is
    // enough.
    if (g_nWarehouseCount > 0) {
        const auto flags = AllowedWarehouses(rights);
        bool any = false;
        for (int i = 0; i < RIGHTS_WAREHOUSE_SLOTS && i < g_nWarehouseCount; ++i)
            any = any || flags[size_t(i)];
        if (!any)
            return NoRightText();
    }
    return {};
}

SqlText Products(int rights, const QString& productCode)
{
    SqlText q = AppendWarehouseFilter(QStringLiteral("产品"), rights, AllowedWarehouses(rights));
    AppendProduct(q, productCode);
    q.sql += QStringLiteral(" Order by 序号, 产品编码");
    return q;
}

SqlText Rates(int rights, const QString& productCode)
{
    SqlText q = AppendWarehouseFilter(Table(), rights, AllowedWarehouses(rights));
    // A blank code must give an empty wage list; AppendProduct would leave out the condition and
    // return the rates of every product in the allowed warehouses.
    if (productCode.trimmed().isEmpty())
        q.sql += QStringLiteral(" AND 1=0");
    else
        AppendProduct(q, productCode);
    q.sql += QStringLiteral(" Order by 序号");
    return q;
}

SqlText Processes(int rights, const QString& categoryPath)
{
    SqlText q = AppendWarehouseFilter(QStringLiteral("工序"), rights, AllowedWarehouses(rights));
    if (!categoryPath.isEmpty()) {
        q.sql += QStringLiteral(" AND (工序类别 LIKE ? ESCAPE '!')");
        // The % is added after the escaping, so it stays a wildcard and the path also finds the
        // categories below it.
        q.params << CDetailListRules::EscapeLike(categoryPath) + u'%';
    }
    q.sql += QStringLiteral(" Order by 工序编码");
    return q;
}

SqlText ProductsOfCategory(const QString& categoryPath)
{
    SqlText q{QStringLiteral("SELECT * FROM 产品"), {}};
    if (!categoryPath.isEmpty()) {
        q.sql += QStringLiteral(" WHERE (产品类别 LIKE ? ESCAPE '!')");
        q.params << CDetailListRules::EscapeLike(categoryPath) + u'%';
    }
    q.sql += QStringLiteral(" Order by 序号, 产品编码");
    return q;
}

Row NewRow(const RateProduct& product, const QStringList& process, int number)
{
    Row row;
    // The loop includes kFields and so makes 10 texts, which the assignments by index below rely
    // on. Key stays empty and filled is not set, so IsNew holds and Save adds the row instead of
    // updating one.
    for (int i = 0; i <= Rate::kFields; ++i)
        row.cells << QString();
    row.cells[0] = QString::number(number);
    row.cells[Rate::ProductCode] = product.code;
    row.cells[Rate::ProductName] = product.name;
    row.cells[Rate::Spec] = product.spec;
    row.cells[Rate::ProcessCode] = Cell(process, 1);
    row.cells[Rate::ProcessName] = Cell(process, 4);
    row.cells[Rate::HourlyWage] = Cell(process, 6);
    row.cells[Rate::PieceWage] = Cell(process, 16);
    row.cells[Rate::WarehouseCode] = Cell(process, 12);
    return row;
}

double Total(const std::vector<Row>& rows)
{
    double total = 0;
    // Rows with the wages 2 and 0.5, and blank and 3, give 5.5.
    for (const Row& r : rows)
        total += Values::Lenient(Cell(r.cells, Rate::HourlyWage)) + Values::Lenient(Cell(r.cells, Rate::PieceWage));
    return total;
}

CSaveOutcome RemoveRow(CDbConnection& conn, std::vector<Row>& rows, int index)
{
    if (index < 0 || index >= int(rows.size()))
        return CSaveOutcome::Refusal(SelectRowText());
    Row& row = rows[size_t(index)];
    // Such a row has no record to delete, so it leaves the list without a statement being run.
    if (row.IsNew() || Cell(row.cells, Rate::Key).trimmed().isEmpty()) {
        rows.erase(rows.begin() + index);
        return CSaveOutcome::Done();
    }
    const auto key = RecordRows::Key(row.cells[Rate::Key]);
    // The record goes first and the list row after it, so a failed delete leaves the list as it
    // was.
    try {
        if (key)
            conn.Execute(QStringLiteral("DELETE FROM 产品工序工资 WHERE 序号=?"), {*key});
    } catch (const CDbException& e) {
        return CSaveOutcome::Failure(e.Description());
    }
    rows.erase(rows.begin() + index);
    // Cell 0 counts from 1: when index 1 of four rows is removed, the former rows 3 and 4 become 2
    // and 3.
    for (size_t i = size_t(index); i < rows.size(); ++i)
        rows[i].cells[0] = QString::number(int(i) + 1);
    return CSaveOutcome::Done();
}

CSaveOutcome RemoveAll(CDbConnection& conn, CSaveQuestions& ask, std::vector<Row>& rows)
{
    if (!ask.Confirm(DeleteQuestion()))
        return CSaveOutcome::Stop();
    try {
        // Commit is reached only when every delete has run, and the list is cleared only after
        // that, so a failure keeps all rows on show.
        CUnitOfWork work(conn);
        for (const Row& r : rows)
            if (!r.IsNew())
                if (const auto key = RecordRows::Key(Cell(r.cells, Rate::Key)))
                    conn.Execute(QStringLiteral("DELETE FROM 产品工序工资 WHERE 序号=?"), {*key});
        work.Commit();
    } catch (const CDbException& e) {
        return CSaveOutcome::Failure(e.Description());
    }
    rows.clear();
    return CSaveOutcome::Done();
}

CSaveOutcome Save(CDbConnection& conn, const RateProduct& product, std::vector<Row>& rows, const QString& dataDir,
                  SaveResult* result)
{
    if (product.IsEmpty())
        return CSaveOutcome::Refusal(SelectProductText());
    // Marks by row index what has to be written. Every row is checked in this first loop, before
    // the unit of work begins, so a refusal at the last row has written nothing.
    std::vector<bool> write(rows.size(), false);
    for (size_t r = 0; r < rows.size(); ++r) {
        Row& row = rows[r];
        while (row.cells.size() <= Rate::kFields)
            row.cells << QString();
        // A saved row can only be updated through its 序号; without a readable one the save stops
        // and names the row and the field.
        if (!row.IsNew() && !RecordRows::Key(row.cells[Rate::Key]))
            return CSaveOutcome::Refusal(RecordRows::ChangedText(), int(r), QStringLiteral("序号"));
        // The comparison runs over fields 2 to 9; field 1 is the key and is not compared.
        write[r] = RecordRows::RowChanged(conn, Table(), row.cells, row.filled, 2, Rate::kFields);
        if (!write[r])
            continue;
        if (const Values::CValueRefusal refusal =
                RecordRows::Check(conn, Table(), row.cells, row.filled, 2, Rate::kFields, int(r)))
            return CSaveOutcome::Refusal(refusal.Text(), int(r), refusal.field);
    }
    // Parallel to rows: the new 序号 for an added row, 0 for one that was updated or left alone.
    std::vector<qlonglong> keys(rows.size(), 0);
    try {
        CUnitOfWork work(conn);
        for (size_t r = 0; r < rows.size(); ++r) {
            if (!write[r])
                continue;
            Row& row = rows[r];
            if (row.IsNew())
                keys[r] = RecordRows::Add(conn, Table(), row.cells, 2, Rate::kFields);
            else if (!RecordRows::Update(conn, Table(), *RecordRows::Key(row.cells[Rate::Key]), row.cells, row.filled,
                                         2, Rate::kFields))
                return CSaveOutcome::Failure(RecordRows::ChangedText());
        }
        work.Commit();
    } catch (const CDbException& e) {
        return CSaveOutcome::Failure(e.Description());
    }
    // Done only after Commit, so a failed save leaves the rows still counted as new or changed and
    // the save can be repeated.
    RecordRows::MarkWritten(rows, write, keys, Rate::Key);

    SaveResult res;
    // The sum takes in the unchanged rows as well, because the labour cost is that of the whole
    // product.
    res.total = Total(rows);
    QString notice;
    if (!product.name.trimmed().isEmpty()) {
        const QString path = BomModeFilePath(dataDir, CostingMode(), product.name, product.code, QStringLiteral(".dat"));
        if (path.isEmpty()) {
            notice = QStringLiteral("产品名称“") + product.name + QStringLiteral("”不能用作文件名，人工费用未写入成本文件！");
        } else {
            // The record is read before it is written so that only labour is replaced.
            CostRecord cost = ReadCostRecord(path);
            cost.labour = res.total;
            QString error;
            if (WriteCostRecord(path, cost, &error))
                res.costFile = path;
            else
                notice = error;
        }
    }
    // Filled on success only; a refusal or failure returns earlier and leaves the caller's result
    // untouched.
    if (result)
        *result = res;
    return CSaveOutcome::Done(notice);
}

} // namespace ProcessWage
