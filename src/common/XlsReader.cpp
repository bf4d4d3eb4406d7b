// Reading old .xls workbooks (BIFF) through freexl.
#include "common/Spreadsheet.h"

#include <freexl.h>

namespace {

// Owns the freexl handle for one ReadXls call. The destructor closes it on each way out, so the
// early returns in ReadXls need no cleanup of their own.
class CXlsHandle {
public:
    explicit CXlsHandle(const QString& path) { m_rc = freexl_open(path.toLocal8Bit().constData(), &m_handle); }
    ~CXlsHandle()
    {
        if (m_handle)
            freexl_close(m_handle);
    }
    bool IsOpen() const { return m_rc == FREEXL_OK && m_handle; }
    const void* Get() const { return m_handle; }

private:
    const void* m_handle = nullptr;
    int m_rc = -1;
};

// Turns a freexl cell into the value kept in the sheet. A null result means "no value", and
// ReadXls leaves such a cell out.
QVariant CellValue(const FreeXL_CellValue& v)
{
    switch (v.type) {
    case FREEXL_CELL_INT:
        // Whole numbers are widened to double, so 5 and 5.5 reach the caller as the same type.
        return double(v.value.int_value);
    case FREEXL_CELL_DOUBLE:
        return v.value.double_value;
    case FREEXL_CELL_TEXT:
    case FREEXL_CELL_SST_TEXT: {
        const QString s = QString::fromUtf8(v.value.text_value);
        return s.isEmpty() ? QVariant() : QVariant(s);
    }
    case FREEXL_CELL_DATE:
        // freexl hands dates over as text. A plain date gets midnight as its time, so both date
        // cases yield a QDateTime.
        return QDateTime(QDate::fromString(QString::fromLatin1(v.value.text_value), QStringLiteral("yyyy-MM-dd")),
                         QTime(0, 0));
    case FREEXL_CELL_DATETIME:
        return QDateTime::fromString(QString::fromLatin1(v.value.text_value), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    case FREEXL_CELL_TIME:
        return QString::fromLatin1(v.value.text_value);
    default:
        return {};
    }
}

} // namespace

// Replaces the sheets in book. When a later sheet fails, those read before it are still in book,
// so the return value decides whether the result counts.
bool ReadXls(const QString& path, CWorkbook& book, QString* error, const WorkbookReadStep& step)
{
    auto fail = [&](const QString& text) {
        if (error)
            *error = text;
        return false;
    };
    book.sheets.clear();
    CXlsHandle xls(path);
    if (!xls.IsOpen())
        return fail(QStringLiteral("无法打开Excel文件：") + path);
    unsigned int count = 0;
    if (freexl_get_info(xls.Get(), FREEXL_BIFF_SHEET_COUNT, &count) != FREEXL_OK)
        return fail(QStringLiteral("Excel工作簿无法读取：") + path);
    for (unsigned int i = 0; i < count && i < 65535; ++i) {
        CSheet sheet;
        const char* name = nullptr;
        if (freexl_get_worksheet_name(xls.Get(), (unsigned short)i, &name) == FREEXL_OK && name)
            sheet.name = QString::fromUtf8(name);
        unsigned int rows = 0;
        unsigned short cols = 0;
        // The dimensions and cell calls below work on the active worksheet, so selecting it has to
        // come first.
        if (freexl_select_active_worksheet(xls.Get(), (unsigned short)i) != FREEXL_OK
            || freexl_worksheet_dimensions(xls.Get(), &rows, &cols) != FREEXL_OK)
            return fail(QStringLiteral("工作表“") + sheet.name + QStringLiteral("”无法读取"));
        sheet.rows.resize(int(rows));
        for (unsigned int r = 0; r < rows; ++r) {
            if (step && r % 1024 == 0)
                step();
            auto& cells = sheet.rows[int(r)];
            for (unsigned short c = 0; c < cols; ++c) {
                FreeXL_CellValue v;
                if (freexl_get_cell_value(xls.Get(), r, c, &v) != FREEXL_OK)
                    continue;
                const QVariant value = CellValue(v);
                if (value.isNull())
                    continue;
                // A row grows only as far as its last cell with a value. A row without values
                // therefore stays empty, which is what the trimming below looks for.
                if (cells.size() <= c)
                    cells.resize(c + 1);
                cells[c] = value;
            }
        }
        // trailing rows without a value carry nothing
        while (!sheet.rows.isEmpty() && sheet.rows.last().isEmpty())
            sheet.rows.removeLast();
        book.sheets.push_back(std::move(sheet));
    }
    return true;
}
