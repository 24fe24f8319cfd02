// The seeds of the partition and priority fuzz harness, and every finding
// kept so far, go through all its readers on every test run; an
// inconsistency aborts.
#include "fuzz/fuzz_partition_streams.h"

#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <string>

TEST(PartitionFuzzCorpus, SeedsAndFindingsReadSafely)
{
    kytest::ScratchDir dir;
    const std::string path = dir.file("input.bin");
    visiontest::Messages quiet;
    int files = 0;
    for (const std::string sub : {"/fuzz/corpus/", "/fuzz/findings/"})
        for (const std::string& file : kytest::files_in(kytest::source_dir() + sub + "fuzz_partition_streams")) {
            SCOPED_TRACE(file);
            const QByteArray bytes = visiontest::file_bytes(file);
            fuzz_partition_streams_one(reinterpret_cast<const uint8_t*>(bytes.constData()),
                                       static_cast<size_t>(bytes.size()), path);
            ++files;
        }
    EXPECT_GE(files, 7);
}
