// The seeds of the array fuzz harnesses, and every finding kept so far, go
// through all their readers on every test run; an inconsistency aborts. The
// binary seeds are what our writers produce.
#include "fuzz/fuzz_array_image.h"
#include "fuzz/fuzz_arrays.h"

#include "tests/HLXVisionLib/Arrays/ArrayTestSupport.h"
#include "tests/HLXVisionLib/FuzzCorpusReplay.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"

#include <gtest/gtest.h>

#include <string>

using namespace HLXVisionLib;

// The values returned by the replays are held against lower bounds, so a corpus that is not found
// fails the test instead of passing with nothing replayed.
TEST(VArrayFuzzCorpus, SeedsAndFindingsReadSafely)
{
    kytest::ScratchDir dir;
    visiontest::Messages quiet;
    EXPECT_GE(visiontest::replay_fuzz_inputs("fuzz_array_file",
                     [&](const QByteArray& b) {
                         // The file and text harnesses get a scratch path to work with, reused for
                         // each input; the stream harness takes the bytes alone.
                         fuzz_array_file_one(visiontest::fuzz_bytes(b), static_cast<size_t>(b.size()), dir.file("in.bin"));
                     }),
              4);
    EXPECT_GE(visiontest::replay_fuzz_inputs("fuzz_array_stream",
                     [&](const QByteArray& b) { fuzz_array_stream_one(visiontest::fuzz_bytes(b), static_cast<size_t>(b.size())); }),
              3);
    EXPECT_GE(visiontest::replay_fuzz_inputs("fuzz_array_text",
                     [&](const QByteArray& b) {
                         fuzz_array_text_one(visiontest::fuzz_bytes(b), static_cast<size_t>(b.size()), dir.file("in.txt"));
                     }),
              2);
}

TEST(VArrayFuzzCorpus, ImageSeedsAndFindingsLoadSafely)
{
    kytest::ScratchDir dir;
    visiontest::Messages quiet;
    // The seeds are pictures every reader takes: each loads in both arrays.
    EXPECT_GE(visiontest::replay_fuzz_inputs("fuzz_array_image",
                     [&](const QByteArray& b) {
                         // The last argument hands the harness the library's own limit on image
                         // pixels.
                         fuzz_array_image_one(visiontest::fuzz_bytes(b), static_cast<size_t>(b.size()), dir.file("in"),
                                              VArrayBase::s_inq_max_image_pixels());
                     }),
              6);
    const std::string corpus = kytest::source_dir() + "/fuzz/corpus/fuzz_array_image/";
    // The replay shows that nothing aborts; this loop shows that the seeds really decode. Names
    // give width by height, so 8x6 means 6 rows and 8 columns.
    for (const char* seed : {"colour_8x6.jpg", "colour_8x6.png", "grey_8x6.png", "colour16_8x6.tiff", "grey_8x6.bmp",
                             "colour_8x6.bmp"}) {
        // A new array for each seed, so that a size left by the previous picture cannot satisfy
        // the checks.
        VArray a;
        EXPECT_TRUE(a.load_image(VString(corpus + seed))) << seed;
        EXPECT_EQ(a.inq_no_rows(), 6u) << seed;
        EXPECT_EQ(a.inq_no_cols(), 8u) << seed;
    }
}

// Compares the stored seeds byte for byte with what the writers produce now. A change of the
// binary format fails here until the seeds are replaced, which keeps the fuzzing starting from
// inputs the readers accept.
TEST(VArrayFuzzCorpus, BinarySeedsAreOurWritersOutput)
{
    kytest::ScratchDir dir;
    const std::string corpus = kytest::source_dir() + "/fuzz/corpus/";
    const auto file_of = [&](auto&& write) {
        {
            // The writer object is gone before the file is read back, so the comparison sees the
            // finished file.
            VFile f(VString(dir.file("w.bin").c_str()), VFile::WRITE);
            EXPECT_TRUE(write(&f));
        }
        return visiontest::file_bytes(dir.file("w.bin"));
    };
    const auto stream_of = [](auto&& write) {
        const std::string s = arraytest::stream_bytes(write);
        return QByteArray(s.data(), static_cast<int>(s.size()));
    };
    // Twelve values from -1 to 4.5 in steps of 0.5 fill 2 rows, 2 columns and 3 layers.
    std::vector<double> colour;
    for (int i = 0; i < 12; ++i)
        colour.push_back(i * 0.5 - 1);
    EXPECT_EQ(visiontest::file_bytes(corpus + "fuzz_array_file/array_2x3.bin"),
              file_of([](VFile* f) { return arraytest::make(2, 3, {1, 2, 3, 4, 5, 6}).write(f); }));
    EXPECT_EQ(visiontest::file_bytes(corpus + "fuzz_array_file/empty.bin"),
              file_of([](VFile* f) { return VArray().write(f); }));
    EXPECT_EQ(visiontest::file_bytes(corpus + "fuzz_array_file/single_1x1.bin"),
              file_of([](VFile* f) { return arraytest::make(1, 1, {2.5}).write_as_float(f); }));
    EXPECT_EQ(visiontest::file_bytes(corpus + "fuzz_array_file/colour_2x2x3.bin"),
              file_of([&](VFile* f) { return arraytest::make(2, 2, colour, 3).write(f); }));
    // The int array's file of 2 x 3 is 40 bytes; the float array writes
    // what the double array's single-precision writer does.
    const int ints[] = {7, -8, 9, 2147483647, -2147483647 - 1, 0};
    // The smallest int is spelled -2147483647 - 1 because 2147483648 does not fit an int before
    // the minus sign applies. 16 header bytes and six 4-byte values make 40.
    const QByteArray int_file = file_of([&](VFile* f) { return VArrayInt(ints, 2, 3).write(f); });
    EXPECT_EQ(int_file.size(), 40);
    EXPECT_EQ(visiontest::file_bytes(corpus + "fuzz_array_file/int_2x3.bin"), int_file);
    // 1e30 lies within float range but must be rounded, and -0.0 keeps its sign bit. Comparing
    // bytes shows both, where comparing values would treat -0.0 and 0 as equal.
    const VArray reals = arraytest::make(2, 3, {1.5, -2.25, 3.0, 1e30, -0.0, 7.0});
    const QByteArray float_file = file_of([&](VFile* f) { return VArrayF(reals).write(f); });
    // Converting the array to float first and converting while writing have to round alike,
    // otherwise the two files differ.
    EXPECT_EQ(float_file, file_of([&](VFile* f) { return reals.write_as_float(f); }));
    EXPECT_EQ(visiontest::file_bytes(corpus + "fuzz_array_file/float_2x3.bin"), float_file);
    // The same 2 x 2 array whose 40-byte layout the stream test of the file cases spells out.
    EXPECT_EQ(visiontest::file_bytes(corpus + "fuzz_array_stream/array_2x2.bin"),
              stream_of([](ZWStream& w) { arraytest::make(2, 2, {1, -2.5, 0.1, 4}).write_to_stream(w); }));
    EXPECT_EQ(visiontest::file_bytes(corpus + "fuzz_array_stream/point.bin"),
              stream_of([](ZWStream& w) { VPoint2D(1.5, 0.1).write_to_stream(w); }));
    EXPECT_EQ(visiontest::file_bytes(corpus + "fuzz_array_stream/rect.bin"),
              stream_of([](ZWStream& w) { VRect(VPoint2D(1.1, 2.2), 3.3, 4.4, 0.5).write_to_stream(w); }));
}
