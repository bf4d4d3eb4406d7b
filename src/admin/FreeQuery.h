#pragma once
// The rules of the free query screen (我的查询), without a window: which query may run for
// whom, the result as texts, the word and field searches, and saving and deleting rows.
//
// Who may run what: the administrator runs any statement (a statement that writes reports
// the rows it changed); every other operator's query runs only through the data layer's
// read-only open (one statement that writes nothing) and may not read 用户密码, which the
// engine itself refuses for the exact statement. Typed queries are the administrator's
// and must start "select" or "SELECT"; a query from "我的查询.txt" or a ".Sql" file is
// text that the screen shows before it runs.
//
// Saving and deleting pair grid rows with records by the result's key column (the first
// field of a single-table query "SELECT * FROM table …"); without one they are refused.

#include "admin/QueryConditions.h"
#include "admin/QueryWords.h"
#include "save/SaveOutcome.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <vector>

class CDbConnection;
class CVendaronApp;

class CFreeQuery {
public:
    struct Column {
        QString name;
        int type = 0;
        int definedSize = 0;
    };
    // An edited cell: its row in the result, its column (0-based field index), its text.
    struct Edit {
        int row = 0;
        int column = 0;
        QString text;
    };

    CFreeQuery(CVendaronApp& app, CDbConnection& conn, bool administrator);

    static QString DefaultQuery() { return QStringLiteral("SELECT * FROM 固定资产"); }
    // The first line of "我的查询.txt" in the program folder, or the default query.
    static QString StoredQuery(const QString& appDir);
    // The first line of a query file (empty when it cannot be read).
    static QString QueryFileText(const QString& path);
    // True for a statement that is no SELECT (run, it may write: the administrator's only).
    static bool MayWrite(const QString& sql);
    // True for a text the administrator may run by typing it into the search box.
    static bool IsTypedQuery(const QString& text);

    // Runs sql as the screen's query (field searches start from it again). Empty on
    // success, else the message to show; the previous result stays then.
    QString Open(const QString& sql);
    // Runs a field search on the screen's query (see QueryConditions); the screen's query
    // stays. Outcome Words: the caller runs the word search with the words.
    QueryConditions::Outcome FieldSearch(const QueryConditions::Request& request, QString* error);
    // Runs the screen's query again (all rows).
    QString Reopen();

    const QString& Sql() const { return m_strSql; }
    const QVector<Column>& Columns() const { return m_columns; }
    int ColumnIndex(const QString& name) const;
    int RowCount() const { return int(m_rows.size()); }
    const QStringList& Row(int row) const { return m_rows[size_t(row)]; }
    // A notice of the last run (a statement that wrote: the rows it changed).
    const QString& Notice() const { return m_strNotice; }

    // The rows kept by a word search over the result, in order.
    std::vector<int> WordSearch(const QString& text, const QueryWords::Scope& scope = {}) const;
    // The scope for the words a join query's field search made.
    QueryWords::Scope ScopeFor(const QueryConditions::Outcome& outcome, const QString& field1,
                               const QString& field2) const;

    // The key column of the result (-1: none) and whether rows can be saved and deleted.
    int KeyColumn() const { return m_nKeyColumn; }
    bool CanEdit() const { return m_bAdministrator && m_nKeyColumn >= 0; }

    // Saves the edited cells: checked first (numbers, dates; texts cut to the column on whole
    // GBK characters), then written in one unit of work; a row whose edited cells changed
    // meanwhile is refused with "数据已被其他用户修改，请刷新后再试" and nothing is written.
    // Empty texts, the key column and "图片" are not written.
    CSaveOutcome Save(const std::vector<Edit>& edits);
    // Deletes the record of a result row (the caller asked first).
    CSaveOutcome DeleteRow(int row);

private:
    QString Run(const QString& sql, const QVariantList& params);
    QStringList ReadableTables();

    CVendaronApp& m_app;
    CDbConnection& m_conn;
    bool m_bAdministrator;
    QString m_strSql;
    QString m_strTable;
    QString m_strNotice;
    QVector<Column> m_columns;
    std::vector<QStringList> m_rows;
    std::vector<QVariant> m_keys;
    int m_nKeyColumn = -1;
};
