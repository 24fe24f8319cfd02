// The seeds of the network-file fuzz harnesses (scrambled files and plain
// graph files), and every finding kept so far, go through their readers on
// every test run; an inconsistency aborts.
#include "fuzz/fuzz_graph_file.h"
#include "fuzz/fuzz_scrambled_file.h"

#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

TEST(NetworkFileFuzzCorpora, SeedsAndFindingsReadSafely)
{
    const struct
    {
        const char* harness;
        void (*one)(const uint8_t*, size_t, const std::string&);
        const char* scratch_name;
        int seeds;
    } harnesses[] = {
        {"fuzz_scrambled_file", fuzz_scrambled_file_one, "input.zsd", 6},
        {"fuzz_graph_file", fuzz_graph_file_one, "input.pb", 3},
    };
    kytest::ScratchDir dir;
    for (const auto& h : harnesses) {
        const std::string scratch = dir.file(h.scratch_name);
        int files = 0;
        for (const char* kind : {"/fuzz/corpus/", "/fuzz/findings/"}) {
            for (const std::string& path : kytest::files_in(kytest::source_dir() + kind + h.harness)) {
                SCOPED_TRACE(path);
                std::ifstream in(path, std::ios::binary);
                const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
                h.one(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), scratch);
                ++files;
            }
        }
        EXPECT_GE(files, h.seeds) << h.harness << ": the seed corpus is missing";
    }
}
