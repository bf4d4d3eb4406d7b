/*
 * Checks a product record before it is accepted and keeps the unit list and default unit files.
 * CheckProductDetail walks the fields in a fixed order and stops at the first refusal, returning
 * it together with the notices gathered so far. The file helpers report failure by their result
 * and leave the messages to the caller.
 */
#include "masterdata/ProductDetailRules.h"

#include "core/Gbk.h"
#include "core/LoginService.h"
#include "core/TextFile.h"
#include "db/ValueText.h"
#include "save/SaveOutcome.h"

#include <QFile>

namespace {

// Limits count GBK bytes, not characters: ten Chinese characters make 20 bytes and pass a limit of
// 20, eleven make 22 and do not.
bool Longer(const QString& text, int maxBytes)
{
    return Gbk::ByteLength(text) > maxBytes;
}

// Leading and trailing blanks (ASCII and ideographic) removed.
QString TrimBlanks(const QString& s)
{
    // For a text of blanks only, b reaches e, the second loop does not run, and the result is
    // empty.
    int b = 0, e = int(s.size());
    auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QChar(0x3000) || c == QLatin1Char('\t'); };
    while (b < e && blank(s[b]))
        ++b;
    while (e > b && blank(s[e - 1]))
        --e;
    return s.mid(b, e - b);
}

} // namespace

CSaveOutcome CheckProductDetail(CProductDetailData& d, bool tradingEdition, CSaveQuestions& ask)
{
    CSaveOutcome outcome;
    // Returns a copy of the shared outcome, so a notice added by the number test travels with the
    // refusal.
    auto refuse = [&outcome](const char* text) {
        outcome.status = SaveStatus::Refused;
        outcome.message = QString::fromUtf8(text);
        return outcome;
    };
    // the number test's own message comes before the field's
    auto number = [&outcome](const QString& text) {
        if (text == QLatin1String("-")) {
            outcome.notices << QStringLiteral("数字中只有一个'-'号");
            return false;
        }
        return ValueText::IsDecimal(text);
    };

    if (d.m_strWarehouseCode.isEmpty() && !tradingEdition)
        return refuse("仓库代号不能为空！");
    if (Longer(d.m_strColor, 20))
        return refuse("颜色长度不能大于20！");
    if (!number(d.m_strCostPrice))
        return refuse("成本价中有非数字字符!");
    if (!number(d.m_strStoreBase))
        return refuse("门店基数中有非数字字符!");
    if (Longer(d.m_strCategory, 50))
        return refuse("类别长度不能大于50！");
    // Trimmed before the colon and length tests so that outer blanks do not count. The change
    // stays in d even when a later field is refused.
    d.m_strName = TrimBlanks(d.m_strName);
    if (d.m_strName.contains(QLatin1Char(':')))
        return refuse("名称中不能有冒号(:)！");
    if (Longer(d.m_strName, 50))
        return refuse("名称长度不能大于50！");
    if (Longer(d.m_strUnitMax, 6) || Longer(d.m_strUnitMid, 6) || Longer(d.m_strUnit, 6))
        return refuse("单位长度不能大于6！");
    if (Longer(d.m_strAlias, 10))
        return refuse("产品代号长度不能大于10！");
    if (Longer(d.m_strModel, 50))
        return refuse("规格型号长度不能大于50！");
    if (Longer(d.m_strMaker, 50))
        return refuse("生产厂家长度不能大于50！");
    if (Longer(d.m_strPinyin, 30))
        return refuse("拼音码长度不能大于30！");
    if (Longer(d.m_strRemark, 50))
        return refuse("备注长度不能大于50！");
    if (Longer(d.m_strProductNo, 250))
        return refuse("产品编号长度不能大于250！");
    // The one check here that does not stop the run.
    if (Longer(d.m_strPicturePath, 50))
        ask.Notify(QStringLiteral("图片文件名最好不大于50！"));
    if (!number(d.m_strWarehouseQty))
        return refuse("仓库数中有非数字字符!");
    if (!number(d.m_strLastCost))
        return refuse("进价中有非数字字符!");
    if (!number(d.m_strRetailPrice))
        return refuse("零售价中有非数字字符!");
    if (!number(d.m_strStoreQty))
        return refuse("门店数中有非数字字符!");
    if (!number(d.m_strUnitMidQty))
        return refuse("系数1中有非数字字符!");
    if (!number(d.m_strUnitBaseQty))
        return refuse("系数2中有非数字字符!");
    return outcome;
}

QStringList ReadUnitList(const QString& path)
{
    QStringList units;
    for (const QString& line : TextFile::ReadLines(path)) {
        const QString unit = line.trimmed();
        if (!unit.isEmpty())
            units << unit;
    }
    return units;
}

bool AppendUnit(const QString& path, const QString& unit)
{
    // the whole list written anew with the unit at its end: a failure keeps the old list
    const std::optional<QByteArray> old = TextFile::ReadBytes(path);
    // A missing file starts a new list, but one that exists and cannot be read must stop here, or
    // the write would replace the whole list with a single unit.
    if (!old && TextFile::Exists(path))
        return false;
    QByteArray bytes = old.value_or(QByteArray());
    // Without this, a last line 箱 that lacks a line end would join with a new 盒 into 箱盒.
    if (!bytes.isEmpty() && !bytes.endsWith('\n') && !bytes.endsWith('\r'))
        bytes += "\r\n";
    return TextFile::WriteBytes(path, bytes + Gbk::Encode(unit) + "\r\n");
}

QStringList UnitChoices(const QStringList& fileUnits, const QString& unit)
{
    QStringList list = fileUnits;
    // The match is exact, and an empty unit is added as an entry too.
    if (!list.contains(unit))
        list << unit;
    return list;
}

bool SetDefaultUnit(const QString& appDir, const QString& unit)
{
    // Set before the write, so the default holds for this run even when the file fails.
    g_strDefaultUnit = unit;
    return TextFile::WriteText(appDir + QStringLiteral("默认单位.txt"), unit);
}
