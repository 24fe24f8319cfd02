// The seeds of the random-field model harness, and every finding kept so
// far, go through the reader and, when they load, inference; a wrong answer
// aborts, an exception fails.
#include "fuzz/fuzz_crf_model.h"

#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

TEST(CrfModelFuzzCorpus, SeedsAndFindingsRunThrough)
{
    int files = 0, labelled = 0;
    for (const std::string sub : {"/fuzz/corpus/", "/fuzz/findings/"})
        for (const std::string& path : kytest::files_in(kytest::source_dir() + sub + "fuzz_crf_model")) {
            SCOPED_TRACE(path);
            std::ifstream f(path, std::ios::binary);
            const std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
            bool ok = false;
            EXPECT_NO_THROW(ok = fuzz_crf_model_one(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
            labelled += ok;
            ++files;
        }
    EXPECT_GE(files, 7);
    // valid_base64.xml, valid_text.xml and no_features_model.xml label.
    EXPECT_GE(labelled, 3);
}
