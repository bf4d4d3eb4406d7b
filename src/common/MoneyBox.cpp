#include "common/MoneyBox.h"

#include "common/ColumnFit.h"
#include "db/DbValues.h"

#include <QFontMetrics>
#include <QLineEdit>

#include <algorithm>

QString MoneyBoxText(double amount)
{
    QString text = DbValues::CentsText(amount);
    if (text == QLatin1String("-0.00"))
        text = QStringLiteral("0.00");
    return text;
}

void FitMoneyBox(QLineEdit* box)
{
    if (!box)
        return;
    // the widest amount: eleven digits before the point, the sign and the cents
    FitBoxToText(box, QStringLiteral("-99999999999.99"));
    box->setAlignment(Qt::AlignRight);
}
