// The seeds of the vision-file fuzz harness, and every finding kept so far,
// go through all its readers on every test run; an inconsistency aborts.
#include "fuzz/fuzz_vision_file.h"

#include "tests/HLXVisionLib/VisionTestSupport.h"

#include <QFile>

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(VFileFuzzCorpus, SeedsAndFindingsReadSafely)
{
    kytest::ScratchDir dir;
    const std::string scratch = dir.file("input.bin");
    visiontest::Messages quiet;
    int files = 0;
    for (const char* sub : {"/fuzz/corpus/fuzz_vision_file", "/fuzz/findings/fuzz_vision_file"}) {
        for (const std::string& path : kytest::files_in(kytest::source_dir() + sub)) {
            SCOPED_TRACE(path);
            const QByteArray bytes = visiontest::file_bytes(path);
            fuzz_vision_file_one(reinterpret_cast<const uint8_t*>(bytes.constData()),
                                 static_cast<size_t>(bytes.size()), scratch);
            ++files;
        }
    }
    EXPECT_GE(files, 6) << "the seed corpus is missing";
}

// The seeds keep the layout the harness was started from.
TEST(VFileFuzzCorpus, SeedsHoldWhatTheirNamesSay)
{
    const std::string corpus = kytest::source_dir() + "/fuzz/corpus/fuzz_vision_file/";
    HLXVisionLib::VFile f(HLXVisionLib::VString(corpus + "values.bin"), HLXVisionLib::VFile::READ);
    bool b = false;
    int i = 0;
    unsigned int u = 0;
    double d = 0;
    char c = 0;
    HLXVisionLib::VString s1, s2, s3("x");
    ASSERT_TRUE(f.read(&b) && f.read(&i) && f.read(&u) && f.read(&d) && f.read(&c));
    ASSERT_TRUE(f.read(&s1) && f.read(&s2) && f.read(&s3));
    EXPECT_TRUE(b);
    EXPECT_EQ(i, -5);
    EXPECT_EQ(u, 4000000000u);
    EXPECT_EQ(d, 1.5);
    EXPECT_EQ(c, 'c');
    EXPECT_EQ(s1.to_std_string(), "abc");
    EXPECT_EQ(s2.to_std_string(), "\xC3\xA9 \xD0\xB6 \xF0\x9D\x84\x9E");
    EXPECT_TRUE(s3.inq_is_empty());
    EXPECT_EQ(f.inq_nbytes_left(), 0);
}

}  // namespace
