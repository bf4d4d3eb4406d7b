// Piece rates as a cross table: the export's sheet and the checked import.
#include "workshop/WageCrossTable.h"

#include "common/Spreadsheet.h"
#include "core/LongJob.h"
#include "core/RecordFields.h"
#include "db/Connection.h"
#include "db/Recordset.h"
#include "db/ValueText.h"
#include "save/Values.h"
#include "workshop/Composition.h"
#include "workshop/ProcessWage.h"

#include <QHash>

#include <algorithm>
#include <functional>
#include <memory>

namespace WageCrossTable {

namespace {

// The separator keeps pairs apart that would otherwise join to the same text, such as 1 with 23
// and 12 with 3.
QString PairKey(const QString& product, const QString& process)
{
    return product + u'|' + process;
}

// One rate to write.
struct Write {
    qlonglong product = 0, process = 0;
    QString name, spec, processName, warehouse;
    double rate = 0;
};

} // namespace

GridSheetRows ExportRows(CDbConnection& conn, const QStringList& productTitles, int productCount,
                         std::function<Product(int i)> product, const std::vector<Process>& processes)
{
    GridSheetRows sheet;
    sheet.titles = productTitles;
    // the product columns that hold texts are string cells: the import finds the product by
    // the texts of columns A and B as they were written (a 规格型号 "1.80" stays "1.80")
    QHash<QString, int> productTypes;
    for (const CDbField& f : conn.Columns(QStringLiteral("产品")))
        productTypes.insert(f.name, f.type);
    for (int c = 0; c < productTitles.size(); ++c)
        sheet.textColumns << (c <= kSpecColumn || DbIsTextType(productTypes.value(productTitles[c], adEmpty)));
    // The process titles follow the product titles in the order of the list, and the rate cells of
    // a row are appended in that same order.
    for (const Process& p : processes)
        sheet.titles << p.name;
    sheet.count = std::max(0, productCount);
    // a page of rows at a time: its products, then the rates of those products in one query
    // (the first rate of each pair by 序号); only the page is held
    struct Page {
        int first = 0;
        std::vector<QStringList> rows;
    };
    // The page sits behind a shared pointer so that the row function can change it and copies of
    // the function use the same page. The function also keeps a plain pointer to the connection,
    // which must outlive the sheet.
    auto page = std::make_shared<Page>();
    const int columns = int(productTitles.size());
    CDbConnection* db = &conn;
    sheet.row = [db, page, columns, product = std::move(product), processes, count = sheet.count](int i) {
        constexpr int kPageRows = 256;
        // The first call always loads, as the page starts empty. A page begins at the row asked
        // for: with 300 rows, row 0 loads 0 to 255 and row 256 loads the last 44. Reading in
        // ascending order therefore costs one query a page, while jumping back loads again. The
        // index must lie in 0 to count - 1.
        if (i < page->first || i >= page->first + int(page->rows.size())) {
            page->first = i;
            page->rows.clear();
            std::vector<QString> codes;
            QVariantList bound;
            QStringList marks;
            for (int r = i; r < std::min(count, i + kPageRows); ++r) {
                Product p = product(r);
                // Short rows are padded to the product columns, otherwise the rates appended later
                // would slide under the wrong titles.
                while (p.shown.size() < columns)
                    p.shown << QString();
                page->rows.push_back(std::move(p.shown));
                codes.push_back(p.code.trimmed());
                bool ok = false;
                const qlonglong code = codes.back().toLongLong(&ok);
                // A code that is not a number is not bound, so its product finds no rates; its row
                // is still exported.
                if (ok && !processes.empty()) {
                    bound << code;
                    marks << QStringLiteral("?");
                }
            }
            QHash<QString, QString> rates; // the first rate of each pair of the page's products
            // An empty IN list is not valid SQL, so the query is skipped when no code was bound.
            if (!bound.isEmpty()) {
                CRecordset rs;
                rs.Open(*db,
                        QStringLiteral("SELECT 产品编码, 工序编码, 计件工资 FROM 产品工序工资 WHERE 产品编码 IN (%1) "
                                       "ORDER BY 序号")
                            .arg(marks.join(u',')),
                        bound);
                const int n = rs.GetRecordCount();
                const int t0 = rs.GetField(0).type, t1 = rs.GetField(1).type, t2 = rs.GetField(2).type;
                for (int r = 0; r < n; ++r) {
                    const QString key = PairKey(RecordFields::TextOf(rs.GetValueAt(r, 0), t0),
                                                RecordFields::TextOf(rs.GetValueAt(r, 1), t1));
                    // Rows come by 序号 and the first one stays, which is the same record Import
                    // updates when a pair has several.
                    if (!rates.contains(key))
                        rates.insert(key, RecordFields::TextOf(rs.GetValueAt(r, 2), t2));
                }
            }
            // A pair without a rate gives an empty cell, and Import leaves the rate alone for such
            // a cell.
            for (size_t k = 0; k < page->rows.size(); ++k)
                if (!codes[k].isEmpty())
                    for (const Process& process : processes)
                        page->rows[k] << rates.value(PairKey(codes[k], process.code.trimmed()));
        }
        return page->rows[size_t(i - page->first)];
    };
    return sheet;
}

GridSheet ExportSheet(CDbConnection& conn, const QStringList& productTitles, const std::vector<Product>& products,
                      const std::vector<Process>& processes)
{
    // The row function refers to the caller's products without copying them; that holds because
    // every row is read before this method returns. Reading in order loads each page once, but
    // unlike ExportRows the result holds the whole sheet in memory.
    const GridSheetRows rows = ExportRows(conn, productTitles, int(products.size()),
                                          [&products](int i) { return products[size_t(i)]; }, processes);
    GridSheet sheet;
    sheet.titles = rows.titles;
    sheet.textColumns = rows.textColumns;
    for (int i = 0; i < rows.count; ++i)
        sheet.rows.push_back(rows.row(i));
    return sheet;
}

// The widest row sets the width, the title row included, so a cell beyond column AC is not lost
// and each row is read to the same width.
int ImportColumns(const CSheet& sheet)
{
    int width = 29; // A to AC at least
    for (const QVector<QVariant>& row : sheet.rows)
        width = std::max(width, int(row.size()));
    return width;
}

CSaveOutcome Import(CDbConnection& conn, const CSheet& sheet, const std::vector<Process>& processes,
                    ImportResult* result, CJobProgress* job)
{
    // The title row is not counted, and a sheet with no rows gives 0 instead of -1.
    const qint64 sheetRows = std::max<qint64>(0, qint64(sheet.rows.size()) - 1);
    if (job)
        job->SetStage(QStringLiteral("正在查找产品"), sheetRows);
    ImportResult res;
    const int kImportColumns = ImportColumns(sheet);
    QStringList titles;
    for (int c = 0; c < kImportColumns; ++c)
        titles << CellText(sheet.Cell(0, c));
    // the column of each listed process: the first title from column D on equal to its name
    std::vector<int> columns;
    for (const Process& p : processes) {
        int col = -1;
        for (int c = kFirstProcessColumn; c < kImportColumns && col < 0; ++c)
            if (titles[c] == p.name)
                col = c;
        // A process whose code is not a number gets no column even when its title is there. The
        // dereference of ReadCode further down depends on this.
        columns.push_back(ReadCode(p.code) ? col : -1);
    }

    // All rows are looked up and checked before anything is written, so a refusal at a late row
    // leaves the table as it was.
    std::vector<Write> writes;
    try {
        for (int r = 1;; ++r) {
            QStringList cells;
            bool any = false;
            for (int c = 0; c < kImportColumns; ++c) {
                cells << CellText(sheet.Cell(r, c));
                any = any || !cells.back().isEmpty();
            }
            // The first wholly empty row ends the list, and rows below it are not read. A sheet
            // without such a row relies on the cells past its end reading as empty.
            if (!any)
                break;
            if (job) {
                job->ThrowIfStopAsked();
                job->SetProgress(std::min<qint64>(r, sheetRows), sheetRows);
            }
            // Name and 规格型号 must both match, a NULL 规格型号 counting as empty. When several products
            // match, the one with the lowest code is taken.
            CRecordset rs;
            rs.Open(conn,
                    QStringLiteral("SELECT 产品编码, 仓库代号 FROM 产品 WHERE 产品名称=? AND COALESCE(规格型号, '')=? "
                                   "ORDER BY 产品编码"),
                    {cells[kNameColumn], cells[kSpecColumn]});
            if (rs.IsEOF()) {
                // r counts from 0 with the titles as row 0, so r = 1 is reported as row 2, the
                // number Excel shows. An unknown product only skips its row, while a bad number
                // stops the whole import.
                res.leftRows << r + 1;
                continue;
            }
            // Counts matched rows, so a product listed twice counts twice.
            ++res.products;
            const qlonglong product = rs.GetValue(0).toLongLong();
            const QString warehouse = RecordFields::Text(rs, 1);
            for (size_t i = 0; i < processes.size(); ++i) {
                const int col = columns[i];
                if (col < 0 || ValueText::IsBlank(cells[col]))
                    continue; // an empty (or blank) cell leaves the rate as it is
                const auto rate = Values::Number(cells[col], Values::Limit::Money);
                if (!rate)
                    return CSaveOutcome::Refusal(QStringLiteral("第%1行%2列：").arg(r + 1).arg(ColumnLetters(col))
                                                     + Values::CellNumberMessage(cells[col])
                                                     + QStringLiteral("没有导入任何数据。"),
                                                 r, ProcessWage::Table());
                // The names go along because the rate table stores them beside the codes.
                writes.push_back({product, *ReadCode(processes[i].code), cells[kNameColumn], cells[kSpecColumn],
                                  processes[i].name,
                                  warehouse, *rate});
            }
        }
        // Opened only after the checks, so the product lookups do not run inside the unit of work.
        CUnitOfWork work(conn);
        if (job)
            job->SetStage(QStringLiteral("正在导入计件工资"), qint64(writes.size()));
        qint64 written = 0;
        for (const Write& w : writes) {
            if (job) {
                job->ThrowIfStopAsked(); // the unit of work is undone as the stop leaves it
                job->SetProgress(++written, qint64(writes.size()));
            }
            // MIN gives NULL when the pair has no record, which selects the insert; otherwise the
            // record with the lowest 序号 is updated and further ones of the pair stay. Asking anew
            // for each write matters when the sheet holds a pair twice: the first write may
            // insert, the second finds that record and updates it, so the later row wins.
            const QVariant key = conn.QueryValue(
                QStringLiteral("SELECT MIN(序号) FROM 产品工序工资 WHERE 产品编码=? AND 工序编码=?"), {w.product, w.process});
            if (key.isNull())
                conn.Execute(QStringLiteral("INSERT INTO 产品工序工资 (产品编码, 产品名称, 规格, 工序编码, 工序名称, 计件工资, "
                                            "仓库代号) VALUES (?, ?, ?, ?, ?, ?, ?)"),
                             {w.product, w.name, w.spec, w.process, w.processName, w.rate, w.warehouse});
            else
                conn.Execute(QStringLiteral("UPDATE 产品工序工资 SET 产品编码=?, 产品名称=?, 规格=?, 工序编码=?, 工序名称=?, "
                                            "计件工资=?, 仓库代号=? WHERE 序号=?"),
                             {w.product, w.name, w.spec, w.process, w.processName, w.rate, w.warehouse, key});
        }
        // From here a stop is no longer offered, so a job cannot be stopped while its rates are
        // being committed.
        if (job)
            job->SetStoppable(false);
        work.Commit();
    } catch (const CDbException& e) {
        return CSaveOutcome::Failure(e.Description());
    }
    // Reached only after the commit; on a refusal or database error the caller's result keeps its
    // old content.
    res.rates = int(writes.size());
    if (result)
        *result = res;
    return CSaveOutcome::Done(LeftRowsNotice(res.leftRows));
}

QString LeftRowsNotice(const QVector<int>& rows)
{
    if (rows.isEmpty())
        return {};
    constexpr int kNamed = 20; // the rows named; a longer list ends with how many there are
    QStringList named;
    for (int i = 0; i < rows.size() && i < kNamed; ++i)
        named << QString::number(rows[i]);
    QString list = named.join(QStringLiteral("、"));
    // Exactly 20 rows are listed in full; 25 give the first 20 numbers followed by the total of
    // 25.
    if (rows.size() > kNamed)
        list += QStringLiteral("…(共%1行)").arg(rows.size());
    return QStringLiteral("第%1行按产品名称和规格型号找不到产品，这些行没有导入。").arg(list);
}

CSaveOutcome ImportFile(CDbConnection& conn, const QString& path, const std::vector<Process>& processes,
                        ImportResult* result, CJobProgress* job)
{
    if (job)
        job->SetStage(QStringLiteral("正在读取Excel文件"));
    CWorkbook book;
    if (!ReadWorkbook(path, book))
        return CSaveOutcome::Refusal(QStringLiteral("打开Excel文件失败!"));
    // The sheet found belongs to the workbook, which must stay alive until Import returns.
    const CSheet* sheet = book.Find(QStringLiteral("sheet1"));
    if (!sheet)
        return CSaveOutcome::Refusal(QStringLiteral("打开 sheet1 失败!"));
    // Reading the workbook does not get the job, so a stop asked for meanwhile takes effect here.
    if (job)
        job->ThrowIfStopAsked();
    return Import(conn, *sheet, processes, result, job);
}

} // namespace WageCrossTable
