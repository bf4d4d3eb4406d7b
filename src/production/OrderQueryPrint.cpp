/*
 * Gathers the texts for each print of the order query from the grids and the program's settings,
 * asks for what is still open in a preview or parameter dialog, and hands a drawing callback to
 * Forms::Run. The sheets are filled before the run starts; only an order sheet of several lines
 * gets its rows later, inside the run.
 */
#include "production/OrderQueryPrint.h"

#include "common/FormFrame.h"
#include "common/GridCtrl.h"
#include "common/GridPrintAdapter.h"
#include "common/GridRowsTaken.h"
#include "core/MessageBox.h"
#include "core/Utf8.h"
#include "core/VendaronApp.h"
#include "production/CuttingListPrint.h"
#include "production/PartsForms.h"
#include "production/PrintPreviewDlg.h"

namespace {

std::array<QString, 8> ProcessNames()
{
    std::array<QString, 8> names;
    for (int i = 0; i < 8; ++i)
        names[size_t(i)] = theApp.m_strProcessName[i];
    return names;
}

// A row below 1 is taken as 1, and a row past the grid gives empty texts. Only this row's cells
// are read, not the whole grid.
LINE_FIELDS FocusedLine(const ORDER_PRINT& in)
{
    const int row = std::max(in.lineRow, 1);
    const std::vector<LINE_FIELDS> rows = LineFieldsOfGrid(CGridCtrlPrintSource(*in.lineGrid), in.columnMap, row);
    return row < int(rows.size()) ? rows[size_t(row)] : LINE_FIELDS{};
}

} // namespace

bool PrintOrderSheet(QWidget* parent, const ORDER_PRINT& in)
{
    // Grid row 0 holds the titles, so fewer than two rows means there is no order line.
    if (!in.lineGrid || in.lineGrid->GetRows() < 2)
        return false;
    ORDER_SHEET sheet;
    sheet.title = Forms::Title(T("生产制造单"), Forms::Ostrel() + T("家具有限公司生产制造单"));
    sheet.today = QDate::currentDate();
    sheet.row = std::max(in.lineRow, 1);
    // Three grid rows are two lines, the least for a sheet of many; with one line the request
    // falls back to the single-line sheet.
    sheet.multi = in.multi && in.lineGrid->GetRows() > 2;
    // the focused line now, for the preview; every line of a sheet of many in the job, from
    // the lines taken at the press
    sheet.rows = LineFieldsOfGrid(CGridCtrlPrintSource(*in.lineGrid), in.columnMap, sheet.row);
    // Taken before the modal preview opens, and shared with the callback that reads it later in
    // the run.
    const auto lines = std::make_shared<CGridRowsTaken>(*in.lineGrid, in.lineText);
    sheet.headerNo = in.headerNo;
    sheet.processNames = ProcessNames();

    CPrintPreviewDlg preview(parent);
    preview.m_pGrid = in.lineGrid;
    preview.m_nRow = sheet.row;
    preview.m_nColumnMap = in.columnMap;
    preview.m_strCustomer = sheet.row < int(sheet.rows.size()) ? sheet.rows[size_t(sheet.row)][29] : QString();
    preview.m_bTwoLines = sheet.multi;
    preview.m_strTitle = sheet.title;
    if (preview.DoModal() != IDOK)
        return false;
    // The second callback swaps the rows for all lines; until it has run, every line but the
    // focused one is empty. Row numbers stay the same, so sheet.row still points at the focused
    // line. Both callbacks use the local sheet by reference, so it must outlive the run.
    return Forms::Run(
        parent, sheet.title, [&sheet](CFormSurface& s) { DrawOrderSheet(s, sheet); },
        [&sheet, lines, &in] {
            if (sheet.multi)
                sheet.rows = LineFieldsOfGrid(*lines, in.columnMap);
        });
}

bool PrintPartsSheet(QWidget* parent, const ORDER_PRINT& in)
{
    if (!in.lineGrid || in.lineGrid->GetRows() < 2)
        return false;
    PARTS_SHEET sheet;
    sheet.today = QDate::currentDate();
    sheet.line = FocusedLine(in);
    sheet.headerNo = in.headerNo;
    sheet.processNames = ProcessNames();
    const Forms::Params p =
        Forms::AskParams(parent, Forms::Ostrel() + T("家具有限公司配件制造单"), 100, 50, 50, 30, 100, 50);
    sheet.title = p.title;
    return Forms::Run(parent, sheet.title, [&sheet](CFormSurface& s) { DrawPartsSheet(s, sheet); });
}

bool PrintCertificate(QWidget* parent, const ORDER_PRINT& in)
{
    // Unlike the other prints this one goes on without a grid or a line, with empty texts.
    const LINE_FIELDS line = in.lineGrid ? FocusedLine(in) : LINE_FIELDS{};
    const Forms::Params p = Forms::AskParams(parent, Forms::Ostrel() + T("家具有限公司合格证"), 0, 0, 50, 30, 0, 0);
    return Forms::Run(parent, p.title,
                      [&](CFormSurface& s) { DrawCertificate(s, p.title, line, p.left, p.top); });
}

bool PrintCuttingList(QWidget* parent, CGridCtrl* sizeGrid, const QStringList& pictures)
{
    // Comes before the test of the grid, so the columns are set even when nothing is printed.
    SetCuttingListColumns();
    if (!sizeGrid || sizeGrid->GetRows() < 2)
        return false;
    const int rowCount = sizeGrid->GetRows();
    const Forms::Params p = Forms::AskParams(parent, Forms::Title(T("下料单"), T("下料单")), 100, 50, 50, 30, 100, 50);
    const QImage picture = CuttingListPicture(pictures);
    const CGridRowsTaken rows(*sizeGrid); // printed beside the window as shown at the press
    // The count passed on is that of the live grid, title row included, read before the dialog;
    // the texts come from the rows taken after it.
    return Forms::Run(parent, p.title,
                      [&](CFormSurface& s) { DrawCuttingList(s, &rows, rowCount, p.title, picture); });
}
