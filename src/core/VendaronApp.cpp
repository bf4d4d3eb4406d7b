// The application object: construction, start-up steps that need no window, shut-down.
#include "core/VendaronApp.h"

#include "db/DbErrors.h"
#include "db/DbOpen.h"
#include "db/PgEngine.h"

#include "core/AccountSets.h"
#include "core/AtomicFile.h"
#include "core/Backup.h"
#include "core/SelfUpdate.h"
#include "core/Gbk.h"
#include "core/MessageBox.h"
#include "core/OutbarLayout.h"
#include "core/Passwords.h"
#include "core/SchemaUpgrade.h"
#include "core/ServerFiles.h"
#include "core/ServerSets.h"
#include "core/TextFile.h"
#include "core/WeekdayBackup.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QRegularExpression>
#include <QLinearGradient>
#include <QStandardPaths>

#include <thread>

namespace {

// Every local time made from a date text asks the C library for the zone's offset; with TZ
// unset the library looks at the zone file again on each call (a file-system call for every
// date of every line). Naming the same file once lets it keep the zone it read.
const bool g_zoneNamed = [] {
    if (!qEnvironmentVariableIsSet("TZ") && QFile::exists(QStringLiteral("/etc/localtime")))
        qputenv("TZ", ":/etc/localtime");
    return true;
}();

} // namespace

CVendaronApp theApp;
int g_nRights = 0;
int g_nWarehouseCount = 0;
QString g_strWarehouseCode[MAX_WAREHOUSES];
QString g_strWarehouseName[MAX_WAREHOUSES];
QImage g_picPrintLogo;

namespace {

const char* const kTradingCaptions[][8] = {
    {"进货", "进货结单/退货", "进货查询"},
    {"销售", "销售结单/退货", "销售查询", "销售月查询", "售后登记"},
    {"当前仓库", "入库", "入库单查询", "出库", "出库单查询", "出入库查询"},
    {"应收帐款", "应付帐款", "今日明细", "消费明细", "员工考勤", "员工加班", "员工工资"},
    {"物品名称", "供应商", "客户", "员工", "仓库"},
    {"公司信息", "数据备份", "数据恢复", "初始化数据", "库存数据下发", "分店数据接收"},
    {"订单", "订单查询"},
};

const char* const kProductionCaptions[][8] = {
    {}, // folder 0 depends on the company title
    {"生产计划日表", "生产计划月表", "派工", "验收", "统计", "员工考勤", "员工加班"},
    {"配件单", "配件单查询", "配件派工", "配件验收", "配件统计"},
    {"采购", "采购单查询", "生成采购计划", "修改采购计划", "外购", "外购结单/退货", "外购查询"},
    {"进货", "进货结单/退货", "进货查询"},
    {"销售", "销售结单/退货", "销售查询", "销售月查询", "售后登记", "售后统计"},
    {"当前仓库", "入库", "入库单查询", "出库", "出库单查询", "出入库查询"},
    {"应收帐款", "应付帐款", "今日明细", "消费明细", "员工工资"},
    {"物品名称", "供应商", "客户", "员工", "仓库", "工序", "工序-工资"},
    {"公司信息", "数据备份", "数据恢复", "初始化数据", "成本核算", "产品构成"},
};

void MakeDefaultBackground(const QString& path)
{
    QImage img(1280, 800, QImage::Format_RGB32);
    QPainter p(&img);
    QLinearGradient g(0, 0, 0, img.height());
    g.setColorAt(0, QColor(0xE8, 0xF0, 0xF8));
    g.setColorAt(1, QColor(0xB8, 0xCC, 0xE0));
    p.fillRect(img.rect(), g);
    p.end();
    QByteArray jpg;
    QBuffer buffer(&jpg);
    if (buffer.open(QIODevice::WriteOnly) && img.save(&buffer, "JPG"))
        AtomicFile::Write(path, jpg);
}

const QRegularExpression kLeadingBlanks(QStringLiteral("^ +"));

// Removes anything that looks like a password setting from a message.
QString ScrubSecrets(QString text)
{
    static const QRegularExpression pw(QStringLiteral("password\\s*=\\s*('(\\\\.|[^'])*'|\\S+)"),
                                       QRegularExpression::CaseInsensitiveOption);
    return text.replace(pw, QStringLiteral("password=***"));
}

} // namespace

QString DefaultHomeDir()
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.local/share");
    return base + QStringLiteral("/vendaron/");
}

struct CVendaronApp::BackgroundBackup {
    std::thread thread;
    std::atomic<bool> cancel{false};
    std::atomic<bool> done{false};
    QString error;      // set by the thread before done
    QString failure;    // what is still to report
    QString todayPath;  // the copy being made
    qint64 sourceSize = 0;
};

CVendaronApp::CVendaronApp() = default;

CVendaronApp::~CVendaronApp()
{
    FinishWeekdayBackup(true);
    if (m_pConnection)
        m_pConnection->Close();
}

QString CVendaronApp::NetworkDataDir(const QString& server)
{
    QString safe;
    for (const QChar c : server.trimmed())
        safe += c.isLetterOrNumber() || c == QLatin1Char('.') || c == QLatin1Char('-') ? c : QLatin1Char('_');
    QString home = theApp.m_strAppDir;
    if (home.isEmpty())
        home = DefaultHomeDir();
    if (!home.endsWith(QLatin1Char('/')))
        home += QLatin1Char('/');
    return home + QStringLiteral("网络数据/") + safe + QLatin1Char('/');
}

QString CVendaronApp::DatabasePath() const
{
    if (IsServerMode())
        return ServerSets::Location(m_strServer, m_strSetPrefix);
    return m_strDataDir + m_strSetPrefix + QStringLiteral("Qelvo.mdb");
}

void CVendaronApp::CreateDatabaseFromSchema(const QString& path)
{
    const QString tmp = Backup::TemporaryNameBeside(path);
    QFile::remove(tmp);
    SchemaUpgrade::CreateDatabase(tmp);
    // an account set holds the operators' password hashes: the owner's only
    QString why;
    if (!AtomicFile::Install(tmp, path, &why, 0600))
        throw CDbException(why);
}

QString CVendaronApp::TemplatePath()
{
    const QString path = m_strAppDir + QStringLiteral("Qelvo空.mdb");
    if (!QFileInfo(path).isFile())
        CreateDatabaseFromSchema(path);
    return path;
}

bool CVendaronApp::PrepareHome()
{
    if (!QDir().mkpath(m_strAppDir)) {
        AfxMessageBox(QStringLiteral("无法创建数据目录“%1”！").arg(m_strAppDir));
        return false;
    }
    // the databases, their copies and the server dumps hold the operators' password hashes:
    // the home is its owner's only
    QFile::setPermissions(m_strAppDir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const bool firstRun = !QFileInfo(m_strAppDir + QStringLiteral("Qelvo.mdb")).exists();
    try {
        if (firstRun) {
            const QString first = m_strAppDir + QStringLiteral("Qelvo.mdb");
            TextFile::CopyFile(TemplatePath(), first);
            Backup::MakePrivate(first);
            const QString refusal = AccountSets::CheckTemplateFile(first);
            if (!refusal.isEmpty()) {
                QFile::remove(first);
                AfxMessageBox(refusal);
                return false;
            }
        } else
            TemplatePath();
    } catch (const CDbException& e) {
        AfxMessageBox(QStringLiteral("连接数据库失败!\r\n错误信息:%1").arg(e.Description()));
        return false;
    }
    if (!QFileInfo(m_strAppDir + QStringLiteral("py_gb.txt")).exists())
        TextFile::CopyFile(QStringLiteral(":/py_gb.txt"), m_strAppDir + QStringLiteral("py_gb.txt"));
    // the cutting-list template of the order query's EXCEL command
    if (!QFileInfo(m_strAppDir + QStringLiteral("尺寸模板.xlsx")).exists())
        TextFile::CopyFile(QStringLiteral(":/尺寸模板.xlsx"), m_strAppDir + QStringLiteral("尺寸模板.xlsx"));
    // the cost-sheet template of the cost screen's 生成EXCEL表 (the firm may put its own in its place)
    if (!QFileInfo(m_strAppDir + QStringLiteral("成本核算表.xlsx")).exists())
        TextFile::CopyFile(QStringLiteral(":/成本核算表.xlsx"), m_strAppDir + QStringLiteral("成本核算表.xlsx"));
    // every file of a first start that is missing is put in place, also beside a set brought
    // from elsewhere
    if (!QFileInfo(m_strAppDir + QStringLiteral("背景.jpg")).exists())
        MakeDefaultBackground(m_strAppDir + QStringLiteral("背景.jpg"));
    return true;
}

void CVendaronApp::OpenConnection(bool upgrade)
{
    if (!m_pConnection)
        m_pConnection = std::make_unique<CDbConnection>();
    // the files of the previous database go back to it before the connection moves
    ServerFiles::Detach();
    if (!IsServerMode()) {
        // the set's name becomes part of the file's path
        if (!m_strSetPrefix.isEmpty() && !TextFile::IsSafeFileNamePart(m_strSetPrefix))
            throw CDbException(QStringLiteral("套帐名称“%1”不能用作文件名。").arg(m_strSetPrefix));
        // an emptied file (0 bytes) is no account set: opening it would make a new empty
        // set with the administrator on the default password, over the lost data
        const QFileInfo file(DatabasePath());
        if (file.isFile() && file.size() == 0)
            throw CDbException(QStringLiteral("帐套数据库“%1”是空文件(0字节)，数据已丢失。\r\n"
                                              "请从备份“Qelvo备份(星期…).mdb”恢复。")
                                   .arg(DatabasePath()));
        m_pConnection->Open(DatabasePath());
        if (upgrade)
            UpgradeSchema();
        return;
    }
    // The server's first workstation makes the template and the default set.
    if (m_strSetPrefix.isEmpty() && !ServerSets::Exists(m_strServer, m_strSetPrefix))
        ServerSets::Create(m_strServer, m_strSetPrefix);
    m_pConnection->Open(DatabasePath());
    if (upgrade)
        UpgradeSchema();
    // the shared files' table before the files are read (one look at the stamp when present)
    SchemaUpgrade::CreateServerObjects(*m_pConnection);
    ServerFiles::Attach(m_pConnection.get(), m_strDataDir);
    // the pinyin table comes with the program; a server without one gets it
    const QString pinyin = m_strDataDir + QStringLiteral("py_gb.txt");
    if (!TextFile::Exists(pinyin))
        TextFile::CopyFile(QStringLiteral(":/py_gb.txt"), pinyin);
}

int CVendaronApp::UpgradeSchema()
{
    return SchemaUpgrade::UpgradeSchema(*m_pConnection);
}

void CVendaronApp::LoadWarehouseTables()
{
    g_nWarehouseCount = 0;
    CRecordset rs;
    rs.Open(*m_pConnection, QStringLiteral("SELECT * FROM 仓库"));
    for (; !rs.IsEOF() && g_nWarehouseCount < MAX_WAREHOUSES; rs.MoveNext()) {
        const int n = g_nWarehouseCount;
        g_strWarehouseCode[n] = GetFieldText(rs, QStringLiteral("仓库代号"));
        g_strWarehouseName[n] = GetFieldText(rs, QStringLiteral("仓库名称"));
        if (g_strWarehouseName[n] == QStringLiteral("门店"))
            AfxMessageBox(QStringLiteral("仓库名称不能叫“门店”，请改为“门店仓库或门头”！"));
        ++g_nWarehouseCount;
    }
    for (int i = g_nWarehouseCount; i < MAX_WAREHOUSES; ++i) {
        g_strWarehouseCode[i].clear();
        g_strWarehouseName[i].clear();
    }
}

void CVendaronApp::LoadPinyinTable()
{
    m_arrPinyin.clear();
    QFile f(m_strDataDir + QStringLiteral("py_gb.txt"));
    if (f.open(QIODevice::ReadOnly)) {
        const QList<QByteArray> lines = TextFile::SplitLines(f.readAll());
        m_arrPinyin.reserve(lines.size());
        for (const QByteArray& line : lines) {
            const int blank = int(line.indexOf(' '));
            // exactly one two-byte character, one blank, then the pinyin
            if (blank != 2 || !Gbk::IsLeadByte(static_cast<unsigned char>(line[0]))
                || static_cast<unsigned char>(line[1]) < 0x40)
                continue;
            const QByteArray pinyin = line.mid(3).trimmed();
            if (pinyin.isEmpty())
                continue;
            m_arrPinyin.append({QString::fromLatin1(pinyin), Gbk::Decode(line.left(2))});
        }
    }
    BuildPinyinIndex();
}

void CVendaronApp::LoadProcessNames()
{
    bool ok = false;
    const QStringList names = TextFile::ReadNonBlankLines(m_strDataDir + QStringLiteral("工序名称.txt"), 7, true, &ok);
    if (!ok)
        return;
    m_nProcessCount = 0;
    for (const QString& n : names)
        m_strProcessName[m_nProcessCount++] = n;
    m_strProcessName[m_nProcessCount] = QStringLiteral("入库");
    for (int i = m_nProcessCount + 1; i < 8; ++i)
        m_strProcessName[i].clear();
}

void CVendaronApp::LoadSizeFormulas()
{
    m_nSizeFormulaCount = 0;
    for (const QString& l : TextFile::ReadNonBlankLines(m_strDataDir + QStringLiteral("尺寸公式.txt"), 100, false))
        m_strSizeFormula[m_nSizeFormulaCount++] = l;
}

bool CVendaronApp::StartupBeforeLogin()
{
    // 1. folders and the weekday names
    if (m_strAppDir.isEmpty())
        m_strAppDir = DefaultHomeDir();
    if (!m_strAppDir.endsWith(QLatin1Char('/')))
        m_strAppDir += QLatin1Char('/');
    m_strDataDir = m_strAppDir;
    const char* const days[7] = {"星期天", "星期一", "星期二", "星期三", "星期四", "星期五", "星期六"};
    for (int i = 0; i < 7; ++i)
        m_strWeekday[i] = QString::fromUtf8(days[i]);
    m_timeStart = QDateTime::currentDateTime();
    if (!PrepareHome())
        return false;

    // 2. the home-view background
    if (!QFileInfo::exists(m_strAppDir + QStringLiteral("背景.jpg")))
        AfxMessageBox(QStringLiteral("无“背景.jpg”文件，请检查目录设置！"));

    // 3. defaults
    const char* const processes[8] = {"裁剪", "缝纫", "下弯料", "下直料", "组装", "打底", "扪工", "入库"};
    for (int i = 0; i < 8; ++i)
        m_strProcessName[i] = QString::fromUtf8(processes[i]);
    m_nProcessCount = 8;
    const char* const banks[5] = {"活期", "定期", "信用卡", "银行1", "银行2"};
    for (int i = 0; i < 5; ++i)
        m_strBankName[i] = QString::fromUtf8(banks[i]);
    m_nLastBankIndex = 0;
    GetBankColumn(QStringLiteral("活期"));

    for (;;) {
        // 4. local or network mode
        m_bNetwork = 0;
        m_strServer = TextFile::TrimRight(TextFile::ReadFirstLine(m_strDataDir + QStringLiteral("服务器IP.txt")));
        if (!m_strServer.trimmed().isEmpty()) {
            m_strDataDir = NetworkDataDir(m_strServer);
            m_bNetwork = 1;
        } else {
            m_strServer.clear();
        }
        // A database file on a network share: SQLite's locks do not hold there, and files
        // shared that way end up damaged. Such a setup belongs on a database server.
        if (!IsServerMode() && DbIsNetworkFilesystem(DatabasePath())) {
            AfxMessageBox(QStringLiteral("帐套数据库“%1”位于网络文件系统(%2)上，多台电脑通过网络共用数据库文件会损坏数据！\r\n"
                                         "多台电脑共用数据时，请在服务器上安装 PostgreSQL，并在“设置网络”中填写服务器地址。")
                              .arg(DatabasePath(), DbFilesystemKind(DatabasePath())));
            return false;
        }
        try {
            // 5. the connection (upgraded in step 12, after the backup copy of step 6)
            OpenConnection(false);
            // what a copy, a compaction or a restore killed halfway (or cut by a power loss)
            // left behind: the files of processes gone, and a server's unfinished restores
            Backup::RemoveLeftoverTemporariesIn(m_strAppDir);
            if (m_strDataDir != m_strAppDir)
                Backup::RemoveLeftoverTemporariesIn(m_strDataDir);
            if (IsServerMode())
                Backup::RemoveLeftoverRestores(ServerSets::Conninfo(m_strServer, QStringLiteral("postgres")));
            // and what an update killed halfway left beside the program
            RemoveUpdateLeftovers(QCoreApplication::applicationFilePath(), CompanionPath());
            // 6. the update check (network mode), then the weekday backup copy
            if (m_bNetwork && !CheckForUpdate())
                return false;
            StartWeekdayBackup();
            // 7. the default set's bank names become the working copy when it is missing
            const QString bankCopy = m_strDataDir + QStringLiteral("Qelvo银行名称.txt");
            const QString bankWork = m_strDataDir + QStringLiteral("银行名称.txt");
            if (QFileInfo::exists(bankCopy) && !QFileInfo::exists(bankWork))
                TextFile::CopyFile(bankCopy, bankWork);
            // 8., 9. process names and size formulas
            LoadProcessNames();
            LoadSizeFormulas();
            // 10. print logo and company title
            g_picPrintLogo = QImage();
            const QString logo = m_strDataDir + QStringLiteral("logoPrint.bmp");
            if (QFileInfo(logo).isReadable())
                g_picPrintLogo.load(logo);
            bool hasInfo = false;
            const QString company = TextFile::ReadFirstLine(m_strDataDir + QStringLiteral("Info.txt"), &hasInfo);
            if (hasInfo)
                m_strCompany = TextFile::TrimRight(company);
            // 11. warehouse tables
            LoadWarehouseTables();
            // 12. schema upgrades
            UpgradeSchema();
            break;
        } catch (const CDbException& e) {
            if (m_bNetwork) {
                // the server and the database, and the server's reason (libpq's messages
                // carry no password; a conninfo never reaches them)
                // the description says what to do (server off, address, .pgpass …)
                const QString why = DbErrorAdvice(e.Kind()).isEmpty()
                    ? QStringLiteral("错误信息:") + e.Description()
                    : e.Description();
                AfxMessageBox(ServerSets::Describe(m_strServer, m_strSetPrefix)
                              + QStringLiteral("\r连接网络上的数据库失败!\r\r") + ScrubSecrets(why)
                              + QStringLiteral("\r\n要使用本地数据，请不要输入IP地址！"));
                if (!m_pfnNetworkSetup || !m_pfnNetworkSetup(*this))
                    return false;
                m_strDataDir = m_strAppDir;
                continue;
            }
            AfxMessageBox(QStringLiteral("连接数据库失败!\r\n错误信息:%1").arg(e.Description()));
            return false;
        }
    }
    // the password settings of the workstation's own folder (never the server's shared
    // files): written at the first start, reported when they cannot be read (the master
    // password is then off)
    const QString passwordNotice = Passwords::PrepareSettings(m_strAppDir);
    if (!passwordNotice.isEmpty())
        AfxMessageBox(passwordNotice, MB_OK | MB_ICONWARNING);
    // 13. pinyin table
    LoadPinyinTable();
    return true;
}

WeekdayBackup::Result CVendaronApp::RunWeekdayBackup(const QString& dataDir, const QDateTime& now,
                                                     const QString& source, bool server,
                                                     const Backup::CopyOptions& options,
                                                     const std::atomic<bool>* cancel, QString* error)
{
    // Today's copy, consistent even while other workstations write (a copy in one read
    // transaction of the file, or a dump of the server database), checked and renamed into
    // place; a copy left from an earlier week is replaced, tomorrow's is removed
    // (WeekdayBackup.h). The copy reads through a connection of its own.
    const auto copy = [&](const QString& target, QString* reason) {
        bool ok = false;
        if (server) {
            try {
                CDbConnection own;
                own.Open(source);
                ok = own.DumpServerDatabase(target, reason);
                own.Close();
            } catch (const CDbException& e) {
                *reason = e.Description();
            }
        } else {
            ok = Backup::CopyDatabaseFile(source, target, reason, options);
        }
        if (ok && cancel && *cancel) {
            *reason = QStringLiteral("程序已结束，备份没有做完");
            return false;
        }
        return ok;
    };
    const auto check = [server](const QString& path, QString* why) {
        if (!server)
            return Backup::HoldsAccountSet(path, why);
        // pg_dump's custom format begins with its signature
        QFile f(path);
        if (f.open(QIODevice::ReadOnly) && f.read(5) == "PGDMP")
            return true;
        *why = QStringLiteral("不是完整的服务器数据库备份");
        return false;
    };
    return WeekdayBackup::Rotate(dataDir, now, copy, error, check);
}

namespace {

QString BackupFailureText(const QString& dataDir, const QDateTime& now, const QString& error)
{
    const QString today = WeekdayBackup::CopyPath(dataDir, WeekdayBackup::WeekdayOf(now));
    return QStringLiteral("今天的数据备份“%1”没有做成：%2\r\n下次启动程序时会再做。").arg(QFileInfo(today).fileName(), error);
}

} // namespace

void CVendaronApp::MakeWeekdayBackup()
{
    QString error;
    const bool server = m_pConnection->IsServer();
    const QString source = server ? DatabasePath() : m_pConnection->Path();
    if (RunWeekdayBackup(m_strDataDir, m_timeStart, source, server, m_backupOptions, nullptr, &error)
        == WeekdayBackup::Result::Failed)
        AfxMessageBox(BackupFailureText(m_strDataDir, m_timeStart, error), MB_OK | MB_ICONWARNING);
}

void CVendaronApp::StartWeekdayBackup()
{
    FinishWeekdayBackup(true);
    // a database about to be upgraded is copied as it is now, before the upgrade
    if (SchemaUpgrade::StoredVersion(*m_pConnection) < SCHEMA_VERSION) {
        MakeWeekdayBackup();
        return;
    }
    auto job = std::make_unique<BackgroundBackup>();
    const bool server = m_pConnection->IsServer();
    const QString source = server ? DatabasePath() : m_pConnection->Path();
    job->todayPath = WeekdayBackup::CopyPath(m_strDataDir, WeekdayBackup::WeekdayOf(m_timeStart));
    job->sourceSize = server ? 0 : QFileInfo(source).size();
    BackgroundBackup* j = job.get();
    const QString dataDir = m_strDataDir;
    const QDateTime now = m_timeStart;
    const Backup::CopyOptions options = m_backupOptions;
    // marked before the thread starts: a restore asked for at once already waits for it
    WeekdayBackup::MarkOwnCopy(true);
    job->thread = std::thread([j, dataDir, now, source, server, options] {
        QString error;
        if (RunWeekdayBackup(dataDir, now, source, server, options, &j->cancel, &error) == WeekdayBackup::Result::Failed
            && !j->cancel)
            j->error = BackupFailureText(dataDir, now, error);
        j->done = true;
        WeekdayBackup::MarkOwnCopy(false);
    });
    m_pBackup = std::move(job);
}

QString CVendaronApp::FinishWeekdayBackup(bool cancel)
{
    if (!m_pBackup)
        return {};
    if (cancel) {
        m_pBackup->cancel = true;
        Backup::CancelRunningCopies();
    }
    if (m_pBackup->thread.joinable())
        m_pBackup->thread.join();
    const QString error = m_pBackup->error;
    m_pBackup.reset();
    return error;
}

bool CVendaronApp::IsWeekdayBackupRunning() const
{
    return m_pBackup && !m_pBackup->done;
}

QString CVendaronApp::WeekdayBackupStatus() const
{
    if (!IsWeekdayBackupRunning())
        return {};
    // what the copy has written so far: its files beside today's copy
    const QFileInfo today(m_pBackup->todayPath);
    qint64 written = 0;
    const QString mine = today.fileName() + QStringLiteral(".%1.").arg(QCoreApplication::applicationPid());
    for (const QFileInfo& f : today.absoluteDir().entryInfoList(QDir::Files))
        if (f.fileName().startsWith(mine))
            written += f.size();
    QString text = QStringLiteral("正在备份今天的数据…");
    if (m_pBackup->sourceSize > 0)
        text += QStringLiteral(" %1%").arg(qMin<qint64>(99, written * 100 / m_pBackup->sourceSize));
    else if (written > 0)
        text += QStringLiteral(" %1 KB").arg(written / 1024);
    return text;
}

QString CVendaronApp::TakeWeekdayBackupFailure()
{
    if (!m_pBackup || !m_pBackup->done)
        return {};
    return FinishWeekdayBackup(false);
}

void CVendaronApp::LoadCaptionTable()
{
    for (QString& s : m_strOutbarItem)
        s.clear();
    bool ok = false;
    const QStringList lines = TextFile::ReadLines(m_strAppDir + QStringLiteral("Config.txt"), &ok);
    if (ok && g_nRights != RIGHTS_ADMIN) {
        int folder = -1, item = 0;
        for (const QString& line : lines) {
            bool indented = false;
            // the caption table, unlike the outlook bar, also drops blanks after the indentation
            const QString text = TextFile::TrimRight(
                OutbarLayoutRules::StripLayoutIndent(line, indented).remove(kLeadingBlanks));
            if (text.isEmpty())
                continue;
            if (!indented) {
                ++folder;
                item = 0;
                continue;
            }
            if (folder < 0 || folder >= OUTBAR_FOLDERS || item >= OUTBAR_ITEMS)
                continue;
            m_strOutbarItem[folder * OUTBAR_ITEMS + item++] = text;
        }
        return;
    }
    if (m_bTradingEdition) {
        for (int f = 0; f < 7; ++f)
            for (int i = 0; i < 8 && kTradingCaptions[f][i]; ++i)
                m_strOutbarItem[f * OUTBAR_ITEMS + i] = QString::fromUtf8(kTradingCaptions[f][i]);
        return;
    }
    QStringList first{QStringLiteral("订单"), QStringLiteral("订单查询"), QStringLiteral("生产单查询")};
    if (m_strCompany.contains(QLatin1String("Lumeo")))
        first << QStringLiteral("装修单") << QStringLiteral("装修单查询");
    first << QStringLiteral("我的查询");
    for (int i = 0; i < first.size(); ++i)
        m_strOutbarItem[i] = first[i];
    for (int f = 1; f < 10; ++f)
        for (int i = 0; i < 8 && kProductionCaptions[f][i]; ++i)
            m_strOutbarItem[f * OUTBAR_ITEMS + i] = QString::fromUtf8(kProductionCaptions[f][i]);
}

bool CVendaronApp::InitInstance()
{
    if (!StartupBeforeLogin())
        return false;
    // 14. login
    if (!m_pfnLogin || !m_pfnLogin(*this) || m_strUser.isEmpty())
        return false;
    // 15. caption table
    LoadCaptionTable();
    // 17.–20. the main window
    if (m_pfnCreateMainWindow)
        return m_pfnCreateMainWindow(*this);
    return true;
}

void CVendaronApp::ShutdownDatabase()
{
    // a copy still running ends here and leaves no partial file
    FinishWeekdayBackup(true);
    if (!m_pConnection || !m_pConnection->IsOpen())
        return;
    try {
        if (!m_strUser.isEmpty())
            MarkOperatorOffline(m_strUser, true);
    } catch (const CDbException&) {
        // the program is ending; the offline mark is best effort
    }
    ServerFiles::Detach();
    m_pConnection->Close();
}

bool CVendaronApp::MarkOperatorOffline(const QString& user, bool stampLogout)
{
    CRecordset rs;
    rs.Open(*m_pConnection, QStringLiteral("SELECT * FROM 用户密码"));
    for (; !rs.IsEOF(); rs.MoveNext()) {
        if (GetFieldText(rs, QStringLiteral("用户名")) != user)
            continue;
        if (stampLogout)
            rs.SetValue(QStringLiteral("登录日期"), QDateTime::currentDateTime());
        rs.SetValue(QStringLiteral("备注"), QStringLiteral("离线"));
        rs.Update();
        return true;
    }
    return false;
}

int CVendaronApp::ExitInstance()
{
    ShutdownDatabase();
    // the server connections kept for making and dropping account sets end with the program
    CPgEngine::CloseMaintenanceConnections();
    g_picPrintLogo = QImage();
    return 0;
}
