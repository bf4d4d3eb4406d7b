// The template filler: the package is copied as it is and only the chosen sheet's part is
// rewritten. Inside that part only the cell table (sheetData) changes, and inside it only
// the listed cells: every other row and cell keeps its own XML text, found through the
// reader's character offsets.
#include "common/XlsxTemplate.h"
#include "common/ZipPart.h"

#include "common/Spreadsheet.h"
#include "core/AtomicFile.h"
#include "core/Utf8.h"

#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <zip.h>

namespace {

// One part of a zip package; ok false when it is missing or unreadable.
QByteArray ReadPart(zip_t* zip, const QString& name, bool* ok)
{
    return ReadZipPart(zip, name, zip_uint64_t(256) * 1024 * 1024, ok);
}

// The part name of the sheet called sheetName ("xl/worksheets/sheet1.xml"); empty when the
// workbook has no such sheet.
QString SheetPart(zip_t* zip, const QString& sheetName)
{
    // Two steps lead to the part: the workbook gives the relationship id for the sheet's name,
    // compared without regard to case, and the relationships give the target for that id. The
    // first sheet that matches and has an id wins.
    bool ok = false;
    const QByteArray workbook = ReadPart(zip, T("xl/workbook.xml"), &ok);
    if (!ok)
        return {};
    QString relId;
    QXmlStreamReader wb(workbook);
    while (!wb.atEnd() && relId.isEmpty()) {
        wb.readNext();
        if (wb.isStartElement() && wb.name() == u"sheet"
            && wb.attributes().value(QStringLiteral("name")).compare(sheetName, Qt::CaseInsensitive) == 0) {
            for (const QXmlStreamAttribute& a : wb.attributes())
                if (a.name() == u"id")
                    relId = a.value().toString();
        }
    }
    if (relId.isEmpty())
        return {};
    const QByteArray rels = ReadPart(zip, T("xl/_rels/workbook.xml.rels"), &ok);
    if (!ok)
        return {};
    QXmlStreamReader rr(rels);
    while (!rr.atEnd()) {
        rr.readNext();
        if (rr.isStartElement() && rr.name() == u"Relationship" && rr.attributes().value(QStringLiteral("Id")) == relId) {
            QString target = rr.attributes().value(QStringLiteral("Target")).toString();
            if (target.startsWith(QLatin1Char('/')))
                return target.mid(1);
            // A relative target counts from the xl folder: "./worksheets/sheet2.xml" becomes
            // "xl/worksheets/sheet2.xml".
            while (target.startsWith(T("./")))
                target.remove(0, 2);
            return T("xl/") + target;
        }
    }
    return {};
}

// XML 1.0 forbids control characters below 0x20 other than tab, line feed and carriage return,
// even escaped. One left in would make the whole sheet part unreadable, so they are dropped before
// the markup characters are escaped.
QString XmlText(const QString& text)
{
    QString clean;
    clean.reserve(text.size());
    for (QChar ch : text)
        if (ch.unicode() >= 0x20 || ch == u'\t' || ch == u'\n' || ch == u'\r')
            clean += ch;
    return clean.toHtmlEscaped();
}

// The XML of a cell with its value (see the header), keeping style attribute s.
QString CellXml(const QString& ref, const QString& style, const QString& text)
{
    const QString head = T("<c r=\"") + ref + QLatin1Char('"') + (style.isEmpty() ? QString() : T(" s=\"") + style + QLatin1Char('"'));
    // An empty text still writes the cell, without a value: what the template had there goes, its
    // style stays.
    if (text.isEmpty())
        return head + T("/>");
    if (CXlsxWriter::IsPlainNumber(text))
        return head + T("><v>") + text + T("</v></c>");
    // The text is put into the cell itself, so the package's shared strings need no change.
    // xml:space keeps blanks at its start and end.
    return head + T(" t=\"inlineStr\"><is><t xml:space=\"preserve\">") + XmlText(text) + T("</t></is></c>");
}

// Looks only inside the start tag, as the pattern cannot pass a ">". The blank required before s
// keeps other names ending in s from matching. For <c r="B2" s="7" t="s"> it gives "7"; without a
// style it is empty.
QString StyleOf(const QString& cellXml)
{
    static const QRegularExpression re(QStringLiteral("^<c\\b[^>]*?\\ss=\"([^\"]*)\""));
    const auto m = re.match(cellXml);
    return m.hasMatch() ? m.captured(1) : QString();
}

// One cell as its column, counted from 1, and the full text of its element, so that an untouched
// cell is written back unchanged.
struct RawCell {
    int col = 0;
    QString xml;
};

// One row in pieces, its number counted from 1. RowXml joins them again and adds the end tag
// itself, so open must be a plain start tag and not the "/>" form.
struct RawRow {
    int row = 0;
    QString open;  // "<row …>"
    QVector<RawCell> cells;
    QString other; // child elements other than cells, kept after them
    bool changed = false;
};

// The rows of a sheetData element's content [from, to) of xml.
bool ReadRows(const QString& xml, QXmlStreamReader& reader, qint64& pos, QVector<RawRow>& rows)
{
    // called after the sheetData start tag; pos is where the next token starts
    RawRow* row = nullptr;
    int nextRow = 1, nextCol = 1;
    while (!reader.atEnd()) {
        reader.readNext();
        // The text of a token runs from the end of the one before to the reader's present offset.
        // pos therefore has to be updated after each move of the reader, or the pieces cut from
        // xml are shifted.
        const qint64 start = pos;
        pos = reader.characterOffset();
        if (reader.isEndElement() && reader.name() == u"sheetData")
            return true;
        // row points into the vector and would dangle once push_back moves the elements. A row is
        // added only while row is null, and the pointer is then set anew.
        if (reader.isStartElement() && reader.name() == u"row" && !row) {
            rows.push_back({});
            row = &rows.back();
            bool ok = false;
            const int r = reader.attributes().value(QStringLiteral("r")).toInt(&ok);
            row->row = ok && r > 0 ? r : nextRow;
            nextRow = row->row + 1;
            nextCol = 1;
            row->open = xml.mid(start, pos - start);
            continue;
        }
        if (reader.isEndElement() && reader.name() == u"row" && row) {
            // The reader reports an empty element as a start and an end, and the end takes up no
            // characters. <row r="3"/> is turned into <row r="3"> because RowXml will add the end
            // tag.
            if (pos == start) // an empty element <row …/>
                row->open.replace(QRegularExpression(QStringLiteral("\\s*/>$")), QStringLiteral(">"));
            row = nullptr;
            continue;
        }
        if (reader.isStartElement() && row) {
            const bool cell = reader.name() == u"c";
            int col = nextCol, r = 0;
            // A cell without a readable reference stands one column after the cell before it.
            if (cell && !ParseCellRef(reader.attributes().value(QStringLiteral("r")).toString(), &r, &col))
                col = nextCol;
            // Moves to the element's end tag, so the text cut out below holds the whole element
            // with its children.
            reader.skipCurrentElement();
            pos = reader.characterOffset();
            const QString text = xml.mid(start, pos - start);
            if (cell) {
                row->cells.push_back({col, text});
                nextCol = col + 1;
            } else
                row->other += text;
        }
    }
    // The input ended or broke before the end tag of sheetData.
    return false;
}

QString RowXml(const RawRow& row)
{
    QString out = row.open;
    for (const RawCell& c : row.cells)
        out += c.xml;
    return out + row.other + T("</row>");
}

// The sheet part with the cells set; false when it has no cell table.
bool FillSheet(const QByteArray& part, const QMap<QPair<int, int>, QString>& values, QByteArray* result)
{
    const QString xml = QString::fromUtf8(part);
    QXmlStreamReader reader(xml);
    // dataStart and dataEnd enclose the whole sheetData element, both tags included. What lies
    // outside them is copied without change.
    qint64 pos = 0, dataStart = -1, dataEnd = -1;
    QVector<RawRow> rows;
    while (!reader.atEnd() && dataEnd < 0) {
        reader.readNext();
        const qint64 start = pos;
        pos = reader.characterOffset();
        if (reader.isStartElement() && reader.name() == u"sheetData") {
            dataStart = start;
            if (!ReadRows(xml, reader, pos, rows))
                return false;
            dataEnd = pos;
        }
    }
    // Also checks that the offset really lands on the tag. A prefixed <x:sheetData> is refused,
    // since the rows and cells written here carry no prefix.
    if (dataStart < 0 || reader.hasError() || !xml.mid(dataStart).startsWith(T("<sheetData")))
        return false;

    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        const int r = it.key().first, c = it.key().second;
        // The binary search relies on the rows being in ascending order, and inserting at the
        // found place keeps them so. With rows 1, 2 and 5, a value for row 4 gets a new row before
        // 5.
        auto rowIt = std::lower_bound(rows.begin(), rows.end(), r, [](const RawRow& a, int b) { return a.row < b; });
        if (rowIt == rows.end() || rowIt->row != r) {
            RawRow added;
            added.row = r;
            added.open = T("<row r=\"%1\">").arg(r);
            rowIt = rows.insert(rowIt, added);
        }
        rowIt->changed = true;
        // Columns count from 1 here, while ColumnLetters is given a zero-based one.
        const QString ref = ColumnLetters(c - 1) + QString::number(r);
        auto cellIt = std::lower_bound(rowIt->cells.begin(), rowIt->cells.end(), c,
                                       [](const RawCell& a, int b) { return a.col < b; });
        // An existing cell is replaced whole, a formula in it included, and only its style is
        // carried over. A new cell is put in column order and has no style.
        if (cellIt != rowIt->cells.end() && cellIt->col == c)
            cellIt->xml = CellXml(ref, StyleOf(cellIt->xml), it.value());
        else
            rowIt->cells.insert(cellIt, RawCell{c, CellXml(ref, {}, it.value())});
    }
    static const QRegularExpression spans(QStringLiteral("\\sspans=\"[^\"]*\""));
    QString data = T("<sheetData>");
    for (RawRow& row : rows) {
        if (row.changed)
            row.open.remove(spans); // the span hint may no longer hold
        data += RowXml(row);
    }
    data += T("</sheetData>");
    *result = (xml.left(dataStart) + data + xml.mid(dataEnd)).toUtf8();
    return true;
}

} // namespace

// Gives row and column counted from 1: "$AB$12" is row 12, column 28. On false, row and col are
// left untouched.
bool ParseCellRef(const QString& ref, int* row, int* col)
{
    // The lengths allowed keep both results small: at most column 18278 (ZZZ) and row 9999999,
    // which fit an int. The first digit may not be 0, so there is no row 0.
    static const QRegularExpression re(QStringLiteral("^\\$?([A-Za-z]{1,3})\\$?([1-9][0-9]{0,6})$"));
    const auto m = re.match(ref.trimmed());
    if (!m.hasMatch())
        return false;
    int c = 0;
    for (QChar ch : m.captured(1).toUpper())
        c = c * 26 + (ch.unicode() - 'A' + 1);
    *col = c;
    *row = m.captured(2).toInt();
    return true;
}

bool IsTemplateFile(const QString& templatePath, const QString& path)
{
    const QFileInfo a(templatePath), b(path);
    if (a.absoluteFilePath() == b.absoluteFilePath())
        return true;
    // another spelling of the same file (a link, "..", a folder reached twice)
    return a.exists() && b.exists() && a.canonicalFilePath() == b.canonicalFilePath();
}

QString TemplateAsOutputText(const QString& path)
{
    return T("“%1”是模板文件，不能用作导出的文件，请另选文件名！").arg(path);
}

// Checks the paths and all cell references first, then fills the sheet in memory, and only after
// that writes to disk. Most failures thus come before any file is touched.
bool FillXlsxTemplate(const QString& templatePath, const QString& outPath, const QString& sheetName,
                      const QVector<CTemplateCell>& cells, QString* error)
{
    auto fail = [&](const QString& message) {
        if (error)
            *error = message;
        return false;
    };
    if (!QFileInfo(templatePath).isFile())
        return fail(T("模板文件“%1”不存在！").arg(templatePath));
    if (IsTemplateFile(templatePath, outPath))
        return fail(TemplateAsOutputText(outPath));
    // Keyed by row and column, so "b2" and "$B$2" are the same cell, and the last text listed for
    // it wins.
    QMap<QPair<int, int>, QString> values;
    for (const CTemplateCell& cell : cells) {
        int r = 0, c = 0;
        if (!ParseCellRef(cell.ref, &r, &c))
            return fail(T("单元格“%1”不对！").arg(cell.ref));
        values[{r, c}] = cell.text;
    }

    QString part;
    QByteArray sheet;
    {
        int err = 0;
        zip_t* zip = zip_open(QFile::encodeName(templatePath).constData(), ZIP_RDONLY, &err);
        if (!zip)
            return fail(T("模板文件“%1”不是Excel工作簿！").arg(templatePath));
        // ok stays false both when the sheet is not found and when its part cannot be read. The
        // archive is closed before either is reported.
        part = SheetPart(zip, sheetName);
        bool ok = false;
        if (!part.isEmpty())
            sheet = ReadPart(zip, part, &ok);
        zip_discard(zip);
        if (!ok)
            return fail(T("模板文件“%1”中没有工作表“%2”！").arg(templatePath, sheetName));
    }
    QByteArray filled;
    if (!FillSheet(sheet, values, &filled))
        return fail(T("模板文件“%1”的工作表“%2”读不出！").arg(templatePath, sheetName));

    // the filled workbook is made whole under a new name beside the file, and takes the old
    // file's place only then: a failure (a full disk) leaves the old file as it was
    const QString cannotWrite = T("无法写入文件“%1”！").arg(outPath);
    const QString made = AtomicFile::TemporaryPath(outPath);
    QString why;
    if (!AtomicFile::Copy(templatePath, made, &why))
        return fail(cannotWrite + T("\r\n") + why);
    int err = 0;
    zip_t* zip = zip_open(QFile::encodeName(made).constData(), 0, &err);
    bool ok = zip != nullptr;
    if (ok) {
        const zip_int64_t index = zip_name_locate(zip, part.toUtf8().constData(), ZIP_FL_NOCASE);
        // The last argument 0 leaves the buffer with the caller. libzip reads it only in
        // zip_close, so filled must stay alive and unchanged until then.
        zip_source_t* src = index < 0 ? nullptr : zip_source_buffer(zip, filled.constData(), zip_uint64_t(filled.size()), 0);
        ok = src && zip_file_replace(zip, zip_uint64_t(index), src, ZIP_FL_ENC_UTF_8) == 0;
        // A successful replace hands the source over to the archive. After a failed one it still
        // belongs to this function and has to be freed here.
        if (!ok && src)
            zip_source_free(src);
        // zip_close is what writes the new package. When it fails the archive stays open, which is
        // why the discard below covers that case too.
        if (ok)
            ok = zip_close(zip) == 0;
        if (!ok)
            zip_discard(zip);
    }
    if (!ok) {
        // Gives up the unfinished copy; outPath has not been touched up to this point.
        AtomicFile::Discard(made);
        return fail(cannotWrite);
    }
    if (!AtomicFile::Install(made, outPath, &why, 0644))
        return fail(cannotWrite + T("\r\n") + why);
    return true;
}
