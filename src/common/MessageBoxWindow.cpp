/*
 * Turns a message box request made in MB_ flags into a QMessageBox and the button pressed back
 * into an ID. Once installed, ShowMessageBoxWindow is what core calls to show a box.
 */
#include "common/MessageBoxWindow.h"

#include "core/MessageBox.h"

#include <QApplication>
#include <QMessageBox>

int ShowMessageBoxWindow(const QString& text, unsigned type)
{
    // The low four bits choose the buttons and the next four the icon: MB_YESNO | MB_ICONQUESTION
    // is 0x24, giving 4 here and 0x20 for the icon.
    const unsigned buttons = type & 0xF;
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        qWarning("%s", qUtf8Printable(text));
        // With nobody to ask, the answer is the declining one: No wherever it is offered, even
        // beside Cancel, so no question counts as confirmed.
        return buttons == MB_YESNO || buttons == MB_YESNOCANCEL ? IDNO : (buttons == MB_OKCANCEL ? IDCANCEL : IDOK);
    }
    QMessageBox box(QApplication::activeWindow());
    box.setWindowTitle(QStringLiteral("提示"));
    // the text is shown as it is: a value quoted from a file or a row is never markup
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
    switch (type & 0xF0) {
    case MB_ICONERROR: box.setIcon(QMessageBox::Critical); break;
    case MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
    case MB_ICONWARNING: box.setIcon(QMessageBox::Warning); break;
    case MB_ICONINFORMATION: box.setIcon(QMessageBox::Information); break;
    default: break;
    }
    switch (buttons) {
    case MB_OKCANCEL:
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        break;
    case MB_YESNO:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        break;
    case MB_YESNOCANCEL:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        break;
    default:
        box.setStandardButtons(QMessageBox::Ok);
    }
    // Esc counts as Cancel where there is one, else as No, or as Ok when that is the only button.
    switch (box.exec()) {
    case QMessageBox::Yes: return IDYES;
    case QMessageBox::No: return IDNO;
    case QMessageBox::Cancel: return IDCANCEL;
    default: return IDOK;
    }
}

void InstallMessageBoxWindow()
{
    SetMessageBoxWindow(ShowMessageBoxWindow);
}
