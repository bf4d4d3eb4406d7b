// Vendaron: start-up of the desktop program.
#include "app/core/VendaronApp.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QTextStream>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("vendaron"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Vendaron 进销存"));
    parser.addHelpOption();
    QCommandLineOption homeOption(QStringLiteral("home"), QStringLiteral("程序数据目录 (设置文件、数据库、备份)"),
                                  QStringLiteral("DIR"));
    parser.addOption(homeOption);
    parser.process(app);
    if (parser.isSet(homeOption))
        theApp.m_strAppDir = parser.value(homeOption);

    if (!theApp.m_pfnLogin) {
        // built without the windowed layers: prepare and check the data only
        const bool ok = theApp.StartupBeforeLogin();
        if (ok)
            QTextStream(stdout) << "Vendaron: start-up complete, database " << theApp.DatabasePath() << "\n";
        theApp.ExitInstance();
        return ok ? 0 : 1;
    }
    if (!theApp.InitInstance()) {
        const int rc = theApp.ExitInstance();
        return rc;
    }
    const int rc = app.exec();
    theApp.ExitInstance();
    return rc;
}
