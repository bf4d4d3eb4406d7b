/*
 * Lays out a cutting list as a list of template cells and has them filled into a workbook. The
 * walk over the door-size rows groups consecutive rows into items, adds up the totals and, when
 * given a cell list, writes the item cells. Cells and TotalsRow both use this walk, so they agree
 * on the totals row. The customer's card is looked up separately and passed in, which leaves the
 * layout free of database access.
 */
#include "production/CuttingListWorkbook.h"

#include "common/Spreadsheet.h"
#include "core/Utf8.h"
#include "core/RecordFields.h"
#include "db/Connection.h"
#include "db/Recordset.h"
#include "db/ValueText.h"

namespace CuttingList {

namespace {

// The cells of a cutting list in the order they are written; a later write of a cell wins.
class CSheetCells {
public:
    void Set(const char* col, int row, const QString& text) { m_cells.push_back({T(col) + QString::number(row), text}); }
    // Moves the list out, so it is called once, after the last Set.
    QVector<CTemplateCell> Take() { return std::move(m_cells); }

private:
    QVector<CTemplateCell> m_cells;
};

// The walk over the door-size rows: where each item lies and the totals.
struct Walk {
    int items = 0;
    int nextRow = 1; // the grid row after the last item
};

// The parts of the item whose first part has this count: 1 for a count of 1, else two to
// four (a count of 0 or below takes two, above four takes four).
int PartsOf(qlonglong count)
{
    if (count == 1)
        return 1;
    if (count <= 2)
        return 2;
    return count >= 4 ? 4 : 3;
}

class CSizeRows {
public:
    explicit CSizeRows(const QVector<QStringList>& rows) : m_rows(rows) {}
    int Count() const { return int(m_rows.size()); }
    // size column k of grid row r (from 1); "" outside the grid
    QString Text(int r, int k) const
    {
        if (r < 1 || r > m_rows.size())
            return {};
        // A column beyond the row's end gives an empty text, which Number reads as 0.
        return m_rows[r - 1].value(k);
    }
    qlonglong Number(int r, int k) const { return ValueText::LeadingInteger(Text(r, k)); }

private:
    // Held by reference: the vector must outlive this object.
    const QVector<QStringList>& m_rows;
};

// The walk itself; out (when given) receives the item cells and totals.
Walk WalkItems(const CSizeRows& rows, CSheetCells* out, double* quantity, double* first, double* second)
{
    Walk w;
    int r = 1;
    while (r <= rows.Count()) {
        // Items start at sheet row 7, and each finished item adds one extra row. With a first item
        // of two parts, grid rows 1 and 2 go to sheet rows 7 and 8, and the next item has items =
        // 1, r = 3 and so starts at row 10.
        const int R = w.items + r + 6;
        // the first part
        const qlonglong p1 = rows.Number(r, 14) * rows.Number(r, 17);
        const qlonglong p2 = rows.Number(r, 18) * rows.Number(r, 21);
        *quantity += double(rows.Number(r, 7));
        *first += double(p1);
        *second += double(p2);
        if (out) {
            out->Set("A", R, QString::number(w.items + 1));
            out->Set("B", R, rows.Text(r, 6));
            out->Set("C", R, rows.Text(r, 5));
            out->Set("D", R, rows.Text(r, 7));
            out->Set("F", R, rows.Text(r, 11));
            out->Set("G", R, T("×"));
            out->Set("H", R, rows.Text(r, 12));
            out->Set("I", R, T("×"));
            out->Set("J", R, rows.Text(r, 13));
        }
        // Writes both size groups of one grid row; shared by the first part and the further parts,
        // and does nothing when only the totals are wanted.
        auto sizes = [&](int gridRow, int sheetRow) {
            if (!out)
                return;
            out->Set("L", sheetRow, rows.Text(gridRow, 14));
            out->Set("M", sheetRow, T("×"));
            out->Set("N", sheetRow, rows.Text(gridRow, 15));
            out->Set("O", sheetRow, T("×"));
            out->Set("P", sheetRow, rows.Text(gridRow, 16));
            out->Set("Q", sheetRow, T("="));
            out->Set("R", sheetRow, rows.Text(gridRow, 17));
            out->Set("T", sheetRow, rows.Text(gridRow, 18));
            out->Set("U", sheetRow, T("×"));
            out->Set("V", sheetRow, rows.Text(gridRow, 19));
            out->Set("W", sheetRow, T("×"));
            out->Set("X", sheetRow, rows.Text(gridRow, 20));
            out->Set("Y", sheetRow, T("="));
            out->Set("Z", sheetRow, rows.Text(gridRow, 21));
        };
        sizes(r, R);
        // The first part's two products go one row below it. In an item of one part that is its
        // extra row; in a longer item the second part writes J and L of the same row later, and
        // the later write wins.
        if (out) {
            out->Set("J", R + 1, QString::number(p1));
            out->Set("L", R + 1, QString::number(p2));
        }
        const int parts = PartsOf(rows.Number(r, kPartCountColumn));
        for (int k = 2; k <= parts; ++k) {
            // The part count may reach past the last grid row; such parts read as empty texts and
            // add 0 to the totals.
            const int g = r + k - 1, S = R + k - 1;
            *first += double(rows.Number(g, 14) * rows.Number(g, 17));
            *second += double(rows.Number(g, 18) * rows.Number(g, 21));
            if (!out)
                continue;
            const QString style = rows.Text(g, 6);
            // Only a third part with this style goes to column S; the others put their style in
            // column B.
            if (k == 3 && style == T("平板"))
                out->Set("S", S, style);
            else
                out->Set("B", S, style);
            out->Set("C", S, rows.Text(g, 5));
            out->Set("D", S, rows.Text(g, 9));
            out->Set("E", S, rows.Text(g, 10));
            out->Set("J", S, rows.Text(g, 13));
            sizes(g, S);
        }
        // PartsOf gives at least 1, so the walk moves on and ends. A last item whose count exceeds
        // the rows left puts r more than one past the end, which also moves the totals row down.
        r += parts;
        ++w.items;
    }
    w.nextRow = r;
    return w;
}

QString Whole(double v)
{
    // Cuts off any fraction and avoids the exponent form that large doubles could get.
    return QString::number(qlonglong(v));
}

} // namespace

std::optional<CustomerCard> FindCustomer(CDbConnection& conn, const QString& name)
{
    // An empty name returns before any query is sent.
    if (name.isEmpty())
        return std::nullopt;
    CRecordset rs;
    rs.Open(conn, T("Select * from 客户 where (客户名=?) "), {name}, adOpenStatic, adLockReadOnly);
    if (rs.IsEOF())
        return std::nullopt;
    return CustomerCard{RecordFields::Text(rs, T("电话")), RecordFields::Text(rs, T("地址"))};
}

int TotalsRow(const QVector<QStringList>& sizeRows)
{
    double q = 0, a = 0, b = 0;
    // Without a cell list the walk only counts. Items of two parts and one part end with items = 2
    // and nextRow = 4, so the totals land in row 12.
    const Walk w = WalkItems(CSizeRows(sizeRows), nullptr, &q, &a, &b);
    return w.items + w.nextRow + 6;
}

QVector<CTemplateCell> Cells(const std::optional<OrderHead>& head, const std::optional<CustomerCard>& customer,
                             const QVector<QStringList>& sizeRows)
{
    CSheetCells out;
    out.Set("A", 1, T("Lumeo家居下料单"));
    const OrderHead h = head.value_or(OrderHead{});
    // The customer block needs all three: a head, a name in it and a card found for it.
    if (head && !head->customer.isEmpty() && customer) {
        out.Set("B", 3, head->customer);
        out.Set("D", 3, customer->phone);
        out.Set("I", 3, customer->address);
    }
    out.Set("T", 3, h.colour);
    out.Set("AA", 3, h.remark);
    out.Set("C", 4, h.fabric);
    out.Set("L", 4, h.orderDate);
    out.Set("Q", 4, h.delivery);
    out.Set("U", 4, h.orderCode);
    if (head && !head->requirement.isEmpty())
        out.Set("D", 5, head->requirement);

    double quantity = 0, first = 0, second = 0;
    const Walk w = WalkItems(CSizeRows(sizeRows), &out, &quantity, &first, &second);
    // Same formula as in TotalsRow; change both together.
    const int row = w.items + w.nextRow + 6;
    out.Set("C", row, T("合计"));
    out.Set("D", row, Whole(quantity));
    out.Set("L", row, Whole(first));
    out.Set("M", row, T("×"));
    out.Set("N", row, T("0.5"));
    out.Set("O", row, T("="));
    // The factor is the 0.5 shown in column N divided by a further 1000: a total of 4200 gives
    // 2.10, padded on the left to eight characters.
    out.Set("P", row, QString::asprintf("%8.2f", first * 0.0005));
    out.Set("T", row, Whole(second));
    out.Set("U", row, T("×"));
    out.Set("V", row, T("0.5"));
    out.Set("W", row, T("="));
    out.Set("X", row, QString::asprintf("%8.2f", second * 0.0005));
    return out.Take();
}

QString TemplatePath(const QString& appDir)
{
    return appDir + T("尺寸模板.xlsx");
}

bool WriteCuttingList(const QString& templatePath, const QString& outPath, const QVector<CTemplateCell>& cells,
                      QString* error)
{
    return FillXlsxTemplate(templatePath, outPath, T("Sheet1"), cells, error);
}

} // namespace CuttingList
