#pragma once
// The exchange database: the file "Qelvo2.mdb" in the program folder that carries one day's
// business data from a branch to the head office (upload and receipt of branch data) and the
// head office's products to the branches (stock dispatch and stock receipt). Window-free:
// the commands of AdminCommands choose files and show the outcome.
//
// The file is always an SQLite database, also when the account set lives on a server, and
// has no password. Its eight tables (进货单, 进货明细, 销货单, 销货明细, 出入库单, 出入库明细,
// 收支明细表, 产品) are made from the account-set schema, so their columns and column order
// equal those of the main database; the program makes the file when it is missing. Rows are
// copied by position (CopyRowByPosition), so before anything is copied CheckExchangeLayout
// compares the column names and order of all eight tables with the main database.
//
// Between the sites the file travels as a dated copy in the program folder
// ("<prefix>(2013年11月19日)<tail>"); a received copy is checked before it takes the
// exchange file's place, so a wrong or damaged file never replaces it and is never read.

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
class CRecordset;
struct CDbField;

namespace Exchange {

// ---- Names ------------------------------------------------------------------------------------
inline const QString kFileName = QStringLiteral("Qelvo2.mdb");
inline const QString kCompactName = QStringLiteral("Qelvo2_1.mdb");
inline const QString kUploadTail = QStringLiteral(")上报数据Qelvo2.mdb");
inline const QString kStockTail = QStringLiteral(")下发库存数据Qelvo2.mdb");
inline const QString kHeadOffice = QStringLiteral("总店");

// The eight tables in the order they are emptied (产品 last).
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
// True when path is an SQLite file that passes its quick check and holds the eight tables;
// false with the reason.
bool CheckExchangeFile(const QString& path, QString* why);
// Makes path with the eight empty tables when no file is there. Throws CDbException.
void CreateExchangeFile(const QString& path);
// A connection of its own to the program folder's exchange file, made when missing. Throws.
std::unique_ptr<CDbConnection> OpenExchangeDatabase(const QString& appDir);
// Deletes every row of the eight tables, 产品 last.
void EmptyExchangeDatabase(CDbConnection& exchange);
// Empty when the eight tables have the same column names in the same order in both
// databases; else NeedsUpdateText().
QString CheckExchangeLayout(CDbConnection& main, CDbConnection& exchange);

// ---- Rows -------------------------------------------------------------------------------------
using Row = QVector<QVariant>;
// The rows of a query, each its values by position.
struct Rows {
    QVector<CDbField> fields;
    QVector<Row> rows;
};
Rows ReadRows(CDbConnection& conn, const QString& sql, const QVariantList& params = {});

// Copies positions from to n − 1 of source into target (a recordset opened on the target
// table): into a new row when addNew, else into its current row. A null source value is
// skipped (the field keeps its value, a new row's default). The row is not stored: the
// caller sets its own fields by name and calls Update.
void CopyRowByPosition(const Row& source, CRecordset& target, int n, bool addNew, int from = 1);

// The values of a received row made fit for the main database's columns: each converted to
// its field's kind, texts cut to the column's size on whole GBK characters. Empty when every
// value fits; else the refusal naming the table, the row (1-based) and the field.
QString FitRow(Row& row, const QVector<CDbField>& fields, const QString& table, int rowNumber);

// ---- Steps of a sending command ---------------------------------------------------------------
// The exchange file compacted (VACUUM INTO "Qelvo2_1.mdb", checked, renamed over it) and
// opened again; on failure the file is as it was.
Compaction::Result CompactExchangeDatabase(CDbConnection& exchange);
// Copies the exchange file to appDir + DatedName(prefix, today, tail), replacing a copy of
// that day. ok with the path, or the reason.
struct CopyResult {
    bool ok = false;
    QString path;
    QString error;
};
CopyResult SaveExchangeCopy(const QString& appDir, const QString& prefix, const QString& tail, const QDate& today);

// The whole of a sending command on the program folder's exchange file: open it (made when
// missing), check the layout against main, empty it, fill it (one unit of work on the
// exchange connection), compact it and save the dated copy. Saved with SavedText(path) as
// its notice; Refused (the layout, nothing copied) or Failed with the message; no dated copy
// unless the compaction succeeded.
using Fill = std::function<void(CDbConnection& exchange)>;
CSaveOutcome SendExchange(CDbConnection& main, const QString& appDir, const QString& prefix, const QString& tail,
                          const QDate& today, const Fill& fill);

// ---- Step of a receiving command --------------------------------------------------------------
// Puts the chosen file in place of the exchange file and opens it: a copy beside the
// exchange file is checked first (CheckExchangeFile) and only a good one renamed over it.
// On failure conn is null and error says why; the exchange file is then as it was.
struct Loaded {
    std::unique_ptr<CDbConnection> conn;
    QString error;
};
Loaded LoadExchangeFile(const QString& appDir, const QString& chosen);

} // namespace Exchange
