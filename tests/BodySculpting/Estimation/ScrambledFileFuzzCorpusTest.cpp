// The seeds of the scrambled-file fuzz harness, and every finding kept so
// far, go through the reader on every test run; an inconsistency aborts.
#include "fuzz/fuzz_scrambled_file.h"

#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

TEST(ScrambledFileFuzzCorpus, SeedsAndFindingsReadSafely)
{
    kytest::ScratchDir dir;
    const std::string scratch = dir.file("input.zsd");
    int files = 0;
    for (const char* sub : {"/fuzz/corpus/fuzz_scrambled_file", "/fuzz/findings/fuzz_scrambled_file"}) {
        for (const std::string& path : kytest::files_in(kytest::source_dir() + sub)) {
            SCOPED_TRACE(path);
            std::ifstream in(path, std::ios::binary);
            const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            fuzz_scrambled_file_one(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), scratch);
            ++files;
        }
    }
    EXPECT_GE(files, 6) << "the seed corpus is missing";
}
