// The seeds of the mixture-file harness, and every finding kept so far, go
// through the mixture's reader and densities on every test run; an
// inconsistency aborts. The seeds are what our writer produces.
#include "fuzz/fuzz_mixture_file.h"

#include "HLXVisionLib/Base/VRandom.h"
#include "HLXVisionLib/InputOutput/VFile.h"
#include "tests/HLXVisionLib/Arrays/ArrayTestSupport.h"
#include "tests/HLXVisionLib/FuzzCorpusReplay.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

using namespace HLXVisionLib;
using arraytest::make;

namespace {

// Every number follows from D, K and kind, so a seed can be rebuilt exactly. Component k has mean
// 2k - d in dimension d and raw weight k + 1; for K = 3 the weights become 1/6, 2/6 and 3/6.
// Changing a value here breaks the byte comparison with the stored corpus.
VProbModelMixGauss mixture(unsigned int D, unsigned int K, VGaussCovarType kind)
{
    VProbModelMixGauss m(D, K, kind);
    std::vector<double> w;
    for (unsigned int k = 0; k < K; ++k) {
        VArray mean(D, 1), cov;
        for (unsigned int d = 0; d < D; ++d)
            mean.inq_data_ptr()[d] = 2.0 * k - d;
        if (kind == V_GAUSS_FULL) {
            cov = VArray::eye_array(D) * (1.0 + k);
            // The guard keeps element (0, 1) from being addressed in a 1 x 1 array. For D = 2 and
            // k = 0 the determinant is 1 - 0.0625, so the matrix stays positive definite.
            if (D > 1)
                *cov.inq_data_ptr(0, 1) = *cov.inq_data_ptr(1, 0) = 0.25;
        } else if (kind == V_GAUSS_DIAGONAL) {
            cov = VArray::ones_array(D, 1) * (0.5 + k);
        } else {
            cov = make(1, 1, {1.5 + k});
        }
        m.set_gaussian(k, VProbModelMVarGauss(mean, cov));
        w.push_back(1.0 + k);
    }
    VArray p(K, 1);
    double total = 0;
    for (double v : w)
        total += v;
    for (unsigned int k = 0; k < K; ++k)
        p.inq_data_ptr()[k] = w[k] / total;
    VProbModelCat cat;
    cat.set(p);
    m.set_weights(cat);
    return m;
}

// The hand-made seeds, by file name.
std::vector<std::pair<std::string, VProbModelMixGauss>> seeds()
{
    return {{"full_d2_k2.bin", mixture(2, 2, V_GAUSS_FULL)},
            {"diagonal_d3_k3.bin", mixture(3, 3, V_GAUSS_DIAGONAL)},
            {"spherical_d4_k2.bin", mixture(4, 2, V_GAUSS_SPHERICAL)},
            {"empty.bin", VProbModelMixGauss()}};
}

}  // namespace

TEST(VProbModelMixGaussFuzzCorpus, SeedsAndFindingsReadSafely)
{
    kytest::ScratchDir dir;
    visiontest::Messages quiet;
    const int files = visiontest::replay_fuzz_inputs("fuzz_mixture_file", [&](const QByteArray& b) {
        fuzz_mixture_file_one(visiontest::fuzz_bytes(b), static_cast<size_t>(b.size()), dir.file("in.bin"));
    });
    // Four files come from seeds() and the fifth is the fitted one. Without this bound, a corpus
    // that is not found would replay nothing and still pass.
    EXPECT_GE(files, 5);
}

TEST(VProbModelMixGaussFuzzCorpus, SeedsAreOurWritersOutput)
{
    kytest::ScratchDir dir;
    const std::string corpus = kytest::source_dir() + "/fuzz/corpus/fuzz_mixture_file/";
    // Comparing bytes ties the corpus to the record layout: a change in the writer or in mixture()
    // fails here until the stored seeds are written again.
    for (const auto& s : seeds()) {
        SCOPED_TRACE(s.first);
        ASSERT_TRUE(s.second.save(VString(dir.file(s.first).c_str())));
        EXPECT_EQ(visiontest::file_bytes(dir.file(s.first)), visiontest::file_bytes(corpus + s.first));
    }
    // The fitted seed reads back as a mixture of three two-dimensional
    // components with a global Gaussian.
    VProbModelMixGauss fitted;
    // The fitted seed is not in seeds(), so its shape is checked and not its bytes.
    ASSERT_TRUE(fitted.load(VString((corpus + "fitted_d2_k3.bin").c_str())));
    EXPECT_EQ(fitted.inq_no_gaussians(), 3u);
    EXPECT_EQ(fitted.inq_no_dims(), 2u);
    EXPECT_EQ(fitted.inq_global_gaussian().inq_no_dims(), 2u);
}
