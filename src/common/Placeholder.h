#pragma once
// Screens and commands that this build does not offer yet keep their class, their mode
// members and their place in the menus, and tell the operator so.

#include <QString>

class QDialog;

inline QString NotYetAvailableText() { return QStringLiteral("此功能尚未提供"); }

// Lays out a screen that is not offered yet: its title, the text above and a 关闭 button.
void SetUpPlaceholderDialog(QDialog* dlg, const QString& title);

// A command that is not offered yet: the text in a message box (caption "提示").
void ShowNotYetAvailable();
