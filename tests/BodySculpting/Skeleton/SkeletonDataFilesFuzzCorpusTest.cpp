// The seeds of the skeleton data files harness, and every finding kept so
// far, go through its readers on every test run; an inconsistency aborts.
// The seeds are what our writers produce: mixtures saved in the positioner's
// file form, training files of synthetic people, scale prior files.
#include "fuzz/fuzz_skeleton_data_files.h"

#include "BodySculpting/Training/SyntheticPoseGenerator.h"
#include "HLXVisionLib/InputOutput/VFile.h"
#include "HLXVisionLib/Models/VProbModelMixGauss.h"
#include "tests/HLXVisionLib/FuzzCorpusReplay.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <string>
#include <utility>
#include <vector>

using namespace BodySculpting;
using namespace HLXVisionLib;

namespace {

// A mixture of two components around the harness's person in the
// representation's columns, saved in the positioner's file form.
QByteArray mixture_bytes(const char* representation, const std::string& path)
{
    const std::unique_ptr<SkeletonRepresentationBase> rep = SkeletonRepresentationBase::new_instance(representation);
    const VArray column = rep->convert_skeleton_to_representation(fuzz_skeleton_data_files_detail::fuzz_person(),
                                                                  600, 800);
    const unsigned int D = rep->inq_modelled_length();
    VArray mean(D, 1);
    for (unsigned int r = 0; r < D; ++r)
        mean.inq_data_ptr()[r] = column.inq_data_ptr()[r];
    VProbModelMixGauss m(D, 2, V_GAUSS_FULL);
    m.set_gaussian(0, VProbModelMVarGauss(mean, VArray::eye_array(D) * 1e-3));
    m.set_gaussian(1, VProbModelMVarGauss(mean + 0.02, VArray::eye_array(D) * 2e-3));
    EXPECT_TRUE(m.save(VString(path.c_str())));
    return visiontest::file_bytes(path);
}

QByteArray training_bytes(bool degenerate, const std::string& path)
{
    SyntheticPoseGenerator g(1);
    std::vector<SyntheticPose> poses = g.generate(6);
    if (degenerate)
        poses[2].points[0] = poses[2].points[1];
    EXPECT_TRUE(SkeletonPositionerBase::write_training_data(VString(path.c_str()),
                                                            SyntheticPoseGenerator::inq_bodies(poses),
                                                            SyntheticPoseGenerator::inq_image_sizes(poses)));
    return visiontest::file_bytes(path);
}

QByteArray prior_bytes(double std_factor, const std::string& path)
{
    {
        VFile f(VString(path.c_str()), VFile::WRITE);
        EXPECT_TRUE(f.write(SkeletonScaleEstimator::inq_builtin_prior_mean()));
        EXPECT_TRUE(f.write(SkeletonScaleEstimator::inq_builtin_prior_std() * std_factor));
    }
    return visiontest::file_bytes(path);
}

QByteArray with_selector(char selector, const QByteArray& bytes)
{
    return QByteArray(1, selector) + bytes;
}

// The seeds by file name: the selector byte, then the file.
std::vector<std::pair<std::string, QByteArray>> seeds(const kytest::ScratchDir& dir)
{
    const QByteArray rotated = mixture_bytes("rotated_x_y", dir.file("rotated.bin"));
    const QByteArray xy = mixture_bytes("x_y", dir.file("xy.bin"));
    const QByteArray training = training_bytes(false, dir.file("training.bin"));
    return {
        {"mixture_rotated_x_y", with_selector(0, rotated)},
        {"mixture_x_y", with_selector(3, xy)},
        {"mixture_x_y_as_rotated_x_y", with_selector(0, xy)},
        {"training_rotated_x_y", with_selector(1, training)},
        {"training_x_y", with_selector(4, training)},
        {"training_orientation_distance_degenerate", with_selector(7, training_bytes(true, dir.file("t2.bin")))},
        {"training_parent_orientation_distance", with_selector(10, training)},
        {"scale_prior", with_selector(2, prior_bytes(1.0, dir.file("prior.bin")))},
        {"scale_prior_negative_deviations", with_selector(2, prior_bytes(-1.0, dir.file("bad_prior.bin")))},
    };
}

}  // namespace

TEST(SkeletonDataFilesFuzzCorpus, SeedsAndFindingsReadSafely)
{
    kytest::ScratchDir dir;
    visiontest::Messages quiet;
    const int files = visiontest::replay_fuzz_inputs("fuzz_skeleton_data_files", [&](const QByteArray& b) {
        fuzz_skeleton_data_files_one(visiontest::fuzz_bytes(b), static_cast<size_t>(b.size()), dir.file("in.bin"));
    });
    EXPECT_GE(files, 10);
}

TEST(SkeletonDataFilesFuzzCorpus, SeedsAreOurWritersOutput)
{
    kytest::ScratchDir dir;
    const std::string corpus = kytest::source_dir() + "/fuzz/corpus/fuzz_skeleton_data_files/";
    for (const auto& s : seeds(dir)) {
        SCOPED_TRACE(s.first);
        EXPECT_EQ(visiontest::file_bytes(corpus + s.first), s.second);
    }
    // The mixture seeds load into the positioner of their representation
    // and are saved back to the same bytes; the training seeds give a
    // column per body (one fewer for the degenerate head).
    const QByteArray rotated = visiontest::file_bytes(corpus + "mixture_rotated_x_y").mid(1);
    ASSERT_TRUE(visiontest::put_file_bytes(dir.file("m.bin"), rotated));
    SkeletonPositionerMoG p;
    ASSERT_TRUE(p.load(VString(dir.file("m.bin").c_str())));
    ASSERT_TRUE(p.save(VString(dir.file("again.bin").c_str())));
    EXPECT_EQ(visiontest::file_bytes(dir.file("again.bin")), rotated);
    const std::unique_ptr<SkeletonRepresentationBase> od =
        SkeletonRepresentationBase::new_instance("orientation_distance");
    ASSERT_TRUE(visiontest::put_file_bytes(
        dir.file("t.bin"), visiontest::file_bytes(corpus + "training_orientation_distance_degenerate").mid(1)));
    EXPECT_EQ(SkeletonPositionerBase::load_training_data(VString(dir.file("t.bin").c_str()), *od).inq_no_cols(), 5u);
}
