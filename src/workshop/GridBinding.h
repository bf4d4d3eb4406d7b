#pragma once
// One list of a workshop screen bound to its recordset: the query without order or the
// conditions of the selection, the recordset last opened, its columns (title 0 "序号", title
// n the name of field n), widths and field types, sized to the table. Filling shows the
// recordset's rows through the grid's row source, so a long list costs no cell texts;
// cells typed or written afterwards keep their own text.

#include "core/Rights.h"

#include <QColor>
#include <QHash>
#include <QStringList>
#include <QVector>

#include <functional>
#include <memory>

class CDbConnection;
class CGridCtrl;
class CRecordset;

class CGridBinding {
public:
    CGridBinding();
    ~CGridBinding();

    // Opens sql on the connection as the binding's recordset (the previous one released).
    // The columns are taken from it when the field count changed or none were taken yet.
    void Open(CDbConnection& conn, const SqlText& sql);
    // Takes rs, opened on sql elsewhere (read beside the window) and handed to this
    // connection, as the binding's recordset, as Open does.
    void Adopt(std::unique_ptr<CRecordset> rs, const SqlText& sql);
    // Titles, computed widths (min(max(size, name bytes), 15) × 10, column 0 40), then the
    // fixed widths given (column → pixels), onto the grid with one header row and column.
    void SetUpColumns(const QHash<int, int>& fixedWidths = {}, bool allOthersHidden = false);
    // The grid cut to its header row, then one row per record (row number in column 0).
    void Fill();
    // The same with only the records given (0-based, in that order), numbered 1, 2, ….
    void FillRecords(const QVector<int>& records);
    // Cuts the grid to its header row.
    void Clear();
    // The texts of a grid row (index = column).
    QStringList RowCells(int row) const;
    // The record of a grid row as read (index = field position; empty when outside).
    QStringList RecordCells(int row) const;
    int DataRows() const { return m_nRows - 1; }
    // The text of column col of the grid's source row src as the grid shows it (empty when
    // the grid shows no rows of the recordset), for a job beside the window (CGridRowsTaken):
    // it reads the recordset, which the screen must leave as it is until the job has ended.
    std::function<QString(int src, int col)> SourceText() const;
    // The column of a field name, -1 when none.
    int Column(const QString& title) const { return int(m_szTitle.indexOf(title)); }

    SqlText m_base;              // the query without order and selection
    SqlText m_shown;             // the query last opened
    CGridCtrl* m_pGrid = nullptr;
    std::unique_ptr<CRecordset> m_pRecordset;
    int m_nRows = 1;             // grid rows, header included
    int m_nCols = 0;             // fields of the recordset
    QStringList m_szTitle;       // m_nCols + 1 titles
    QVector<int> m_nWidth;       // m_nCols + 1 widths (0 hides)
    QVector<int> m_nFieldType;   // m_nCols + 1 types (index 0 unused)
    QColor m_colour;             // the cells' background
    // The text a column shows for a record instead of the field's display text (record
    // 0-based, col, the display text), when set; asked as the rows are shown.
    std::function<QString(int record, int col, const QString& text)> m_shownText;

private:
    std::function<QString(int src, int col)> m_source; // the grid's row source, when it shows rows
};
