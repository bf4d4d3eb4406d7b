// The administration commands: the rights test, the questions, the file dialog, the call
// of the window-free rules and the report.
#include "admin/AdminCommands.h"

#include "admin/BranchReceipt.h"
#include "admin/BranchUpload.h"
#include "admin/ClearBusinessData.h"
#include "admin/Compaction.h"
#include "admin/DataBackup.h"
#include "admin/ExchangeDatabase.h"
#include "admin/StockExchange.h"
#include "common/JobWindow.h"
#include "common/SaveBoxes.h"
#include "core/Rights.h"
#include "core/MessageBox.h"
#include "db/Connection.h"
#include "db/DbErrors.h"

#include <QDate>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMainWindow>
#include <QPointer>
#include <QStatusBar>

namespace {

bool CheckAdministrator()
{
    if (g_nRights == RIGHTS_ADMIN)
        return true;
    AfxMessageBox(QStringLiteral("无此操作权限!"), MB_OK | MB_ICONINFORMATION);
    return false;
}

// The set is a server's database (its copies are the server's archives).
bool OnServer(const CVendaronApp& app)
{
    return app.m_pConnection && app.m_pConnection->IsOpen() && app.m_pConnection->IsServer();
}

QString ChooseFile(const AdminContext& ctx, bool save, const QString& initial)
{
    if (ctx.chooseFile)
        return ctx.chooseFile(save, initial);
    if (AdminFileChooser())
        return AdminFileChooser()(save, initial);
    QFileDialog dlg(ctx.frame, save ? QStringLiteral("数据备份") : QStringLiteral("数据恢复"));
    dlg.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dlg.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    if (OnServer(ctx.app)) {
        // the server's archives: the backups, and the day's copies under their old name
        dlg.setDefaultSuffix(QStringLiteral("dump"));
        dlg.setNameFilters({QStringLiteral("服务器备份 (*.dump *.mdb)"), QStringLiteral("All File(*.*) (*)")});
    } else {
        dlg.setDefaultSuffix(QStringLiteral("mdb"));
        dlg.setNameFilters({QStringLiteral("Text Files (*.txt) (*.mdb)"), QStringLiteral("All File(*.*) (*)")});
    }
    // the command itself asks before a file is replaced
    dlg.setOption(QFileDialog::DontConfirmOverwrite, true);
    dlg.setDirectory(QFileInfo(initial).absolutePath());
    dlg.selectFile(QFileInfo(initial).fileName());
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return {};
    return dlg.selectedFiles().constFirst();
}

// Where 数据恢复 opens: a file set at "Qelvo备份(2026).mdb" in the program's folder; a server
// set where 数据备份 puts its archives, the data folder, on the newest archive of the set
// there (the folder alone when it has none).
QString RestoreProposal(const CVendaronApp& app)
{
    if (!OnServer(app))
        return app.m_strAppDir + DataBackup::DefaultRestoreName(app.m_strSetPrefix, QDate::currentDate().year());
    const QString pattern = DataBackup::DefaultServerBackupName(app.m_strSetPrefix, QDate(2000, 1, 1))
                                .replace(QDate(2000, 1, 1).toString(QStringLiteral("yyyy年MM月dd日")), QStringLiteral("*"));
    QDir folder(app.m_strDataDir);
    folder.setFilter(QDir::Files);
    folder.setSorting(QDir::Time); // newest first
    folder.setNameFilters({pattern});
    const QStringList archives = folder.entryList();
    return app.m_strDataDir + archives.value(0);
}

DataBackup::Folders FoldersOf(const CVendaronApp& app)
{
    return {app.m_strAppDir, app.m_strDataDir, app.m_strSetPrefix};
}

// The program's connection again: the start-up's opening (with the schema upgrade) and the
// lists loaded from the database.
void ReopenConnection(CVendaronApp& app)
{
    app.OpenConnection();
    app.LoadWarehouseTables();
}

void Call(const std::function<void()>& f)
{
    if (f)
        f();
}

} // namespace

std::function<QString(bool save, const QString& initialPath)>& AdminFileChooser()
{
    static std::function<QString(bool, const QString&)> chooser;
    return chooser;
}

namespace {

// The administration jobs run beside the window: their stage, progress and 停止 in a small
// window over the frame, while every window keeps painting.
DataBackup::JobRunner BesideWindow(const AdminContext& ctx)
{
    return [frame = ctx.frame](const QString& title, const JobWork& work) { return RunBesideWindow(frame, title, work); };
}

} // namespace

void AdminBackup(const AdminContext& ctx)
{
    CVendaronApp& app = ctx.app;
    // a server set is copied as the server's archive, proposed in the server's data folder
    // beside the day's copies; a file set as a file in the program's folder
    const QString initial = OnServer(app)
        ? app.m_strDataDir + DataBackup::DefaultServerBackupName(app.m_strSetPrefix, QDate::currentDate())
        : app.m_strAppDir + DataBackup::DefaultBackupName(app.m_strSetPrefix, QDate::currentDate());
    const QString path = ChooseFile(ctx, true, initial);
    if (path.isEmpty())
        return;
    bool replace = false;
    if (QFileInfo::exists(path)) {
        if (!AfxAsk(QStringLiteral("文件“%1”已经存在，要替换它吗？").arg(path)))
            return;
        replace = true;
    }
    const DataBackup::Result result =
        DataBackup::BackupDatabase(*app.m_pConnection, FoldersOf(app), path, replace, BesideWindow(ctx));
    if (result.stopped)
        return;
    if (!result.ok) {
        AfxMessageBox(QStringLiteral("数据备份失败：") + result.error, MB_OK | MB_ICONWARNING);
        return;
    }
    try {
        app.WriteOperationLog(app.m_strUser, QStringLiteral("数据备份"), path.left(255));
    } catch (const CDbException& e) {
        AfxMessageBox(QStringLiteral("操作记录没有写入：") + e.Description(), MB_OK | MB_ICONWARNING);
    }
    QString text = QStringLiteral("数据已经保存到文件") + path + QStringLiteral("中!");
    if (!result.settingsFailed.isEmpty())
        text += QStringLiteral("\r\n以下设置文件没有复制：\r\n") + result.settingsFailed.join(QStringLiteral("\r\n"));
    AfxMessageBox(text, MB_OK | MB_ICONINFORMATION);
}

void AdminRestore(const AdminContext& ctx)
{
    if (!CheckAdministrator())
        return;
    CVendaronApp& app = ctx.app;
    // another workstation in the set: refused at once, before the question and the file
    const QString busy = DataBackup::OthersUsingNow(*app.m_pConnection, [&app] { ReopenConnection(app); });
    if (!busy.isEmpty()) {
        AfxMessageBox(busy, MB_OK | MB_ICONINFORMATION);
        return;
    }
    if (!AfxAsk(QStringLiteral("确实要从备份中恢复数据吗？")))
        return;
    const QString path = ChooseFile(ctx, false, RestoreProposal(app));
    if (path.isEmpty())
        return;
    Call(ctx.stopHomeRefresh);
    const DataBackup::Result result = DataBackup::RestoreDatabase(
        *app.m_pConnection, path, [&app] { ReopenConnection(app); }, BesideWindow(ctx));
    Call(ctx.startHomeRefresh);
    if (result.stopped)
        return;
    if (!result.ok) {
        AfxMessageBox(QStringLiteral("数据恢复失败：") + result.error, MB_OK | MB_ICONWARNING);
        return;
    }
    AfxMessageBox(QStringLiteral("数据已经恢复为") + path + QStringLiteral("!"), MB_OK | MB_ICONINFORMATION);
}

void AdminCompact(const AdminContext& ctx)
{
    if (!CheckAdministrator())
        return;
    CVendaronApp& app = ctx.app;
    Call(ctx.stopHomeRefresh);
    const Compaction::Result result =
        Compaction::CompactDatabase(*app.m_pConnection, Compaction::TemporaryPath(app.m_strDataDir, app.m_strSetPrefix),
                                    [&app] { ReopenConnection(app); }, BesideWindow(ctx));
    if (!result.ok) {
        Call(ctx.startHomeRefresh);
        if (!result.stopped)
            AfxMessageBox(result.error, MB_OK | MB_ICONWARNING);
        return;
    }
    // the normal shut-down: offline mark, logout time, settings copies
    Call(ctx.endProgram);
}

void AdminClearData(const AdminContext& ctx)
{
    if (!CheckAdministrator())
        return;
    CVendaronApp& app = ctx.app;
    // every question first, each box gone once answered
    CBoxQuestions questions;
    ClearBusinessData::Answers answers;
    if (!ClearBusinessData::Ask(questions, g_nRights == RIGHTS_ADMIN, &answers).Saved())
        return;
    // each stage also in the status bar
    QStatusBar* bar = nullptr;
    if (auto* window = qobject_cast<QMainWindow*>(ctx.frame))
        bar = window->statusBar();
    QPointer<QStatusBar> shown(bar);
    auto stage = [shown](const QString& name) {
        if (shown)
            QMetaObject::invokeMethod(shown.data(), [shown, name] {
                if (shown)
                    shown->showMessage(name);
            }, Qt::QueuedConnection);
    };
    CSaveOutcome outcome;
    const JobOutcome out = BesideWindow(ctx)(QStringLiteral("数据清零"), [&](CJobProgress& job) {
        outcome = ClearBusinessData::Clear(*app.m_pConnection, answers, QDate::currentDate(), stage, &job);
    });
    if (shown) // after the stages' own labels, which come the same way
        QMetaObject::invokeMethod(shown.data(), [shown] {
            if (shown)
                shown->clearMessage();
        }, Qt::QueuedConnection);
    if (out.Stopped())
        return;
    if (out.Failed())
        outcome = CSaveOutcome::Failure(out.failure);
    if (!outcome.Saved()) {
        AfxMessageBox(DbNotSavedText(QStringLiteral("数据清零失败，数据没有改变："), outcome.message),
                      MB_OK | MB_ICONWARNING);
        return;
    }
    // the compaction ends the run
    AdminCompact(ctx);
}

namespace {

// The receipts' file: the context's chooser, else the open-file dialog on the program folder.
QString ChooseExchangeFile(const AdminContext& ctx, const QString& initial)
{
    if (ctx.chooseFile)
        return ctx.chooseFile(false, initial);
    if (AdminFileChooser())
        return AdminFileChooser()(false, initial);
    QFileDialog dlg(ctx.frame);
    dlg.setAcceptMode(QFileDialog::AcceptOpen);
    dlg.setFileMode(QFileDialog::ExistingFile);
    dlg.setDefaultSuffix(QStringLiteral("mdb"));
    dlg.setNameFilters({QStringLiteral("Text Files (*.mdb) (*.mdb)"), QStringLiteral("All File(*.*) (*)")});
    dlg.setDirectory(QFileInfo(initial).absolutePath());
    dlg.selectFile(QFileInfo(initial).fileName());
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return {};
    return dlg.selectedFiles().constFirst();
}

// An exchange command's work beside the window, with its stage and progress: its outcome,
// Stopped when the operator stopped it, or Failed with what went wrong.
CSaveOutcome RunExchangeJob(const AdminContext& ctx, const QString& title,
                            const std::function<CSaveOutcome(CJobProgress& job)>& work)
{
    CSaveOutcome outcome = CSaveOutcome::Done();
    const JobOutcome run = RunBesideWindow(ctx.frame, title, [&](CJobProgress& job) { outcome = work(job); });
    if (run.Stopped())
        return CSaveOutcome::Stop();
    if (run.Failed())
        return CSaveOutcome::Failure(run.failure);
    return outcome;
}

// An exchange command's outcome: a notice when it has one, or why nothing was done.
void ShowExchangeOutcome(const CSaveOutcome& outcome)
{
    if (outcome.message.isEmpty() || outcome.status == SaveStatus::Stopped)
        return;
    if (outcome.Saved())
        AfxMessageBox(outcome.message, MB_OK | MB_ICONINFORMATION);
    else
        AfxMessageBox(outcome.message, outcome.status == SaveStatus::Refused ? MB_OK : MB_OK | MB_ICONWARNING);
}

// A receiving command: the file chosen, then beside the window loaded (checked and copied
// into a file of the program's making) and merged by receive; the loaded file takes the
// exchange file's place only after a merge that succeeded. No closing message after a merge
// unless receive gives a notice.
void Receive(const AdminContext& ctx, const QString& title, const QString& prefix, const QString& tail,
             const std::function<CSaveOutcome(CDbConnection& main, CDbConnection& exchange, CJobProgress& job)>& receive)
{
    if (!CheckRight(RIGHT_FINANCE))
        return;
    CVendaronApp& app = ctx.app;
    const QString path =
        ChooseExchangeFile(ctx, app.m_strAppDir + Exchange::DatedName(prefix, QDate::currentDate(), tail));
    if (path.isEmpty())
        return;
    QString notKept;
    const CSaveOutcome outcome = RunExchangeJob(ctx, title, [&](CJobProgress& job) {
        Exchange::Loaded loaded = Exchange::LoadExchangeFile(app.m_strAppDir, path, &job);
        if (!loaded.file)
            return CSaveOutcome::Failure(QStringLiteral("无法打开接收的文件，没有接收任何数据：") + loaded.error);
        const CSaveOutcome received = receive(*app.m_pConnection, loaded.file->Conn(), job);
        if (received.Saved())
            notKept = loaded.file->Keep();
        return received;
    });
    ShowExchangeOutcome(outcome);
    if (!notKept.isEmpty())
        AfxMessageBox(QStringLiteral("数据已经接收，但接收的文件没有保存为Qelvo2.mdb：") + notKept, MB_OK | MB_ICONWARNING);
}

} // namespace

void AdminUploadSales(const AdminContext& ctx)
{
    if (!CheckRight(RIGHT_FINANCE))
        return;
    CVendaronApp& app = ctx.app;
    ShowExchangeOutcome(RunExchangeJob(ctx, QStringLiteral("进销数据上报"), [&app](CJobProgress& job) {
        return BranchUpload::Upload(*app.m_pConnection, app.m_strAppDir, app.m_strWarehouseName, QDate::currentDate(),
                                    &job);
    }));
}

void AdminReceiveBranch(const AdminContext& ctx)
{
    Receive(ctx, QStringLiteral("分店数据接收"), QString(), Exchange::kUploadTail,
            [](CDbConnection& main, CDbConnection& exchange, CJobProgress& job) {
                return BranchReceipt::Receive(main, exchange, nullptr, &job);
            });
}

void AdminSendStock(const AdminContext& ctx)
{
    if (!CheckRight(RIGHT_FINANCE))
        return;
    CVendaronApp& app = ctx.app;
    ShowExchangeOutcome(RunExchangeJob(ctx, QStringLiteral("库存数据下发"), [&app](CJobProgress& job) {
        return StockExchange::SendStock(*app.m_pConnection, app.m_strAppDir, app.m_strWarehouseName,
                                        QDate::currentDate(), &job);
    }));
}

void AdminReceiveStock(const AdminContext& ctx)
{
    Receive(ctx, QStringLiteral("库存数据接收"), Exchange::kHeadOffice, Exchange::kStockTail,
            [](CDbConnection& main, CDbConnection& exchange, CJobProgress& job) {
                return StockExchange::ReceiveStock(main, exchange, nullptr, &job);
            });
}
