// The seeds of the skin-texture data fuzz harness, and every finding kept
// so far, go through its readers on every test run; an inconsistency
// aborts. The seeds named good_ are accepted; the good maker files were
// written by Python's struct and zlib (level 9) and our writer gives them
// back byte for byte.
#include "fuzz/fuzz_photometric_exemplars.h"

#include "tests/HLXVisionLib/FuzzCorpusReplay.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <string>

TEST(PhotometricExemplarsFuzzCorpus, SeedsAndFindingsReadSafely)
{
    const int files =
        visiontest::replay_fuzz_inputs_through_file("fuzz_photometric_exemplars", fuzz_photometric_exemplars_one);
    EXPECT_GE(files, 9);
}

TEST(PhotometricExemplarsFuzzCorpus, SeedsNamedGoodAreAcceptedAndRewrittenAlike)
{
    using namespace BodySculpting;
    using namespace HLXVisionLib;
    kytest::ScratchDir dir;
    const std::string path = dir.file("input.bin"), again = dir.file("again.bin");
    visiontest::Messages quiet;
    int makers = 0, records = 0;
    for (const std::string& file : kytest::files_in(kytest::source_dir() + "/fuzz/corpus/fuzz_photometric_exemplars")) {
        if (file.find("good_") == std::string::npos)
            continue;
        SCOPED_TRACE(file);
        const QByteArray all = visiontest::file_bytes(file);
        ASSERT_GT(all.size(), 1);
        const QByteArray bytes = all.mid(1);
        if (static_cast<unsigned char>(all[0]) % 2 == 0) {
            ASSERT_TRUE(visiontest::put_file_bytes(path, bytes));
            const PhotometricTargetMakerPart maker{VString(path.c_str())};
            {
                VFile out(VString(again.c_str()), VFile::WRITE);
                ASSERT_TRUE(maker.write_to_file(&out));
            }
            EXPECT_EQ(visiontest::file_bytes(again), bytes);
            ++makers;
        } else {
            const ZData data(reinterpret_cast<const unsigned char*>(bytes.constData()), bytes.size());
            ZRMemory in(data);
            PhotometricParameters p;
            EXPECT_TRUE(p.read_from_stream(in));
            ++records;
        }
    }
    EXPECT_EQ(makers, 3);
    EXPECT_EQ(records, 2);
}
