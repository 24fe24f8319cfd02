// The fuzzing seeds of the EXIF reader and every kept finding go through
// the reader in the normal test run.
#include "fuzz/fuzz_exif.h"
#include "tests/TestSupport.h"
#include "tests/ZLibrary/Image/ExifTestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using kytest::files_in;

TEST(ExifCorpusTest, SeedsAreReadAndWrittenBack)
{
    const std::vector<std::string> seeds = files_in(kytest::source_dir() + "/fuzz/corpus/fuzz_exif");
    ASSERT_GE(seeds.size(), 5u) << "seed corpus missing";
    for (const std::string& f : seeds) {
        exiftest::Bytes b = exiftest::read_bytes(f);
        ASSERT_FALSE(b.empty()) << f;
        EXPECT_EQ(1, fuzz_exif_one(b.data(), b.size())) << f;
    }
}

TEST(ExifCorpusTest, FindingsDoNotCrash)
{
    for (const std::string& f : files_in(kytest::source_dir() + "/fuzz/findings/fuzz_exif")) {
        exiftest::Bytes b = exiftest::read_bytes(f);
        const int r = fuzz_exif_one(b.data(), b.size());
        EXPECT_TRUE(r == 0 || r == 1 || r == 2) << f;
    }
}

}  // namespace
