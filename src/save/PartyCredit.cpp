#include "save/PartyCredit.h"

#include "core/VendaronApp.h"
#include "db/Recordset.h"
#include "db/ValueText.h"

namespace LineItem {

void ApplyPartyCredit(CDbConnection& conn, const PartyCredit& credit)
{
    if (credit.IsEmpty())
        return;
    const QString table = credit.sales ? QString::fromUtf8("客户") : QString::fromUtf8("供应商");
    const QString name = credit.sales ? QString::fromUtf8("客户名") : QString::fromUtf8("供应商");
    const QString points = QString::fromUtf8("积分");
    CRecordset rs;
    rs.Open(conn, QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" WHERE ") + name + QStringLiteral("=?"),
            {credit.party}, adOpenStatic);
    if (rs.IsEOF()) {
        rs.AddNew();
        rs.SetValue(name, credit.party);
        rs.SetValue(points, credit.amount);
    } else {
        rs.SetValue(points, ValueText::ReadStored(theApp.GetFieldText(rs, points)).value_or(0.0) + credit.amount);
    }
    rs.SetValue(QString::fromUtf8("打折"), credit.discount);
    rs.Update();
}

} // namespace LineItem
