// The catalogue's list editing: save of edited cells, delete, clear, moves, renumber.
#include "masterdata/CatalogModel.h"

#include "common/GridRowsTaken.h"
#include "core/Progress.h"
#include "core/RecordFields.h"
#include "core/TextFile.h"
#include "core/Utf8.h"
#include "db/DbErrors.h"
#include "db/ValueText.h"
#include "masterdata/CatalogWrite.h"
#include "save/StockWriter.h"
#include "save/Values.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace {

double Number(const QString& text)
{
    return Values::Lenient(text);
}

// A number typed in the query box (a lone "-" is none).
bool IsNumberText(const QString& text)
{
    return text != QLatin1String("-") && ValueText::IsDecimal(text);
}

CSaveOutcome Failed(const CDbException& e, const QStringList& notices = {})
{
    CSaveOutcome failed = CSaveOutcome::Failure(Catalog::FailureText(e.Description()));
    // Refusals gathered before the failure travel with it, so the operator still reads which
    // values were not accepted.
    failed.notices = notices;
    return failed;
}

} // namespace

QString Catalog::FailureText(const QString& description)
{
    return DbNotSavedText(T("保存失败，数据没有改变："), description);
}

// Sets one field of the current record without storing it; the caller calls Update. A refused
// value gives false and its text joins notices, or is dropped when notices is null.
bool CCatalogModel::WriteField(CRecordset& rs, const QString& field, const QString& text, QStringList* notices)
{
    QString refusal;
    if (WriteProductField(rs, field, text, &refusal))
        return true;
    if (notices)
        *notices << refusal;
    return false;
}

// Notes which field of which product was edited, for Save to write. The note is kept by product
// code and not by row, so it stays right when rows are swapped, removed or filled again.
void CCatalogModel::MarkEdited(int row, int col)
{
    if (row < 1 || col < 1 || col > m_nFields)
        return;
    const int k = m_nColField[col];
    // The key field, whatever stands before it and the picture are not written from the grid's
    // texts, so they get no mark.
    if (k <= PF_CODE || k == m_nPictureField)
        return;
    const QString code = CellText(row, PF_CODE);
    if (!code.isEmpty())
        m_edited[code].insert(k);
}

// Writes the marked fields of one row inside the unit of work opened by Save: compare with what
// was read, set the plain fields, store them, then the counts, then read back what the record
// holds. False means a refused value; a database failure leaves as CDbException and ends the whole
// save.
bool CCatalogModel::WriteEditedRow(int row, const QSet<int>& fields, const CListedRows& listed,
                                   QHash<int, QString>& storedTexts, QStringList* notices)
{
    CRecordset rs;
    const QString code = CellText(row, PF_CODE);
    // Counted as written by Save, which then drops the marks, so a product deleted elsewhere is
    // not tried again at the next save.
    if (!OpenProductByCode(Connection(), rs, code))
        return true; // the product is gone: nothing to write
    // A QSet has no fixed order; sorting makes the fields be compared and written by ascending
    // field number each time.
    QList<int> ordered(fields.begin(), fields.end());
    std::sort(ordered.begin(), ordered.end());
    // each edited field must still hold what the list read (or what this screen stored since)
    QVector<CListedField> read;
    const QHash<int, QString> stored = m_storedTexts.value(TextFile::TrimTrailingBlanks(code));
    for (int k : ordered) {
        // What this screen stored itself goes before what the list read. If the list read 10 and
        // an earlier save stored 12, the record must now hold 12; comparing with 10 would take the
        // screen's own save for a foreign change. A field with a text from neither source is not
        // compared.
        const auto own = stored.constFind(k);
        const std::optional<QString> text =
            own != stored.constEnd() ? std::optional<QString>(*own)
                                     : listed.ReadText(code, m_pRecordset->FieldIndex(m_strFieldName[k]));
        if (text)
            read.append({m_strFieldName[k], *text});
    }
    CheckListedFields(rs, read);
    // the counts through the stock writer, the other fields here
    StockWriter::CountValues counts;
    bool others = false;
    for (int k : ordered) {
        const QString& field = m_strFieldName[k];
        if (StockWriter::IsCountField(field)) {
            counts.Set(field, ProductCountValue(field, CellText(row, k))); // read before the unit
            continue;
        }
        if (!WriteField(rs, field, CellText(row, k), notices)) {
            // Drops the fields already set on this record, so a refused row is not stored in part.
            // No count has been written yet, as these follow after the loop, and Save goes on with
            // the other rows.
            rs.CancelUpdate();
            return false;
        }
        others = true;
    }
    if (others)
        rs.Update();
    if (!counts.IsEmpty()) {
        StockWriter::SetProductCounts(Connection(), rs.GetValue(m_strFieldName[PF_CODE]).toLongLong(), counts,
                                      m_context.warehouseName, T("产品"));
        // The counts were stored past this recordset; without reading it again the loop below
        // would note the old ones.
        rs.Requery();
    }
    // The texts are taken back from the record, not from the grid, since the next comparison is
    // made against what the database holds and that can differ from what was typed.
    for (int k : ordered)
        storedTexts.insert(k, RecordFields::Text(rs, m_strFieldName[k]));
    return true;
}

// Works in passes over the grid: raise prices, check the marked values, write the accepted rows in
// one unit of work, then clear the marks of what was written. A refused row does not hold up the
// others, while a database failure undoes them all.
CatalogSaveResult CCatalogModel::Save()
{
    CatalogSaveResult result;
    FinishFill();
    // 零售价 below 最后进价 is raised to it
    for (int row = 1; row < m_nRows; ++row) {
        const QString last = CellText(row, PF_LAST_COST);
        // Goes through the whole list, not just the edited rows: with 最后进价 12.5 and 零售价 10 the
        // price becomes 12.5 and is marked, so the row is saved though nobody typed in it. Equal
        // prices stay, and a row without a code is passed over.
        if (Number(CellText(row, PF_RETAIL)) < Number(last) && !CellText(row, PF_CODE).isEmpty()) {
            SetCellText(row, PF_RETAIL, last);
            m_edited[CellText(row, PF_CODE)].insert(PF_RETAIL);
        }
    }
    if (m_edited.isEmpty())
        return result;
    // every edited value is read before the unit of work opens: a row with a refused value
    // is not written, its message is told after those of the writes
    QSet<QString> refused;
    QStringList refusals;
    for (int row = 1; row < m_nRows; ++row) {
        const QString code = CellText(row, PF_CODE);
        const auto it = m_edited.constFind(code);
        if (code.isEmpty() || it == m_edited.constEnd() || refused.contains(code))
            continue;
        QList<int> ordered(it->begin(), it->end());
        std::sort(ordered.begin(), ordered.end());
        for (int k : ordered) {
            CDbField f;
            f.name = m_strFieldName[k];
            f.type = m_nFieldType[k];
            // The refusal counts rows from 0, the grid's data rows from 1, hence row - 1.
            const Values::CValueRefusal r = Values::CheckColumn(f, CellText(row, k), row - 1);
            if (r) {
                refused.insert(code);
                refusals << r.message;
                // One message per product is enough, as its first refused value already keeps the
                // whole row from being written.
                break;
            }
        }
    }
    QSet<QString> written;
    QHash<QString, QHash<int, QString>> storedTexts;
    QStringList notices; // the refusals of the writes, told after the unit of work
    try {
        const CListedRows listed(*m_pRecordset, m_pRecordset->FieldIndex(m_strFieldName[PF_CODE]));
        CUnitOfWork work(Connection());
        for (int row = 1; row < m_nRows; ++row) {
            const QString code = CellText(row, PF_CODE);
            const auto it = m_edited.constFind(code);
            // A product standing in two rows is written once, from the upper row.
            if (code.isEmpty() || it == m_edited.constEnd() || written.contains(code))
                continue;
            if (refused.contains(code)) {
                ++result.rowsRefused;
                continue;
            }
            if (WriteEditedRow(row, *it, listed, storedTexts[TextFile::TrimTrailingBlanks(code)], &notices)) {
                ++result.rowsWritten;
                written.insert(code);
            } else {
                ++result.rowsRefused;
            }
        }
        work.Commit();
    } catch (const CDbException& e) {
        // Nothing was committed, so the count goes back to 0 and m_edited and m_storedTexts stay
        // as they were: the next save tries the same fields against the same earlier texts.
        result.outcome = Failed(e, notices);
        result.ok = false;
        result.rowsWritten = 0;
        return result;
    }
    result.outcome.notices = notices + refusals;
    // Just the written products lose their marks; a refused one keeps them and is checked again at
    // the next save.
    for (const QString& code : written)
        m_edited.remove(code);
    // what this screen stored is what the next save checks these fields against
    for (auto it = storedTexts.cbegin(); it != storedTexts.cend(); ++it)
        for (auto f = it->cbegin(); f != it->cend(); ++f)
            m_storedTexts[it.key()].insert(f.key(), f.value());
    return result;
}

CSaveOutcome CCatalogModel::DeleteRow(int row, CSaveQuestions& ask)
{
    if (row < 1)
        return CSaveOutcome::Refusal(T("请选择要删除的行！"));
    if (!ask.Confirm(T("确实要删除“") + CellText(row, PF_NAME) + T("”吗？")))
        return CSaveOutcome::Stop();
    const QString code = CellText(row, PF_CODE);
    if (code.isEmpty())
        return CSaveOutcome::Refusal(Catalog::NoCodeText(), row - 1);
    FinishFill();
    try {
        // The search places the recordset on the product, which Delete then removes. A code no
        // longer found is no error: the grid is filled again and the row goes with it.
        if (FindProduct(code))
            m_pRecordset->Delete();
    } catch (const CDbException& e) {
        return Failed(e);
    }
    // A mark left behind would make a later Save work on a product that is gone.
    m_edited.remove(code);
    FillGrid();
    return CSaveOutcome::Done();
}

CSaveOutcome CCatalogModel::ClearRows(const QString& rangeText, CSaveQuestions& ask, int* removedOut,
                                     const JobRunner& run)
{
    if (removedOut)
        *removedOut = 0;
    if (!IsAdministrator(m_context.rights))
        return CSaveOutcome::Refusal(NoRightText());
    // the whole list, waiting for nothing on the window's thread: a read still running is
    // waited for beside the window, its rows then join the grid as the records read
    try {
        if (IsFilling() && !IsReadingList())
            FillStep(1);
        if (IsReadingList()) {
            const JobWork wait = [this](CJobProgress& job) {
                job.SetStage(T("正在读取列表"));
                while (IsReadingList()) {
                    job.ThrowIfStopAsked();
                    // The short sleep keeps the wait from using up a processor while a stop is
                    // still noticed within about 20 ms.
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                }
            };
            // Without the whole list the rows to delete are not known, so a wait that did not end
            // normally deletes nothing.
            if (!(run ? run(T("清空"), wait) : RunJobHere(wait)).Done())
                return CSaveOutcome::Stop();
            FillStep(1);
        }
    } catch (const CDbException& e) {
        return CSaveOutcome::Failure(Catalog::FailureText(e.Description()));
    }
    const int last = m_nRows - 1;
    int from = 1, to = last;
    QString question = T("删除当前表中所有的数据吗？");
    const int dash = rangeText.indexOf(QLatin1Char('-'));
    // A range needs a number on both sides of the first dash; other text, an empty one too, means
    // the whole list.
    if (dash > 0) {
        const QString before = rangeText.left(dash), after = rangeText.mid(dash + 1);
        if (IsNumberText(before) && IsNumberText(after)) {
            from = int(Number(before));
            if (from >= last || from < 1)
                from = 1;
            to = int(Number(after));
            // An end beyond the list is cut to its last row. With 40 rows “5-60” becomes 5 to 40
            // and “0-12” becomes 1 to 12; the question shows the bounds so found, not those typed.
            if (to >= last)
                to = last;
            question = T("删除当前表中第%1行到第%2行的数据吗？").arg(from).arg(to);
        }
    }
    if (!ask.Confirm(question))
        return CSaveOutcome::Stop();
    int removed = 0;
    // the grid's rows taken as they are; their codes are read in the job (rows without a code
    // are named, and left, before the unit of work opens), which never touches the grid
    const auto rows = std::make_shared<CGridRowsTaken>(*m_pGrid, [this](int src, int col) { return RowText(src, col); });
    const int codeCol = m_nFieldCol[PF_CODE];
    QStringList notices;
    std::vector<std::pair<int, int>> runs; // the rows deleted, from the bottom up: (last row, count)
    // The job keeps the exception here instead of letting it out, so that the failure can be told
    // together with the notices gathered before it.
    std::optional<CDbException> refused;
    CDbConnection& conn = Connection();
    const JobWork deletes = [&](CJobProgress& job) {
        const int span = std::max(0, to - from + 1);
        job.SetStage(T("正在读取产品编码"), span);
        QStringList codes;
        QList<int> gone;
        // Going upwards from the last row leaves gone in descending order, on which both the
        // grouping into runs and the later removal from the grid rest.
        for (int row = to; row >= from; --row) {
            if ((to - row) % 512 == 0) {
                job.ThrowIfStopAsked();
                job.SetProgress(to - row, span);
            }
            const QString code = rows->GetCellText(row, codeCol);
            if (code.isEmpty()) {
                notices << T("第%1行编码为空，请检查数据").arg(row);
            } else {
                gone << row;
                codes << code;
            }
        }
        // With rows lacking a code alone there is nothing to delete; the outcome is still Done and
        // its notices name those rows.
        if (codes.isEmpty())
            return;
        job.SetStage(T("正在删除"), codes.size());
        try {
            CUnitOfWork work(conn);
            qint64 done = 0;
            for (const QString& code : codes) {
                job.ThrowIfStopAsked(); // the unit of work is undone as the stop leaves it
                CRecordset rs;
                // A product already gone is passed over, yet its row is removed from the grid with
                // the rest.
                if (OpenProductByCode(conn, rs, code))
                    rs.Delete();
                job.SetProgress(++done, codes.size());
            }
            // Once the commit begins a stop may no longer be taken, or the grid would keep rows
            // whose products are deleted.
            job.SetStoppable(false);
            work.Commit();
        } catch (const CDbException& e) {
            refused = e;
            return;
        }
        for (const QString& code : codes)
            m_edited.remove(code);
        // each run of neighbouring rows goes at once
        for (int i = 0; i < gone.size();) {
            int j = i + 1;
            while (j < gone.size() && gone[j] == gone[j - 1] - 1)
                ++j;
            // Stores the lowest row of the run and its length: 9, 8, 7, 4, 3 become (7, 3) and (3,
            // 2).
            runs.emplace_back(gone[j - 1], j - i);
            i = j;
        }
    };
    // A range typed backwards, such as “12-5”, starts no job and ends as Done with 0 rows removed.
    const JobOutcome out = to < from ? JobOutcome{} : run ? run(T("清空"), deletes) : RunJobHere(deletes);
    if (out.Stopped())
        return CSaveOutcome::Stop();
    if (refused)
        return Failed(*refused, notices);
    if (out.Failed())
        return CSaveOutcome::Failure(Catalog::FailureText(out.failure));
    // the rows gone from the bottom up
    for (const auto& [row, count] : runs) {
        // The lower run goes first, so the row numbers of the runs above it still hold: taking out
        // 7 to 9 leaves row 3 in its place.
        RemoveGridRows(row, count);
        removed += count;
    }
    RedrawGrid();
    if (removedOut)
        *removedOut = removed;
    CSaveOutcome done = CSaveOutcome::Done();
    done.notices = notices;
    return done;
}

// Exchanges the texts of two rows but leaves the order numbers where they are, so the products
// trade numbers. With A at 30 above B at 40, B ends above at 30 and A below at 40. A row outside
// the list changes nothing and gives false.
bool CCatalogModel::SwapRows(int a, int b, bool bumpEqualOrder, int lowerRow)
{
    if (a < 1 || b < 1 || a >= m_nRows || b >= m_nRows)
        return false;
    const int orderCol = m_nFieldCol[PF_ORDER];
    for (int j = 1; j <= m_nFields; ++j) {
        if (j == orderCol)
            continue;
        const QString ta = GridText(a, j);
        SetGridText(a, j, GridText(b, j));
        SetGridText(b, j, ta);
    }
    if (bumpEqualOrder) {
        const QString oa = GridText(a, orderCol);
        // Two equal numbers would leave the exchange without effect on the stored order, so the
        // lower row gets one more: 30 and 30 become 30 and 31.
        if (oa == GridText(b, orderCol))
            SetGridText(lowerRow, orderCol, QString::asprintf("%d", int(Number(oa)) + 1));
    }
    // both products now stand at another order number
    for (int row : {a, b}) {
        const QString code = CellText(row, PF_CODE);
        if (!code.isEmpty())
            m_edited[code].insert(PF_ORDER);
    }
    return true;
}

// Without a target the chosen row moves up by one; with one it is moved there after a question.
// Either way Save runs at once and stores other pending edits too. True does not tell that the
// save succeeded, which is what saved is for.
bool CCatalogModel::MoveUp(int target, CSaveQuestions& ask, CatalogSaveResult* saved)
{
    FinishFill();
    int c = ChosenRow();
    if (target >= 1) {
        if (!ask.Confirm(T("把第%1行移到第%2行去吗?").arg(c).arg(target)))
            return false;
        // Moving by neighbours keeps the order of the rows between: from 6 to 3 swaps 6-5, 5-4 and
        // 4-3, and the old rows 3, 4, 5 become 4, 5, 6. A target not above the row swaps nothing.
        while (target < c && c >= 2) {
            SwapRows(c, c - 1, false, c);
            --c;
        }
        const CatalogSaveResult r = Save();
        if (saved)
            *saved = r;
        ChooseRow(target);
        return true;
    }
    if (c < 2 || c >= m_nRows)
        return false;
    SwapRows(c, c - 1, true, c);
    ChooseRow(std::max(1, c - 1));
    RedrawGrid();
    const CatalogSaveResult r = Save();
    if (saved)
        *saved = r;
    return true;
}

bool CCatalogModel::MoveDown(int target, CSaveQuestions& ask, CatalogSaveResult* saved)
{
    FinishFill();
    int c = ChosenRow();
    if (target >= 1) {
        if (!ask.Confirm(T("把第%1行移到第%2行去吗?").arg(c).arg(target)))
            return false;
        // The mirror of MoveUp: from 2 to 4 swaps 2-3 and 3-4. The last condition ends the walk at
        // the last row when the target lies beyond the list.
        while (c < target && c >= 1 && c + 1 < m_nRows) {
            SwapRows(c, c + 1, false, c + 1);
            ++c;
        }
        const CatalogSaveResult r = Save();
        if (saved)
            *saved = r;
        ChooseRow(target);
        return true;
    }
    if (c < 1 || c + 1 >= m_nRows)
        return false;
    SwapRows(c, c + 1, true, c + 1);
    ChooseRow(std::min(m_nRows, c + 1));
    RedrawGrid();
    const CatalogSaveResult r = Save();
    if (saved)
        *saved = r;
    return true;
}

// Numbers the records of the open list one by one in their present order and makes their pinyin
// codes anew, in one unit of work. Returns a start number to propose for the next run, also after
// a failure, so success is told by outcome alone.
QString CCatalogModel::Renumber(const QString& startText, CSaveOutcome* outcome)
{
    if (outcome)
        *outcome = CSaveOutcome::Done();
    FinishFill();
    int n = 1;
    if (!startText.isEmpty() && IsNumberText(startText))
        n = int(Number(startText));
    // Proposes a round number 10 to 19 above n, which leaves a gap for later products: 38 gives 57
    // / 10 * 10 = 50, 41 gives 60. The same formula ends the other paths.
    if (!m_pRecordset || !m_pRecordset->IsOpen())
        return QString::number(((n + 19) / 10) * 10);
    CRecordset& rs = *m_pRecordset;
    const int start = n;
    try {
        CUnitOfWork work(Connection());
        int k = 1;
        for (rs.MoveFirst(); !rs.IsEOF(); rs.MoveNext(), ++k) {
            // Reported once per 1000 records; the remainder starts the bar over when the recordset
            // is longer than the grid. With m_nRows 5000 the 1000th record gives 999 * 100 / 5000
            // + 1 = 20.
            if (m_nRows > 0 && k % 1000 == 0)
                ReportProgress(((k - 1) % std::max(1, m_nRows)) * 100 / std::max(1, m_nRows) + 1);
            const QString pinyin = m_context.PinyinCode(RecordFields::Text(rs, T("产品名称")));
            RecordFields::Write(rs, T("拼音码"), pinyin);
            RecordFields::Write(rs, T("序号"), QString::asprintf("%d", n));
            rs.Update();
            ++n;
        }
        work.Commit();
    } catch (const CDbException& e) {
        if (outcome)
            *outcome = Failed(e);
        // The recordset still carries numbers that were not committed; it is read again to match
        // the database, and the proposal goes back to the typed start.
        rs.Requery();
        ReportProgress(0);
        return QString::number(((start + 19) / 10) * 10);
    }
    ReportProgress(0);
    // the grid follows the recordset's order
    int k = 1;
    for (rs.MoveFirst(); !rs.IsEOF() && k < m_nRows; rs.MoveNext(), ++k) {
        SetCellText(k, PF_ORDER, RecordFields::Text(rs, T("序号")));
        SetCellText(k, PF_PINYIN, RecordFields::Text(rs, T("拼音码")));
    }
    RedrawGrid();
    return QString::number(((n + 19) / 10) * 10);
}
