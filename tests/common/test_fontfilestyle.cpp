// The font files' record as the window draws it: QFont and QColor.
#include "common/FontFileStyle.h"

#include <gtest/gtest.h>

TEST(FontFileStyle, MapsToAndFromQFont)
{
    // A negative lfHeight gives the pixel size without its sign, so -24 becomes 24. lfUnderline is
    // not set here, so the underline check rests on the record's default.
    LogFontA sample;
    sample.lfHeight = -24;
    sample.lfWeight = 700;
    sample.lfItalic = 1;
    sample.lfStrikeOut = 1;
    sample.lfCharSet = 134;
    sample.faceName = QStringLiteral("隶书");
    const QFont f = FontFile::ToQFont(sample);
    EXPECT_EQ(f.pixelSize(), 24);
    EXPECT_EQ(f.weight(), QFont::Bold);
    EXPECT_TRUE(f.italic());
    EXPECT_TRUE(f.strikeOut());
    EXPECT_FALSE(f.underline());
    EXPECT_EQ(f.families().value(0), "隶书");

    // Points become pixels at 96 dots per inch: 12 * 96 / 72 = 16, stored as -16. QFont carries no
    // character set, so 134 cannot come from q.
    QFont q(QStringLiteral("宋体"));
    q.setPointSize(12);
    q.setUnderline(true);
    const LogFontA back = FontFile::FromQFont(q);
    EXPECT_EQ(back.lfHeight, -16) << "12 points at 96 dots per inch";
    EXPECT_EQ(back.lfWeight, 400);
    EXPECT_EQ(back.lfUnderline, 1);
    EXPECT_EQ(back.lfCharSet, 134);
    EXPECT_EQ(back.faceName, "宋体");
    EXPECT_EQ(FontFile::FromColor(QColor(1, 2, 3)), 0x00030201u);
}

// Red sits in the lowest byte: 0x00030201 reads as red 1, green 2, blue 3. Three different values
// expose a swapped order, which black cannot.
TEST(FontFileStyle, ColoursAreRedGreenBlue)
{
    EXPECT_EQ(FontFile::ToColor(FontFile::ButtonDefaults().colour1), QColor(255, 0, 0));
    EXPECT_EQ(FontFile::ToColor(FontFile::ButtonDefaults().colour2), QColor(0, 0, 0));
    EXPECT_EQ(FontFile::ToColor(FontFile::TitleDefaults().colour2), QColor(255, 255, 0));
    EXPECT_EQ(FontFile::ToColor(0x00030201u), QColor(1, 2, 3));
}
