#pragma once
// The product list of the cost screen read beside the window: a category's products (the
// root: all of them) or the products a search finds (ProductSearch.h: the engine's
// narrowing and the test of the shown texts, both in the reading thread) are read on a
// connection of their own, readied for one long scan, while the window goes on painting and
// taking clicks; the rows then replace the list shown, all at once. A list asked for while another is read replaces
// it. Column 20 shows "有数据" for a product whose composition file lies in the mode folder,
// its 备注 otherwise, as each row is drawn.
//
//   CCostProductList list(rows, conn, dlg);   // rows: the screen's grid (CostListGrid.h)
//   list.SetModeFolder(dataDir + mode);
//   list.List(query, [this] { … the rows are shown … });
//   list.Finish();            // a command that reads the list waits for it first
//
// On a server the reads keep their connection between them while the list lives (a read then
// does not wait for a new connection); a file's reads open their own each time.
//
// Where the database cannot be read beside (a unit of work open, no second connection), the
// list is read at once.
//
// The list shows no window of its own: the rows go to the CRows the screen gives it, and a
// list that cannot be read beside the window goes to m_onFailure with the database's
// message (the screen shows it; the rows shown stay).

#include "core/Rights.h"
#include "db/RecordsetReader.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QVector>

#include <functional>
#include <memory>

class CDbConnection;
class CRecordset;
class QTimer;

class CCostProductList : public QObject {
    Q_OBJECT
public:
    // Where the list shows its rows.
    class CRows {
    public:
        virtual ~CRows() = default;
        // The recordset the rows show (nullptr when none) and the query it was opened on.
        virtual const CRecordset* Recordset() const = 0;
        virtual SqlText Query() const = 0;
        // Shows rs, opened on query elsewhere and handed to the list's connection: every
        // record, or only the records found (0-based, in that order) when found is given.
        // Returns the recordset shown before, which the list frees after the rows are drawn.
        virtual std::unique_ptr<CRecordset> Show(std::unique_ptr<CRecordset> rs, const SqlText& query,
                                                 const QVector<int>* found) = 0;
        // Shows every record of the recordset already there again.
        virtual void ShowAgain() = 0;
        // The text a column shows for a record (0-based) instead of its display text, asked
        // as the rows are drawn; an empty function: the display text.
        virtual void SetShownText(std::function<QString(int record, int col, const QString& text)> text) = 0;
    };

    CCostProductList(CRows& rows, CDbConnection& conn, QObject* parent = nullptr);
    ~CCostProductList() override;

    // The folder of the composition files that mark the rows (D + mode word).
    void SetModeFolder(const QString& folder);
    // Lists the products of the query (every field of 产品 in table order); shown runs once
    // they are listed.
    void List(const SqlText& query, std::function<void()> shown = {});
    // Lists the products of which a shown text holds text.
    void Find(const QString& text, std::function<void()> shown = {});
    // Lists what is being read now, waiting for it; nothing when no list is being read. On the
    // window's thread the wait runs its event loop (the windows keep painting, their input is
    // held back). Database errors reach the caller as CDbException.
    void Finish();
    // As Finish, the wait run by wait (a command's job beside the window, with 停止): it is
    // given the question whether the read has ended, asked in the job's thread, and returns
    // false when stopped. The list's own steps stay still meanwhile. False when stopped (the
    // list then goes on being read as before).
    bool FinishThrough(const std::function<bool(const std::function<bool()>& ended)>& wait);
    bool IsReading() const { return m_reader.IsStarted(); }
    // Shows the recordset the rows hold (opened by the caller) again, marked.
    void FillOpened();

    // Tests and benches: called after each step the window's event loop runs (the timer's).
    std::function<void()> m_onStep;
    // A list read beside the window that could not be read: the database's message.
    std::function<void(const QString& message)> m_onFailure;

private:
    void Start(const SqlText& query, const QString& find, std::function<void()> shown);
    void Step();
    void ShowRead();
    void Show(std::unique_ptr<CRecordset> rs, const QVector<int>& found);
    QString MarkText(int record, const QString& remark) const;
    void ReadFiles();

    CRows& m_rows;
    CDbConnection& m_conn;
    CRecordsetReader m_reader;
    std::shared_ptr<CKeptConnection> m_kept = NewKeptConnection(); // the reads' server connection
    std::shared_ptr<QVector<int>> m_found; // the rows the search being read finds
    QTimer* m_timer = nullptr;
    SqlText m_query;      // the list being read or shown
    QString m_find;       // its search text ("": every product of the query)
    std::function<void()> m_shown;
    QString m_folder;
    QSet<QString> m_files; // the composition files of the mode folder, as last listed
    std::unique_ptr<CRecordset> m_retired; // the list replaced, freed at the next step
};
