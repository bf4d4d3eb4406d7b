#pragma once
// The captions are Chinese. A font whose own face lacks the Chinese characters (the desktop's
// Latin face, or a named face this computer does not have) takes them from whichever face the
// system lists first, often a Japanese one, whose forms differ from the mainland ones: 复
// then shows without the right end of its last stroke, so that 数据恢复 reads as cut off.

#include <QFont>
#include <QStringList>

// The font with the simplified-Chinese faces installed here named after its own family, so
// that its Chinese characters are drawn in their mainland forms.
QFont WithSimplifiedHan(QFont font);

// Those faces, best first (empty when none is installed).
const QStringList& SimplifiedHanFaces();
