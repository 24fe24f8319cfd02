// The seeds of the body data files harness, and every finding kept so far,
// go through its readers on every test run; an inconsistency aborts. The
// seeds are what our writers produce: training files of synthetic men and
// women, training files of the wrong shape or with values the statistics
// drop, and positioner mixtures in the positioner's file form.
#include "fuzz/fuzz_body_data_files.h"

#include "BodySculpting/Training/SyntheticCurveTrainingGenerator.h"
#include "HLXVisionLib/Models/VProbModelMixGauss.h"
#include "tests/HLXVisionLib/FuzzCorpusReplay.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <limits>
#include <string>
#include <utility>
#include <vector>

using namespace BodySculpting;
using namespace HLXVisionLib;

namespace {

QByteArray array_bytes(const VArray& a, const std::string& path)
{
    EXPECT_TRUE(SyntheticCurveTrainingGenerator::write(VString(path.c_str()), a));
    return visiontest::file_bytes(path);
}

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
    m.set_gaussian(1, VProbModelMVarGauss(mean + 0.05, VArray::eye_array(D) * 4e-3));
    EXPECT_TRUE(m.save(VString(path.c_str())));
    return visiontest::file_bytes(path);
}

QByteArray with_selector(char selector, const QByteArray& bytes)
{
    return QByteArray(1, selector) + bytes;
}

// The seeds by file name: the selector byte, then the file.
std::vector<std::pair<std::string, QByteArray>> seeds(const kytest::ScratchDir& dir)
{
    const VArray men = SyntheticCurveTrainingGenerator(1).generate(4, false);
    VArray dropped = men;
    dropped.inq_data_ptr()[40 * 4 + 1] = 11.0;
    dropped.inq_data_ptr()[300 * 4 + 2] = std::numeric_limits<double>::quiet_NaN();
    dropped.inq_data_ptr()[3 * 4 + 3] = std::numeric_limits<double>::infinity();
    return {
        {"training_male", with_selector(0, array_bytes(men, dir.file("men.bin")))},
        {"training_female",
         with_selector(6, array_bytes(SyntheticCurveTrainingGenerator(2).generate(3, true), dir.file("women.bin")))},
        {"training_dropped_values", with_selector(2, array_bytes(dropped, dir.file("dropped.bin")))},
        {"training_wrong_rows", with_selector(0, array_bytes(men.inq_sub_array(0, 99, 0, 3), dir.file("rows.bin")))},
        {"mixture_rotated_x_y", with_selector(1, mixture_bytes("rotated_x_y", dir.file("rotated.bin")))},
        {"mixture_x_y", with_selector(3, mixture_bytes("x_y", dir.file("xy.bin")))},
    };
}

}  // namespace

TEST(BodyDataFilesFuzzCorpus, SeedsAndFindingsReadSafely)
{
    const int files = visiontest::replay_fuzz_inputs_through_file("fuzz_body_data_files", fuzz_body_data_files_one);
    EXPECT_GE(files, 6);
}

TEST(BodyDataFilesFuzzCorpus, SeedsAreOurWritersOutput)
{
    kytest::ScratchDir dir;
    visiontest::Messages quiet;
    const std::string corpus = kytest::source_dir() + "/fuzz/corpus/fuzz_body_data_files/";
    for (const auto& s : seeds(dir)) {
        SCOPED_TRACE(s.first);
        EXPECT_EQ(visiontest::file_bytes(corpus + s.first), s.second);
    }
    // The training seeds: the synthetic men read as 648 x 4; the wrong rows
    // count as missing; the dropped values leave a usable file.
    struct Case {
        const char* name;
        unsigned int bodies;
    };
    for (const Case& c : {Case{"training_male", 4}, Case{"training_female", 3}, Case{"training_dropped_values", 4},
                          Case{"training_wrong_rows", 0}}) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(visiontest::put_file_bytes(dir.file("t.bin"), visiontest::file_bytes(corpus + c.name).mid(1)));
        const BodyCurveSetComputeStats stats(VString(dir.file("t.bin").c_str()), true);
        EXPECT_EQ(stats.inq_training_vectors().inq_no_cols(), c.bodies);
    }
}
