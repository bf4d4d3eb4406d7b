// The cost sheet: the composition walked line by line into the template's cells.
#include "workshop/CostSheet.h"

#include "common/BomFile.h"
#include "core/TextFile.h"
#include "core/RecordFields.h"
#include "db/Connection.h"
#include "db/Recordset.h"
#include "save/Values.h"
#include "workshop/Composition.h"
#include "db/DbValues.h"

#include <QFileInfo>

namespace CostSheet {

namespace {

// Turns a composition text into cell references and texts, then fills an Excel template with them.
// Build takes the first line as the product. Each later line without indent opens a block that
// CBlocks places, and the indented lines fill it with items priced through FindMaterial. Subtotals
// run into the material total, which the overhead and the cost price need, so the totals are
// written after the loop. The cell list is the only link to SuggestedName, which reads the product
// name back from it, and to Write.
QString Money(double value)
{
    return DbValues::CentsText(value);
}

// The product of a code: its texts as the sheet shows them.
struct Material {
    QString spec, unit, price;
    QString midUnit;
    double retail = 0, coef1 = 0, coef2 = 0;
};

// Gives nothing both when the code cannot be read and when the query finds no row. Build then
// still writes the item line, with its specification, unit and price left empty.
std::optional<Material> FindMaterial(CDbConnection& conn, const QString& codeText)
{
    const auto code = ReadCode(codeText);
    if (!code)
        return std::nullopt;
    CRecordset rs;
    rs.Open(conn, QStringLiteral("SELECT 规格型号, 单位, 零售价, 中间单位, 系数1, 系数2 FROM 产品 WHERE 产品编码=?"),
            {*code});
    if (rs.IsEOF())
        return std::nullopt;
    Material m;
    m.spec = RecordFields::Text(rs, 0);
    m.unit = RecordFields::Text(rs, 1);
    m.price = RecordFields::Text(rs, 2);
    m.midUnit = RecordFields::Text(rs, 3);
    // Field 2 is read twice: as text for the price cell and here as a number for the conversion to
    // the middle unit. The indexes follow the order of the SELECT list.
    m.retail = rs.GetValue(2).toDouble();
    m.coef1 = rs.GetValue(4).toDouble();
    m.coef2 = rs.GetValue(5).toDouble();
    return m;
}

// Where the blocks go: column and first row by the category's number.
class CBlocks {
public:
    QString column = QStringLiteral("B");
    int first = 5;
    int lines = 0;

    void NextCategory()
    {
        ++m_count;
        // Taken before the switch changes first, since it describes the block being left.
        const int end = first + lines; // the previous block's 小计 row
        // A block keeps its template row unless the one above reaches it. Twelve lines from row 5
        // end with 小计 on row 17, so the second block stays at 18; thirteen end on 18 and push it
        // to 19.
        auto below = [end](int row) { return end >= row ? end + 1 : row; };
        switch (m_count) {
        case 1: column = QStringLiteral("B"), first = 5; break;
        case 2: column = QStringLiteral("B"), first = below(18); break;
        case 3: column = QStringLiteral("B"), first = below(26); break;
        // The fourth block starts a new column, so the length of the third does not matter.
        case 4: column = QStringLiteral("J"), first = 5; break;
        // The row is remembered because later categories return to it.
        case 5: column = QStringLiteral("J"), first = m_fifth = below(19); break;
        default: column = QStringLiteral("J"), first = m_fifth; break;
        }
        lines = 0;
    }
    // The cell of column offset (0 = the name column) on the block's current line + rowOffset.
    QString Cell(int offset, int rowOffset = 0) const
    {
        // The offset is added to the letter's character code: from "B", offset 4 gives "F" and 5
        // gives "G".
        return QString(QChar(column[0].unicode() + offset)) + QString::number(first + lines + rowOffset);
    }

private:
    int m_count = 0;
    int m_fifth = 19;
};

qsizetype LeadingBlanks(const QString& line)
{
    qsizetype n = 0;
    while (n < line.size() && line[n] == u' ')
        ++n;
    return n;
}

} // namespace

QString TemplatePath(const QString& appDir)
{
    return appDir + TemplateName();
}

QString SuggestedName(const Sheet& sheet)
{
    QString name;
    // The loop runs on after a match, so the last C3 entry counts. A product named "成本核算表" would
    // give the template's own file name and gets the plain name instead.
    for (const CTemplateCell& c : sheet.cells)
        if (c.ref == QStringLiteral("C3"))
            name = c.text.trimmed();
    // a product name that is no file name (a folder, a path) gives the plain name
    if (name.isEmpty() || !IsSafeFileNamePart(name) || name + QStringLiteral(".xlsx") == TemplateName())
        name = QStringLiteral("成本核算");
    return name + QStringLiteral(".xlsx");
}

QString MissingTemplateText(const QString& path)
{
    return QStringLiteral("模板文件“%1”不存在！").arg(path);
}

Sheet Build(CDbConnection& conn, const Input& input)
{
    Sheet sheet;
    auto set = [&sheet](const QString& ref, const QString& text) { sheet.cells.push_back({ref, text}); };
    // The added line end makes split leave one empty last element, which is then dropped. An empty
    // composition still yields one empty line, the root.
    QStringList lines = (input.composition + QStringLiteral("\r\n")).split(QStringLiteral("\r\n"));
    lines.removeLast(); // what follows the last line end
    const QString root = lines.value(0);
    const qsizetype open = root.indexOf(u'['), close = root.indexOf(u']');
    // Without both brackets the whole line is the name and K3 is not written. With brackets but no
    // product found, K3 receives the whole line.
    if (open >= 0 && close >= 0) {
        set(QStringLiteral("C3"), root.left(open));
        const auto product = FindMaterial(conn, root.mid(open + 1, close - open - 1));
        set(QStringLiteral("K3"), product ? product->spec : root);
    } else {
        set(QStringLiteral("C3"), root);
    }
    set(QStringLiteral("G46"), Money(input.labour));

    CBlocks block;
    double subtotal = 0, material = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype indent = LeadingBlanks(lines[i]);
        const QString line = lines[i].mid(indent);
        // A category line's own text is not written. It closes the previous subtotal and moves to
        // the next block; for the first category that subtotal is still 0.
        if (indent == 0) {
            material += subtotal;
            subtotal = 0;
            block.NextCategory();
            continue;
        }
        const qsizetype lb = line.indexOf(u'['), rb = line.indexOf(u']');
        // An indented line without a code takes up a row with its text alone and adds nothing to
        // the subtotal.
        if (lb < 0 || rb < 0) {
            set(block.Cell(0), line);
            ++block.lines;
            continue;
        }
        const QString code = line.mid(lb + 1, rb - lb - 1);
        const QString name = line.left(lb).mid(LeadingBlanks(line.left(lb)));
        QString quantity, rest;
        const qsizetype colon = line.indexOf(u':');
        if (colon > 0) {
            const QString after = TextFile::TrimTrailingBlanks(line.mid(colon + 1));
            qsizetype n = 0;
            // "2.5kg" after the colon splits into quantity "2.5" and rest "kg". Reading stops at
            // the first character that is neither digit nor point, so a blank right after the
            // colon leaves the quantity empty.
            while (n < after.size() && ((after[n] >= u'0' && after[n] <= u'9') || after[n] == u'.'))
                ++n;
            quantity = after.left(n);
            rest = after.mid(n);
        }
        set(block.Cell(0), name);
        QString unit, price;
        if (const auto m = FindMaterial(conn, code)) {
            set(block.Cell(1), m->spec);
            unit = m->unit;
            price = m->price;
            // The price is converted only when the unit typed is the material's middle unit. With
            // retail price 12, 系数1 4 and 系数2 1 it becomes 12 * 1 / 4 = 3. A zero coefficient would
            // divide by zero or price the item at nothing, so the retail price then stays.
            if (!rest.isEmpty() && rest == m->midUnit && m->coef1 != 0 && m->coef2 != 0) {
                unit = rest;
                price = DbValues::CentsText(m->retail * m->coef2 / m->coef1, 10);
            }
        }
        set(block.Cell(2), unit);
        set(block.Cell(3), quantity);
        set(block.Cell(4), price);
        // Worked out from the price text, so the amount agrees with the price cell beside it.
        const double amount = Values::Lenient(quantity) * Values::Lenient(price.trimmed());
        set(block.Cell(5), Money(amount));
        // The subtotal adds the amounts as computed; only the cells go through Money. 小计 is
        // written after every item, one row down, and the next item's price and amount reuse those
        // two cells. The later entry is the one meant to stand, so the order of the cells matters.
        subtotal += amount;
        set(block.Cell(4, 1), QStringLiteral("小计"));
        set(block.Cell(5, 1), Money(subtotal));
        ++block.lines;
    }
    // No category line follows the last block, so its subtotal is added here.
    material += subtotal;
    sheet.material = material;
    set(QStringLiteral("L41"), Money(material));
    set(QStringLiteral("L42"), Money(input.labour));
    double overhead = input.overhead;
    if (input.company.contains(QStringLiteral("Ostrel")))
        overhead = (input.other + input.labour + material) * 0.03;
    // Reading the rounded text back makes the cost price add up with the figure in L43. If the
    // other three total 410.10, 3 % is 12.303 and 12.30 is used.
    overhead = Values::Lenient(Money(overhead));
    sheet.overhead = overhead;
    set(QStringLiteral("L43"), Money(overhead));
    set(QStringLiteral("L44"), Money(input.other));
    sheet.costPrice = input.labour + input.other + material + overhead;
    set(QStringLiteral("L45"), Money(sheet.costPrice));
    return sheet;
}

bool Write(const QString& templatePath, const QString& outPath, const QVector<CTemplateCell>& cells, QString* message)
{
    if (!QFileInfo::exists(templatePath)) {
        if (message)
            *message = MissingTemplateText(templatePath);
        return false;
    }
    // Checked before the writer starts, because saving onto the template would replace it with a
    // filled sheet.
    if (IsTemplateFile(templatePath, outPath)) {
        if (message)
            *message = TemplateAsOutputText(outPath);
        return false;
    }
    if (!FillXlsxTemplate(templatePath, outPath, QStringLiteral("Sheet1"), cells)) {
        if (message)
            *message = WriterFailureText();
        return false;
    }
    return true;
}

} // namespace CostSheet
