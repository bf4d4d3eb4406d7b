/*
 * Supplies sample texts for database fields and widens grid columns and edit boxes to measured
 * text, so that widths follow the font in use.
 */
#include "common/ColumnFit.h"

#include "common/GridCtrl.h"
#include "db/DbTypes.h"

#include <QFontMetrics>
#include <QLineEdit>

#include <algorithm>

QString UsualFieldText(const CDbField& field)
{
    switch (field.type) {
    case adDate:
        return QStringLiteral("2026-12-14");
    case adDouble:
        return field.money ? QStringLiteral("-9999999.99") : QStringLiteral("99999.99");
    case adInteger:
    case adBigInt:
        // An automatic number gets no sample, so its column is fitted to the title alone.
        return field.autoNumber ? QString() : QStringLiteral("9999999");
    default:
        return {};
    }
}

void FitPresetWidths(CGridCtrl& grid, const QStringList& samples)
{
    const QFontMetrics fm = grid.fontMetrics();
    const int margin = fm.horizontalAdvance(QLatin1Char('0')) * 2 + 6;
    for (int c = 0; c < grid.GetCols(); ++c) {
        const int now = grid.GetColPixels(c);
        // A width of 0 marks a hidden column, which widening would bring back.
        if (now <= 0)
            continue;
        int need = fm.horizontalAdvance(grid.GetCellText(0, c));
        if (c < samples.size())
            need = std::max(need, fm.horizontalAdvance(samples[c]));
        // With a 7-pixel "0" the margin is 20: a title of 50 and a sample of 75 need 95, so a
        // column of 80 grows to 95 and one of 120 stays.
        need += margin;
        if (need > now)
            grid.SetColPixels(c, need);
    }
}

void FitBoxToText(QLineEdit* box, const QString& widest)
{
    if (!box)
        return;
    const QMargins m = box->textMargins();
    const int width = box->fontMetrics().horizontalAdvance(widest) + m.left() + m.right() + 16;
    box->setMinimumWidth(width);
    box->setMaximumWidth(std::max(box->maximumWidth(), width));
}
