#pragma once
// The exchange database: the file "Qelvo2.mdb" in the program folder that carries one day's
// business data from a branch to the head office (upload and receipt of branch data) and the
// head office's products to the branches (stock dispatch and stock receipt). Window-free:
// the commands of AdminCommands choose files, run these steps beside the window and show
// the outcome.
//
// The file is always an SQLite database, also when the account set lives on a server, and
// has no password. Its twelve tables (进货单, 进货明细, 销货单, 销货明细, 出入库单, 出入库明细,
// 出入库明细原编码, 收支明细表, 分店变动, 分店加货单, 分店加货明细, 产品) are made from the
// account-set template, so their columns and column order equal those of the main database. Rows are copied by position
// (CopyRowByPosition), so before anything is copied CheckExchangeLayout compares the column
// names and order of all twelve tables with the main database.
//
// The program never writes into a file it did not make, nor reads one whose schema it did not
// make:
//   - every sending command fills a new file made from the template beside the exchange
//     file, compacts it, and only then puts it in the exchange file's place and saves the
//     dated copy ("<prefix>(2013年11月19日)<tail>"); whatever the exchange file held before
//     (a received file, a file changed by hand) is never read nor sent on;
//   - a received file is copied, the copy checked (a sound SQLite file whose schema holds
//     this version's exchange tables with their columns in order, and nothing else: no
//     trigger, view, other table, column or index), and its rows copied into a new file made
//     from the template; the receipt reads that file, which takes the exchange file's place
//     only when the receipt has succeeded. A refused or failed receipt leaves the exchange
//     file as it was.

#include "admin/Compaction.h"
#include "save/SaveOutcome.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <functional>
#include <memory>

class CDbConnection;
class CJobProgress;
class CRecordset;
struct CDbField;

namespace Exchange {

// ---- Names ------------------------------------------------------------------------------------
inline const QString kFileName = QStringLiteral("Qelvo2.mdb");
inline const QString kCompactName = QStringLiteral("Qelvo2_1.mdb");
inline const QString kUploadTail = QStringLiteral(")上报数据Qelvo2.mdb");
inline const QString kStockTail = QStringLiteral(")下发库存数据Qelvo2.mdb");
inline const QString kHeadOffice = QStringLiteral("总店");
// The table that names the branch and the key there of each automatic movement.
inline const QString kMovementOrigins = QStringLiteral("出入库明细原编码");
// The table of the branch's own changes of its counts and net assets (save/BranchChanges.h).
inline const QString kBranchChanges = QStringLiteral("分店变动");
// The tables of the changes 加货 made to a branch's sales bills (save/BranchAddedGoods.h).
inline const QString kAddedGoodsBills = QStringLiteral("分店加货单");
inline const QString kAddedGoodsLines = QStringLiteral("分店加货明细");

// The twelve tables, 产品 last.
const QStringList& Tables();
// appDir + "Qelvo2.mdb" (appDir ends with "/").
QString ExchangePath(const QString& appDir);
// prefix + "(" + the day as "yyyy年MM月dd日" + tail.
QString DatedName(const QString& prefix, const QDate& day, const QString& tail);
// Empty when text may stand in a file name of the program folder (the warehouse name of an
// upload); else the refusal. Separators, "." and "..", control and reserved characters are
// refused, so that no name leads out of the folder.
QString CheckNamePart(const QString& text);

// ---- Messages ---------------------------------------------------------------------------------
QString NeedsUpdateText();                    // "Qelvo2.mdb需要更新！"
QString SavedText(const QString& path);       // "今日数据已经保存到" + path + "中!"

// ---- The file ---------------------------------------------------------------------------------
// True when path is an SQLite file that passes its quick check and whose schema holds the
// twelve tables with this version's columns in their order and nothing else; false with the
// reason, naming the file and the first object that differs.
bool CheckExchangeFile(const QString& path, QString* why);
// Makes a new file at path with the empty exchange tables of the template (written beside and
// renamed into place). Throws CDbException, also when a file is there already.
void CreateExchangeFile(const QString& path);
// Empty when the twelve tables have the same column names in the same order in both
// databases; else NeedsUpdateText().
QString CheckExchangeLayout(CDbConnection& main, CDbConnection& exchange);

// An exchange file of the program's own making beside the program folder's exchange file,
// open; removed when it goes, unless Keep put it in the exchange file's place.
class CExchangeFile {
public:
    ~CExchangeFile();
    CExchangeFile(const CExchangeFile&) = delete;
    CExchangeFile& operator=(const CExchangeFile&) = delete;

    CDbConnection& Conn() { return *m_conn; }
    const QString& Path() const { return m_path; }
    // Closes the file and renames it over the exchange file: empty, or why not (the file is
    // then removed and the exchange file is as it was).
    QString Keep();

private:
    friend std::unique_ptr<CExchangeFile> NewExchangeFile(const QString&);
    friend struct Loaded LoadExchangeFile(const QString&, const QString&, CJobProgress*);
    // Opens the file at path, of the program's making, beside the exchange file of appDir.
    CExchangeFile(QString appDir, QString path);
    QString m_appDir, m_path;
    std::unique_ptr<CDbConnection> m_conn;
    bool m_kept = false;
};
// A new, empty exchange file from the template, open. Throws CDbException.
std::unique_ptr<CExchangeFile> NewExchangeFile(const QString& appDir);

// ---- Rows -------------------------------------------------------------------------------------
using Row = QVector<QVariant>;
// The rows of a query, each its values by position.
struct Rows {
    QVector<CDbField> fields;
    QVector<Row> rows;
};
Rows ReadRows(CDbConnection& conn, const QString& sql, const QVariantList& params = {});

// The rows of a table in the order of its key (its first column), read a slice at a time so
// that no more than one slice is held: each(slice, first) gets them with their values by
// position; first is the 1-based number of the slice's first row in that order. job, when
// given, is asked to stop before each slice.
struct SliceRead {
    QString table;
    QString sql = {};     // the query without its condition; default "SELECT * FROM <table>"
    QString alias = {};   // the table's alias in sql, which qualifies its key
    QString where = {};   // a condition of the program's own, with params
    QVariantList params = {};
    int size = 5000;
};
void ForSlices(CDbConnection& conn, const SliceRead& read, CJobProgress* job,
               const std::function<void(const QVector<Row>& slice, qlonglong first)>& each);

// Copies positions from to n − 1 of source into target (a recordset opened on the target
// table): into a new row when addNew, else into its current row. A null source value is
// skipped (the field keeps its value, a new row's default). The row is not stored: the
// caller sets its own fields by name and calls Update.
void CopyRowByPosition(const Row& source, CRecordset& target, int n, bool addNew, int from = 1);

// The values of a received row made fit for the main database's columns: each converted to
// its field's kind, texts cut to the column's size on whole GBK characters. Empty when every
// value fits; else the refusal naming the table, the row (1-based) and the field.
QString FitRow(Row& row, const QVector<CDbField>& fields, const QString& table, qlonglong rowNumber);
// The same, empty or the reason alone (the field and what is wrong with its value).
QString FitRowReason(Row& row, const QVector<CDbField>& fields);

// Rows added to a table by position, in statements of many rows: positions from to n − 1 of
// each row (n: the table's column count), a null value taking the column's default as
// CopyRowByPosition leaves it. Values are converted for their columns.
class CRowsByPosition {
public:
    CRowsByPosition(CDbConnection& conn, const QString& table, int from = 1);
    // The column names and the row's values for them, ready for a writer of many rows.
    const QStringList& Names() const { return m_names; }
    QVariantList Values(const Row& row) const;
    void Add(const Row& row);
    void Send(); // the rows held so far
private:
    CDbConnection& m_conn;
    QString m_table;
    int m_from;
    QStringList m_names;
    QVariantList m_defaults;
    QList<QVariantList> m_held;
};

// ---- Steps of a sending command ---------------------------------------------------------------
// The file of conn compacted (VACUUM INTO "Qelvo2_1.mdb" beside it, checked, renamed over
// it) and opened again; on failure the file is as it was.
Compaction::Result CompactExchangeDatabase(CDbConnection& exchange);
// Copies the exchange file to appDir + DatedName(prefix, today, tail), replacing a copy of
// that day. ok with the path, or the reason.
struct CopyResult {
    bool ok = false;
    QString path;
    QString error;
};
CopyResult SaveExchangeCopy(const QString& appDir, const QString& prefix, const QString& tail, const QDate& today);

// The whole of a sending command: a new exchange file (NewExchangeFile), its layout checked
// against main, filled (one unit of work on it), compacted, put in place of the exchange file
// and saved as the dated copy. Saved with SavedText(path) as its notice; Refused (the layout,
// nothing copied) or Failed with the message; the exchange file changes only when the
// compaction succeeded, and there is no dated copy unless it did. job, when given, is told
// the stages and may stop the command before the file takes the exchange file's place.
using Fill = std::function<void(CDbConnection& exchange)>;
CSaveOutcome SendExchange(CDbConnection& main, const QString& appDir, const QString& prefix, const QString& tail,
                          const QDate& today, const Fill& fill, CJobProgress* job = nullptr);

// ---- Step of a receiving command --------------------------------------------------------------
// The chosen file copied, the copy checked (CheckExchangeFile) and its rows copied into a new
// exchange file, open for the receipt. The engine's check of every page of the copy runs
// beside the copy of its rows; its refusal comes first all the same. On failure file is null
// and error says why; the exchange file is as it was. After the receipt, file->Keep() puts the file in the exchange
// file's place; otherwise it is removed. job, when given, sees the stage and may stop it.
struct Loaded {
    std::unique_ptr<CExchangeFile> file;
    QString error;
};
Loaded LoadExchangeFile(const QString& appDir, const QString& chosen, CJobProgress* job = nullptr);

} // namespace Exchange
