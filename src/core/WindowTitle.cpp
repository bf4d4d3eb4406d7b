/*
 * Builds the main window's caption from a fixed product name, the current warehouse if there is
 * one, and the operator; the application overload only supplies the fields.
 */
#include "core/WindowTitle.h"

#include "core/VendaronApp.h"

QString MainWindowTitle(const QString& warehouseName, const QString& user)
{
    QString title = QStringLiteral("Melcor专用") + QStringLiteral("进销存 ");
    if (!warehouseName.isEmpty())
        title += QStringLiteral("(当前仓库:") + warehouseName + QStringLiteral(") 当前操作员:") + user;
    else
        title += QStringLiteral(" 当前操作员:") + user;
    return title;
}

QString MainWindowTitle(const CVendaronApp& app)
{
    return MainWindowTitle(app.m_strWarehouseName, app.m_strUser);
}
