// The seeds of the graph-file fuzz harness, and every finding kept so far,
// go through the graph loader on every test run; an inconsistency aborts.
#include "fuzz/fuzz_graph_file.h"

#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

TEST(GraphFileFuzzCorpus, SeedsAndFindingsReadSafely)
{
    kytest::ScratchDir dir;
    const std::string scratch = dir.file("input.pb");
    int files = 0;
    for (const char* sub : {"/fuzz/corpus/fuzz_graph_file", "/fuzz/findings/fuzz_graph_file"}) {
        for (const std::string& path : kytest::files_in(kytest::source_dir() + sub)) {
            SCOPED_TRACE(path);
            std::ifstream in(path, std::ios::binary);
            const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            fuzz_graph_file_one(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), scratch);
            ++files;
        }
    }
    EXPECT_GE(files, 3) << "the seed corpus is missing";
}
