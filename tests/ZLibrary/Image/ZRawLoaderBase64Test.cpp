// The converter program's Base64 decoding of file names, compiled in here
// from the program's own source: it must undo the library's encoder for any
// name, with or without line breaks, and refuse what is not Base64.
#include "ZLibrary/Core/ZBase64Encoder.h"
#include "ZLibrary/Core/ZData.h"
#include "ZLibrary/Core/ZString.h"

#include "ZRawLoader/zrawbase64.cpp"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

std::string library_encoding(const std::string& bytes, bool line_breaks)
{
    ZString s;
    s.set_from_data(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    const ZString e = ZBase64Encoder::encode(s, line_breaks);
    const char* text = e;
    return text ? std::string(text) : std::string();
}

TEST(ZRawLoaderBase64Test, UndoesTheLibraryEncoderForAnyName)
{
    std::mt19937 random(7);
    for (int length = 0; length <= 400; ++length) {
        for (int round = 0; round < 3; ++round) {
            std::string name(static_cast<size_t>(length), '\0');
            for (char& c : name)
                c = static_cast<char>(1 + random() % 255);   // any byte but zero
            for (bool line_breaks : {false, true}) {
                SCOPED_TRACE(std::to_string(length) + (line_breaks ? " with line breaks" : ""));
                const std::string encoded = library_encoding(name, line_breaks);
                if (line_breaks && length > 57) {
                    ASSERT_NE(std::string::npos, encoded.find("\r\n"));
                }
                std::string decoded = "stale";
                ASSERT_TRUE(zrawloader::decode_base64(encoded, &decoded)) << encoded;
                ASSERT_EQ(name, decoded);
            }
        }
    }
}

TEST(ZRawLoaderBase64Test, KnownValuesAndWhiteSpace)
{
    struct Case {
        const char* text;
        const char* bytes;
    };
    const Case cases[] = {
        {"", ""},
        {" \r\n\t", ""},
        {"QQ==", "A"},
        {"QUI=", "AB"},
        {"QUJD", "ABC"},
        {"L3RtcC9h\r\nLmRuZw==", "/tmp/a.dng"},
        {" L 3 R t\tcC9hLmRu Zw = = ", "/tmp/a.dng"},
        {"w6k=", "\xc3\xa9"},
        {"+/+/", "\xfb\xff\xbf"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.text);
        std::string out = "stale";
        ASSERT_TRUE(zrawloader::decode_base64(k.text, &out));
        EXPECT_EQ(std::string(k.bytes), out);
    }
}

TEST(ZRawLoaderBase64Test, RefusesWhatIsNotBase64)
{
    const char* cases[] = {
        "@@@@",      // outside the alphabet
        "-_-_",      // the file-name-safe alphabet
        "QQ",        // a group cut short
        "QUJ",
        "Q",
        "Q===",      // padding too early
        "=QQQ",
        "====",
        "QQ=",       // padding cut short
        "QQ=A",      // data after the padding
        "QQ==QQ==",
        "QQ===",
        "QUJD=",
        "AA==",      // a zero byte
        "QQBB",      // a zero byte inside
        "QR==",      // spare bits in front of the padding
        "QUJ=",
        "QUL=",
        "QUJD\x01",
        "QUJD\xc3\xa9",
    };
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        std::string out = "stale";
        EXPECT_FALSE(zrawloader::decode_base64(text, &out));
        EXPECT_TRUE(out.empty());
    }
}

}  // namespace
