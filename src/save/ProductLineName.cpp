/*
 * Builds the text by which a bill line names its product, and tests whether a given text could
 * name a certain product. Names gets its candidates from Of without a cut and then cuts them
 * itself, so a change to the format in Of reaches the test as well.
 */
#include "save/ProductLineName.h"

#include "core/Gbk.h"
#include "core/TextFile.h"

namespace ProductLineName {

QString Of(const QString& name, const QString& spec, const QString& colour, bool cut)
{
    QString text = TextFile::TrimTrailingBlanks(name);
    const QString s = spec.trimmed();
    if (!s.isEmpty())
        text += QLatin1Char('(') + TextFile::TrimTrailingBlanks(spec) + QLatin1Char(')');
    if (!colour.trimmed().isEmpty())
        text += QLatin1Char(' ') + colour.trimmed();
    return cut ? Gbk::LeftBytes(text, kLineBytes) : text;
}

bool Names(const Product& product, const QString& text, int columnBytes)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return true;
    const QString whole[] = {product.name.trimmed(), Of(product.name, product.spec, {}, false),
                             Of(product.name, product.spec, product.colour, false)};
    for (const QString& w : whole) {
        // Trimmed again after the cut, because a cut can end on a blank while t has none at its
        // ends.
        if (t == w || t == Gbk::LeftBytes(w, kLineBytes).trimmed())
            return true;
        if (columnBytes > 0 && (t == Gbk::LeftBytes(w, columnBytes).trimmed()
                                || t == Gbk::LeftBytes(Gbk::LeftBytes(w, kLineBytes), columnBytes).trimmed()))
            return true;
    }
    return false;
}

} // namespace ProductLineName
