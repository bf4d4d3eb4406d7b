// What a product's count may hold.
#include "save/ProductCountRule.h"

#include <cmath>

namespace ProductCountRule {

bool Holds(const QVariant& value)
{
    if (value.isNull())
        return true;
    bool ok = false;
    const double v = value.toDouble(&ok);
    return ok && std::isfinite(v);
}

QString BrokenText(const QString& field)
{
    return QStringLiteral("字段“%1”不是有效的数值").arg(field);
}

} // namespace ProductCountRule
