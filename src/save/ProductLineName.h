#pragma once
// The text a bill line gives its product, as the screens name it: 产品名称, then 规格型号 in
// brackets when the product has one, then (on a goods receipt) a blank and its 颜色; most
// screens cut the text to kLineBytes GBK bytes. The screens name their lines by Of, and the
// receipt of a branch's data knows the head office's product in a line by Names, so that a
// line names a product at both sites by one rule.

#include <QString>

namespace ProductLineName {

// The bytes a screen cuts a line's product text to.
constexpr int kLineBytes = 30;

// name (its trailing blanks removed), "(" spec ")" when spec has more than blanks, " " colour
// when colour has more than blanks; cut to kLineBytes on whole characters when cut is set.
QString Of(const QString& name, const QString& spec = {}, const QString& colour = {}, bool cut = true);

// A product as the lines name it.
struct Product {
    QString name, spec, colour;
};

// Whether text (a line's product name without the blanks around it, as a column of
// columnBytes holds it; 0: no limit) names product as a screen names it: empty (the line does
// not tell), or the product's name, its name with its 规格型号, or with its 规格型号 and 颜色,
// whole, cut to kLineBytes or cut to the column.
bool Names(const Product& product, const QString& text, int columnBytes);

} // namespace ProductLineName
