#pragma once
// The application object: the one instance `theApp` holds the state every screen reads
// (connection, folders, account set, operator, company title, edition, navigation
// captions, process names, size formulas, bank names, pinyin table) and offers the
// database services that all screens call (field text in and out, validation, pinyin
// codes, warehouse lookups, operation log, category tree files, journal posting).
//
// Folders: m_strAppDir is the program's writable home (settings files, database,
// backups); m_strDataDir is the same folder in local mode, or the server's shared
// folder in network mode. Both end with "/".

#include "core/BuildEdition.h"
#include "core/Backup.h"
#include "core/SaveContext.h"
#include "core/WeekdayBackup.h"
#include "db/Connection.h"
#include "db/Recordset.h"

#include <QDateTime>
#include <QImage>
#include <QString>
#include <QVector>

#include <array>
#include <atomic>
#include <functional>
#include <memory>

constexpr int MAX_WAREHOUSES = 99;        // size of the warehouse tables
constexpr int OUTBAR_FOLDERS = 10;        // navigation folders
constexpr int OUTBAR_ITEMS = 20;          // captions per folder
constexpr int OPLOG_RETENTION_SECONDS = 604800;
constexpr int RIGHTS_ADMIN = 99;

struct PinyinEntry {
    QString pinyin;
    QString character;
};

class CVendaronApp {
public:
    CVendaronApp();
    ~CVendaronApp();
    CVendaronApp(const CVendaronApp&) = delete;
    CVendaronApp& operator=(const CVendaronApp&) = delete;

    // ---- Start-up and shut-down -------------------------------------------------------
    // The whole start-up: home folder preparation, connection, backups, settings lists,
    // warehouse tables, schema upgrades, pinyin table, login, caption table and main
    // window. False ends the program.
    bool InitInstance();
    int ExitInstance();
    // The part of the start-up that needs no window (everything before the login).
    // Returns false when the program must end (messages already shown).
    bool StartupBeforeLogin();
    // The caption table, after the login set g_nRights.
    void LoadCaptionTable();
    // Marks the operator offline and closes the connection (first step of the shut-down).
    void ShutdownDatabase();
    // Marks the first 用户密码 row whose 用户名 reads as user "离线", with the logout time in
    // 登录日期 when stampLogout is set. True when a row was found; database errors reach
    // the caller.
    bool MarkOperatorOffline(const QString& user, bool stampLogout);
    // Network mode: takes a newer program published in the update folder (SelfUpdate.h).
    // False when the new program was started and this process must end.
    bool CheckForUpdate();

    // Hooks that the windowed layers install: the login box (returns false when the
    // operator cancelled) and the creation of the main window.
    std::function<bool(CVendaronApp&)> m_pfnLogin;
    std::function<bool(CVendaronApp&)> m_pfnCreateMainWindow;
    std::function<bool(CVendaronApp&)> m_pfnNetworkSetup; // true on OK

    // Prepares the home folder on first use: template database made from the built-in
    // schema, the default account set's database copied from it, the pinyin table.
    // Returns false (with a message) when the folder cannot be written.
    bool PrepareHome();
    // The empty template's path (made from the built-in schema when missing).
    QString TemplatePath();
    // Creates a new database file from the built-in schema; throws CDbException.
    static void CreateDatabaseFromSchema(const QString& path);
    // Opens (or reopens) the connection on m_strDataDir + m_strSetPrefix + "Qelvo.mdb" (in
    // network mode the set's database on the server, made from the server's template when
    // the server has none yet, with the data folder's files served from it) and,
    // unless told otherwise, brings the database to the current schema (UpgradeSchema), so
    // that every database the program works on (start-up, account-set switch, a set made
    // from the template, a changed data folder) is upgraded. An upgrade error reaches the
    // caller like a connection error.
    void OpenConnection(bool upgrade = true);
    QString DatabasePath() const;
    // Brings the open database to the current schema (SchemaUpgrade::UpgradeSchema, all or
    // nothing); returns the number of changes, 0 when it was current.
    int UpgradeSchema();
    void LoadWarehouseTables();
    void LoadPinyinTable();
    void LoadProcessNames();
    void LoadSizeFormulas();
    // The rolling copy of the default set's database for today's weekday, made with the
    // online copy (a consistent copy, checked, then renamed into place); a copy that
    // cannot be made is reported and retried at the next start. Removes tomorrow's copy
    // so that tomorrow's first start makes a fresh one.
    void MakeWeekdayBackup();
    Backup::CopyOptions m_backupOptions; // tests shorten the wait for a busy database
    // The start-up's copy: on a thread of its own, so that the login box comes at once (a
    // database that the start-up is about to upgrade is copied first, before the upgrade).
    // It reads the database through a connection of its own.
    void StartWeekdayBackup();
    // Waits for the start-up's copy; with cancel it is ended first (its partial file is
    // removed, today's copy stays as it was). Returns the failure to report (empty: none).
    QString FinishWeekdayBackup(bool cancel);
    bool IsWeekdayBackupRunning() const;
    // The status bar's text while the copy runs ("正在备份今天的数据… 40%"), empty otherwise.
    QString WeekdayBackupStatus() const;
    // The failure of the finished background copy, once (empty when there is none).
    QString TakeWeekdayBackupFailure();
    // The data folder of network mode for a server text: a local folder of the home that
    // mirrors the files the server keeps for the account set (ServerFiles.h).
    static QString NetworkDataDir(const QString& server);
    // Network mode on a database server: the account set's database is on the server named
    // by m_strServer (ServerSets.h), the data folder's files too.
    bool IsServerMode() const { return m_bNetwork && !m_strServer.isEmpty(); }

    // What a save needs of the logged-in operator (connection, operator, warehouse, rights,
    // home folder, default unit, pinyin codes), for the save layer.
    CSaveContext SaveContext() const;

    // ---- Field text and validation (RecordFields.h holds the same without the object) ---
    QString GetFieldText(const CRecordset& rs, const QString& field) const;
    QString GetFieldText(const CRecordset& rs, int index) const;
    // The text GetFieldText gives for a value of a field of the given kind (views that
    // read rows on demand with CRecordset::GetValueAt).
    QString FieldValueText(const QVariant& value, int type) const;
    // Writes value into the field of the current row after the checks of the field's kind
    // (numbers and dates through the one reader, ValueText). Returns the refusal, the
    // message the screen shows ("数量:abc数据中有非法字符!"); empty when the value was
    // written or left (a null field given an empty text, or a null value). Nothing is
    // written when refused, and nothing is shown: the caller stops its save and shows it.
    [[nodiscard]] QString SetFieldValue(CRecordset& rs, const QString& field, const QVariant& value);
    // The same checks for a value of the field f (a non-empty text) written without a
    // recordset: the value to store in *toWrite (null for an empty date), or the refusal.
    [[nodiscard]] QString FieldWriteValue(const CDbField& f, const QVariant& value, QVariant* toWrite) const;
    // True for a decimal number or an empty text (ValueText::ReadDecimal); a lone "-" gives
    // the refusal "数字中只有一个'-'号" in *refusal when asked for.
    // SetFieldValue inside a write: a refusal is thrown as a CDbException carrying its
    // message, so that the unit of work rolls back and the caller's handler shows it.
    void WriteFieldValue(CRecordset& rs, const QString& field, const QVariant& value);
    bool IsNumber(const QString& text, QString* refusal = nullptr) const;
    bool IsDate(const QString& text) const;
    QString GetPinyinCode(const QString& text) const;
    bool SavePictureFile(CRecordset& rs, const QString& path);
    bool TableExists(const QString& name);
    QString GetWarehouseName(const QString& code) const;
    QString GetWarehouseCode(const QString& name) const;
    void WriteOperationLog(const QString& oper, const QString& module, const QString& content);
    QString MidBytes(const QString& text, int from, int to) const;
    bool FileExists(const QString& path) const;
    QDateTime ParseDate(const QString& text) const;
    int DaysInMonth(int year, int month) const;

    // ---- Category tree files ------------------------------------------------------------
    // (read by TreeFile::Read, core/TreeFile.h; shown in a tree by LoadTreeFile, common/TreeWidgetFile.h)
    // The operator's copy of a category tree file, folder + operator + fileName; the empty
    // path (no file) when the operator's name fails the file-name check (TextFile.h), so
    // that no name read from the database puts a file outside the folder.
    QString OperatorCopyPath(const QString& folder, const QString& fileName) const;
    // Writes the operator's copy of the data folder's tree file with the warehouses he may
    // not see left out (in network mode also into the program folder); nothing for a name
    // that fails the check.
    void WriteOperatorTreeCopy(const QString& fileName, const std::array<bool, 8>& warehouseFlags);
    // The operator's copy as WriteOperatorTreeCopy writes it (CR LF lines); ok is false when
    // the data folder's file cannot be read.
    QByteArray OperatorTreeCopyBytes(const QString& fileName, const std::array<bool, 8>& warehouseFlags,
                                     bool* ok = nullptr) const;

    // ---- Finance journal ----------------------------------------------------------------
    // The journal column of an account display name (the journal is written only by the
    // save layer's CJournalWriter).
    QString GetBankColumn(const QString& bankName);

    // ---- State --------------------------------------------------------------------------
    QString m_strOutbarItem[OUTBAR_FOLDERS * OUTBAR_ITEMS];
    QString m_strSetPrefix;
    QString m_strProcessName[8];
    int m_nProcessCount = 8;
    QString m_strSizeFormula[100];
    int m_nSizeFormulaCount = 0;
    QString m_strBankName[5];
    QString m_strLastBankColumn, m_strLastBankName;
    int m_nLastBankIndex = 0;
    QString m_strCompany;
    // the edition this program was built as (BuiltTradingEdition, core/BuildEdition.h): 1 the
    // trading edition, 0 the production edition
    int m_bTradingEdition = BuiltTradingEdition();
    QString m_strWarehouseCode, m_strWarehouseName;
    QString m_strLastLoginDate;
    int m_bStockInAdds = 0, m_bStockOutSubtracts = 0, m_bPurchaseAdds = 0, m_bSaleSubtracts = 0;
    QString m_strUser;
    QString m_strPassword; // never holds the typed password after the login
    QVector<PinyinEntry> m_arrPinyin;
    std::unique_ptr<CDbConnection> m_pConnection;
    QString m_strDataDir;
    QString m_strAppDir;
    int m_bNetwork = 0;
    QString m_strServer; // server text read at start-up
    QString m_strWeekday[7];
    QDateTime m_timeStart;

private:
    void BuildPinyinIndex();
    // The day's copy of the database at source (a file, or a server location) into the data
    // folder; error receives the reason of a failure.
    static WeekdayBackup::Result RunWeekdayBackup(const QString& dataDir, const QDateTime& now, const QString& source,
                                                 bool server, const Backup::CopyOptions& options,
                                                 const std::atomic<bool>* cancel, QString* error);
    struct BackgroundBackup;
    std::unique_ptr<BackgroundBackup> m_pBackup;
    QHash<quint16, char> m_pinyinIndex; // GBK code → first pinyin letter (first entry wins)
};

extern CVendaronApp theApp;

// Login state shared by all screens.
extern int g_nRights;
extern int g_nWarehouseCount;
extern QString g_strWarehouseCode[MAX_WAREHOUSES];
extern QString g_strWarehouseName[MAX_WAREHOUSES];
extern QImage g_picPrintLogo;

// The default home folder (XDG data folder of the program), with a trailing "/".
QString DefaultHomeDir();
