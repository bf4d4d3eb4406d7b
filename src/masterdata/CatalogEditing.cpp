// The catalogue's list editing: save of edited cells, delete, clear, moves, renumber.
#include "masterdata/CatalogModel.h"

#include "core/Utf8.h"
#include "save/Values.h"

#include "common/GridCtrl.h"
#include "core/MessageBox.h"
#include "core/Progress.h"
#include "core/TextFile.h"
#include "core/VendaronApp.h"
#include "masterdata/CatalogWrite.h"
#include "save/StockWriter.h"

#include <algorithm>

namespace {

double Number(const QString& text)
{
    return Values::Lenient(text);
}

void ReportDbError(const CDbException& e)
{
    AfxMessageBox(T("保存失败，数据没有改变：") + e.Description(), MB_OK | MB_ICONWARNING);
}

} // namespace

bool CCatalogModel::WriteField(CRecordset& rs, const QString& field, const QString& text)
{
    QString refusal;
    if (WriteProductField(rs, field, text, &refusal))
        return true;
    AfxMessageBoxAfterUnit(refusal);
    return false;
}

void CCatalogModel::MarkEdited(int row, int col)
{
    if (row < 1 || col < 1 || col > m_nFields)
        return;
    const int k = m_nColField[col];
    if (k <= PF_CODE || k == m_nPictureField)
        return;
    const QString code = CellText(row, PF_CODE);
    if (!code.isEmpty())
        m_edited[code].insert(k);
}

bool CCatalogModel::WriteEditedRow(int row, const QSet<int>& fields, const CListedRows& listed,
                                   QHash<int, QString>& storedTexts)
{
    CRecordset rs;
    const QString code = CellText(row, PF_CODE);
    if (!OpenProductByCode(*theApp.m_pConnection, rs, code))
        return true; // the product is gone: nothing to write
    QList<int> ordered(fields.begin(), fields.end());
    std::sort(ordered.begin(), ordered.end());
    // each edited field must still hold what the list read (or what this screen stored since)
    QVector<CListedField> read;
    const QHash<int, QString> stored = m_storedTexts.value(TextFile::TrimTrailingBlanks(code));
    for (int k : ordered) {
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
        if (!WriteField(rs, field, CellText(row, k))) {
            rs.CancelUpdate();
            return false;
        }
        others = true;
    }
    if (others)
        rs.Update();
    if (!counts.IsEmpty()) {
        StockWriter::SetProductCounts(*theApp.m_pConnection, rs.GetValue(m_strFieldName[PF_CODE]).toLongLong(), counts);
        rs.Requery();
    }
    for (int k : ordered)
        storedTexts.insert(k, theApp.GetFieldText(rs, m_strFieldName[k]));
    return true;
}

CatalogSaveResult CCatalogModel::Save()
{
    CatalogSaveResult result;
    FinishFill();
    // 零售价 below 最后进价 is raised to it
    for (int row = 1; row < m_nRows; ++row) {
        const QString last = CellText(row, PF_LAST_COST);
        if (Number(CellText(row, PF_RETAIL)) < Number(last) && !CellText(row, PF_CODE).isEmpty()) {
            SetCellText(row, PF_RETAIL, last);
            m_edited[CellText(row, PF_CODE)].insert(PF_RETAIL);
        }
    }
    if (m_edited.isEmpty())
        return result;
    // every edited value is read before the unit of work opens: a row with a refused value
    // is not written, its message is shown after the others are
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
            const Values::CValueRefusal r = Values::CheckColumn(f, CellText(row, k), row - 1);
            if (r) {
                refused.insert(code);
                refusals << r.message;
                break;
            }
        }
    }
    QSet<QString> written;
    QHash<QString, QHash<int, QString>> storedTexts;
    try {
        const CListedRows listed(*m_pRecordset, m_pRecordset->FieldIndex(m_strFieldName[PF_CODE]));
        CMessagesAfterUnit shownAfter; // declared first: ends after the unit
        CUnitOfWork work(*theApp.m_pConnection);
        for (int row = 1; row < m_nRows; ++row) {
            const QString code = CellText(row, PF_CODE);
            const auto it = m_edited.constFind(code);
            if (code.isEmpty() || it == m_edited.constEnd() || written.contains(code))
                continue;
            if (refused.contains(code)) {
                ++result.rowsRefused;
                continue;
            }
            if (WriteEditedRow(row, *it, listed, storedTexts[TextFile::TrimTrailingBlanks(code)])) {
                ++result.rowsWritten;
                written.insert(code);
            } else {
                ++result.rowsRefused;
            }
        }
        work.Commit();
    } catch (const CDbException& e) {
        ReportDbError(e);
        result.ok = false;
        result.rowsWritten = 0;
        return result;
    }
    for (const QString& message : std::as_const(refusals))
        AfxMessageBox(message, MB_OK);
    for (const QString& code : written)
        m_edited.remove(code);
    // what this screen stored is what the next save checks these fields against
    for (auto it = storedTexts.cbegin(); it != storedTexts.cend(); ++it)
        for (auto f = it->cbegin(); f != it->cend(); ++f)
            m_storedTexts[it.key()].insert(f.key(), f.value());
    return result;
}

bool CCatalogModel::DeleteRow(int row)
{
    if (row < 1) {
        AfxMessageBox(T("请选择要删除的行！"), MB_OK | MB_ICONINFORMATION);
        return false;
    }
    if (AfxMessageBox(T("确实要删除“") + CellText(row, PF_NAME) + T("”吗？"), MB_YESNO | MB_ICONINFORMATION) != IDYES)
        return false;
    const QString code = CellText(row, PF_CODE);
    if (code.isEmpty()) {
        AfxMessageBox(T("编码为空，请检查数据"));
        return false;
    }
    FinishFill();
    try {
        if (FindProduct(code))
            m_pRecordset->Delete();
    } catch (const CDbException& e) {
        ReportDbError(e);
        return false;
    }
    m_edited.remove(code);
    FillGrid();
    return true;
}

int CCatalogModel::ClearRows(const QString& rangeText)
{
    if (!IsAdministrator()) {
        AfxMessageBox(NoRightText(), MB_OK | MB_ICONINFORMATION);
        return 0;
    }
    FinishFill();
    const int last = m_nRows - 1;
    int from = 1, to = last;
    QString question = T("删除当前表中所有的数据吗？");
    const int dash = rangeText.indexOf(QLatin1Char('-'));
    if (dash > 0) {
        const QString before = rangeText.left(dash), after = rangeText.mid(dash + 1);
        if (theApp.IsNumber(before) && theApp.IsNumber(after)) {
            from = int(Number(before));
            if (from >= last || from < 1)
                from = 1;
            to = int(Number(after));
            if (to >= last)
                to = last;
            question = T("删除当前表中第%1行到第%2行的数据吗？").arg(from).arg(to);
        }
    }
    if (AfxMessageBox(question, MB_YESNO | MB_ICONINFORMATION) != IDYES)
        return 0;
    int removed = 0;
    // rows without a code are named before the unit of work opens
    QList<int> gone;
    for (int row = to; row >= from; --row) {
        if (CellText(row, PF_CODE).isEmpty())
            AfxMessageBox(T("第%1行编码为空，请检查数据").arg(row));
        else
            gone << row;
    }
    try {
        CMessagesAfterUnit shownAfter; // declared first: ends after the unit
        CUnitOfWork work(*theApp.m_pConnection);
        for (int row : gone) {
            CRecordset rs;
            if (OpenProductByCode(*theApp.m_pConnection, rs, CellText(row, PF_CODE)))
                rs.Delete();
        }
        work.Commit();
        for (int row : gone) { // from the bottom up
            m_edited.remove(CellText(row, PF_CODE));
            m_pGrid->RemoveRow(row);
            ++removed;
        }
    } catch (const CDbException& e) {
        ReportDbError(e);
        return 0;
    }
    m_nRows = m_pGrid->GetRows();
    m_pGrid->Invalidate();
    return removed;
}

bool CCatalogModel::SwapRows(int a, int b, bool bumpEqualOrder, int lowerRow)
{
    if (a < 1 || b < 1 || a >= m_nRows || b >= m_nRows)
        return false;
    const int orderCol = m_nFieldCol[PF_ORDER];
    for (int j = 1; j <= m_nFields; ++j) {
        if (j == orderCol)
            continue;
        const QString ta = m_pGrid->GetCellText(a, j);
        m_pGrid->SetCellText(a, j, m_pGrid->GetCellText(b, j));
        m_pGrid->SetCellText(b, j, ta);
    }
    if (bumpEqualOrder) {
        const QString oa = m_pGrid->GetCellText(a, orderCol);
        if (oa == m_pGrid->GetCellText(b, orderCol))
            m_pGrid->SetCellText(lowerRow, orderCol, QString::asprintf("%d", int(Number(oa)) + 1));
    }
    // both products now stand at another order number
    for (int row : {a, b}) {
        const QString code = CellText(row, PF_CODE);
        if (!code.isEmpty())
            m_edited[code].insert(PF_ORDER);
    }
    return true;
}

bool CCatalogModel::MoveUp(int target)
{
    FinishFill();
    int c = m_nCurRow;
    if (target >= 1) {
        if (AfxMessageBox(T("把第%1行移到第%2行去吗?").arg(c).arg(target), MB_YESNO | MB_ICONWARNING) != IDYES)
            return false;
        while (target < c && c >= 2) {
            SwapRows(c, c - 1, false, c);
            --c;
        }
        Save();
        m_nCurRow = target;
        return true;
    }
    if (c < 2 || c >= m_nRows)
        return false;
    SwapRows(c, c - 1, true, c);
    m_nCurRow = std::max(1, c - 1);
    m_pGrid->Invalidate();
    Save();
    return true;
}

bool CCatalogModel::MoveDown(int target)
{
    FinishFill();
    int c = m_nCurRow;
    if (target >= 1) {
        if (AfxMessageBox(T("把第%1行移到第%2行去吗?").arg(c).arg(target), MB_YESNO | MB_ICONWARNING) != IDYES)
            return false;
        while (c < target && c >= 1 && c + 1 < m_nRows) {
            SwapRows(c, c + 1, false, c + 1);
            ++c;
        }
        Save();
        m_nCurRow = target;
        return true;
    }
    if (c < 1 || c + 1 >= m_nRows)
        return false;
    SwapRows(c, c + 1, true, c + 1);
    m_nCurRow = std::min(m_nRows, c + 1);
    m_pGrid->Invalidate();
    Save();
    return true;
}

QString CCatalogModel::Renumber(const QString& startText)
{
    FinishFill();
    int n = 1;
    if (!startText.isEmpty() && theApp.IsNumber(startText))
        n = int(Number(startText));
    if (!m_pRecordset || !m_pRecordset->IsOpen())
        return QString::number(((n + 19) / 10) * 10);
    CRecordset& rs = *m_pRecordset;
    const int start = n;
    try {
        CMessagesAfterUnit shownAfter; // declared first: ends after the unit
        CUnitOfWork work(*theApp.m_pConnection);
        int k = 1;
        for (rs.MoveFirst(); !rs.IsEOF(); rs.MoveNext(), ++k) {
            if (m_nRows > 0 && k % 1000 == 0)
                ReportProgress(((k - 1) % std::max(1, m_nRows)) * 100 / std::max(1, m_nRows) + 1);
            const QString pinyin = theApp.GetPinyinCode(theApp.GetFieldText(rs, T("产品名称")));
            theApp.WriteFieldValue(rs, T("拼音码"), pinyin);
            theApp.WriteFieldValue(rs, T("序号"), QString::asprintf("%d", n));
            rs.Update();
            ++n;
        }
        work.Commit();
    } catch (const CDbException& e) {
        ReportDbError(e);
        rs.Requery();
        ReportProgress(0);
        return QString::number(((start + 19) / 10) * 10);
    }
    ReportProgress(0);
    // the grid follows the recordset's order
    int k = 1;
    for (rs.MoveFirst(); !rs.IsEOF() && k < m_nRows; rs.MoveNext(), ++k) {
        SetCellText(k, PF_ORDER, theApp.GetFieldText(rs, T("序号")));
        SetCellText(k, PF_PINYIN, theApp.GetFieldText(rs, T("拼音码")));
    }
    m_pGrid->Invalidate();
    return QString::number(((n + 19) / 10) * 10);
}
