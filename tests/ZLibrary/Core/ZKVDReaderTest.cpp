/*
 * Checks the two classes that choose between the text and binary forms by the header. ZKVDReader
 * recognises the form when it is constructed, then read returns one document after another and
 * null at the end. ZKVDWriter puts out the header when it is constructed and takes any number of
 * documents after it. Input comes from byte strings placed in a ZRMemory, and output is collected
 * in a ByteSink.
 */
#include "ZLibrary/Core/ZKVD.h"
#include "ZLibrary/Core/ZKVDRException.h"
#include "ZLibrary/Core/ZKVDReader.h"
#include "ZLibrary/Core/ZKVDWAscii.h"
#include "ZLibrary/Core/ZKVDWBinary.h"
#include "ZLibrary/Core/ZKVDWriter.h"
#include "tests/ZLibrary/Core/ZKVDTestSupport.h"

#include <gtest/gtest.h>

#include <string>

using namespace kvdtest;

TEST(ZKVDReaderTest, RecognisesEitherHeader)
{
    struct Case
    {
        std::string bytes;
        bool binary;
    };
    // The second and fourth rows put another character in the eighth place, which must not matter.
    // The explicit lengths keep the zero bytes inside the literals.
    std::vector<Case> cases = {
        {text_header() + "{a: 1;}", false},
        {std::string("ZKVD:A0x{a: 1;}"), false},
        {binary_header() + std::string("a\0\x40\x01\0", 5), true},
        {std::string("ZKVD:B0\x55", 8) + std::string("a\0\x40\x01\0", 5), true},
    };
    for (Case const& c : cases) {
        ZData data = to_data(c.bytes);
        ZRMemory memory;
        memory.add_data(&data);
        ZKVDReader reader(memory);
        EXPECT_EQ(reader.inq_is_binary(), c.binary);
        // The caller owns the document that read returns.
        std::unique_ptr<ZKVD> d(reader.read());
        ASSERT_TRUE(d);
        EXPECT_EQ(d->find_int(ZString("a")), 1);
    }
}

TEST(ZKVDReaderTest, MissingHeaderFailsWithCodeZero)
{
    // A wrong letter, a header cut short, empty input and lower case: each must be refused by the
    // constructor, before any call to read.
    for (std::string bytes : {std::string("ZKVD:C0\n{}"), std::string("ZKVD"), std::string(),
                              std::string("zkvd:a0\n{}")}) {
        ZData data = to_data(bytes);
        ZRMemory memory;
        memory.add_data(&data);
        try {
            ZKVDReader reader(memory);
            ADD_FAILURE() << "accepted " << bytes;
        } catch (ZKVDRException const& e) {
            EXPECT_EQ(e.inq_code(), 0);
            // A stream that ran out while the header was read has no line
            // to report any more.
            if (bytes.size() >= 8) {
                EXPECT_EQ(narrow(e.get_description()), "ZKVDRException: memory:1, No header.");
            } else {
                EXPECT_NE(narrow(e.get_description()).find(", No header."), std::string::npos);
            }
        }
    }
}

TEST(ZKVDReaderTest, SeveralDocumentsAfterOneHeader)
{
    for (bool binary : {false, true}) {
        ByteSink sink;
        {
            // One header is written here, however many documents follow.
            ZKVDWriter writer(sink, binary);
            EXPECT_EQ(writer.inq_is_binary(), binary);
            for (int i = 0; i < 3; ++i) {
                ZKVD kvd;
                kvd.add_int(ZString("i"), i);
                EXPECT_TRUE(writer.write(&kvd));
            }
        }
        ZData data = to_data(sink.bytes);
        ZRMemory memory;
        memory.add_data(&data);
        ZKVDReader reader(memory);
        for (int i = 0; i < 3; ++i) {
            std::unique_ptr<ZKVD> d(reader.read());
            ASSERT_TRUE(d) << "binary " << binary << " document " << i;
            EXPECT_EQ(d->find_int(ZString("i")), i);
        }
        // The end of the input is reported as null and not as an exception.
        EXPECT_EQ(reader.read(), nullptr) << "binary " << binary;
    }
}

TEST(ZKVDWriterTest, TextWriterMatchesTextForm)
{
    ZKVD kvd;
    kvd.add_int(ZString("a"), 1);
    kvd.add_string(ZString("b"), ZString("x"));
    ByteSink direct;
    ZKVDWAscii ascii(&direct);
    // The form-specific writers need this explicit call, whereas ZKVDWriter does it itself.
    ascii.write_header();
    ascii.write_kvd(&kvd);
    EXPECT_EQ(write_text(kvd), direct.bytes);
    ByteSink direct_binary;
    ZKVDWBinary bin(&direct_binary);
    bin.write_header();
    bin.write_kvd(&kvd);
    EXPECT_EQ(write_binary(kvd), direct_binary.bytes);
}

TEST(ZKVDWriterTest, HeaderIsWrittenAtConstruction)
{
    ByteSink text;
    ZKVDWriter t(text, false);
    EXPECT_EQ(text.bytes, text_header());
    ByteSink bin;
    ZKVDWriter b(bin, true);
    EXPECT_EQ(bin.bytes, binary_header());
}
