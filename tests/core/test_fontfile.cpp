// The 68-byte font files: byte layout, reading and writing (the mapping to QFont is common's).
#include "core/FontFile.h"
#include "core/Gbk.h"
#include "support/TempHome.h"

#include <QtEndian>
#include <gtest/gtest.h>

namespace {

// Builds one fully filled font record and runs it through encoding, decoding and file access. The
// tests pin the byte offsets first, then a round trip through a real file. After that come the
// failures, which must leave the caller's record untouched, and a face name too long for its
// field.
FontFileData Sample()
{
    FontFileData d;
    d.font.lfHeight = -24;
    d.font.lfWidth = 3;
    d.font.lfEscapement = 4;
    d.font.lfOrientation = 5;
    d.font.lfWeight = 700;
    d.font.lfItalic = 1;
    d.font.lfUnderline = 0;
    d.font.lfStrikeOut = 1;
    d.font.lfCharSet = 134;
    d.font.lfOutPrecision = 3;
    d.font.lfClipPrecision = 2;
    d.font.lfQuality = 1;
    d.font.lfPitchAndFamily = 0x31;
    d.font.faceName = QStringLiteral("隶书");
    d.colour1 = FontFile::Rgb(0x12, 0x34, 0x56);
    d.colour2 = FontFile::Rgb(255, 255, 0);
    return d;
}

TEST(FontFile, BytesFollowTheRecordLayout)
{
    const QByteArray b = FontFile::Encode(Sample());
    ASSERT_EQ(b.size(), 68);
    EXPECT_EQ(qFromLittleEndian<qint32>(b.constData() + 0), -24);
    EXPECT_EQ(qFromLittleEndian<qint32>(b.constData() + 16), 700);
    EXPECT_EQ(quint8(b[20]), 1);   // italic
    EXPECT_EQ(quint8(b[22]), 1);   // strike-out
    EXPECT_EQ(quint8(b[23]), 134); // character set
    EXPECT_EQ(quint8(b[27]), 0x31);
    // The face name starts at byte 28. Its two characters take two GBK bytes each, so the
    // terminating zero lands on byte 32.
    EXPECT_EQ(b.mid(28, 4), Gbk::Encode(QStringLiteral("隶书")));
    EXPECT_EQ(b[32], '\0');
    EXPECT_EQ(qFromLittleEndian<quint32>(b.constData() + 60), 0x00563412u) << "COLORREF 0x00BBGGRR";
    EXPECT_EQ(qFromLittleEndian<quint32>(b.constData() + 64), 0x0000FFFFu);
}

TEST(FontFile, WriteThenReadGivesTheSameContent)
{
    CTempHome home;
    const QString path = home.File(FontFile::TitleFileName());
    ASSERT_TRUE(FontFile::Write(path, Sample()));
    EXPECT_EQ(home.ReadBytes(FontFile::TitleFileName()).size(), 68);
    FontFileData back = FontFile::TitleDefaults();
    ASSERT_TRUE(FontFile::Read(path, back));
    EXPECT_EQ(back, Sample());
}

TEST(FontFile, MissingOrShortFileKeepsTheDefaults)
{
    CTempHome home;
    FontFileData d = FontFile::ButtonDefaults();
    EXPECT_FALSE(FontFile::Read(home.File("missing.dat"), d));
    // The cut at 60 bytes falls exactly where the first colour begins. The font part is complete,
    // yet the read must still be refused as a whole.
    home.WriteBytes("short.dat", FontFile::Encode(Sample()).left(60));
    EXPECT_FALSE(FontFile::Read(home.File("short.dat"), d));
    // The same record went through both failed reads, so one comparison covers the missing and the
    // short file.
    EXPECT_EQ(d, FontFile::ButtonDefaults());
    EXPECT_EQ(d.font.lfHeight, 10);
    EXPECT_EQ(d.font.lfWeight, 900);
    EXPECT_EQ(d.font.faceName, "隶书");
    EXPECT_EQ(d.colour1, FontFile::Rgb(255, 0, 0));
    EXPECT_EQ(d.colour2, FontFile::Rgb(0, 0, 0));
    EXPECT_EQ(FontFile::TitleDefaults().colour2, FontFile::Rgb(255, 255, 0));
}

TEST(FontFile, LongFaceNameIsCutWithoutSplittingACharacter)
{
    FontFileData d = Sample();
    // The name field runs from byte 28 to byte 60, which is 32 bytes. With the zero, 31 remain; a
    // 16th character would need bytes 31 and 32, so 15 characters are kept.
    d.font.faceName = QString(20, QChar(0x5B8B)); // 40 GBK bytes
    FontFileData back;
    ASSERT_TRUE(FontFile::Decode(FontFile::Encode(d), back));
    EXPECT_EQ(back.font.faceName, QString(15, QChar(0x5B8B))) << "30 bytes fit before the terminating zero";
}

} // namespace
