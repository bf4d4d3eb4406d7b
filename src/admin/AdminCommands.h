#pragma once
// The data-administration and branch-exchange commands of the main window's menu and
// navigation: backup, restore, clearing, compaction, branch upload and receipt, stock
// dispatch and receipt. The main window calls them with what they need of it.
//
// Not offered in this build yet: each command tells the operator so.

#include "common/Placeholder.h"
#include "core/VendaronApp.h"

#include <functional>

class QWidget;

struct AdminContext {
    CVendaronApp& app;
    QWidget* frame = nullptr;               // parent window of the commands' dialogs
    std::function<void()> stopHomeRefresh;  // stops the home view's refresh timer
    std::function<void()> endProgram;       // closes the main window and ends the run
};

inline void AdminBackup(const AdminContext&) { ShowNotYetAvailable(); }
inline void AdminRestore(const AdminContext&) { ShowNotYetAvailable(); }
inline void AdminClearData(const AdminContext&) { ShowNotYetAvailable(); }
inline void AdminCompact(const AdminContext&) { ShowNotYetAvailable(); }
inline void AdminUploadSales(const AdminContext&) { ShowNotYetAvailable(); }
inline void AdminReceiveBranch(const AdminContext&) { ShowNotYetAvailable(); }
inline void AdminSendStock(const AdminContext&) { ShowNotYetAvailable(); }
inline void AdminReceiveStock(const AdminContext&) { ShowNotYetAvailable(); }
