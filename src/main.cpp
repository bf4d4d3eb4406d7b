// Vendaron: start-up of the desktop program.
#include <clocale>
#include "app/HanFont.h"
#include "app/LoginDlg.h"
#include "app/MainFrame.h"
#include "app/NetworkSetupDlg.h"
#include "common/MessageBoxWindow.h"
#include "core/AtomicFile.h"
#include "core/MessageBox.h"
#include "core/VendaronApp.h"

#include <QApplication>
#include <QCommandLineParser>

#include <sys/stat.h>

int main(int argc, char** argv)
{
    // everything the program writes (databases, their copies, server dumps, settings) is its
    // user's only, also while being written; the documents the operator saves for others (PDFs,
    // workbooks) keep the usual mode of the user's files
    AtomicFile::SetUsersUmask(::umask(077));
    QApplication app(argc, argv);
    // every screen's Chinese in its mainland forms, whatever face the desktop names first
    QApplication::setFont(WithSimplifiedHan(QApplication::font()));
    InstallMessageBoxWindow();
    // Qt takes the C library's locale from the environment; the libraries it calls (the
    // workbook writer among them) print numbers with printf, which must keep the point.
    std::setlocale(LC_NUMERIC, "C");
    QApplication::setApplicationName(QStringLiteral("vendaron"));
    InstallQtTranslations();
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Vendaron 进销存"));
    parser.addHelpOption();
    QCommandLineOption homeOption(QStringLiteral("home"), QStringLiteral("程序数据目录 (设置文件、数据库、备份)"),
                                  QStringLiteral("DIR"));
    parser.addOption(homeOption);
    parser.process(app);
    if (parser.isSet(homeOption))
        theApp.m_strAppDir = parser.value(homeOption);

    theApp.m_pfnLogin = RunLoginDialog;
    theApp.m_pfnCreateMainWindow = CreateMainWindow;
    theApp.m_pfnNetworkSetup = [](CVendaronApp&) {
        CNetworkSetupDlg dlg;
        return dlg.exec() == QDialog::Accepted;
    };

    if (!theApp.InitInstance())
        return theApp.ExitInstance();
    app.exec();
    return theApp.ExitInstance();
}
