#include "BodySculpting/Estimation/OcclusionEstimator.h"

#include "BodySculpting/Model/BodyModel.h"
#include "HLXVisionLib/Base/VRandom.h"
#include "HLXVisionLib/Base/VString.h"
#include "HLXVisionLib/Base/VTimer.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Geometry/VContour.h"

#include <cmath>
#include <cstdio>
#include <vector>

using HLXVisionLib::VArray;
using HLXVisionLib::VContour;
using HLXVisionLib::VPriority;
using HLXVisionLib::VRect;

namespace BodySculpting {

const int OcclusionEstimator::occlusion_bones[9] = {4, 5, 6, 7, 8, 11, 12, 13, 14};

OcclusionEstimator::OcclusionEstimator(int stride_) : stride(stride_) {}

void OcclusionEstimator::estimate_occlusions(const VArray& maps, const VRect& /*valid_rect*/,
                                             const std::shared_ptr<BodyModel>& model) const
{
    if (!model)
        return;
    const unsigned int W = maps.inq_no_cols(), H = maps.inq_no_rows(), L = maps.inq_no_layers();
    if (L != no_occlusion_bones || W == 0 || H == 0) {
        VWarn("OcclusionEstimator::estimate_occlusions -- priority maps of %u layers, %u x %u cells; the bones "
              "keep their default order\n",
              L, W, H);
        model->init_bone_priorities();
        return;
    }
    // 1. Bone masks: the polygon at twice the size, dilated by half a cell,
    // rasterised and shrunk, so the edges hold fractional coverage.
    HLXVisionLib::VTimer timer;
    std::vector<VArray> masks(L);
    for (unsigned int i = 0; i < L; ++i) {
        VContour polygon = model->inq_bone_polygon(static_cast<unsigned int>(occlusion_bones[i]), true, true);
        VArray mask(H, W);
        if (polygon.inq_no_points() > 0) {
            polygon *= 2.0;
            polygon.dilate(0.5);
            const VArray big = polygon.inq_inside_map(static_cast<int>(2 * H), static_cast<int>(2 * W));
            if (big.inq_no_rows() == 2 * H && big.inq_no_cols() == 2 * W) {
                const VArray small = big.inq_resize(static_cast<double>(W), static_cast<double>(H));
                if (small.inq_no_rows() == H && small.inq_no_cols() == W)
                    mask = small;
            }
        }
        masks[i] = mask;
    }
    timer.print_time(HLXVisionLib::VString("Preparing polgyon arrays"));

    // 2. Score differences over the overlaps, upper triangle only.
    VArray K(L, L);
    const size_t cells = static_cast<size_t>(W) * H;
    std::vector<const double*> m(L), p(L);
    for (unsigned int i = 0; i < L; ++i) {
        m[i] = masks[i].inq_data_ptr();
        p[i] = maps.inq_data_ptr() + static_cast<size_t>(i) * cells;
    }
    for (size_t x = 0; x < cells; ++x) {
        for (unsigned int c = 0; c < L; ++c) {
            if (m[c][x] == 0)
                continue;
            const double pc = std::isfinite(p[c][x]) ? p[c][x] : -2.0;
            for (unsigned int j = c + 1; j < L; ++j) {
                if (m[j][x] == 0)
                    continue;
                const double pj = std::isfinite(p[j][x]) ? p[j][x] : -2.0;
                *K.inq_data_ptr(c, j) += pc - pj;
            }
        }
    }
    // 3. G: bone c in front of bone j; D: the pair overlaps and differs.
    VArray G(L, L), D(L, L);
    for (unsigned int c = 0; c < L; ++c)
        for (unsigned int j = 0; j < L; ++j) {
            const double k = *K.inq_data_ptr(c, j);
            *G.inq_data_ptr(c, j) = k > 0 ? 1.0 : 0.0;
            *D.inq_data_ptr(c, j) = k != 0 ? 1.0 : 0.0;
        }
    model->set_bone_priorities(inq_priority_from_comparison_array(D, G));
}

VArray OcclusionEstimator::inq_comparison_array_from_priority(const VPriority& order)
{
    const unsigned int L = no_occlusion_bones;
    VArray M(L, L);
    for (unsigned int i = 0; i + 1 < L; ++i)
        for (unsigned int j = i; j < L; ++j)
            if (order.inq_priority(occlusion_bones[j]) < order.inq_priority(occlusion_bones[i]))
                *M.inq_data_ptr(i, j) = 1.0;
    return M;
}

int OcclusionEstimator::inq_error(const VArray& D, const VArray& G, const VPriority& order)
{
    const VArray M = inq_comparison_array_from_priority(order);
    const unsigned int L = no_occlusion_bones;
    double e = 0;
    for (unsigned int i = 0; i < L; ++i)
        for (unsigned int j = 0; j < L; ++j)
            e += *D.inq_data_ptr(i, j) * std::fabs(*G.inq_data_ptr(i, j) - *M.inq_data_ptr(i, j));
    return static_cast<int>(e);
}

VPriority OcclusionEstimator::inq_priority_from_comparison_array(const VArray& D, const VArray& G)
{
    const unsigned int L = no_occlusion_bones;
    VPriority order(no_bones);
    if (D.inq_no_rows() != L || D.inq_no_cols() != L || G.inq_no_rows() != L || G.inq_no_cols() != L) {
        VWarn("OcclusionEstimator::inq_priority_from_comparison_array -- comparisons of %u x %u and %u x %u "
              "(9 x 9 expected); the bones keep their number order\n",
              D.inq_no_rows(), D.inq_no_cols(), G.inq_no_rows(), G.inq_no_cols());
        return order;
    }
    VPriority best = order;
    int lowest = inq_error(D, G, order);
    if (lowest == 0)
        return order;
    for (int round = 0; round < max_rounds; ++round) {
        const int bone = occlusion_bones[HLXVisionLib::VRandInt(0, 8)];
        order = best;
        for (int position = 0; position < no_bones; ++position) {
            order.set(bone, position);
            const int e = inq_error(D, G, order);
            if (e == 0)
                return order;
            if (e < lowest) {
                best = order;
                lowest = e;
            }
        }
    }
    std::printf("Unable to find\n");
    return best;
}

}  // namespace BodySculpting
