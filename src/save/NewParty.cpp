/*
 * Stores one new customer or supplier and cuts texts to the width of their columns. AddParty opens
 * the table without rows, fills a new record through one helper that shortens each value, and
 * reads the key back before committing.
 */
#include "save/NewParty.h"

#include "core/Gbk.h"
#include "core/RecordFields.h"
#include "db/Recordset.h"

QString LeftChars(const QString& text, int n)
{
    if (text.size() <= n)
        return text;
    // With n = 3, two letters and an emoji (4 units) would end in half a pair, so the result is
    // just the two letters.
    QString cut = text.left(n);
    if (!cut.isEmpty() && cut.back().isHighSurrogate())
        cut.chop(1);
    return cut;
}

QString FitFieldText(const CDbField& f, const QString& text)
{
    if (f.type == adWChar)
        return Gbk::LeftBytes(text, f.definedSize);
    if (f.type == adVarWChar && f.definedSize > 0)
        return LeftChars(text, f.definedSize);
    return text;
}

namespace BaseData {

QString AddParty(const CSaveContext& context, const QString& mode, const NewParty& p)
{
    CDbConnection& conn = context.Connection();
    // Every mode other than 供应商 is stored as a customer.
    const bool supplier = mode == QStringLiteral("供应商");
    const QString table = supplier ? QStringLiteral("供应商") : QStringLiteral("客户");
    CUnitOfWork work(conn);
    CRecordset rs;
    rs.Open(conn, QStringLiteral("select * from %1 where 1=0").arg(table), {}, adOpenStatic);
    rs.AddNew();
    auto set = [&](const char* field, const QString& value) {
        const QString name = QString::fromUtf8(field);
        const int i = rs.FieldIndex(name);
        // A column the table does not have is skipped, and its value is dropped without an error.
        if (i >= 0)
            rs.SetValue(i, FitFieldText(rs.GetField(i), value));
    };
    const QString pinyin = context.PinyinCode(p.name);
    // The members are named for a customer, so a supplier's pairs look crossed: 电话 comes from
    // workUnit and 联系人 from phone. Matching them by name would store values in the wrong columns.
    if (supplier) {
        set("供应商类别", p.category);
        set("供应商", p.name);
        set("拼音码", pinyin);
        set("电话", p.workUnit);
        set("地址", p.position);
        set("联系人", p.phone);
        set("职务", p.address);
        set("网址", p.carNo);
        set("备注", p.carModel);
    } else {
        set("客户类别", p.category);
        set("客户名", p.name);
        set("拼音码", pinyin);
        set("单位", p.workUnit);
        set("职务", p.position);
        set("电话", p.phone);
        set("地址", p.address);
        set("车号", p.carNo);
        set("车型", p.carModel);
        set("网址", p.website);
        set("其他", p.other);
        set("备注", p.remark);
    }
    rs.Update();
    // The key is taken from the first column, after Update has stored the row.
    const QString key = RecordFields::Text(rs, 0);
    work.Commit();
    return key;
}

} // namespace BaseData
