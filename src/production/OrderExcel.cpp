#include "production/OrderExcel.h"

#include "common/GridWorkbook.h"
#include "core/MessageBox.h"
#include "core/Utf8.h"
#include "core/VendaronApp.h"
#include "db/DbTypes.h"
#include "production/CuttingListGrids.h"

#include <QFileDialog>
#include <QFileInfo>

namespace OrderExcelHooks {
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
        const QString templatePath = CuttingList::TemplatePath(theApp.m_strAppDir);
        if (!QFileInfo::exists(templatePath)) {
            AfxMessageBox(T("模板文件“%1”不存在！").arg(templatePath));
            return;
        }
        QVector<CTemplateCell> cells;
        try {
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
        if (!CuttingList::WriteCuttingList(templatePath, path, cells, &error)) {
            AfxMessageBox(error);
            return;
        }
        ShowSavedWorkbook(path);
        return;
    }
    const GridSheet sheet = CuttingList::LinesSheet(*request.lines, request.lineFieldCount, request.fieldName);
    const QString path = ChooseFile(parent, theApp.m_strDataDir + request.mode + T(".xlsx"));
    if (path.isEmpty())
        return;
    if (!WriteGridWorkbook(path, {sheet}, &error)) {
        AfxMessageBox(error);
        return;
    }
    ShowSavedWorkbook(path);
}
