#pragma once
// The screen dispatcher: every caption of the navigation (outlook-bar items, home-view
// buttons) names one screen with its mode, or one data-administration command. The
// captions are compared exactly (no trimming, no case folding); a caption that is not in
// the table opens nothing.
//
// The table is usable without a main window: Create builds the screen of a caption with
// its mode members set, Run builds and runs it through the caller's modal runner. The
// main window's OpenScreen wraps Run with the narrowing and widening of the outlook-bar
// column.

#include <QDialog>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

enum class AdminCommand {
    None,
    Backup,        // 数据备份
    Restore,       // 数据恢复
    ClearData,     // 初始化数据
    UploadSales,   // 进销数据上报
    ReceiveBranch, // 分店数据接收
    SendStock,     // 库存数据下发
    ReceiveStock,  // 库存数据接收
};

struct DispatchTarget {
    std::unique_ptr<QDialog> dialog; // the screen, mode members set; null for commands
    AdminCommand command = AdminCommand::None;
    bool IsEmpty() const { return !dialog && command == AdminCommand::None; }
};

// Runs a dialog modally and returns its result (QDialog::exec, or a test's stand-in).
using ModalRunner = std::function<int(QDialog&)>;
using CommandRunner = std::function<void(AdminCommand)>;

namespace ScreenDispatcher {

// Every caption of the table, in the order of comparison.
QStringList Captions();
bool IsKnownCaption(const QString& caption);

// The screen (constructed with the parent, mode members set) or the command of a caption;
// an empty target for a caption not in the table.
DispatchTarget Create(const QString& caption, QWidget* parent);

// Builds the caption's screen, runs it through runModal and applies what the caption takes
// back afterwards (公司信息: the company title after OK); or calls runCommand with its
// command. False when the caption names nothing.
// A database error (or any other exception) thrown while the screen is made or opened is
// shown with OpenFailureText and the screen does not open.
bool Run(const QString& caption, QWidget* parent, const ModalRunner& runModal, const CommandRunner& runCommand);
// Arms a screen about to run modally: its events then run in a loop of the guard's own inside
// the dialog's, so that an exception a command lets out is shown and the screen stays, and the
// dialog's own loop is never unwound under it (which would leave the dialog unsafe to destroy).
void GuardScreenLoop(QDialog& dlg);
// "“caption”没有打开。" and the reason.
QString OpenFailureText(const QString& caption, const QString& why);

// 公司信息 is the administrator's: true for him, else "无此操作权限!" is shown and false.
bool CheckCompanyInfoRights();

} // namespace ScreenDispatcher
