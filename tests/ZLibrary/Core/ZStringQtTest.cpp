#include "ZLibrary/Core/ZStringQt.h"

#include "ZLibrary/Core/ZMBString.h"

#include <gtest/gtest.h>

#include <QString>

#include <vector>

TEST(ZStringQt, QStringToCodePointsAndBack)
{
    // U+1F600 needs a surrogate pair in UTF-16.
    const QString q = QString::fromUcs4(reinterpret_cast<const uint*>(U"\U0001F600"), 1);
    ASSERT_EQ(q.size(), 2);
    ZUString u;
    ZStringQt::convert(q, &u);
    ASSERT_EQ(u.strlen(), 1);
    EXPECT_EQ(static_cast<unsigned long>(u.inq_char_at(0)), 0x1F600ul);
    QString back;
    ZStringQt::convert(u, &back);
    EXPECT_EQ(back, q);
    EXPECT_EQ(static_cast<QString>(ZStringQt(u)), q);
    EXPECT_TRUE(static_cast<ZUString>(ZStringQt(q)) == u);
}

// Wide text to QString keeps every code where it stands: a leading U+FEFF
// or U+FFFE is text here, not a byte order mark to drop or obey.
TEST(ZStringQt, LeadingMarksAndCodesBeyondUnicode)
{
    struct Case {
        std::vector<wchar_t> codes;
        std::vector<ushort> utf16;
    };
    const std::vector<Case> cases = {
        {{0xFEFF, 0x20, 0x6E}, {0xFEFF, 0x20, 0x6E}},
        {{0x41, 0xFEFF}, {0x41, 0xFEFF}},
        {{0xFFFE, 0x41}, {0xFFFE, 0x41}},
        {{static_cast<wchar_t>(0xFFFE0000u), 0x41}, {0xFFFD, 0x41}},
        {{0x110000, 0x41}, {0xFFFD, 0x41}},
        {{0x10FFFF}, {0xDBFF, 0xDFFF}},
        {{0xFEFF, 0x1F600}, {0xFEFF, 0xD83D, 0xDE00}},
    };
    for (const Case& c : cases) {
        std::vector<wchar_t> z = c.codes;
        z.push_back(0);
        QString q;
        ZStringQt::convert(ZUString(z.data()), &q);
        ASSERT_EQ(q.size(), static_cast<int>(c.utf16.size())) << std::hex << static_cast<unsigned>(c.codes[0]);
        for (int i = 0; i < q.size(); ++i)
            EXPECT_EQ(q[i].unicode(), c.utf16[static_cast<size_t>(i)]) << std::hex << static_cast<unsigned>(c.codes[0]) << " at " << i;
    }
    // A name starting with U+FEFF goes to Qt and back unchanged.
    const QString marked = QString(QChar(0xFEFF)) + QStringLiteral(" n");
    ZUString u;
    ZStringQt::convert(marked, &u);
    QString back;
    ZStringQt::convert(u, &back);
    EXPECT_EQ(back, marked);
}

TEST(ZStringQt, EmptyAndNullForms)
{
    EXPECT_TRUE(static_cast<QString>(ZStringQt(ZUString())).isEmpty());
    EXPECT_TRUE(static_cast<QString>(ZStringQt(ZUString(L""))).isEmpty());
    EXPECT_TRUE(static_cast<QString>(ZStringQt(static_cast<const char*>(nullptr))).isEmpty());
    ZUString u(L"old");
    ZStringQt::convert(QString(), &u);
    EXPECT_EQ(u.strlen(), 0);
    QString q("old");
    ZStringQt::convert(ZUString(), &q);
    EXPECT_TRUE(q.isEmpty());
}

TEST(ZStringQt, Latin1BytesAndEmbeddedZero)
{
    const QString q = ZStringQt("caf\xE9");
    EXPECT_EQ(q, QString::fromUtf8("caf\xC3\xA9"));
    QString with_zero = QStringLiteral("ab");
    with_zero.append(QChar(0));
    with_zero.append(QStringLiteral("cd"));
    ZUString u;
    ZStringQt::convert(with_zero, &u);
    EXPECT_TRUE(u == ZUString(L"ab"));
}

TEST(ZMBString, Utf8OfWideText)
{
    const wchar_t e[] = {0xE9, 0};
    const ZMBString mb{ZUString(e)};
    ASSERT_EQ(mb.strlen(), 2);
    EXPECT_EQ(static_cast<unsigned char>(mb.inq_char_at(0)), 0xC3);
    EXPECT_EQ(static_cast<unsigned char>(mb.inq_char_at(1)), 0xA9);

    const ZMBString empty{ZUString()};
    EXPECT_FALSE(empty.is_null());
    EXPECT_EQ(empty.strlen(), 0);
    const ZMBString ascii{ZUString(L"path/x.txt")};
    EXPECT_STREQ(static_cast<const char*>(ascii), "path/x.txt");
    // Copied and compared as a byte string.
    const ZString copy = ascii;
    EXPECT_TRUE(copy == "path/x.txt");
}
