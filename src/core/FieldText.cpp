// Field text in and out, validation and the small database services of the
// application object.
#include "core/VendaronApp.h"

#include "core/Gbk.h"
#include "core/MessageBox.h"
#include "core/TextFile.h"
#include "db/SqlDialect.h"
#include "db/ValueText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTreeWidget>

#include <cmath>

namespace {

// "%.4f", then trailing zeros and a trailing point removed: 12.5, 100, 3.1416, -0.
QString FormatDouble(double v)
{
    QString s = QString::number(v, 'f', 4);
    while (s.endsWith(QLatin1Char('0')))
        s.chop(1);
    if (s.endsWith(QLatin1Char('.')))
        s.chop(1);
    return s;
}

QString DateText(const QString& stored)
{
    // the stored form "YYYY-MM-DD HH:MM:SS" needs no parsing
    if (stored.size() == 19 && stored[4] == QLatin1Char('-') && stored[7] == QLatin1Char('-')
        && stored[10] == QLatin1Char(' ') && stored[13] == QLatin1Char(':'))
        return stored.endsWith(QLatin1String(" 00:00:00")) ? stored.left(10) : stored;
    const QDateTime dt = SqlDialect::ParseDateText(stored);
    if (!dt.isValid())
        return stored;
    if (dt.time() == QTime(0, 0))
        return dt.toString(QStringLiteral("yyyy-MM-dd"));
    return dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

} // namespace

QString CVendaronApp::GetFieldText(const CRecordset& rs, const QString& field) const
{
    return GetFieldText(rs, rs.RequireField(field));
}

QString CVendaronApp::GetFieldText(const CRecordset& rs, int index) const
{
    return FieldValueText(rs.GetValue(index), rs.GetField(index).type);
}

QString CVendaronApp::FieldValueText(const QVariant& v, int type) const
{
    if (v.isNull())
        return type == adBoolean ? QStringLiteral("否") : QString();
    QString text;
    switch (type) {
    case adSingle:
    case adDouble:
        text = FormatDouble(v.toDouble());
        break;
    case adBoolean:
        text = v.toBool() ? QStringLiteral("是") : QStringLiteral("否");
        break;
    case adDate:
        text = DateText(v.toString());
        break;
    case adCurrency:
        text = QString::number(v.toDouble(), 'g', 15);
        break;
    default:
        if (v.typeId() == QMetaType::Double)
            text = QString::number(v.toDouble(), 'g', 15);
        else if (v.typeId() == QMetaType::QByteArray)
            text = QString();
        else
            text = v.toString();
    }
    return TextFile::TrimTrailingBlanks(text);
}

QString CVendaronApp::SetFieldValue(CRecordset& rs, const QString& field, const QVariant& value)
{
    const int index = rs.RequireField(field);
    const QVariant current = rs.GetValue(index);
    const QString text = (value.isNull() || !value.isValid()) ? QString() : value.toString();
    if (current.isNull() && text.isEmpty())
        return {}; // a null field stays null
    if (value.isNull() || !value.isValid())
        return {};

    if (ValueText::IsBlank(text) && rs.GetField(index).type == adDate)
        return {}; // an empty (or blank) date leaves the field as it is
    QVariant toWrite;
    const QString refusal = FieldWriteValue(rs.GetField(index), value, &toWrite);
    if (!refusal.isEmpty())
        return refusal;
    rs.SetValue(index, toWrite);
    return {};
}

QString CVendaronApp::FieldWriteValue(const CDbField& f, const QVariant& value, QVariant* toWrite) const
{
    const QString& field = f.name;
    const QString text = (value.isNull() || !value.isValid()) ? QString() : value.toString();
    *toWrite = value;
    const int type = f.type;
    switch (type) {
    case adSmallInt:
    case adInteger:
    case adBigInt:
    case adDouble: {
        const auto refused = [&] {
            return field + QStringLiteral(":") + ValueText::Quoted(text) + QStringLiteral("数据中有非法字符!");
        };
        const ValueText::NumberReading r = ValueText::ReadDecimal(text);
        if (!r.Ok())
            return refused();
        const double number = r.value;
        // nothing stored holds more to the cent (a quantity or an amount)
        if (!(std::fabs(number) < 1e12))
            return refused();
        if (type == adSmallInt && (number > 32767 || number < -32768))
            return field + QStringLiteral(":") + ValueText::Quoted(text)
                   + QStringLiteral("数据超过整型最大值，请将字段改为长整型!");
        if (type == adInteger && (number > 2147483647.0 || number < -2147483648.0))
            return refused();
        if (type == adDouble)
            *toWrite = number;
        else
            *toWrite = r.status == ValueText::NumberStatus::Empty ? QStringLiteral("0") : text.trimmed();
        break;
    }
    case adDate: {
        if (ValueText::IsBlank(text)) {
            *toWrite = QVariant();
            return {};
        }
        QString dateText = text;
        if (dateText.indexOf(QLatin1Char('.'), 1) > 0)
            dateText.replace(QLatin1Char('.'), QLatin1Char('-'));
        if (!IsDate(dateText) || !ValueText::ReadDate(dateText))
            return field + QStringLiteral(":") + ValueText::Quoted(dateText)
                   + QStringLiteral("日期中有非法字符,正确的格式是2000-01-01 00:00:00!");
        *toWrite = dateText;
        break;
    }
    default:
        break;
    }
    return {};
}

void CVendaronApp::WriteFieldValue(CRecordset& rs, const QString& field, const QVariant& value)
{
    const QString refusal = SetFieldValue(rs, field, value);
    if (!refusal.isEmpty())
        throw CDbException(refusal);
}

bool CVendaronApp::IsNumber(const QString& textIn, QString* refusal) const
{
    if (textIn == QLatin1String("-")) {
        if (refusal)
            *refusal = QStringLiteral("数字中只有一个'-'号");
        return false;
    }
    return ValueText::IsDecimal(textIn);
}

bool CVendaronApp::IsDate(const QString& textIn) const
{
    const QByteArray t = Gbk::Encode(textIn) + "  ";
    if (t.size() - 2 < 8)
        return false;
    auto digit = [&](int i) { return t[i] >= '0' && t[i] <= '9'; };
    auto sep = [&](int i) { return t[i] == '-' || t[i] == '/'; };
    for (int i = 0; i < 4; ++i)
        if (!digit(i))
            return false;
    if (!sep(4))
        return false;
    int p = 5;
    if (!digit(p))
        return false;
    ++p;
    if (digit(p))
        ++p;
    if (!sep(p))
        return false;
    ++p;
    if (!digit(p))
        return false;
    ++p;
    if (p < t.size() && digit(p))
        ++p;
    // the day must end the text or be followed by a blank
    return p >= t.size() - 2 || t[p] == ' ';
}

QString CVendaronApp::GetPinyinCode(const QString& text) const
{
    const QByteArray b = Gbk::Encode(text);
    QString code;
    for (int i = 0; i < b.size(); ++i) {
        const auto c = static_cast<unsigned char>(b[i]);
        if (c >= 0x80) {
            if (i + 1 < b.size()) {
                const auto c2 = static_cast<unsigned char>(b[i + 1]);
                if (c2 >= 0x80) {
                    const auto it = m_pinyinIndex.constFind(quint16((c << 8) | c2));
                    if (it != m_pinyinIndex.constEnd())
                        code += QLatin1Char(*it);
                }
            }
            ++i;
            if (code.size() >= 10)
                break;
            continue;
        }
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))
            code += QLatin1Char(char(c >= 'A' && c <= 'Z' ? c + 32 : c));
        else if ((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_')
            code += QLatin1Char(char(c));
    }
    return code.left(10);
}

void CVendaronApp::BuildPinyinIndex()
{
    m_pinyinIndex.clear();
    for (const PinyinEntry& e : std::as_const(m_arrPinyin)) {
        const QByteArray ch = Gbk::Encode(e.character);
        if (ch.size() != 2 || e.pinyin.isEmpty())
            continue;
        const quint16 key = quint16((static_cast<unsigned char>(ch[0]) << 8) | static_cast<unsigned char>(ch[1]));
        if (!m_pinyinIndex.contains(key))
            m_pinyinIndex.insert(key, char(e.pinyin[0].toLatin1()));
    }
}

bool CVendaronApp::SavePictureFile(CRecordset& rs, const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = f.readAll();
    if (!bytes.isEmpty()) {
        rs.SetValue(QStringLiteral("图片"), bytes);
        rs.Update();
    }
    return true;
}

QString CVendaronApp::GetTreeItemPath(QTreeWidgetItem* item, QTreeWidgetItem* stop, QTreeWidget*) const
{
    QString path;
    for (QTreeWidgetItem* it = item; it && it != stop; it = it->parent())
        path.prepend(it->text(0));
    return path;
}

bool CVendaronApp::TableExists(const QString& name)
{
    if (!m_pConnection || !m_pConnection->IsOpen())
        return false;
    try {
        return m_pConnection->TableExists(name);
    } catch (const CDbException&) {
        return false;
    }
}

QString CVendaronApp::GetWarehouseName(const QString& code) const
{
    QString name = m_strWarehouseName;
    if (code == QLatin1String("000"))
        name = QStringLiteral("门店");
    for (int i = 0; i < g_nWarehouseCount && i < MAX_WAREHOUSES; ++i)
        if (g_strWarehouseCode[i] == code)
            return g_strWarehouseName[i];
    return name;
}

QString CVendaronApp::GetWarehouseCode(const QString& name) const
{
    QString code = m_strWarehouseCode;
    if (name == QStringLiteral("门店") || name == QStringLiteral("现进现出"))
        code = QStringLiteral("000");
    for (int i = 0; i < g_nWarehouseCount && i < MAX_WAREHOUSES; ++i)
        if (g_strWarehouseName[i] == name)
            return g_strWarehouseCode[i];
    return code;
}

void CVendaronApp::WriteOperationLog(const QString& oper, const QString& module, const QString& content)
{
    const QDateTime now = QDateTime::currentDateTime();
    const QString stamp = now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    const QString cutoff = now.addSecs(-OPLOG_RETENTION_SECONDS).toString(QStringLiteral("yyyy-MM-dd"));
    CDbConnection& conn = *m_pConnection;
    CUnitOfWork work(conn);
    // The oldest row past the retention is written again, picked and written in one
    // statement: of two saves at the same time that pick the same row, the second finds it
    // no longer old and adds a row, so neither overwrites the other nor fails. On a server
    // a row another save is writing over is passed by for the next old one: the save then
    // never waits for the other's commit (every save writes the log).
    const QVariant old = SqlDialect::NormalizeDateText(cutoff);
    const QString rowId = conn.Engine()->StoredOrder(QStringLiteral("操作记录"));
    const int reused =
        conn.Execute(QStringLiteral("UPDATE 操作记录 SET 日期=?, 操作员=?, 操作模块=?, 操作内容=? WHERE 日期<? AND "
                                    "%1=(SELECT %1 FROM 操作记录 WHERE 日期<? ORDER BY 日期 LIMIT 1%2)")
                         .arg(rowId, conn.IsServer() ? QStringLiteral(" FOR UPDATE SKIP LOCKED") : QString()),
                     {stamp, oper, module, content, old, old});
    if (reused == 0)
        conn.Execute(QStringLiteral("INSERT INTO 操作记录 (日期, 操作员, 操作模块, 操作内容) VALUES (?, ?, ?, ?)"),
                     {stamp, oper, module, content});
    work.Commit();
}

QString CVendaronApp::MidBytes(const QString& text, int from, int to) const
{
    const QByteArray b = Gbk::Encode(text);
    int pos = 0;
    auto charLen = [&](int p) {
        return Gbk::IsLeadByte(static_cast<unsigned char>(b[p])) && p + 1 < b.size() ? 2 : 1;
    };
    while (pos < b.size() && pos < from)
        pos += charLen(pos);
    QByteArray out;
    while (pos < b.size() && pos < to) {
        const int len = charLen(pos);
        out += b.mid(pos, len);
        pos += len;
    }
    return Gbk::Decode(out);
}

bool CVendaronApp::FileExists(const QString& path) const
{
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    const QString name = info.fileName();
    if (!name.contains(QLatin1Char('*')) && !name.contains(QLatin1Char('?')))
        return info.exists();
    const QDir dir = info.dir();
    return !dir.entryList({name}, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty();
}

QDateTime CVendaronApp::ParseDate(const QString& text) const
{
    if (!IsDate(text))
        return QDateTime::fromSecsSinceEpoch(0);
    const QStringList parts = text.section(QLatin1Char(' '), 0, 0).split(QLatin1Char('-'));
    if (parts.size() < 3)
        return QDateTime::fromSecsSinceEpoch(0);
    const QDate d(parts[0].toInt(), parts[1].toInt(), parts[2].toInt());
    if (!d.isValid())
        return QDateTime::fromSecsSinceEpoch(0);
    return QDateTime(d, QTime(0, 0));
}

int CVendaronApp::DaysInMonth(int year, int month) const
{
    if (month < 1 || month > 12)
        return 0;
    return QDate(year, month, 1).daysInMonth();
}
