// Writing .xlsx workbooks with libxlsxwriter, and the helpers shared with the readers.
#include "common/Spreadsheet.h"
#include "core/AtomicFile.h"

#include "db/ValueText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>
#include <QRegularExpression>

#include <xlsxwriter.h>

#include <cerrno>
#include <cmath>

// Names match without regard to case and the first match wins. The pointer leads into the
// workbook's own list, so it holds only while that list is left unchanged; null means there is no
// such sheet.
const CSheet* CWorkbook::Find(const QString& name) const
{
    for (const CSheet& s : sheets)
        if (s.name.compare(name, Qt::CaseInsensitive) == 0)
            return &s;
    return nullptr;
}

// The leading bytes of the file, not its extension, choose the reader, so an .xls file renamed to
// .xlsx still opens. The file is closed again before the chosen reader gets the path.
bool ReadWorkbook(const QString& path, CWorkbook& book, QString* error, const WorkbookReadStep& step)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("无法打开文件：") + path;
        return false;
    }
    const QByteArray head = f.read(8);
    f.close();
    if (head.startsWith("PK"))
        return ReadXlsx(path, book, error, step);
    // All eight bytes must match, so a file cut shorter than that falls through to the error.
    if (head.startsWith(QByteArray::fromHex("D0CF11E0A1B11AE1")))
        return ReadXls(path, book, error, step);
    if (error)
        *error = QStringLiteral("不是Excel文件：") + path;
    return false;
}

QString CellText(const QVariant& value)
{
    if (value.isNull() || !value.isValid())
        return {};
    switch (value.typeId()) {
    case QMetaType::QString:
        return value.toString();
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    case QMetaType::Double: {
        const double d = value.toDouble();
        // Whole values go through qint64 and lose their fraction point: 42.0 becomes "42". The
        // 1e15 bound keeps the cast well inside the integer's range.
        if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 1e15)
            return QString::number(qint64(d));
        return ValueText::PlainText(d); // 0.00001, never 1e-05: the number readers take it
    }
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        // Midnight counts as "no time": the 5th of March 2024 gives "2024-3-5", and with a time
        // "2024-3-5 7:05:09". WriteCellText recognises both forms; milliseconds are dropped.
        QString s = dt.date().toString(QStringLiteral("yyyy-M-d"));
        if (dt.time() != QTime(0, 0))
            s += dt.time().toString(QStringLiteral(" H:mm:ss"));
        return s;
    }
    default:
        return value.toString();
    }
}

QString ColumnLetters(int col)
{
    QString s;
    // Letters count from 1 with no zero digit, hence the n - 1 in both places. Column 27 starts
    // with n = 28: 27 % 26 gives B, then n = 1 gives A, so "AB". A negative column gives an empty
    // string.
    for (int n = col + 1; n > 0; n = (n - 1) / 26)
        s.prepend(QChar(u'A' + (n - 1) % 26));
    return s;
}

QDateTime ExcelSerialToDateTime(double serial, bool date1904)
{
    // With this base, serial 61 falls on the 1st of March 1900, and later serials need no
    // correction.
    const QDate base = date1904 ? QDate(1904, 1, 1) : QDate(1899, 12, 30);
    double days = std::floor(serial);
    // serial 60 is the 29th of February 1900 that never was; days before it count one less
    if (!date1904 && serial < 61 && serial >= 1)
        days += 1;
    // Rounding can reach a full day: a fraction of 0.999999999 gives 86400000 ms, which is no
    // valid QTime, so it is carried into the next day at midnight.
    qint64 ms = qint64(std::llround((serial - std::floor(serial)) * 86400000.0));
    if (ms >= 86400000) {
        ms -= 86400000;
        days += 1;
    }
    return QDateTime(base.addDays(qint64(days)), QTime::fromMSecsSinceStartOfDay(int(ms)));
}

namespace {

// Why the library could not write the workbook, in the operator's words where the disk
// says why: a full disk (or quota, or file-size limit) is told as such, the old file kept.
QString WriteFailure(lxw_error result, int err, const QString& path)
{
    // The saved errno is the most exact witness, so it is asked first; free space is the second
    // guess and the library's own code the last.
    if (err == ENOSPC || err == EDQUOT || err == EFBIG)
        return AtomicFile::ErrorText(err);
    // The library may also use the temporary folder while it builds the file, so that disk can be
    // the full one as well. Less than 1 MiB free on either counts as full; a negative figure means
    // unknown and is passed over.
    const QStorageInfo disk(QFileInfo(path).absolutePath());
    const QStorageInfo temporaries(QDir::tempPath());
    const qint64 little = 1 << 20;
    if ((disk.isValid() && disk.bytesAvailable() >= 0 && disk.bytesAvailable() < little)
        || (temporaries.isValid() && temporaries.bytesAvailable() >= 0 && temporaries.bytesAvailable() < little))
        return AtomicFile::ErrorText(ENOSPC);
    switch (result) {
    case LXW_ERROR_CREATING_XLSX_FILE:
    case LXW_ERROR_CREATING_TMPFILE:
    case LXW_ERROR_ZIP_FILE_OPERATION:
    case LXW_ERROR_ZIP_CLOSE:
    case LXW_ERROR_ZIP_FILE_ADD:
        if (err != 0)
            return AtomicFile::ErrorText(err);
        return QStringLiteral("文件没有写成，原有的文件没有改变");
    default:
        return QString::fromUtf8(lxw_strerror(result));
    }
}

} // namespace

// A null book means that creation failed or that Close has run. AddSheet then refuses, and through
// it the write calls do nothing.
struct CXlsxWriter::Impl {
    QString path;      // the workbook's file
    QString temporary; // the new file beside it the library writes, renamed over it at the end
    lxw_workbook* book = nullptr;
    lxw_worksheet* sheet = nullptr;
    lxw_format* dateFormat = nullptr;
    lxw_format* dateTimeFormat = nullptr;
    lxw_error firstError = LXW_NO_ERROR;
    // The write calls return nothing, so the first failure is kept here until Close reports it;
    // later ones do not replace it.
    void Note(lxw_error e)
    {
        if (e != LXW_NO_ERROR && firstError == LXW_NO_ERROR)
            firstError = e;
    }
};

CXlsxWriter::CXlsxWriter(const QString& path) : CXlsxWriter(path, Order::Any) {}

CXlsxWriter::CXlsxWriter(const QString& path, Order order) : d(std::make_unique<Impl>())
{
    d->path = path;
    d->temporary = AtomicFile::TemporaryPath(path);
    lxw_workbook_options options{};
    // In constant-memory mode the library flushes a row once a later one is begun, so a RowByRow
    // caller must finish each row before going on to the next.
    options.constant_memory = order == Order::RowByRow ? LXW_TRUE : LXW_FALSE;
    d->book = workbook_new_opt(QFile::encodeName(d->temporary).constData(), &options);
    if (d->book) {
        // Both formats belong to the workbook and are freed with it.
        d->dateFormat = workbook_add_format(d->book);
        format_set_num_format(d->dateFormat, "yyyy-mm-dd");
        d->dateTimeFormat = workbook_add_format(d->book);
        format_set_num_format(d->dateTimeFormat, "yyyy-mm-dd hh:mm:ss");
    }
}

CXlsxWriter::~CXlsxWriter()
{
    // a workbook never closed is no workbook: the old file stays, and nothing is written
    if (d->book) {
        lxw_workbook_free(d->book);
        AtomicFile::Discard(d->temporary);
    }
}

bool CXlsxWriter::AddSheet(const QString& name)
{
    if (!d->book)
        return false;
    // A null name lets the library choose its default one. On success the later writes go to the
    // new sheet; on failure the previous sheet stays current.
    lxw_worksheet* s = workbook_add_worksheet(d->book, name.isEmpty() ? nullptr : name.toUtf8().constData());
    if (!s)
        return false;
    d->sheet = s;
    return true;
}

void CXlsxWriter::WriteText(int row, int col, const QString& text)
{
    // A caller that never adds a sheet gets one at the first write. Empty text leaves no cell, but
    // the sheet exists by then.
    if (!d->sheet && !AddSheet({}))
        return;
    if (text.isEmpty())
        return;
    d->Note(worksheet_write_string(d->sheet, lxw_row_t(row), lxw_col_t(col), text.toUtf8().constData(), nullptr));
}

void CXlsxWriter::WriteNumber(int row, int col, double value)
{
    if (!d->sheet && !AddSheet({}))
        return;
    d->Note(worksheet_write_number(d->sheet, lxw_row_t(row), lxw_col_t(col), value, nullptr));
}

void CXlsxWriter::WriteDate(int row, int col, const QDateTime& value)
{
    if (!d->sheet && !AddSheet({}))
        return;
    // Milliseconds travel as a fraction of the second: 5 s and 250 ms become 5.25.
    lxw_datetime dt{value.date().year(), value.date().month(), value.date().day(),
                    value.time().hour(), value.time().minute(),
                    value.time().second() + value.time().msec() / 1000.0};
    const bool timed = value.time() != QTime(0, 0);
    d->Note(worksheet_write_datetime(d->sheet, lxw_row_t(row), lxw_col_t(col), &dt,
                                     timed ? d->dateTimeFormat : d->dateFormat));
}

// Accepts only spellings that can stand as a number: "-12.50" passes, while "007", "+5", "1e5" and
// an 18-digit identifier do not, and so keep their exact characters as text.
bool CXlsxWriter::IsPlainNumber(const QString& text)
{
    static const QRegularExpression re(QStringLiteral("^-?(0|[1-9][0-9]{0,14})(\\.[0-9]{1,10})?$"));
    return re.match(text).hasMatch();
}

void CXlsxWriter::WriteCellText(int row, int col, const QString& text)
{
    if (IsPlainNumber(text)) {
        WriteNumber(row, col, ValueText::ReadStored(text).value_or(0.0));
        return;
    }
    static const QRegularExpression dateRe(
        QStringLiteral("^(\\d{4})-(\\d{1,2})-(\\d{1,2})(?: (\\d{1,2}):(\\d{2}):(\\d{2}))?$"));
    const auto m = dateRe.match(text);
    if (m.hasMatch()) {
        const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
        const QTime time = m.captured(4).isEmpty()
                               ? QTime(0, 0)
                               : QTime(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
        // The pattern checks only the shape. "2024-02-30" matches it but is no date, so it is
        // written as text, as are years before 1900.
        if (date.isValid() && date.year() >= 1900 && time.isValid()) {
            WriteDate(row, col, QDateTime(date, time));
            return;
        }
    }
    WriteText(row, col, text);
}

// In a text column even "12" or "2024-1-5" stays text; elsewhere the content decides the cell's
// type.
void CXlsxWriter::WriteColumnText(int row, int col, const QString& text, bool textColumn)
{
    if (textColumn)
        WriteText(row, col, text);
    else
        WriteCellText(row, col, text);
}

void CXlsxWriter::SetColumnWidth(int col, double width)
{
    if (!d->sheet && !AddSheet({}))
        return;
    d->Note(worksheet_set_column(d->sheet, lxw_col_t(col), lxw_col_t(col), width, nullptr));
}

// Works once: after the first call the book is null, and a second call returns false with the
// creation error.
bool CXlsxWriter::Close(QString* error)
{
    if (!d->book) {
        if (error)
            *error = QStringLiteral("无法创建Excel文件");
        return false;
    }
    if (!d->sheet)
        AddSheet({});
    // Cleared so that an older failure is not blamed on this close, and read straight afterwards,
    // before another call can overwrite it.
    errno = 0;
    const lxw_error e = workbook_close(d->book);
    const int err = errno;
    // workbook_close frees the workbook even when it fails, so the pointers are dropped here;
    // otherwise the destructor would free it a second time.
    d->book = nullptr;
    d->sheet = nullptr;
    // One refused cell is enough to fail the whole workbook: its error outranks the result of the
    // close, and the new file is discarded rather than installed.
    const lxw_error result = d->firstError != LXW_NO_ERROR ? d->firstError : e;
    if (result != LXW_NO_ERROR) {
        AtomicFile::Discard(d->temporary);
        if (error)
            *error = QStringLiteral("写Excel文件失败：") + WriteFailure(result, err, d->path);
        return false;
    }
    // the whole workbook written: it takes the old file's place in one step
    QString why;
    if (!AtomicFile::Install(d->temporary, d->path, &why, AtomicFile::kUsersMode)) {
        if (error)
            *error = QStringLiteral("写Excel文件失败：") + why;
        return false;
    }
    return true;
}
