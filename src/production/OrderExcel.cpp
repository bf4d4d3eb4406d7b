/*
 * Writes an order to a workbook in one of two ways, chosen by the request's mode: cells filled
 * into a template, or the lines grid copied to a new sheet. Either way the content is prepared
 * before the file name is asked for, and the file is written in a job beside the window. An empty
 * file name ends the command without a message.
 */
#include "production/OrderExcel.h"

#include "common/GridRowsTaken.h"
#include "common/GridWorkbook.h"
#include "common/JobWindow.h"
#include "core/LongJob.h"
#include "core/MessageBox.h"
#include "core/Utf8.h"
#include "core/VendaronApp.h"
#include "db/DbTypes.h"
#include "production/CuttingListGrids.h"

#include <QFileDialog>
#include <QFileInfo>

#include <memory>

namespace OrderExcelHooks {
// While this is empty, ChooseFile opens the save dialog; once set, its answer is used instead.
std::function<QString(const QString& suggested)> chooseFile;
} // namespace OrderExcelHooks

namespace {

QString ChooseFile(QWidget* parent, const QString& suggested)
{
    if (OrderExcelHooks::chooseFile)
        return OrderExcelHooks::chooseFile(suggested);
    return QFileDialog::getSaveFileName(parent, T("EXCEL"), suggested, T("Excel 工作簿 (*.xlsx)"));
}

} // namespace

void RunOrderExcel(QWidget* parent, const ORDER_EXCEL_REQUEST& request)
{
    if (!request.lines)
        return;
    QString error;
    if (request.mode == T("装修单")) {
        // Tested before the grids and the database are read, so a missing template costs no query
        // and no dialog.
        const QString templatePath = CuttingList::TemplatePath(theApp.m_strAppDir);
        if (!QFileInfo::exists(templatePath)) {
            AfxMessageBox(T("模板文件“%1”不存在！").arg(templatePath));
            return;
        }
        QVector<CTemplateCell> cells;
        try {
            // The customer is looked up only when the grid yields a head. A database error ends
            // the command here, before a file name is asked for.
            const auto head = CuttingList::HeadFromGrid(*request.lines, request.columnOfField);
            const auto customer = head ? CuttingList::FindCustomer(*theApp.m_pConnection, head->customer) : std::nullopt;
            const QVector<QStringList> rows =
                request.sizes ? CuttingList::SizeRowsFromGrid(*request.sizes) : QVector<QStringList>{};
            cells = CuttingList::Cells(head, customer, rows);
        } catch (const CDbException& e) {
            AfxMessageBox(e.Description());
            return;
        }
        const QString path = ChooseFile(parent, theApp.m_strDataDir + T("下料单.xlsx"));
        if (path.isEmpty())
            return;
        // the cells taken above; the template filled and put in place beside the window
        bool written = false;
        // The job works on path, cells, written and error by reference, so they must live until it
        // has ended; written and error are read only after that.
        const JobOutcome out = RunBesideWindow(parent, T("EXCEL"), [&](CJobProgress& job) {
            job.SetStage(T("正在写Excel文件"));
            job.ThrowIfStopAsked();
            // the file is made and takes the old one's place: no stop from here on
            job.SetStoppable(false);
            written = CuttingList::WriteCuttingList(templatePath, path, cells, &error);
        });
        if (out.Stopped())
            return;
        // An exception in the job leaves written false, so its text goes through the same message
        // box as a write that returned false.
        if (out.Failed())
            error = out.failure;
        if (!written) {
            AfxMessageBox(error);
            return;
        }
        ShowSavedWorkbook(path);
        return;
    }
    // the lines taken now, written row by row beside the window
    auto rows = std::make_shared<CGridRowsTaken>(*request.lines, request.lineText);
    // The export's closure holds a share of rows beside its copy of sheet, which keeps the taken
    // lines alive while they are written.
    const GridSheetRows sheet = rows->VisibleSheet(request.lineFieldCount, request.fieldName);
    const QString path = ChooseFile(parent, theApp.m_strDataDir + request.mode + T(".xlsx"));
    if (path.isEmpty())
        return;
    if (ExportWorkbookBesideWindow(parent, path, [rows, sheet] { return std::vector<GridSheetRows>{sheet}; }))
        ShowSavedWorkbook(path);
}
