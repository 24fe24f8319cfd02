// The seeds of the preprocessing-chain harness, and every finding kept so
// far, go through the chain on every test run; an inconsistency aborts.
#include "fuzz/fuzz_preproc_chain.h"

#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <string>

TEST(VPreProcChainFuzzCorpus, SeedsAndFindingsApplySafely)
{
    visiontest::Messages quiet;
    int files = 0;
    for (const std::string sub : {"/fuzz/corpus/", "/fuzz/findings/"})
        for (const std::string& path : kytest::files_in(kytest::source_dir() + sub + "fuzz_preproc_chain")) {
            SCOPED_TRACE(path);
            const QByteArray b = visiontest::file_bytes(path);
            fuzz_preproc_chain_one(reinterpret_cast<const uint8_t*>(b.constData()), static_cast<size_t>(b.size()));
            ++files;
        }
    EXPECT_GE(files, 6);
}
