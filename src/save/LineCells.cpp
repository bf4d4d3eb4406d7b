/*
 * Screens one cell in two steps that share no state: the value check concerns only date and
 * numeric columns, the length check only text columns. Both judge the text without its trailing
 * blanks, and the outcome they return tests false when the save must not go on.
 */
#include "save/LineCells.h"

#include "core/Gbk.h"
#include "core/TextFile.h"
#include "save/Values.h"

namespace LineCells {

bool IsNumericKind(int type)
{
    return type == adInteger || type == adDouble || type == 131 || type == adSmallInt || type == adBigInt ||
           type == adSingle || type == adCurrency;
}

CSaveOutcome CheckValue(const CDbField& f, const QString& cell, int line)
{
    const QString s = TextFile::TrimTrailingBlanks(cell);
    if (s.isEmpty() || !(f.type == adDate || IsNumericKind(f.type)))
        return CSaveOutcome::Done();
    // dates by the calendar, numbers by the one reader and the field's magnitude
    const Values::CValueRefusal r = Values::CheckColumn(f, s, line, false, Values::MessageStyle::Cell);
    // The refusal object tests true when there is a refusal, the reverse of CSaveOutcome.
    if (r)
        return CSaveOutcome::Refusal(r.message, line, f.name);
    return CSaveOutcome::Done();
}

CSaveOutcome AskCut(const CDbField& f, QString& cell, CSaveQuestions& ask)
{
    // Blanks at the end never count as excess, and a cell that fits keeps them, since it is
    // assigned only after a confirmed cut.
    const QString s = TextFile::TrimTrailingBlanks(cell);
    int excess = 0;
    QString cut;
    if ((f.type == adWChar || f.type == 8) && f.definedSize > 0 && Gbk::ByteLength(s) > f.definedSize) {
        excess = Gbk::ByteLength(s) - f.definedSize;
        cut = Gbk::LeftBytes(s, f.definedSize);
    } else if (f.type == adVarWChar && f.definedSize > 0 && s.size() > f.definedSize) {
        // With a size of 10, a text of 12 UTF-16 units gives an excess of 2 and keeps the first
        // 10.
        excess = int(s.size()) - f.definedSize;
        cut = s.left(f.definedSize);
    }
    if (excess <= 0)
        return CSaveOutcome::Done();
    const QString q = s + QStringLiteral("\r\n\r\n ") + f.name + QString::fromUtf8("字段太长了!") +
                      QString::asprintf("多了%d个字符。", excess) + QString::fromUtf8("是否自动丢弃多余部分？");
    if (!ask.Confirm(q))
        return CSaveOutcome::Stop();
    cell = cut;
    return CSaveOutcome::Done();
}

CSaveOutcome CheckCell(const CDbField& f, QString& cell, int line, CSaveQuestions& ask)
{
    if (CSaveOutcome o = CheckValue(f, cell, line); !o)
        return o;
    return AskCut(f, cell, ask);
}

} // namespace LineCells
