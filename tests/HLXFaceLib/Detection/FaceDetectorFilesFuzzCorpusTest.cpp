// The seeds of the face detector file harness, and every finding kept so
// far, go through the bank-file and verifier readers on every test run; an
// inconsistency aborts. Damaged copies of a verifier network file go
// through them too. The good_ seeds are the bank tool's files of two of dlib's
// frontal filters: they read and are dlib's own filters; bad_cut is the
// first 300 bytes of one and is refused.
#include "fuzz/fuzz_face_detector_files.h"

#include "tests/HLXVisionLib/FuzzCorpusReplay.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <dlib/image_processing/frontal_face_detector.h>

#include <QTemporaryDir>

#include <fstream>
#include <iterator>
#include <sstream>
#include <utility>

namespace {

// The bytes written to path and read as a bank file: the refusal's message,
// or nothing when the file reads.
std::string bank_file_refusal(const std::string& path, const std::string& bytes)
{
    fuzz_support::write_file(path, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    try {
        HLXFaceLib::VMultiViewFaceDLib::s_read_detector_file(HLXVisionLib::VString(path));
    } catch (const HLXVisionLib::VException& e) {
        return e.what();
    }
    return std::string();
}

}  // namespace

TEST(FaceDetectorFilesFuzzCorpus, SeedsAndFindingsReadSafely)
{
    const int files =
        visiontest::replay_fuzz_inputs_through_file("fuzz_face_detector_files", fuzz_face_detector_files_one);
    EXPECT_GE(files, 3);
}

TEST(FaceDetectorFilesFuzzCorpus, GoodSeedsAreDlibsFiltersAndTheCutOneIsRefused)
{
    const std::string folder = kytest::source_dir() + "/fuzz/corpus/fuzz_face_detector_files/";
    const dlib::frontal_face_detector frontal = dlib::get_frontal_face_detector();
    struct Seed {
        const char* file;
        unsigned long filter;
    };
    for (const Seed& s : {Seed{"good_586x.dat", 0}, Seed{"good_benc.dat", 1}}) {
        const auto d = HLXFaceLib::VMultiViewFaceDLib::s_read_detector_file(HLXVisionLib::VString(folder + s.file));
        ASSERT_EQ(d.num_detectors(), 1u) << s.file;
        EXPECT_EQ(dlib::max(dlib::abs(d.get_w(0) - frontal.get_w(s.filter))), 0.0) << s.file;
    }
    EXPECT_THROW(HLXFaceLib::VMultiViewFaceDLib::s_read_detector_file(HLXVisionLib::VString(folder + "bad_cut.dat")),
                 HLXVisionLib::VException);
}

// A bank file whose scanner claims a cell size or window that dlib's own
// reader would divide by or lay out (a cell of 0, or of 2^32, which dlib
// keeps as an int of 0) is refused naming the file, and the same header
// with sane sizes gets past those checks to the next one.
TEST(FaceDetectorFilesFuzzCorpus, ScannerSizesCheckedBeforeDlibReadsThem)
{
    struct Sizes {
        unsigned long cell, padding, width, height;
        bool sane;
    };
    const Sizes cases[] = {{8, 1, 80, 80, true},        {0, 1, 80, 80, false},
                           {1ul << 32, 1, 80, 80, false}, {8, 1, 0, 80, false},
                           {8, 1, 80, 1ul << 40, false}, {8, 1ul << 40, 80, 80, false}};
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string path = dir.path().toStdString() + "/bank.dat";
    for (const Sizes& c : cases) {
        std::ostringstream out;
        dlib::serialize(2, out);   // detector version
        dlib::serialize(1, out);   // scanner version
        dlib::serialize(0ul, out); // empty feature pyramid
        dlib::serialize(0ul, out);
        for (unsigned long v : {c.cell, c.padding, c.width, c.height})
            dlib::serialize(v, out);
        // The rest of the scanner: one pyramid level with layers of at
        // least 1 x 1, no regularisation, and a wrong dimension count.
        for (unsigned long v : {1ul, 1ul, 1ul})
            dlib::serialize(v, out);
        dlib::serialize(0.0, out);
        dlib::serialize(1L, out);
        const std::string what = bank_file_refusal(path, out.str());
        EXPECT_NE(what.find(path), std::string::npos) << c.cell << " " << c.width;
        EXPECT_EQ(what.find("sizes are out of range") == std::string::npos, c.sane) << c.cell << " " << c.width << ": " << what;
    }
}

// A filter whose stored length has one sign negated: dlib then negates both
// and would size the filter by a negative row count, so the reader refuses
// it by its length before dlib reads it.
TEST(FaceDetectorFilesFuzzCorpus, FilterLengthReadWithDlibsSignRule)
{
    const std::string folder = kytest::source_dir() + "/fuzz/corpus/fuzz_face_detector_files/";
    std::ifstream in(folder + "good_586x.dat", std::ios::binary);
    const std::string good((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto d = HLXFaceLib::VMultiViewFaceDLib::s_read_detector_file(HLXVisionLib::VString(folder + "good_586x.dat"));
    ASSERT_EQ(d.num_detectors(), 1u);
    const long rows = d.get_w(0).size();
    std::ostringstream w, header;
    dlib::serialize(d.get_w(0), w);
    dlib::serialize(-rows, header);
    dlib::serialize(-1L, header);
    const std::size_t at = good.size() - w.str().size();
    ASSERT_EQ(good.substr(at, header.str().size()), header.str());
    const std::string values = good.substr(at + header.str().size());
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string path = dir.path().toStdString() + "/bank.dat";
    for (const auto& rc : {std::make_pair(rows, -1L), std::make_pair(-rows, 1L)}) {
        std::ostringstream damaged;
        damaged << good.substr(0, at);
        dlib::serialize(rc.first, damaged);
        dlib::serialize(rc.second, damaged);
        damaged << values;
        const std::string what = bank_file_refusal(path, damaged.str());
        EXPECT_NE(what.find("a filter's length does not fit the scanner"), std::string::npos) << rc.first << ": " << what;
    }
}

// A verifier network of random weights, and copies of it cut, byte-flipped
// and with claimed sizes raised, go through the harness: the good one
// reads, none of the others crashes or reads past the file.
TEST(FaceDetectorFilesFuzzCorpus, VerifierFilesReadSafely)
{
    HLXFaceLib::VFaceVerifierNetwork::Network net;
    net(dlib::matrix<unsigned char>(dlib::uniform_matrix<unsigned char>(48, 48, 9)));
    std::ostringstream out;
    dlib::serialize(net, out);
    const std::string good = out.str();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string path = dir.path().toStdString() + "/img_h1uu.dat";
    auto run = [&](const std::string& bytes) {
        fuzz_face_detector_files_one(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), path);
    };
    run(good);
    HLXFaceLib::VFaceVerifierNetwork verifier;
    EXPECT_NO_THROW(verifier.load(HLXVisionLib::VString(path)));
    int refused = 0;
    for (std::size_t i = 0; i < 600; i += 13) {
        std::string flipped = good;
        flipped[i] = static_cast<char>(flipped[i] ^ 0x4d);
        run(flipped);
        // A control byte made to claim eight bytes: a size of up to 2^64.
        std::string claimed = good;
        claimed[i] = static_cast<char>(0x08);
        run(claimed);
        run(good.substr(0, i * 97));
        try {
            verifier.load(HLXVisionLib::VString(path));
        } catch (const HLXVisionLib::VException&) {
            ++refused;
        }
    }
    EXPECT_GT(refused, 0);
}
