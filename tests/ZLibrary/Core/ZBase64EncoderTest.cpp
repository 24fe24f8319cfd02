#include "ZLibrary/Core/ZBase64Encoder.h"
#include "ZLibrary/Core/ZData.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <climits>
#include <string>
#include <vector>

namespace {

std::string text(const ZString& s)
{
    const char* p = static_cast<const char*>(s);
    return p != nullptr ? std::string(p) : std::string();
}

ZData bytes_of(int n, int mult = 7, int add = 3)
{
    ZData d(n);
    for (int i = 0; i < n; ++i)
        d.inq_data()[i] = static_cast<unsigned char>((i * mult + add) & 0xff);
    return d;
}

// Qt's encoder as an independent reference for the unbroken form.
std::string qt_base64(const ZData& d)
{
    const QByteArray raw(reinterpret_cast<const char*>(d.inq_data()), d.inq_nbytes());
    return raw.toBase64().toStdString();
}

}  // namespace

TEST(ZBase64EncoderTest, Rfc4648Vectors)
{
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {"Man", "TWFu"}, {"Ma", "TWE="}, {"M", "TQ=="},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(text(ZBase64Encoder::encode(ZString(c.in), false)), c.out);
        EXPECT_EQ(text(ZBase64Encoder::encode(ZString(c.in), true)), c.out);
        EXPECT_EQ(text(ZBase64Encoder::encode(ZData(c.in), false)), c.out);
        EXPECT_EQ(ZBase64Encoder::encode(QString(c.in), false).toStdString(), c.out);
    }
}

TEST(ZBase64EncoderTest, EmptyInput)
{
    EXPECT_TRUE(ZBase64Encoder::encode(ZString(""), true).is_null());
    EXPECT_TRUE(ZBase64Encoder::encode(ZString(), false).is_null());
    EXPECT_TRUE(ZBase64Encoder::encode(ZData(), false).is_null());
    EXPECT_TRUE(ZBase64Encoder::encode_filename(ZString()).is_null());
    const QString q = ZBase64Encoder::encode(QString(), true);
    EXPECT_TRUE(q.isEmpty());
    EXPECT_TRUE(ZBase64Encoder::encode_filename(QString("")).isEmpty());
}

TEST(ZBase64EncoderTest, AllByteValuesMatchReference)
{
    ZData all(256);
    for (int i = 0; i < 256; ++i)
        all.inq_data()[i] = static_cast<unsigned char>(i);
    EXPECT_EQ(text(ZBase64Encoder::encode(all, false)), qt_base64(all));
    for (int n = 1; n <= 40; ++n) {
        const ZData d = bytes_of(n, 59, n);
        EXPECT_EQ(text(ZBase64Encoder::encode(d, false)), qt_base64(d)) << n;
    }
}

TEST(ZBase64EncoderTest, LinesOfSeventySixCharacters)
{
    const ZData d57 = bytes_of(57);
    const std::string one = text(ZBase64Encoder::encode(d57, true));
    EXPECT_EQ(one.size(), 76u);
    EXPECT_EQ(one.find('\r'), std::string::npos);
    EXPECT_EQ(one, qt_base64(d57));

    const ZData d58 = bytes_of(58);
    const std::string two = text(ZBase64Encoder::encode(d58, true));
    ASSERT_EQ(two.size(), 76u + 2u + 4u);
    EXPECT_EQ(two.substr(76, 2), "\r\n");
    EXPECT_EQ(two.substr(80, 2), "==");
    const std::string flat = text(ZBase64Encoder::encode(d58, false));
    EXPECT_EQ(flat.size(), 80u);
    EXPECT_EQ(flat.find('\r'), std::string::npos);
    EXPECT_EQ(two.substr(0, 76) + two.substr(78), flat);
}

TEST(ZBase64EncoderTest, LongInputBreaksEveryNineteenGroups)
{
    for (int n : {114, 115, 1000, 3001}) {
        SCOPED_TRACE(n);
        const ZData d = bytes_of(n, 13, 1);
        const std::string broken = text(ZBase64Encoder::encode(d, true));
        EXPECT_EQ(static_cast<int>(broken.size()), ZBase64Encoder::find_encoded_length(n, true));
        std::string joined;
        size_t start = 0;
        std::vector<size_t> line_lengths;
        for (;;) {
            const size_t pos = broken.find("\r\n", start);
            const size_t end = pos == std::string::npos ? broken.size() : pos;
            line_lengths.push_back(end - start);
            joined += broken.substr(start, end - start);
            if (pos == std::string::npos)
                break;
            start = pos + 2;
        }
        for (size_t i = 0; i + 1 < line_lengths.size(); ++i)
            EXPECT_EQ(line_lengths[i], 76u);
        EXPECT_GT(line_lengths.back(), 0u);
        EXPECT_LE(line_lengths.back(), 76u);
        EXPECT_EQ(joined, qt_base64(d));
        EXPECT_EQ(broken.substr(broken.size() - 2) == "\r\n", false);
    }
    EXPECT_EQ(ZBase64Encoder::find_encoded_length(114, true), 152 + 2);
    EXPECT_EQ(ZBase64Encoder::find_encoded_length(0, true), 0);
    EXPECT_EQ(ZBase64Encoder::find_encoded_length(INT_MAX, false), -1);
}

TEST(ZBase64EncoderTest, QStringInputIsLatin1)
{
    // U+00E9 is one Latin-1 byte; U+20AC has none and becomes "?".
    const QString q = QString::fromUtf8("\xC3\xA9\xE2\x82\xAC");
    EXPECT_EQ(ZBase64Encoder::encode(q, false).toStdString(), QByteArray("\xE9?").toBase64().toStdString());
    const ZString z("\xE9\x3F");
    EXPECT_EQ(text(ZBase64Encoder::encode(z, false)), "6T8=");
}

TEST(ZBase64EncoderTest, FileNameVariantIsOneSafeLine)
{
    // 0xFF bytes encode to "/" characters.
    ZData slashes(90);
    for (int i = 0; i < 90; ++i)
        slashes.inq_data()[i] = 0xFF;
    std::string raw(reinterpret_cast<const char*>(slashes.inq_data()), 90);
    const ZString name = ZBase64Encoder::encode_filename(ZString(raw.c_str()));
    const std::string s = text(name);
    EXPECT_EQ(s.size(), 120u);
    EXPECT_EQ(s.find('/'), std::string::npos);
    EXPECT_EQ(s.find('\r'), std::string::npos);
    EXPECT_EQ(s.find('\n'), std::string::npos);
    EXPECT_EQ(s, std::string(120, '-'));

    // "+" and "=" stay.
    const ZString plus("\xFB\xEF");   // "++8="
    EXPECT_EQ(text(ZBase64Encoder::encode_filename(plus)), "++8=");
    const ZString mixed("\xFF\xFE\xFD?");
    EXPECT_EQ(text(ZBase64Encoder::encode_filename(mixed)), "--79Pw==");

    const QString q = QString::fromLatin1(QByteArray(70, '\xFF'));
    const QString qname = ZBase64Encoder::encode_filename(q);
    EXPECT_FALSE(qname.contains('/'));
    EXPECT_FALSE(qname.contains("\r\n"));
    EXPECT_EQ(qname.size(), 96);
}
