#pragma once
// The window of AfxMessageBox (core/MessageBox.h): a QMessageBox over the active window,
// caption "提示", the text as plain text, the icon and buttons asked for.

#include <QString>

// Makes AfxMessageBox show its boxes in this window (the program does so at start; a test
// that looks at a real box does so too). Without a QApplication a box is logged instead.
void InstallMessageBoxWindow();
// The box itself: the answer (IDOK, IDCANCEL, IDYES, IDNO) of the button pressed.
int ShowMessageBoxWindow(const QString& text, unsigned type);
