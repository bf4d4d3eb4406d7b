#include "common/MoneyBox.h"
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
    // the widest amount: eleven digits before the point, the sign and the cents, and the
    // box's frame and text margins
    const int text = box->fontMetrics().horizontalAdvance(QStringLiteral("-99999999999.99"));
    const QMargins m = box->textMargins();
    const int width = text + m.left() + m.right() + 16;
    box->setMinimumWidth(width);
    box->setMaximumWidth(std::max(box->maximumWidth(), width));
    box->setAlignment(Qt::AlignRight);
}
