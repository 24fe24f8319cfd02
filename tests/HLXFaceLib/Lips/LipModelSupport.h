// Lip shape mixtures for the lip finder's tests: random full-covariance
// Gaussian mixtures over the open (36) or closed (30) feature layout, seeded,
// well conditioned, with means around a canonical 100 x 80 mouth, and the
// canonical mouth points they are centred on.
#pragma once

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Geometry/VPoint2DVec.h"
#include "HLXVisionLib/Models/VProbModelCat.h"
#include "HLXVisionLib/Models/VProbModelMixGauss.h"

#include <random>
#include <vector>

namespace liptest {

// A canonical open mouth in the 100 x 80 frame: corners at row 36 just
// outside the edges, top lip up to row 14, inner lips at rows 40 and 46,
// bottom lip down to row 64.
inline HLXVisionLib::VPoint2DVec canonical_mouth(double inner_gap = 6.0)
{
    using HLXVisionLib::VPoint2D;
    HLXVisionLib::VPoint2DVec p = HLXVisionLib::VPoint2DVec::zeros_point_vec(77);
    p[59] = VPoint2D(-1, 36);
    p[65] = VPoint2D(100, 36);
    const double top[5][2] = {{17, 22}, {35, 15}, {50, 19}, {65, 14}, {83, 23}};
    for (unsigned int i = 0; i < 5; ++i)
        p[60 + i] = VPoint2D(top[i][0], top[i][1]);
    const double upper = 43 - inner_gap / 2, lower = 43 + inner_gap / 2;
    p[68] = VPoint2D(25, upper);
    p[67] = VPoint2D(50, upper - 1);
    p[66] = VPoint2D(75, upper);
    p[69] = VPoint2D(25, lower);
    p[70] = VPoint2D(50, lower + 1);
    p[71] = VPoint2D(75, lower);
    const double bottom[5][2] = {{83, 55}, {67, 62}, {51, 64}, {34, 62}, {17, 55}};
    for (unsigned int i = 0; i < 5; ++i)
        p[72 + i] = VPoint2D(bottom[i][0], bottom[i][1]);
    return p;
}

// astronaut.png's (python3-skimage) open, smiling mouth: the 18 lip points
// marked by eye on a crop enlarged 15 times, corners at (204.5, 141) and
// (240.5, 141.5); the other points unset at (0, 0).
inline HLXVisionLib::VPoint2DVec astronaut_mouth()
{
    HLXVisionLib::VPoint2DVec p = HLXVisionLib::VPoint2DVec::zeros_point_vec(77);
    const double marks[18][3] = {{59, 204.5, 141}, {60, 210, 140.5}, {61, 216, 139.5},   {62, 222, 139.8},
                                 {63, 228, 139.5}, {64, 235, 140.5}, {65, 240.5, 141.5}, {66, 233, 143},
                                 {67, 222, 143},   {68, 212, 143},   {69, 212, 147.5},   {70, 222, 148.5},
                                 {71, 233, 147},   {72, 236, 150},   {73, 230, 153},     {74, 222, 154.5},
                                 {75, 214, 153.5}, {76, 208, 150}};
    for (const auto& m : marks)
        p[static_cast<unsigned int>(m[0])] = HLXVisionLib::VPoint2D(m[1], m[2]);
    return p;
}

// K components over D entries: means mean + N(0, spread^2), covariances
// B B^T / D + floor I with B standard normal.
inline HLXVisionLib::VProbModelMixGauss random_mixture(const HLXVisionLib::VArray& mean, unsigned int K, double spread,
                                                      double scale, double floor, unsigned int seed)
{
    using namespace HLXVisionLib;
    const unsigned int D = mean.inq_no_elements();
    std::mt19937 rng(seed);
    std::normal_distribution<double> normal(0.0, 1.0);
    VProbModelMixGauss mix(D, K, V_GAUSS_FULL);
    VArray w(K, 1);
    double total = 0.0;
    for (unsigned int k = 0; k < K; ++k) {
        VArray m(D, 1), b(D, D), c(D, D);
        for (unsigned int d = 0; d < D; ++d)
            m.inq_data_ptr()[d] = mean.inq_data_ptr()[d] + spread * normal(rng);
        for (unsigned int i = 0; i < D * D; ++i)
            b.inq_data_ptr()[i] = normal(rng);
        for (unsigned int i = 0; i < D; ++i)
            for (unsigned int j = 0; j < D; ++j) {
                double s = 0.0;
                for (unsigned int l = 0; l < D; ++l)
                    s += b.inq_data_ptr()[i * D + l] * b.inq_data_ptr()[j * D + l];
                c.inq_data_ptr()[i * D + j] = scale * s / D + (i == j ? floor : 0.0);
            }
        mix.set_gaussian(k, VProbModelMVarGauss(m, c));
        w.inq_data_ptr()[k] = 1.0 + k;
        total += 1.0 + k;
    }
    w /= total;
    VProbModelCat cat;
    cat.set(w);
    mix.set_weights(cat);
    return mix;
}

}  // namespace liptest

#include "HLXFaceLib/Lips/VLipFinder.h"
#include "HLXFaceLib/Lips/VLipFinderFeatureModels.h"

namespace liptest {

// Transition costs c (d^2) for steps of up to K rows, for every column.
inline HLXVisionLib::VArray quadratic_transitions(int width, int K, double c)
{
    HLXVisionLib::VArray a(static_cast<unsigned int>(width - 1), static_cast<unsigned int>(2 * K + 1));
    for (unsigned int r = 0; r < a.inq_no_rows(); ++r)
        for (int d = -K; d <= K; ++d)
            *a.inq_data_ptr(r, static_cast<unsigned int>(d + K)) = c * d * d;
    return a;
}

// Shape models centred on the canonical mouth: K_open open components and
// one closed one, error distributions of zero mean and variance
// error_variance.
inline HLXFaceLib::VLipFinderFeatureModels centred_shape_models(int width, int height, unsigned int K_open,
                                                                double error_variance)
{
    using namespace HLXVisionLib;
    HLXFaceLib::VLipFinderFeatureModels m(width, height);
    for (const bool open : {true, false}) {
        const unsigned int D = open ? 36 : 30, K = open ? K_open : 1;
        const VPoint2DVec mouth = canonical_mouth(open ? 10.0 : 0.0);
        const VProbModelMixGauss f = random_mixture(HLXFaceLib::VLipFinderFeatureModels::s_feature_vector(mouth, open),
                                                    K, 1.0, 4.0, 4.0, open ? 21 : 22);
        VProbModelMixGauss e(D, K, V_GAUSS_FULL);
        for (unsigned int k = 0; k < K; ++k)
            e.set_gaussian(k, VProbModelMVarGauss(VArray::zeros_array(D, 1), VArray::eye_array(D, D) * error_variance));
        e.set_weights(f.inq_weights());
        m.set_distributions(open, f, e);
    }
    return m;
}

// A complete set of lip finder files for a width x height frame.
inline bool write_lip_data(const HLXVisionLib::VString& folder, int width, int height, unsigned int K_open = 2)
{
    using namespace HLXVisionLib;
    const VArray t = quadratic_transitions(width, 4, 0.5);
    const double lab_lip[3] = {45, 50, 20}, lab_mouth[3] = {12, 10, 3}, lab_skin[3] = {65, 12, 18};
    const std::vector<VProbModelMixGauss> colours = {random_mixture(VArray(lab_lip, 3), 2, 2, 20, 5, 1),
                                                     random_mixture(VArray(lab_mouth, 3), 2, 2, 20, 5, 2),
                                                     random_mixture(VArray(lab_skin, 3), 2, 2, 20, 5, 3)};
    std::vector<std::vector<VArray>> mixture(4);
    for (unsigned int k = 0; k < K_open; ++k) {
        mixture[2].push_back(quadratic_transitions(width, 4, 0.4 + 0.2 * k));
        mixture[3].push_back(quadratic_transitions(width, 4, 0.6 + 0.2 * k));
    }
    return HLXFaceLib::VLipFinder::s_write_data_files(folder, width, height,
                                                      centred_shape_models(width, height, K_open, 4.0), {t, t, t, t},
                                                      {t, t, t}, colours, mixture);
}

}  // namespace liptest
