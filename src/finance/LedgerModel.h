#pragma once
// The rules of the cash book without its window: the journal columns and their widths, the
// rows of one view with their sums, loan sums and consistency marks, the balances of the
// totals row, the pie, the link from a row to its bill, and the two writes of the screen
// (保存 of edited texts and 删除 of a row), both through the journal writer.

#include "finance/LedgerQuery.h"
#include "db/DbTypes.h"
#include "db/RecordsetReader.h"
#include "save/SaveOutcome.h"

#include <QColor>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>
#include <memory>
#include <optional>

class CDbConnection;
class CRecordset;

// The grid row whose bill lines were last asked for (kept for the whole run).
extern int g_nLastDetailRow;

namespace Ledger {

// The position of a journal bank column among the display names (活期 0, 定期 1, 信用卡 2,
// 银行1 3, 银行2 4); -1 for any other field.
int BankNameIndex(const QString& field);
// The title of a journal field in the header and the workbook: a bank column shows its
// display name.
QString ColumnTitle(const QString& field, const QString (&bankNames)[5]);

struct PieSlice {
    QString label;
    int angle = 0;
    QColor back, text;
};
// The slices 债务, 债权, 资金 of the balances; none when the whole part of the total is 0.
QVector<PieSlice> PieSlices(double funds, double claims, double debts);

struct BillLink {
    int mode = 0; // the list dialog's mode: 2 purchase bill, 3 sales bill
    QString code;
};
// The bill a 收支名称 starts with ("进货单[123]…", "销售单[7]…"); none without "]" or a number.
std::optional<BillLink> BillOf(const QString& name);
// The re-open guard of the bill lines: true (and the row noted) when the focus reached the
// 收支名称 cell of a row other than the one last asked for.
bool TakeBillRequest(int row, bool onNameColumn);

// "删除后会导致数据不准，确实要删除:%s收%s元吗?" (or the 支 form when 收 reads "0").
QString DeleteQuestion(const QString& name, const QString& income, const QString& expense);

// The printed title: the company's part of Info.txt's first line and "收支明细表".
QString PrintTitle(const QString& infoLine);
// " 收:…  支:…  余:…  现金:…      HH:MM:SS打印".
QString PrintLine(double income, double expense, double cash, const QTime& now);

// A widths file: per line a column's width (text before ";"), from column 0 until the first
// missing line. Returns false when the file does not open (widths unchanged).
bool ReadWidths(const QString& path, QVector<int>& widths);
// "%d\r\n" per column.
bool WriteWidths(const QString& path, const QVector<int>& widths);

} // namespace Ledger

// The balances of the totals row, brought to cents and written back when the screen opens.
struct CLedgerBalances {
    bool found = false;
    double cash = 0, demand = 0, fixed = 0, card = 0, bank1 = 0, bank2 = 0, claims = 0, debts = 0, net = 0;
    double Funds() const { return bank2 + bank1 + card + cash + demand + fixed; }
    // "净资产%d" when there are claims or debts, else "净资产".
    QString NetLabel() const;
    // Rounds the totals row through the journal writer (one unit of work) and reads it;
    // nothing written and zeros when there is no totals row.
    static CLedgerBalances Load(CDbConnection& conn);
    // The balances as stored now, each brought to cents for showing (nothing written); zeros
    // and not found when there is no totals row.
    static CLedgerBalances Read(CDbConnection& conn);
};

// The columns of the journal, learnt from the table without reading a row.
class CLedgerColumns {
public:
    static CLedgerColumns Learn(CDbConnection& conn);
    int Fields() const { return int(m_fields.size()); }
    // Grid column c shows field c - 1; column 0 is "序号".
    QString Field(int c) const;
    int Type(int c) const;
    // The grid column of a field, -1 when missing.
    int ColOf(const QString& field) const;
    // The widths computed from the fields, with the built-in table applied (no widths file).
    QVector<int> DefaultWidths() const;
    // The computed widths only (the widths file then overrides them line by line).
    QVector<int> ComputedWidths() const;

private:
    QVector<QString> m_names;
    QVector<int> m_types, m_sizes;
    QVector<CDbField> m_fields;
};

// One view of the journal: its rows, kept as read, with the sums of the rows shown.
class CLedgerView {
public:
    CLedgerView();
    ~CLedgerView();
    CLedgerView(CLedgerView&&) noexcept;
    CLedgerView& operator=(CLedgerView&&) noexcept;

    // Reads the rows of a query and computes sums, loan sums and marks. Throws CDbException.
    void Open(CDbConnection& conn, const LedgerSql& query);
    // Keeps only the loaded rows that the words match (full texts, no marks, no loan sums).
    void Filter(const LedgerQuery::Terms& terms);
    bool Filtered() const { return m_bFiltered; }
    const LedgerSql& Query() const { return m_query; }
    const CLedgerColumns& Columns() const { return m_columns; }

    // Data rows shown (grid rows 1..Rows()).
    int Rows() const { return int(m_shown.size()); }
    // The text of grid cell (row, col), row from 1: the number in column 0, the date without
    // its time in the 日期 column of an unfiltered view.
    QString Text(int row, int col) const;
    // The stored value behind a cell (col >= 1).
    QVariant Stored(int row, int col) const;
    qlonglong Key(int row) const;
    // The cash cell of the row falls short of the row before (unfiltered views only).
    bool Marked(int row) const { return row >= 1 && row <= Rows() && m_marks.value(row - 1, false); }
    // Texts for the grid's row source (srcRow from 0).
    QString SourceText(int srcRow, int col) const { return Text(srcRow + 1, col); }

    // Fills the empty (or "0") 原编码 of the rows shown with their keys, in one unit of
    // work through the journal writer; returns how many were filled.
    int FillOriginKeys(CDbConnection& conn);
    // Hands the view's rows to another connection to the same database (a view read on a
    // connection of its own, see CLedgerViewReader).
    void MoveTo(CDbConnection& conn);

    double m_dIncome = 0, m_dExpense = 0, m_dBalance = 0;
    double m_dBorrowIn = 0, m_dBorrowOut = 0;

private:
    void ComputeFull();
    int Src(int row) const { return m_shown[row - 1]; }
    QString FieldText(int src, int fieldIndex) const;

    std::unique_ptr<CRecordset> m_rs;
    CLedgerColumns m_columns;
    LedgerSql m_query;
    QVector<int> m_shown; // recordset rows shown, in order
    QVector<bool> m_marks;
    QHash<int, QString> m_originShown; // src row → 原编码 text after a fill
    QVector<std::pair<int, qlonglong>> m_originTodo; // rows whose 原编码 is empty or 0, with their keys
    bool m_bFiltered = false;
    int m_colKey = -1, m_colDate = -1, m_colCategory = -1, m_colName = -1, m_colIncome = -1, m_colExpense = -1,
        m_colCash = -1, m_colOrigin = -1;
    QVector<int> m_moveCols; // 信用卡, 活期, 定期, 银行1, 银行2
};

// A view read beside the window: the query runs on a connection of its own in a thread of
// its own, where the view's sums, loan sums and marks (or, for words, its filter) are
// computed too; the window asks IsReady() from its event loop and takes the view when it is
// there. A read started while another runs gives the other up; the destructor waits for
// reads still running (an abandoned one stops early). The reading connection is kept open
// from one read to the next.
class CLedgerViewReader {
public:
    CLedgerViewReader();
    ~CLedgerViewReader();
    CLedgerViewReader(const CLedgerViewReader&) = delete;
    CLedgerViewReader& operator=(const CLedgerViewReader&) = delete;

    // Whether conn's database can be read beside (see CRecordsetReader::CanReadBeside).
    static bool CanReadBeside(const CDbConnection& conn);
    // Starts reading the view of query, filtered by terms when given.
    void Start(const CDbConnection& conn, const LedgerSql& query, const std::optional<LedgerQuery::Terms>& terms = {});
    // A read was started and its view not taken yet.
    bool IsReading() const;
    bool IsReady() const;
    // Waits for the started read and returns its view, its rows handed to conn. Throws the
    // read's CDbException, and when no read was started.
    CLedgerView Take(CDbConnection& conn);
    void Abandon();

private:
    struct Job;
    // the connection of the last read taken, kept for the next one (declared before the
    // reads: the reads end, and their connections close, before it goes)
    std::unique_ptr<CDbConnection> m_spare;
    QString m_spareLocation;
    CReadsBeside<Job> m_reads;
};

namespace Ledger {

// 保存: the cells of 日期, 收支类别, 收支名称 and 备注 whose text differs from the view's are
// written back, rows paired with records by 收支编码. A bad date refuses before anything
// is written. A row whose edited fields another workstation changed meanwhile is left
// as it is and named in the outcome's message; the other rows are written. One unit of
// work. cellText gives the grid's current text of (row, col); typedInto, when given, tells
// the rows that may hold a text typed in (the others show the view's texts and are not
// looked at).
CSaveOutcome SaveEdits(CDbConnection& conn, const CLedgerView& view,
                       const std::function<QString(int row, int col)>& cellText,
                       const std::function<bool(int row)>& typedInto = {});

// 删除 of grid row `row`: the administrator only; asks the question; deletes through the
// journal writer; the balances stay.
CSaveOutcome DeleteRow(CDbConnection& conn, int rights, const CLedgerView& view, int row, CSaveQuestions& questions);

// The refusal of a row changed meanwhile.
QString ChangedText();

} // namespace Ledger
