#pragma once
// Excel workbooks: writing .xlsx files and reading .xlsx and old .xls files.
//
// Reading gives every worksheet as rows of cell values (QVariant): a null value for an
// empty cell, QString for texts, double for numbers, QDateTime for cells that carry a
// date format, bool for TRUE/FALSE cells. CellText turns a value into the text the
// importing screens work with.
//
//   CWorkbook book;
//   QString error;
//   if (!ReadWorkbook(path, book, &error)) … show error …
//   const CSheet* sheet = book.Find("sheet1");   // names compare case-insensitively
//   QString a1 = CellText(sheet->Cell(0, 0));
//
// Writing:
//   CXlsxWriter out(path);
//   out.AddSheet("Sheet1");
//   out.WriteText(0, 0, "产品名称");   // rows and columns count from 0
//   out.WriteCellText(1, 0, "12.5");  // a plain number becomes a number cell
//   if (!out.Close(&error)) …

#include <QDateTime>
#include <QString>
#include <QVariant>
#include <QVector>

#include <functional>
#include <memory>

struct CSheet {
    QString name;
    QVector<QVector<QVariant>> rows; // rows[r][c], both from 0; rows may be shorter than others

    int RowCount() const { return int(rows.size()); }
    // The value of a cell; null outside the used range.
    QVariant Cell(int row, int col) const
    {
        if (row < 0 || row >= rows.size() || col < 0 || col >= rows[row].size())
            return {};
        return rows[row][col];
    }
};

struct CWorkbook {
    QVector<CSheet> sheets;
    // The sheet of that name, compared without regard to case; nullptr when there is none.
    const CSheet* Find(const QString& name) const;
};

// Reads a workbook; the kind (.xlsx zip package or .xls compound file) is taken from the
// file's first bytes, not from its name. False with a message in *error when the file
// cannot be read. step, when given, is called now and then as the rows are read (a job beside
// the window looks at 停止 there: what it throws leaves the read).
using WorkbookReadStep = std::function<void()>;
bool ReadWorkbook(const QString& path, CWorkbook& book, QString* error = nullptr, const WorkbookReadStep& step = {});
bool ReadXlsx(const QString& path, CWorkbook& book, QString* error = nullptr, const WorkbookReadStep& step = {});
bool ReadXls(const QString& path, CWorkbook& book, QString* error = nullptr, const WorkbookReadStep& step = {});

// The text of a cell value: texts as they are, whole numbers without a decimal point,
// other numbers in their shortest exact form, dates as "2010-5-1" (with " 8:05:00" when
// the time is not midnight), TRUE/FALSE for yes/no cells, empty for an empty cell.
QString CellText(const QVariant& value);

// The column letters of a column counted from 0: 0 → "A", 25 → "Z", 26 → "AA".
QString ColumnLetters(int col);

// Converts an Excel serial day number to a date and time (1900 or 1904 date system).
QDateTime ExcelSerialToDateTime(double serial, bool date1904 = false);

class CXlsxWriter {
public:
    explicit CXlsxWriter(const QString& path);
    // A writer whose every sheet is written row after row (row 0, then 1, …, each row's
    // cells left to right): a row goes to a file as the next one starts, so that a long
    // sheet never waits in memory whole. A cell written out of that order is not written.
    enum class Order { Any, RowByRow };
    CXlsxWriter(const QString& path, Order order);
    ~CXlsxWriter();
    CXlsxWriter(const CXlsxWriter&) = delete;
    CXlsxWriter& operator=(const CXlsxWriter&) = delete;

    // Adds a worksheet and makes it the one written to. False when the name is refused.
    bool AddSheet(const QString& name);
    void WriteText(int row, int col, const QString& text);
    void WriteNumber(int row, int col, double value);
    void WriteDate(int row, int col, const QDateTime& value);
    // Writes a grid text: a plain decimal number ("12", "-3.5", but not "007" or "1e3")
    // as a number cell, a date "2010-05-01" (optionally with a time) as a date cell,
    // anything else as text, so that leading zeros and codes stay as typed.
    void WriteCellText(int row, int col, const QString& text);
    // Writes the value of a column: in a text column (a name, a model number such as "1.80",
    // a remark) a string cell whatever it looks like, so that it reads back as written; in
    // any other column by WriteCellText's rule.
    void WriteColumnText(int row, int col, const QString& text, bool textColumn);
    // Column width in characters.
    void SetColumnWidth(int col, double width);
    // Writes the file: the workbook is written whole under a new name beside it and takes
    // the old file's place only then. False with the reason when it cannot be written (also
    // when an earlier write failed; a full disk is told as such, with the old file kept); the
    // old file then stays as it was. A writer that goes away without Close writes nothing.
    bool Close(QString* error = nullptr);

    // True when the text is written as a number by WriteCellText.
    static bool IsPlainNumber(const QString& text);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
