// The seeds of the dictionary file harness (written by the dictionary's own
// writer, with and without whitening, cut and with oversized counts) and
// every finding kept so far go through the reader on every test run; an
// inconsistency aborts.
#include "fuzz/fuzz_dictionary_file.h"

#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <string>

TEST(VWordsBaseFuzzCorpus, SeedsAndFindingsReadSafely)
{
    kytest::ScratchDir dir;
    visiontest::Messages quiet;
    int files = 0;
    for (const std::string sub : {"/fuzz/corpus/", "/fuzz/findings/"})
        for (const std::string& path : kytest::files_in(kytest::source_dir() + sub + "fuzz_dictionary_file")) {
            SCOPED_TRACE(path);
            const QByteArray b = visiontest::file_bytes(path);
            fuzz_dictionary_file_one(reinterpret_cast<const uint8_t*>(b.constData()), static_cast<size_t>(b.size()),
                                     dir.file("in.bin"));
            ++files;
        }
    EXPECT_GE(files, 4);
}
