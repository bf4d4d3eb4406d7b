/*
 * Turns a mode number with a name or a code into a query, lays its fields out as grid columns,
 * fills the grid and writes edited stock rows back. BuildColumns works on the open recordset, and
 * its result must be passed unchanged to SetupGrid and FillGrid, so that titles, widths and cell
 * texts follow the same column order. SaveStock relies on that layout too: it takes the field
 * names from the header row and the record key from column 1.
 */
#include "common/DetailListRules.h"

#include "db/ValueText.h"
#include "core/TextFile.h"

#include "core/Gbk.h"
#include "core/MessageBox.h"
#include "core/VendaronApp.h"
#include "common/GridCtrl.h"
#include "db/Connection.h"
#include "db/Recordset.h"

#include <QSet>

#include <algorithm>

namespace {

const QColor kBodyColor(255, 255, 224);
constexpr int kRowHeight = 18;

// A code passed by the opener compared with a number column: bound as a number when it
// is one, else as text (which then matches nothing instead of breaking the statement).
QVariant CodeParam(const QString& code)
{
    // " 42 " is bound as the number 42, while "A-17" or an empty code is bound as text.
    bool ok = false;
    const qlonglong n = code.trimmed().toLongLong(&ok);
    if (ok)
        return n;
    return code;
}

void SetWidth(DetailListColumns& c, int k, int width)
{
    // Columns the query does not have are ignored, so a mode may name column 25 even when the
    // table has fewer fields.
    if (k >= 0 && k < c.widths.size())
        c.widths[k] = width;
}

} // namespace

QString CDetailListRules::EscapeLike(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        // "5%_a!" becomes "5!%!_a!!"; the escape character needs escaping itself, or it would
        // swallow the character after it.
        if (c == QLatin1Char('!') || c == QLatin1Char('%') || c == QLatin1Char('_'))
            out += QLatin1Char('!');
        out += c;
    }
    return out;
}

bool CDetailListRules::BuildQuery(int nMode, const QString& name, const QString& code, DetailListQuery* q)
{
    *q = DetailListQuery();
    // Keeps the lines that are neither shipped nor cancelled and are dated 2011-3-1 or later;
    // modes 0 and 1 share it.
    const QString shipped = QStringLiteral(" AND 完成情况<>'已发货' AND 完成情况<>'已取消' AND 日期>=#2011-3-1#");
    switch (nMode) {
    case 0:
        q->sql = QStringLiteral("SELECT * FROM 生产明细 where 客户=?") + shipped;
        q->params = {name};
        break;
    case 1:
        // the typed name matches literally: its own % and _ are no wildcards
        q->sql = QStringLiteral("SELECT * FROM 生产明细 where 客户 LIKE ? ESCAPE '!'") + shipped;
        // The name "A_1" is bound as "%A!_1%"; an empty name gives "%%", which matches any
        // customer text.
        q->params = {QStringLiteral("%") + CDetailListRules::EscapeLike(name) + QStringLiteral("%")};
        break;
    case 2:
        q->title = QStringLiteral("进货明细单:") + code;
        q->sql = QStringLiteral("SELECT * FROM 进货明细 where 进货单编码=?");
        q->params = {CodeParam(code)};
        q->bShowTotal = true;
        break;
    case 3:
        q->title = QStringLiteral("销售明细单:") + code;
        q->sql = QStringLiteral("SELECT * FROM 销货明细 where 销货单编码=?");
        q->params = {CodeParam(code)};
        q->bShowTotal = true;
        break;
    case 4:
        q->title = QStringLiteral("仓库分布:") + code;
        q->sql = QStringLiteral("SELECT * FROM 产品仓库分布 where 产品编码=?");
        q->params = {CodeParam(code)};
        q->bEditable = true;
        break;
    case 5:
        q->title = QStringLiteral("仓库分布:") + code;
        q->sql = QStringLiteral("SELECT * FROM 产品仓库分布 where 仓库名称=?");
        q->params = {code};
        break;
    case 6:
        q->title = QStringLiteral("派工情况:") + code;
        // Modes 6 and 7 search the same table by the same number column; only the opening word of
        // 备注 separates the two kinds of job.
        q->sql = QStringLiteral("SELECT * FROM 工作记录 where 生产单序号=? and 备注 LIKE '生产单%'");
        q->params = {CodeParam(code)};
        break;
    case 7:
        q->title = QStringLiteral("配件派工情况:") + code;
        q->sql = QStringLiteral("SELECT * FROM 工作记录 where 生产单序号=? and 备注 LIKE '配件单%'");
        q->params = {CodeParam(code)};
        break;
    case 8:
    case 9: {
        // The query has already been reset, so the caller gets an empty one along with false.
        if (code.isEmpty() && name.isEmpty())
            return false;
        const bool sales = nMode == 9;
        const QString table = sales ? QStringLiteral("销货明细") : QStringLiteral("进货明细");
        const QString party = sales ? QStringLiteral("客户名") : QStringLiteral("供应商");
        q->title = (sales ? QStringLiteral("客户购物记录:") : QStringLiteral("进货记录:")) + name;
        // The pieces joined into the statement are constants picked by the mode; code and name
        // travel only in params, in the order of their question marks.
        const QString base = QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" where ");
        if (!code.isEmpty() && !name.isEmpty()) {
            q->sql = base + QStringLiteral("产品编码=? and ") + party + QStringLiteral("=?");
            // Sorted by date, the last row is the latest sale, and CDetailListDlg::OnOK takes its
            // result from the last row.
            if (sales)
                q->sql += QStringLiteral(" order by 日期,序号");
            q->params = {CodeParam(code), name};
        } else if (!code.isEmpty()) {
            q->sql = base + QStringLiteral("产品编码=? ");
            q->params = {CodeParam(code)};
        } else {
            q->sql = base + party + QStringLiteral("=?");
            q->params = {name};
        }
        break;
    }
    default:
        // An unknown mode lists nothing.
        q->sql = QStringLiteral("SELECT * FROM 生产明细 where false");
        break;
    }
    return true;
}

int CDetailListRules::FieldColumnWidth(int definedSize, int fieldType, const QString& title)
{
    // Size 4 under the title 仓库名称 (8 bytes) gives 80 pixels; size 50, or a date, is capped at 15
    // and gives 150.
    const int size = fieldType == adDate ? 255 : definedSize;
    return std::min(std::max(size, Gbk::ByteLength(title)), 15) * 10;
}

DetailListColumns CDetailListRules::BuildColumns(int nMode, const CRecordset& rs)
{
    DetailListColumns c;
    const int n = rs.GetFieldCount();
    c.nFields = n;
    // One slot more than there are fields, because slot 0 is the row number column.
    c.titles.resize(n + 1);
    c.widths.resize(n + 1);
    c.order.resize(n + 1);
    c.titles[0] = QStringLiteral("序号");
    c.widths[0] = 40;
    for (int k = 0; k <= n; ++k)
        c.order[k] = k;
    for (int k = 1; k <= n; ++k) {
        const CDbField& f = rs.GetField(k - 1);
        c.titles[k] = f.name;
        // Width 0 hides a column: those after the 14th start hidden, and a mode below may open
        // them again.
        c.widths[k] = k > 14 ? 0 : FieldColumnWidth(f.definedSize, f.type, f.name);
    }
    // Hidden before the switch, so that modes 4, 5 and 6 can give some of these columns a width
    // again.
    for (int k : {1, 2, 3, 4})
        SetWidth(c, k, 0);
    switch (nMode) {
    case 2:
        for (int k : {10, 11, 13, 14, 16, 18})
            SetWidth(c, k, 0);
        break;
    case 4:
    case 5:
        SetWidth(c, 3, 100);
        SetWidth(c, 4, 100);
        SetWidth(c, 5, 80);
        SetWidth(c, 6, 0);
        break;
    case 6:
        for (int k : {2, 5, 7, 8, 9, 12})
            SetWidth(c, k, 0);
        for (int k : {3, 6, 24, 25, 26, 27})
            SetWidth(c, k, 100);
        break;
    case 0:
    case 1:
        SetWidth(c, 25, 100);
        SetWidth(c, 29, 100);
        if (n >= 29) { // the order names source columns up to 29
            // Grid column 4 shows source column 25, column 5 shows 29, column 6 shows 5, and so
            // on. Both lists hold the same six numbers, so each field still appears exactly once;
            // a change must keep that.
            const int grid[] = {4, 5, 6, 7, 25, 29};
            const int source[] = {25, 29, 5, 6, 4, 7};
            for (int i = 0; i < 6; ++i)
                c.order[grid[i]] = source[i];
        }
        break;
    default:
        break;
    }
    return c;
}

void CDetailListRules::SetupGrid(CGridCtrl& grid, int nMode, const DetailListColumns& cols)
{
    grid.SetBodyBkColor(kBodyColor);
    grid.SetCellsEditable(nMode == 4);
    grid.SetHeaderRows(1);
    grid.SetHeaderCols(1);
    grid.ResizeCols(cols.nFields + 1);
    for (int i = 0; i <= cols.nFields; ++i) {
        // Titles and widths are stored by source column, so a moved column brings both along: in
        // mode 0 the hidden source column 4 stays hidden at grid column 25.
        const int source = cols.order[i];
        GRID_CELL cell;
        cell.nRow = 0;
        cell.nCol = i;
        cell.nMask = GRID_MASK_TEXT | GRID_MASK_FORMAT;
        cell.nFormat = DT_CENTER | DT_WORDBREAK | DT_NOPREFIX;
        cell.strText = cols.titles[source];
        grid.SetCell(&cell);
        grid.SetColPixels(i, cols.widths[source]);
    }
}

int CDetailListRules::FillGrid(CGridCtrl& grid, CRecordset& rs, int nMode, const DetailListColumns& cols,
                               double* pTotal)
{
    // Cuts the grid back to its header row before the data rows are added one by one.
    grid.ResizeRows(1);
    const int n = cols.nFields;
    double total = 0;
    int row = 0;
    if (rs.GetRecordCount() > 0)
        rs.MoveFirst();
    for (; !rs.IsEOF(); rs.MoveNext()) {
        ++row;
        grid.ResizeRows(row + 1);
        grid.SetRowPixels(row, kRowHeight);
        grid.SetCellText(row, 0, QString::number(row));
        // Source column k is field k - 1, so an order entry of 25 reads field 24.
        for (int i = 1; i <= n; ++i)
            grid.SetCellText(row, i, theApp.GetFieldText(rs, cols.order[i] - 1));
        // These modes keep the plain column order, so grid columns 7 and 9 are fields 6 and 8;
        // cells "12" and "3.5" add 42.
        if (nMode == 2 || nMode == 3)
            total += ValueText::Leading(grid.GetCellText(row, 7)) * ValueText::Leading(grid.GetCellText(row, 9));
    }
    if (pTotal)
        *pTotal = total;
    grid.Invalidate();
    return row;
}

DetailListSaveResult CDetailListRules::SaveStock(CGridCtrl& grid, CRecordset& rs, CDbConnection& conn)
{
    DetailListSaveResult result;
    const int n = grid.GetCols() - 1;
    const int count = rs.GetRecordCount();
    // The rows whose cells the field writer refused: found by a first pass before the unit of
    // work opens, so that its messages are shown outside it; the second pass writes the rest.
    QSet<int> refusedRows;
    // With write false the pass only tries the cells and takes the values back; with write true it
    // sets them again and saves. Both search the records in the same way.
    auto pass = [&](bool write) {
        for (int r = 1; r < grid.GetRows(); ++r) {
            // Refused rows are counted here and not tried again, which also keeps their messages
            // from being collected twice.
            if (write && refusedRows.contains(r)) {
                ++result.nRefused;
                continue;
            }
            const QString key = grid.GetCellText(r, 1);
            // Only the writing pass counts, otherwise each such row would be counted twice.
            if (key.isEmpty() || count == 0) {
                if (write)
                    ++result.nNotFound;
                continue;
            }
            // From the current record to the end, then once more from the first.
            int start = rs.IsEOF() || rs.IsBOF() ? 1 : rs.GetAbsolutePosition();
            bool found = false;
            // With 5 records and the current one at 4, the first round looks at 4 and 5, the
            // second at 1 to 5. When the grid rows follow the record order, the next match is
            // found close by.
            for (int round = 0; round < 2 && !found; ++round) {
                for (int pos = (round == 0 ? start : 1); pos <= count; ++pos) {
                    rs.SetAbsolutePosition(pos);
                    if (TextFile::TrimTrailingBlanks(theApp.GetFieldText(rs, 0)) == key) {
                        found = true;
                        break;
                    }
                }
            }
            if (!found) {
                if (write)
                    ++result.nNotFound;
                continue;
            }
            bool refused = false;
            for (int c = 2; c <= n; ++c) {
                // SetupGrid put the field's name into the header cell, and the field writer finds
                // the field by it; changing a title there would break the save.
                const QString title = grid.GetCellText(0, c);
                if (title == QStringLiteral("图片"))
                    continue;
                const QString refusal = theApp.SetFieldValue(rs, title, grid.GetCellText(r, c));
                // An empty text means that the writer accepted the value.
                if (!refusal.isEmpty()) {
                    result.refusals << refusal; // the other cells are still checked
                    refused = true;
                }
            }
            if (refused || !write) {
                // Takes back the cells already set in this record. The checking pass always ends
                // here, so it stores nothing; one refused cell also holds back the accepted cells
                // of its row.
                rs.CancelUpdate();
                // A row the first pass accepted can still be refused in the second; it is counted
                // here, as no later pass would do it.
                if (refused && !write)
                    refusedRows.insert(r);
                else if (refused)
                    ++result.nRefused;
                continue;
            }
            rs.Update();
            ++result.nUpdated;
        }
    };
    try {
        pass(false);
        // Opened only after the checking pass, and destroyed when an exception leaves the try
        // block, so the message below is shown after the unit of work has ended.
        CUnitOfWork work(conn);
        pass(true);
        work.Commit();
        // Set only once Commit has returned without an exception.
        result.bSaved = true;
    } catch (const CDbException& e) {
        AfxMessageBox(e.Description());
        // The rows counted so far were rolled back with the rest; the grid itself keeps the texts
        // as typed.
        result.nUpdated = 0;
        try {
            rs.Requery(); // the records again as the database holds them
        } catch (const CDbException&) {
        }
    }
    return result;
}
