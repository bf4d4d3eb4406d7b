// The cost sheet command of the cost screen: the file dialog and the messages around the
// sheet's rules.
#include "workshop/CostSheetCommand.h"

#include "common/GridWorkbook.h"
#include "common/JobWindow.h"
#include "core/LongJob.h"
#include "core/MessageBox.h"
#include "core/VendaronApp.h"
#include "db/Connection.h"

#include <QFileDialog>
#include <QFileInfo>

namespace CostSheet {

namespace Hooks {
std::function<QString(const QString& suggested)> chooseFile;
} // namespace Hooks

std::optional<Sheet> Run(QWidget* parent, CDbConnection& conn, const Input& input)
{
    const QString templatePath = TemplatePath(theApp.m_strAppDir);
    if (!QFileInfo::exists(templatePath)) {
        AfxMessageBox(MissingTemplateText(templatePath));
        return std::nullopt;
    }
    Sheet sheet;
    try {
        sheet = Build(conn, input);
    } catch (const CDbException& e) {
        AfxMessageBox(e.Description());
        return std::nullopt;
    }
    const QString suggested = theApp.m_strDataDir + SuggestedName(sheet);
    const QString path = Hooks::chooseFile ? Hooks::chooseFile(suggested)
                                           : QFileDialog::getSaveFileName(parent, QStringLiteral("EXCEL"), suggested,
                                                                          QStringLiteral("Excel 工作簿 (*.xlsx)"));
    if (path.isEmpty())
        return std::nullopt;
    // the cells made above; the template filled and put in place beside the window
    QString message;
    bool written = false;
    const JobOutcome out = RunBesideWindow(parent, QStringLiteral("EXCEL"), [&](CJobProgress& job) {
        job.SetStage(QStringLiteral("正在写Excel文件"));
        job.ThrowIfStopAsked();
        // the file is made and takes the old one's place: no stop from here on
        job.SetStoppable(false);
        written = Write(templatePath, path, sheet.cells, &message);
    });
    if (out.Stopped())
        return std::nullopt;
    if (out.Failed())
        message = out.failure;
    if (!written) {
        AfxMessageBox(message);
        return std::nullopt;
    }
    ShowSavedWorkbook(path);
    return sheet;
}

} // namespace CostSheet
