// Reading .xlsx workbooks: the zip package through libzip, its XML parts through
// QXmlStreamReader. Reads the sheet list, the shared strings, the number formats (to tell
// dates from numbers) and every worksheet's cell values.
#include "common/Spreadsheet.h"
#include "common/ZipPart.h"

#include "db/ValueText.h"

#include <QHash>
#include <QXmlStreamReader>

#include <zip.h>

namespace {

// Keeps the archive open, read-only, for as long as ReadXlsx needs parts from it. zip_discard
// closes it without writing anything back.
class CZipPackage {
public:
    explicit CZipPackage(const QString& path)
    {
        int err = 0;
        m_zip = zip_open(path.toLocal8Bit().constData(), ZIP_RDONLY, &err);
    }
    ~CZipPackage()
    {
        if (m_zip)
            zip_discard(m_zip);
    }
    bool IsOpen() const { return m_zip != nullptr; }
    // The bytes of one part; ok false when the part is missing or unreadable.
    QByteArray Read(const QString& name, bool* ok = nullptr) const
    {
        // Entry names in the zip have no leading slash, while a part name may be given with one.
        QString n = name;
        if (n.startsWith(QLatin1Char('/')))
            n.remove(0, 1);
        bool read = false;
        QByteArray bytes = ReadZipPart(m_zip, n, zip_uint64_t(512) * 1024 * 1024, &read);
        if (ok)
            *ok = read;
        return bytes;
    }

private:
    zip_t* m_zip = nullptr;
};

// Text of an <si> or <is> element: the <t> elements, also those of rich-text runs, but not
// the phonetic hints (<rPh>).
QString ReadRichText(QXmlStreamReader& xml)
{
    // Expects the reader on the start tag of the element and leaves it on the matching end tag.
    // Two runs holding "ab" and "cd" come back as "abcd".
    QString text;
    // The name is copied because xml.name() is only a view of the current token and changes with
    // the next readNext.
    const QString end = xml.name().toString();
    int phonetic = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            if (xml.name() == u"rPh")
                ++phonetic;
            else if (xml.name() == u"t" && phonetic == 0)
                text += xml.readElementText();
        } else if (xml.isEndElement()) {
            if (xml.name() == u"rPh")
                --phonetic;
            else if (xml.name() == end)
                break;
        }
    }
    return text;
}

// Every so many rows (or texts) read, the caller's step.
constexpr int kStepRows = 1024;

// Cells refer to these texts by position, so each <si> adds one entry, even an empty one; dropping
// it would shift all the later indexes. Empty input gives an empty list.
QStringList ReadSharedStrings(const QByteArray& bytes, const WorkbookReadStep& step)
{
    QStringList strings;
    QXmlStreamReader xml(bytes);
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == u"si") {
            if (step && strings.size() % kStepRows == 0)
                step();
            strings << ReadRichText(xml);
        }
    }
    return strings;
}

// Decides by the first telling character: "yyyy-mm-dd" is a date at its first y, "0.00E+00" is
// refused at the E+, and a code that reaches its end without a date letter is a number format.
bool IsDateFormatCode(const QString& code)
{
    // date letters outside quoted texts, escapes and [colour]/[condition] brackets
    bool quoted = false;
    int bracket = 0;
    for (int i = 0; i < code.size(); ++i) {
        const QChar c = code[i];
        if (quoted) {
            if (c == QLatin1Char('"'))
                quoted = false;
            continue;
        }
        if (c == QLatin1Char('"')) {
            quoted = true;
        } else if (c == QLatin1Char('\\') || c == QLatin1Char('_') || c == QLatin1Char('*')) {
            // The character after a backslash, underscore or asterisk is shown, used as a width or
            // repeated, so it is no date letter: in "0\d" the d is skipped.
            ++i;
        } else if (c == QLatin1Char('[')) {
            // elapsed-time brackets [h] [mm] [ss] are times
            const int close = code.indexOf(QLatin1Char(']'), i);
            const QString inner = code.mid(i + 1, close - i - 1).toLower();
            // The bracket counts as elapsed time only when it holds one letter repeated. "[hh]"
            // passes, with 2 of 2 characters equal, while "[magenta]" also starts with m but has 1
            // of 7.
            if (!inner.isEmpty() && (inner[0] == QLatin1Char('h') || inner[0] == QLatin1Char('m')
                                     || inner[0] == QLatin1Char('s')) && inner.count(inner[0]) == inner.size())
                return true;
            ++bracket;
            // Stops on the closing bracket, which the loop's own ++i then steps over. Without a
            // closing bracket the scan ends here.
            i = close < 0 ? code.size() : close;
            --bracket;
        } else if (bracket == 0) {
            const QChar l = c.toLower();
            if (l == QLatin1Char('y') || l == QLatin1Char('d') || l == QLatin1Char('m') || l == QLatin1Char('h')
                || l == QLatin1Char('s') || c == u'年' || c == u'月' || c == u'日')
                return true;
            if (l == QLatin1Char('e') && i + 1 < code.size() && code[i + 1] == QLatin1Char('+'))
                return false; // scientific notation
        }
    }
    return false;
}

// Built-in formats are known by number alone and need no format code in the styles part. The
// ranges include both ends: 22 is a date, 23 is not.
bool IsBuiltInDateFormat(int id)
{
    return (id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) || (id >= 50 && id <= 58);
}

// Which cell styles (index into cellXfs) show dates.
QVector<bool> ReadDateStyles(const QByteArray& bytes)
{
    // Holds the verdict for each format the workbook defines itself, false ones included. The
    // numFmt elements have to come before cellXfs, as they do in a styles part, because the lookup
    // happens while the xf elements are being read.
    QHash<int, bool> customDate;
    QVector<bool> styles;
    QXmlStreamReader xml(bytes);
    // The styles part has xf elements in cellStyleXfs too. Counting those would shift the indexes
    // that the cells' s attributes refer to.
    bool inCellXfs = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            if (xml.name() == u"numFmt") {
                const int id = xml.attributes().value(QLatin1String("numFmtId")).toInt();
                customDate[id] = IsDateFormatCode(xml.attributes().value(QLatin1String("formatCode")).toString());
            } else if (xml.name() == u"cellXfs") {
                inCellXfs = true;
            } else if (inCellXfs && xml.name() == u"xf") {
                const int id = xml.attributes().value(QLatin1String("numFmtId")).toInt();
                // Asks contains first, so that a format defined in the workbook overrules the
                // built-in meaning of its id, also when its code is not a date.
                styles << (customDate.contains(id) ? customDate.value(id) : IsBuiltInDateFormat(id));
            }
        } else if (xml.isEndElement() && xml.name() == u"cellXfs") {
            inCellXfs = false;
        }
    }
    return styles;
}

// Column of a cell reference ("AB12" → 27), -1 when it has no letters.
int RefColumn(QStringView ref)
{
    // The letters are digits from 1 to 26, with no zero. For "AB12", A gives 1, B gives 1 * 26 + 2
    // = 28, and taking off 1 makes the zero-based column 27.
    int col = 0, letters = 0;
    for (QChar c : ref) {
        const char16_t u = c.toUpper().unicode();
        if (u < u'A' || u > u'Z')
            break;
        col = col * 26 + (u - u'A' + 1);
        ++letters;
    }
    return letters ? col - 1 : -1;
}

// Zero-based row of a cell reference: "AB12" gives 11. Without a readable number after the letters
// it is -1, which ReadWorksheet takes as "no row given".
int RefRow(QStringView ref)
{
    int i = 0;
    while (i < ref.size() && ref[i].isLetter())
        ++i;
    bool ok = false;
    const int r = ref.mid(i).toInt(&ok);
    return ok ? r - 1 : -1;
}

constexpr int kMaxRows = 1048576;
// The last column that passes is XFD: 24 * 676 + 6 * 26 + 4 = 16384, which is 16383 counted from
// zero.
constexpr int kMaxCols = 16384;

// Puts each value at its zero-based row and column in sheet.rows. Returns false for broken XML or
// a position out of range, and sheet may then be partly filled.
bool ReadWorksheet(const QByteArray& bytes, const QStringList& shared, const QVector<bool>& dateStyles,
                   bool date1904, CSheet& sheet, const WorkbookReadStep& step)
{
    QXmlStreamReader xml(bytes);
    // nextRow and nextCol are the places for row and c elements without an r attribute: one past
    // the element before. After row 5, a row without a number is row 6.
    int nextRow = 0;
    int row = -1;
    int nextCol = 0;
    int rowsRead = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        if (xml.name() == u"row") {
            // Counts the row elements met, not the row numbers, so gaps between rows do not change
            // how often step runs.
            if (step && rowsRead++ % kStepRows == 0)
                step();
            const auto r = xml.attributes().value(QLatin1String("r"));
            row = r.isEmpty() ? nextRow : r.toInt() - 1;
            // The r attribute counts from 1, so a zero or unreadable number becomes negative here
            // and fails the sheet.
            if (row < 0 || row >= kMaxRows)
                return false;
            nextRow = row + 1;
            nextCol = 0;
        } else if (xml.name() == u"c" && row >= 0) {
            const auto attrs = xml.attributes();
            const QString ref = attrs.value(QLatin1String("r")).toString();
            int col = ref.isEmpty() ? nextCol : RefColumn(ref);
            if (!ref.isEmpty() && RefRow(ref) >= 0 && RefRow(ref) != row)
                row = RefRow(ref);
            if (col < 0 || col >= kMaxCols)
                return false;
            nextCol = col + 1;
            const QString type = attrs.value(QLatin1String("t")).toString();
            // A cell without an s attribute gets 0 and so uses the first cell style.
            const int style = attrs.value(QLatin1String("s")).toInt();
            QString raw;
            QString inlineText;
            bool haveInline = false;
            // Reads on to the cell's own end tag, so the outer loop sees nothing from inside a
            // cell. A formula's text is passed over; only its stored result in <v> is taken.
            while (!xml.atEnd()) {
                xml.readNext();
                if (xml.isStartElement()) {
                    if (xml.name() == u"v")
                        raw = xml.readElementText();
                    else if (xml.name() == u"is") {
                        inlineText = ReadRichText(xml);
                        haveInline = true;
                    }
                } else if (xml.isEndElement() && xml.name() == u"c") {
                    break;
                }
            }
            QVariant value;
            if (type == u"s") {
                // For type "s" the stored value is an index into the shared strings. An index
                // outside the list leaves the cell without a value.
                const int i = raw.toInt();
                if (!raw.isEmpty() && i >= 0 && i < shared.size())
                    value = shared[i];
            } else if (type == u"inlineStr") {
                if (haveInline)
                    value = inlineText;
            } else if (type == u"str" || type == u"e") {
                // Formula results that are text, and error values such as #N/A, are kept as the
                // text they show.
                if (!raw.isEmpty())
                    value = raw;
            } else if (type == u"b") {
                if (!raw.isEmpty())
                    value = raw.trimmed() == u"1";
            } else if (!raw.isEmpty()) {
                const std::optional<double> number = ValueText::ReadStored(raw);
                const bool ok = number.has_value();
                const double d = number.value_or(0.0);
                // Text that does not read as a number is kept as it is. Dates are stored as plain
                // numbers, so only the cell's style tells a date from a number.
                if (!ok)
                    value = raw;
                else if (style >= 0 && style < dateStyles.size() && dateStyles[style])
                    value = ExcelSerialToDateTime(d, date1904);
                else
                    value = d;
            }
            if (value.isNull())
                continue;
            // Rows and cells only ever grow, and only for a cell with a value. Skipped rows in
            // between come into being as empty ones, so that an index in sheet.rows stays the row
            // number.
            if (sheet.rows.size() <= row)
                sheet.rows.resize(row + 1);
            auto& cells = sheet.rows[row];
            if (cells.size() <= col)
                cells.resize(col + 1);
            cells[col] = value;
        }
    }
    // The loop also ends at an XML error, a part that breaks off included, so only this check
    // tells a full read from a partial one.
    return !xml.hasError();
}

// Relationship targets are relative to the xl folder unless they start with a slash.
// "worksheets/sheet1.xml" becomes "xl/worksheets/sheet1.xml", "/xl/a.xml" becomes "xl/a.xml", and
// "../a.xml" leaves the folder and becomes "a.xml".
QString ResolveTarget(const QString& target)
{
    if (target.startsWith(QLatin1Char('/')))
        return target.mid(1);
    QString t = target;
    QString base = QStringLiteral("xl/");
    while (t.startsWith(QLatin1String("../"))) {
        t = t.mid(3);
        base.clear();
    }
    return base + t;
}

} // namespace

// Goes from the relationships to the sheet list, then to the shared strings and date styles, and
// last to the worksheets, whose cells need both of those. Unlike the workbook part, the strings
// and styles are read without asking whether they were there.
bool ReadXlsx(const QString& path, CWorkbook& book, QString* error, const WorkbookReadStep& step)
{
    auto fail = [&](const QString& text) {
        if (error)
            *error = text;
        return false;
    };
    book.sheets.clear();
    CZipPackage zip(path);
    if (!zip.IsOpen())
        return fail(QStringLiteral("无法打开Excel文件：") + path);
    bool ok = false;
    const QByteArray workbook = zip.Read(QStringLiteral("xl/workbook.xml"), &ok);
    if (!ok)
        return fail(QStringLiteral("Excel文件中没有工作簿：") + path);

    // Relationship id to part name. The sheet list names its sheets' parts only through these ids.
    QHash<QString, QString> targets;
    {
        QXmlStreamReader xml(zip.Read(QStringLiteral("xl/_rels/workbook.xml.rels")));
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isStartElement() && xml.name() == u"Relationship")
                targets[xml.attributes().value(QLatin1String("Id")).toString()] =
                    ResolveTarget(xml.attributes().value(QLatin1String("Target")).toString());
        }
    }
    struct SheetRef {
        QString name, part;
    };
    QVector<SheetRef> refs;
    bool date1904 = false;
    {
        QXmlStreamReader xml(workbook);
        while (!xml.atEnd()) {
            xml.readNext();
            if (!xml.isStartElement())
                continue;
            if (xml.name() == u"workbookPr") {
                const auto v = xml.attributes().value(QLatin1String("date1904"));
                // An XML boolean may be written either way. The flag goes along to
                // ExcelSerialToDateTime, as the same serial number means another day in the 1904
                // date system.
                date1904 = v == u"1" || v == u"true";
            } else if (xml.name() == u"sheet") {
                QString id;
                // The id attribute carries a namespace prefix, usually r:id. Comparing the local
                // name works with whatever prefix the file uses and does not match sheetId.
                for (const auto& a : xml.attributes())
                    if (a.name() == u"id")
                        id = a.value().toString();
                refs.push_back({xml.attributes().value(QLatin1String("name")).toString(), targets.value(id)});
            }
        }
        if (xml.hasError())
            return fail(QStringLiteral("Excel工作簿无法读取：") + xml.errorString());
    }
    const QStringList shared = ReadSharedStrings(zip.Read(QStringLiteral("xl/sharedStrings.xml")), step);
    const QVector<bool> dateStyles = ReadDateStyles(zip.Read(QStringLiteral("xl/styles.xml")));
    for (const SheetRef& ref : refs) {
        CSheet sheet;
        sheet.name = ref.name;
        // A sheet whose part is not named or cannot be read is still added, with its name and no
        // rows, so the sheets keep their order. Only a part that was read but is broken fails the
        // workbook.
        if (!ref.part.isEmpty()) {
            bool partOk = false;
            const QByteArray bytes = zip.Read(ref.part, &partOk);
            if (partOk && !ReadWorksheet(bytes, shared, dateStyles, date1904, sheet, step))
                return fail(QStringLiteral("工作表“") + ref.name + QStringLiteral("”无法读取"));
        }
        book.sheets.push_back(std::move(sheet));
    }
    return true;
}
