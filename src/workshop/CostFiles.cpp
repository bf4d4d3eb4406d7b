/*
 * Turns a chosen composition file into its entry, reads an entry's texts and costs, prepares
 * imported text, and sums a product's wage rates.
 */
#include "workshop/CostFiles.h"

#include "common/RunAndWait.h"
#include "db/Connection.h"
#include "db/Recordset.h"
#include "workshop/Composition.h"
#include "workshop/CostComposition.h"

#include <QFileInfo>

namespace CostFiles {

QString EntryOfFile(const QString& path)
{
    QString name = QFileInfo(path).fileName();
    // The removal is case-sensitive: "a.txt.txt" gives "a", while "a.TXT" keeps its ending.
    name.remove(QStringLiteral(".txt"));
    return name;
}

Opened OpenEntry(const QString& dataDir, const QString& mode, const QString& entry)
{
    Opened out;
    const CostComposition::Loaded loaded =
        CostComposition::ReadComposition(CostComposition::EntryPath(dataDir, mode, entry));
    // The composition decides: without it the cost file is not read, even if one exists.
    if (!loaded.found)
        return out;
    out.found = true;
    out.text = loaded.text;
    out.costs = ReadCostRecord(CostComposition::EntryPath(dataDir, mode, entry, QStringLiteral(".dat")));
    return out;
}

QString ImportedText(const QString& text, const QString& entry)
{
    if (text.startsWith(entry))
        return text;
    return entry + QStringLiteral("\r\n") + text;
}

QStringList EditorCommandFor(const QString& path)
{
    return EditorCommand(path);
}

std::optional<double> LabourCost(CDbConnection& conn, const QString& code)
{
    const std::optional<qlonglong> number = ReadCode(code.trimmed());
    if (!number)
        return std::nullopt;
    CRecordset rs;
    rs.Open(conn, QStringLiteral("SELECT 计件工资, 工时工资 FROM 产品工序工资 WHERE 产品编码=?"), {*number},
            adOpenStatic, adLockReadOnly);
    // No rows gives none, not 0, so the caller can tell missing wage rows from rates that add up
    // to 0. Rows (2, 3) and (1.5, 0) give 6.5.
    if (rs.IsEOF())
        return std::nullopt;
    double sum = 0;
    for (; !rs.IsEOF(); rs.MoveNext())
        sum += rs.GetValue(0).toDouble() + rs.GetValue(1).toDouble();
    return sum;
}

} // namespace CostFiles
