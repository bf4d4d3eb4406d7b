// The shipped manual as a rich-text document: headings, paragraphs and Chinese text a word
// processor reads whatever its code page.
#include "core/Manual.h"

#include <gtest/gtest.h>

TEST(Manual, TheShippedGuideBecomesADocumentWithHeadingsAndEscapedText)
{
    const QString text = Manual::Text();
    ASSERT_FALSE(text.isEmpty()) << "the guide is shipped with the program";
    EXPECT_TRUE(text.contains(QStringLiteral("管理员")));
    EXPECT_TRUE(text.contains(QStringLiteral("修改密码")));

    const QByteArray doc = Manual::Document(QStringLiteral("# 说明\n## 进货 {a}\n路径 C:\\x\n\n"));
    EXPECT_TRUE(doc.startsWith("{\\rtf1"));
    EXPECT_TRUE(doc.endsWith("}\n"));
    EXPECT_TRUE(doc.contains("\\b\\fs36 \\u-29708?\\u26126?\\par")) << doc.toStdString(); // 说明, the title (code units past 0x7FFF are written negative)
    EXPECT_TRUE(doc.contains("\\b\\fs26 \\u-28709?\\u-29401? \\{a\\}\\par")) << doc.toStdString();
    EXPECT_TRUE(doc.contains("C:\\\\x")) << doc.toStdString();
    // only ASCII in the file, and the braces balance
    int depth = 0;
    for (int i = 0; i < doc.size(); ++i) {
        const char c = doc[i];
        EXPECT_LT(static_cast<unsigned char>(c), 0x80);
        if (c == '\\') {
            ++i;
            continue;
        }
        depth += c == '{' ? 1 : c == '}' ? -1 : 0;
        EXPECT_GE(depth, 0);
    }
    EXPECT_EQ(depth, 0);
}
