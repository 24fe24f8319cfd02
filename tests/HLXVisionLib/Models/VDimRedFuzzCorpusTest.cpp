// The seeds of the dimensionality reduction side-file harness, and every
// finding kept so far, go through its readers on every test run; an
// inconsistency aborts. The seeds are what our writers produce.
#include "fuzz/fuzz_dim_red_files.h"

#include "HLXVisionLib/InputOutput/VFile.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <string>

using namespace HLXVisionLib;

TEST(VDimRedFuzzCorpus, SeedsAndFindingsReadSafely)
{
    kytest::ScratchDir dir;
    visiontest::Messages quiet;
    int files = 0;
    for (const std::string sub : {"/fuzz/corpus/", "/fuzz/findings/"})
        for (const std::string& path : kytest::files_in(kytest::source_dir() + sub + "fuzz_dim_red_files")) {
            // Names the corpus file in the report of an expectation that fails while it is being
            // read.
            SCOPED_TRACE(path);
            const QByteArray b = visiontest::file_bytes(path);
            fuzz_dim_red_files_one(reinterpret_cast<const uint8_t*>(b.constData()), static_cast<size_t>(b.size()),
                                   dir.file("in.bin"));
            ++files;
        }
    // Without a lower bound a missing or empty corpus folder would let the test pass with nothing
    // read. The four seeds are the ones named in the next test.
    EXPECT_GE(files, 4);
}

// Loads each seed, saves it again and compares the bytes, so a change of the file format or a
// value lost on the way shows up here and calls for new seeds.
TEST(VDimRedFuzzCorpus, SeedsAreOurWritersOutput)
{
    kytest::ScratchDir dir;
    const std::string corpus = kytest::source_dir() + "/fuzz/corpus/fuzz_dim_red_files/";
    for (const char* name : {"pca_double_standardised.bin", "pca_single.bin"}) {
        SCOPED_TRACE(name);
        VDimRedPCA pca;
        ASSERT_TRUE(pca.load(VString((corpus + name).c_str())));
        EXPECT_TRUE(pca.inq_trained());
        // All rounds write to the same again.bin. The assertion stops the test when a save fails,
        // before bytes left by an earlier round could be compared.
        ASSERT_TRUE(pca.save(VString(dir.file("again.bin").c_str())));
        EXPECT_EQ(visiontest::file_bytes(dir.file("again.bin")), visiontest::file_bytes(corpus + name));
    }
    {
        // The 20 matches neither dimension checked below, so the 3 and 2 have to come from the
        // loaded file.
        VDimRedLDA lda(20);
        ASSERT_TRUE(lda.load(VString((corpus + "lda_3x2.bin").c_str())));
        EXPECT_EQ(lda.inq_input_dimensions(), 3);
        EXPECT_EQ(lda.inq_output_dimensions(), 2);
        ASSERT_TRUE(lda.save(VString(dir.file("again.bin").c_str())));
        EXPECT_EQ(visiontest::file_bytes(dir.file("again.bin")), visiontest::file_bytes(corpus + "lda_3x2.bin"));
    }
    VArray centres(3, 2);
    for (unsigned int i = 0; i < 6; ++i)
        centres.inq_data_ptr()[i] = i;
    {
        // The block ends the writer's life before the file is read back for the comparison.
        VFile f(VString(dir.file("centres.bin").c_str()), VFile::WRITE);
        ASSERT_TRUE(centres.write(&f));
    }
    EXPECT_EQ(visiontest::file_bytes(dir.file("centres.bin")), visiontest::file_bytes(corpus + "kmeans_centres_3x2.bin"));
}
