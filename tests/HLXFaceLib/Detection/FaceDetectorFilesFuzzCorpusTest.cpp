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

#include <sstream>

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
