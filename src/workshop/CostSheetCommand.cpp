// The cost sheet command of the cost screen: the file dialog and the messages around the
// sheet's rules.
#include "workshop/CostSheetCommand.h"

#include "common/GridWorkbook.h"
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
    QString message;
    if (!Write(templatePath, path, sheet.cells, &message)) {
        AfxMessageBox(message);
        return std::nullopt;
    }
    ShowSavedWorkbook(path);
    return sheet;
}

} // namespace CostSheet
