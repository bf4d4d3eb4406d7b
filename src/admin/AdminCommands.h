#pragma once
// The data-administration and branch-exchange commands of the main window's menu and
// navigation: backup, restore, clearing, compaction, branch upload and receipt, stock
// dispatch and receipt. The main window calls them with what they need of it.
//
// The commands ask, call the window-free rules (DataBackup, Compaction, ClearBusinessData,
// BranchUpload, BranchReceipt, StockExchange) and report.

#include "common/Placeholder.h"
#include "core/VendaronApp.h"

#include <functional>

class QWidget;

struct AdminContext {
    CVendaronApp& app;
    QWidget* frame = nullptr;               // parent window of the commands' dialogs
    std::function<void()> stopHomeRefresh;  // stops the home view's refresh timer
    std::function<void()> endProgram;       // ends the run through the normal shut-down
    std::function<void()> startHomeRefresh; // starts it again
    // Chooses a file (save: the backup's target, else the file to restore) starting at
    // initialPath; empty when cancelled. Unset: the file dialog.
    std::function<QString(bool save, const QString& initialPath)> chooseFile;
};

// The chooser used when the context has none; empty: the file dialog (tests set one).
std::function<QString(bool save, const QString& initialPath)>& AdminFileChooser();

void AdminBackup(const AdminContext& ctx);
void AdminRestore(const AdminContext& ctx);
void AdminClearData(const AdminContext& ctx);
void AdminCompact(const AdminContext& ctx);
// The branch exchange (administrator or 财务): upload of the branch's day, its receipt at
// the head office, stock dispatch and stock receipt. The receipts choose the file through
// the context's chooser (save false) starting at the day's dated name.
void AdminUploadSales(const AdminContext& ctx);
void AdminReceiveBranch(const AdminContext& ctx);
void AdminSendStock(const AdminContext& ctx);
void AdminReceiveStock(const AdminContext& ctx);
