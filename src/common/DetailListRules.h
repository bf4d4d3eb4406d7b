#pragma once
// The rules of the multi-mode list dialog: the query and title of each mode, the column
// titles, widths and order, the filling of the grid from the query, the bill total and
// the saving of edited stock rows. Every outside value goes into the query as a bound
// parameter.

#include <QString>
#include <QVariantList>
#include <QVector>

class CDbConnection;
class CRecordset;
class CGridCtrl;

struct DetailListQuery {
    QString sql;
    QVariantList params;
    QString title;          // empty: the dialog keeps its own caption
    bool bShowTotal = false; // modes 2 and 3
    bool bEditable = false;  // mode 4
};

// Column layout by source column: 0 = row numbers, k >= 1 = field k - 1 of the query.
struct DetailListColumns {
    int nFields = 0;
    QVector<QString> titles; // [0] = "序号"
    QVector<int> widths;
    QVector<int> order;      // source column shown at grid column i
};

struct DetailListSaveResult {
    bool bSaved = false;  // the unit of work was committed
    int nUpdated = 0;     // rows written
    int nRefused = 0;     // rows left unchanged because a cell was refused
    int nNotFound = 0;    // rows whose key matches no record
    QStringList refusals; // the refused cells' messages, for the screen to show after the save
};

class CDetailListRules {
public:
    // The query, parameters and title of a mode; false when the mode needs a code or a
    // name and has neither (modes 8 and 9): nothing is queried and the dialog closes.
    // name is used as given (the dialog trims it first).
    static bool BuildQuery(int nMode, const QString& name, const QString& code, DetailListQuery* query);
    // A text for LIKE … ESCAPE '!' that matches itself only: "!", "%" and "_" escaped.
    static QString EscapeLike(const QString& text);

    // Width of a source column from its field: min(max(size, title bytes), 15) × 10,
    // the size of a date field counting as 255.
    static int FieldColumnWidth(int definedSize, int fieldType, const QString& title);
    // Titles, widths and order of the columns of an open query in a mode.
    static DetailListColumns BuildColumns(int nMode, const CRecordset& rs);

    // Sets the grid up for the columns (titles, widths, colours, editable in mode 4).
    static void SetupGrid(CGridCtrl& grid, int nMode, const DetailListColumns& cols);
    // Fills the grid from the first record on; returns the number of data rows. In
    // modes 2 and 3 *pTotal receives the sum of column 7 × column 9.
    static int FillGrid(CGridCtrl& grid, CRecordset& rs, int nMode, const DetailListColumns& cols,
                        double* pTotal);

    // Writes the edited stock rows (mode 4) back, all in one unit of work: for each grid
    // row the record whose first field matches column 1 gets the texts of columns 2..n
    // (not "图片") through the validated field writer. A row with a refused cell is left
    // unchanged; rows whose key is not found are skipped. A database error rolls the
    // whole save back, is shown, and gives bSaved = false.
    static DetailListSaveResult SaveStock(CGridCtrl& grid, CRecordset& rs, CDbConnection& conn);
};
