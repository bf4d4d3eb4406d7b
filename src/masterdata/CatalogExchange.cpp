// The catalogue's category renames, Excel export and import, and 加入计划.
#include "masterdata/CatalogModel.h"

#include "common/GridRowsTaken.h"
#include "common/GridWorkbook.h"
#include "common/ListReadWait.h"
#include "common/Spreadsheet.h"
#include "core/RecordFields.h"
#include "core/Rights.h"
#include "core/TextFile.h"
#include "core/Utf8.h"
#include "db/DbTypes.h"
#include "masterdata/CatalogWrite.h"
#include "masterdata/ImportKeys.h"
#include "save/StockWriter.h"
#include "save/Values.h"

#include <QFile>

namespace {

CSaveOutcome Failed(const QString& message, const QStringList& notices = {})
{
    CSaveOutcome failed = CSaveOutcome::Failure(message);
    failed.notices = notices;
    return failed;
}

// How many columns of the sheet are read, from the left; a header further right is not looked at.
constexpr int kImportColumns = 14;

} // namespace

// ---- Categories --------------------------------------------------------------------------------

CSaveOutcome CCatalogModel::RenameCategory(const QString& oldPath, const QString& newPath,
                                           const QByteArray& treeBytes, const QString& treeFile)
{
    // The products to change are gathered from the grid's rows, so the list must be complete
    // first.
    FinishFill();
    // the rows whose category begins with the old path get the new path in its place
    QVector<QPair<QString, QString>> changes; // code, new category
    // An empty old path must not pass, as each category begins with an empty text and the whole
    // list would be renamed.
    if (!oldPath.isEmpty() && oldPath != newPath) {
        for (int row = 1; row < m_nRows; ++row) {
            const QString category = CellText(row, PF_CATEGORY);
            const QString code = CellText(row, PF_CODE);
            // What follows the old path is kept: with 成品 renamed to 制品, “成品-大” becomes “制品-大”.
            if (!code.isEmpty() && category.startsWith(oldPath))
                changes.push_back({code, newPath + category.mid(oldPath.size())});
        }
    }
    // The unit of work covers the database but not the tree file, so the old content is held here
    // to put it back by hand. hadFile keeps an empty file apart from none at all.
    QFile old(treeFile);
    const bool hadFile = old.open(QIODevice::ReadOnly);
    const QByteArray oldBytes = hadFile ? old.readAll() : QByteArray();
    old.close();
    QString writeError;
    auto writeFile = [&](const QByteArray& bytes) { return TextFile::WriteBytes(treeFile, bytes, &writeError); };
    QStringList notices; // the refusals of the writes, told after the unit of work
    try {
        CUnitOfWork work(Connection());
        for (const auto& [code, category] : changes) {
            CRecordset rs;
            if (!OpenProductByCode(Connection(), rs, code))
                continue;
            // One refused category ends the whole rename, so that products and tree do not end up
            // under different names.
            if (!WriteField(rs, T("产品类别"), category, &notices))
                throw CDbException(T("类别“%1”无法写入").arg(category));
            rs.Update();
        }
        // The file is written before the commit: if it fails, the exception undoes the products,
        // which would no longer be possible afterwards.
        if (!writeFile(treeBytes))
            throw CDbException(writeError);
        try {
            work.Commit();
        } catch (...) {
            // The commit failed after the new file was written, so the former state returns: the
            // old bytes, or no file where there was none. The exception then goes on to the outer
            // catch to be reported.
            if (hadFile)
                writeFile(oldBytes);
            else
                QFile::remove(treeFile);
            throw;
        }
    } catch (const CDbException& e) {
        return Failed(Catalog::FailureText(e.Description()), notices);
    }
    // The database already holds the new category; a mark left here would let the next Save write
    // the field again from the grid.
    for (const auto& [code, category] : changes)
        m_edited[code].remove(PF_CATEGORY);
    m_strCategory = newPath;
    if (!changes.isEmpty() || m_pRecordset) {
        OpenList(CategoryQuery(newPath, m_bExact, true));
        FillGrid();
    }
    CSaveOutcome done = CSaveOutcome::Done();
    done.notices = notices;
    return done;
}

// ---- Export --------------------------------------------------------------------------------------

CSaveOutcome CCatalogModel::ExportExcel(const QString& path, const JobRun& run)
{
    // a list still read is not waited for: the rows shown at the press are written, and the
    // outcome says so (the screen keeps the list as it is while the job runs)
    GridSheetRows sheet;
    std::vector<int> columns;
    for (int j = 1; j <= m_nFields; ++j) {
        const int width = GridColumnPixels(j);
        // A column dragged to under 5 pixels counts as hidden and is left out of the workbook.
        if (width < 5)
            continue;
        columns.push_back(j);
        sheet.titles << m_strFieldName[m_nColField[j]];
        // Turns pixels into character widths at 7 pixels each, with 4 as the least: 70 pixels give
        // 10, 20 pixels would give 2.9 and become 4.
        sheet.widths.push_back(std::max(4.0, width / 7.0));
        sheet.textColumns << DbIsTextType(m_nFieldType[m_nColField[j]]); // 规格型号 "1.80" stays a text
    }
    sheet.dateCells = true;
    // the rows as the grid shows them: the list's rows read from the list (which nothing
    // changes while the job runs), the cells typed over taken now
    if (m_pRecordset && m_pRecordset->IsOpen() && m_pRecordset->GetRecordCount() > 0)
        m_pRecordset->GetValueAt(0, 0); // the record index made here, not in the job
    std::shared_ptr<CGridRowsTaken> rows;
    if (m_pGrid) {
        rows = std::make_shared<CGridRowsTaken>(*m_pGrid, [this](int src, int col) { return RowText(src, col); });
        const GridSheetRows taken = rows->Sheet(columns);
        sheet.count = taken.count;
        sheet.row = taken.row;
    }
    QString error;
    // Kept apart from the job's outcome, because a job can run to its end although the workbook
    // could not be written; error then has the reason.
    bool written = false;
    const JobWork work = [&](CJobProgress& job) {
        written = WriteGridWorkbook(path, std::vector<GridSheetRows>{sheet}, &error, &job);
    };
    const JobOutcome out = run ? run(work) : RunJobHere(work);
    if (out.Stopped())
        return CSaveOutcome::Stop();
    if (out.Failed())
        return CSaveOutcome::Failure(out.failure);
    if (!written)
        return CSaveOutcome::Failure(error);
    CSaveOutcome done = CSaveOutcome::Done();
    // The count leaves out the header row. Holding rows until here lets this be asked after the
    // job has ended.
    if (rows && rows->IsStillFilling())
        done.notices << ExportedRowsOfThePressText(QStringLiteral("Excel导出"), rows->GetRows() - 1);
    return done;
}

// ---- Import --------------------------------------------------------------------------------------

CSaveOutcome CCatalogModel::ImportExcel(const QString& path, int* importedOut, const JobRun& run)
{
    // -1 stands for no import, while 0 is the result of a sheet that was accepted but has no data
    // rows.
    if (importedOut)
        *importedOut = -1;
    if (!IsAdministrator(m_context.rights))
        return CSaveOutcome::Refusal(NoRightText());
    // ImportRows replaces this value inside the job; how the job ended is looked at first, then
    // this outcome.
    CSaveOutcome outcome = CSaveOutcome::Stop();
    int imported = 0;
    const JobWork work = [&](CJobProgress& job) { outcome = ImportRows(path, job, &imported); };
    const JobOutcome out = run ? run(work) : RunJobHere(work);
    if (out.Stopped())
        return CSaveOutcome::Stop();
    if (out.Failed())
        return CSaveOutcome::Failure(out.failure);
    if (!outcome.Saved())
        return outcome;
    // Reads the list again by its base query, so the imported products show; a refused or failed
    // import leaves the list as it is.
    ListAgain({m_strBaseSql, m_baseParams});
    if (importedOut)
        *importedOut = imported;
    return outcome;
}

// Runs within the job in two passes over the sheet: the first checks the values without writing,
// the second writes the rows in one unit of work. So a faulty value is normally found before the
// database is touched, and an import is stored whole or not at all. importedOut must not be null.
CSaveOutcome CCatalogModel::ImportRows(const QString& path, CJobProgress& job, int* importedOut)
{
    job.SetStage(T("正在读取Excel文件"));
    CWorkbook book;
    QString error;
    // The callback lets a stop break off the reading of a large file.
    if (!ReadWorkbook(path, book, &error, [&job] { job.ThrowIfStopAsked(); }))
        return CSaveOutcome::Refusal(T("打开Excel文件失败!"));
    const CSheet* sheet = book.Find(T("sheet1"));
    if (!sheet)
        return CSaveOutcome::Refusal(T("打开 sheet1 失败!"));
    // headers: names of 产品 fields; the key field and the picture are never written
    QString header[kImportColumns];
    for (int j = 0; j < kImportColumns; ++j) {
        const QString h = ::CellText(sheet->Cell(0, j)).trimmed();
        const int k = FieldPosition(h);
        // A column whose header is no usable field gets an empty header, by which both passes skip
        // it.
        header[j] = (k > PF_CODE && k != m_nPictureField) ? h : QString();
    }
    auto keyColumn = [&](const char* name) {
        for (int j = 0; j < kImportColumns; ++j)
            if (header[j] == T(name))
                return j;
        // With the column missing, that part of the product's key stays empty for each row.
        return -1;
    };
    const int keyCols[3] = {keyColumn("产品类别"), keyColumn("产品名称"), keyColumn("规格型号")};
    // Reads one row into value and tells whether a cell has text. The first row with none in the
    // columns read ends both passes, so rows below a blank one are not imported.
    auto rowValues = [&](int row, QString (&value)[kImportColumns]) {
        bool any = false;
        for (int j = 0; j < kImportColumns; ++j) {
            value[j] = ::CellText(sheet->Cell(row, j));
            any = any || !value[j].isEmpty();
        }
        return any;
    };
    auto stored = [&](int j, QString v) {
        // Dates in Chinese writing are brought to dashes, X年Y月Z日 to X-Y-Z, but just under headers
        // containing 日期; other texts pass unchanged. Both passes use this, so the text checked is
        // the text written.
        if (header[j].contains(T("日期"))) {
            v.replace(T("年"), T("-")).replace(T("月"), T("-"));
            v.remove(T("日"));
        }
        return v;
    };
    const auto refusalText = [](int row, const QString& message) {
        // Rows count from 0 here and from 1 in Excel: index 4 is named as row 5.
        return T("Excel表第%1行无法导入，没有导入任何数据：").arg(row + 1) + message;
    };
    const auto refuse = [&](int row, const QString& message) {
        return CSaveOutcome::Refusal(refusalText(row, message), row);
    };
    // every value is checked before anything is written
    const qint64 rows = std::max(0, sheet->RowCount() - 1);
    auto step = [&](int row) {
        // Looks for a stop and moves the bar once in 256 rows, which keeps the cost per row low.
        if (row % 256 == 0) {
            job.ThrowIfStopAsked();
            job.SetProgress(row - 1, rows);
        }
    };
    {
        job.SetStage(T("正在检查"), rows);
        CRecordset shape;
        // The condition is false for each record, so this brings the column types for the check
        // and no data.
        shape.OpenReadOnly(Connection(), T("SELECT * FROM 产品 WHERE 1=0"));
        for (int row = 1;; ++row) {
            step(row);
            QString value[kImportColumns];
            if (!rowValues(row, value))
                break;
            for (int j = 0; j < kImportColumns; ++j) {
                const QString v = header[j].isEmpty() ? QString() : stored(j, value[j]);
                // An empty cell means no change, here and in the second pass; an import cannot
                // blank out a stored field.
                if (v.isEmpty())
                    continue;
                try {
                    if (StockWriter::IsCountField(header[j])) {
                        // Called for its check alone: a bad count throws and the value is dropped.
                        // The second pass works it out again.
                        ProductCountValue(header[j], v);
                        continue;
                    }
                } catch (const CDbException& e) {
                    return refuse(row, e.Description());
                }
                const int k = shape.FieldIndex(header[j]);
                if (k < 0)
                    continue;
                const Values::CValueRefusal refusal = Values::CheckColumn(shape.GetField(k), v);
                if (refusal)
                    return refuse(row, refusal.message);
            }
        }
    }
    int imported = 0;
    // Declared outside the try so that the catch below can name the row being written when the
    // exception came.
    int r = 1;
    QStringList notices; // the refusals of the writes, told after the unit of work
    bool committing = false;
    try {
        job.SetStage(T("正在导入"), rows);
        CUnitOfWork work(Connection());
        // Finds products by the three texts together, compared without trailing blanks; products
        // added during this import join it, so a repeated row updates instead of adding twice.
        CImportKeys products(Connection(), T("产品"), T("产品编码"), {T("产品类别"), T("产品名称"), T("规格型号")},
                             &TextFile::TrimTrailingBlanks);
        for (;; ++r) {
            step(r);
            QString value[kImportColumns];
            if (!rowValues(r, value))
                break;
            QStringList key;
            for (int c : keyCols)
                key << (c >= 0 ? value[c] : QString());
            // the product of that category, name and model; one stored with trailing blanks
            // (which the sheet's texts lose) is the same product
            const QVariant code = products.Find(key);
            // No code found means a new product, opened on an empty result and added; otherwise
            // the existing record is opened for change.
            const bool added = code.isNull();
            CRecordset rs;
            if (added) {
                rs.Open(Connection(), T("SELECT * FROM 产品 WHERE 1=0"));
                rs.AddNew();
            } else {
                rs.Open(Connection(), T("SELECT * FROM 产品 WHERE 产品编码=?"), {code});
            }
            StockWriter::CountValues counts; // written by the stock writer after the row
            for (int j = 0; j < kImportColumns; ++j) {
                if (header[j].isEmpty())
                    continue;
                const QString v = stored(j, value[j]);
                if (v.isEmpty())
                    continue;
                // Counts are set aside rather than put into the record, since the stock writer
                // needs the product's code, which a new product has after Update.
                if (StockWriter::IsCountField(header[j]))
                    counts.Set(header[j], ProductCountValue(header[j], v));
                else if (!added && TextFile::TrimTrailingBlanks(RecordFields::Text(rs, header[j])) ==
                                       TextFile::TrimTrailingBlanks(v))
                    continue; // the record holds that text already (with its blanks): it stays
                else if (!WriteField(rs, header[j], v, &notices))
                    throw CDbException(T("字段“%1”的值“%2”无效").arg(header[j], v));
            }
            // The import does not set 产品编码 itself, so for a new product the code is read from the
            // record after this call and not before.
            rs.Update();
            if (added) // a later row of the same product finds it by the texts it was stored with
                products.Add({rs.GetValue(T("产品类别")).toString(), rs.GetValue(T("产品名称")).toString(),
                              rs.GetValue(T("规格型号")).toString()},
                             rs.GetValue(T("产品编码")));
            if (!counts.IsEmpty())
                StockWriter::SetProductCounts(Connection(), rs.GetValue(T("产品编码")).toLongLong(), counts,
                                              m_context.warehouseName, T("产品导入"));
            // Counts the sheet's rows, including one that matched a product and changed nothing in
            // it.
            ++imported;
        }
        // from here on the products are written
        job.SetStoppable(false);
        // Tells the catch that a failure from here on belongs to the commit and not to row r.
        committing = true;
        work.Commit();
    } catch (const CDbException& e) {
        // a row's value the database refused names its row; a failure of the database itself
        // (a full disk, a lost connection, a lock held) or of the commit names none
        const bool rowsFault =
            !committing && (e.Kind() == DbErrorKind::Other || e.Kind() == DbErrorKind::DuplicateKey);
        return Failed(rowsFault ? refusalText(r, e.Description()) : T("没有导入任何数据：") + e.Description(), notices);
    }
    *importedOut = imported;
    CSaveOutcome done = CSaveOutcome::Done();
    done.notices = notices;
    return done;
}

// ---- Production plan ---------------------------------------------------------------------------

CSaveOutcome CCatalogModel::AddToPlan(int row)
{
    if (row < 1)
        return CSaveOutcome::Refusal(T("请选择要加入计划的行！"));
    // Brings the chosen row of the grid in line with the row worked on when the caller names
    // another.
    if (ChosenRow() != row)
        ChooseRow(row);
    m_strCategory = CellText(row, PF_CATEGORY);
    if (!m_strCategory.contains(T("成品")))
        return CSaveOutcome::Refusal(T("只有成品类别的才能加入计划！"), row - 1);
    const QString code = CellText(row, PF_CODE);
    if (code.isEmpty())
        return CSaveOutcome::Refusal(Catalog::NoCodeText(), row - 1);
    QString name;
    QStringList notices; // the refusals of the writes, told after the unit of work
    try {
        CRecordset product;
        if (!OpenProductByCode(Connection(), product, code))
            return CSaveOutcome::Refusal(T("没找到编码，请检查数据"), row - 1);
        // The values come from the stored product, not from the grid, so edits not yet saved do
        // not reach the plan.
        const QString category = RecordFields::Text(product, T("产品类别"));
        const QString model = RecordFields::Text(product, T("规格型号"));
        const QString order = RecordFields::Text(product, T("序号"));
        name = RecordFields::Text(product, T("产品名称"));
        // The model is added in brackets, 椅子 with A1 giving “椅子(A1)”; this joined name goes into
        // both plan tables and the closing message.
        if (!model.isEmpty())
            name += T("(") + model + T(")");
        // Both tables change in one unit of work, so the product cannot stand in one plan and be
        // missing from the other through a failure.
        CUnitOfWork work(Connection());
        for (const char* table : {"生产计划表", "生产计划月表"}) {
            CRecordset rs;
            rs.Open(Connection(), T("select * from %1 where 产品编码=?").arg(T(table)), {code.toLongLong()},
                    adOpenStatic);
            // A product already planned has its row brought up to date; a new row is added just
            // when there is none.
            if (rs.IsEOF())
                rs.AddNew();
            // The result is not looked at: a refused field is told as a notice while the others
            // are stored, unlike in RenameCategory, where a refusal ends the work.
            WriteField(rs, T("产品编码"), code, &notices);
            WriteField(rs, T("产品类别"), category, &notices);
            WriteField(rs, T("产品名称"), name, &notices);
            // The order number is copied if the product has one and the table has such a column.
            if (!order.isEmpty() && rs.HasField(T("排序号")))
                WriteField(rs, T("排序号"), order, &notices);
            rs.Update();
        }
        work.Commit();
    } catch (const CDbException& e) {
        return Failed(Catalog::FailureText(e.Description()), notices);
    }
    CSaveOutcome done = CSaveOutcome::Done(name + T("已成功加入生产计划表！"));
    done.notices = notices;
    return done;
}
