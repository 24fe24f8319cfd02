// SwatchModelBuilder: a colour swatch model from the swatches of many skin
// regions. Every region's swatches are put into the order of the first
// region's (SwatchModel::align); the model has one sub-model whose align
// vector is the first region's swatches, whose mean is the regions' mean and
// whose modes are their principal directions (up to four, fewer when the
// regions span fewer), each column the unit direction times the standard
// deviation of the regions along it (divisor R - 1), so that a region's
// coefficients have unit variance over the regions. A column's sign makes
// its entry of largest magnitude (the first of equals) positive.
//
// Three sliders follow, in this order:
//   "Even tone": an average slider with its default limit and falloff;
//   "Fair", "Tan": target sliders, each with one target, the mean of the
//     coefficients of the lighter and of the darker half of the regions
//     (ranked by the mean of b + 6 g + 3 r over their swatches; the middle
//     one of an odd count joins neither), identity back and forward
//     transforms, the default limit. They act after the brightness
//     correction of SwatchModel::apply_sliders, so that their change of
//     brightness is kept whatever the caller keeps of the brightness.
#pragma once

#include "ZLibrary/Geometry/ZShortVectorN.h"

#include <Eigen/Dense>

#include <vector>

class SwatchModel;

namespace SwatchModelTool {

class SwatchModelBuilder
{
public:
    static constexpr int max_modes = 4;

    struct Analysis {
        Eigen::VectorXd mean;          // 3N
        Eigen::MatrixXd modes;         // 3N x K
        Eigen::MatrixXd coefficients;  // R x K, one row per region
    };

    // Adds one region's swatches (3N values, N the first region's count),
    // aligned to the first region's. False (nothing added), with a warning,
    // for no swatches, a length that is not a multiple of 3 or another count
    // than the first region's.
    bool add_region(const ZShortVectorN& swatches);
    int inq_no_regions() const { return static_cast<int>(regions.size()); }
    // Region i's swatches, aligned.
    const ZShortVectorN& inq_region(int i) const { return regions[static_cast<size_t>(i)]; }

    // The mean of (b + 6 g + 3 r) / 10 over the swatches (0 for none).
    static double s_luminance(const ZShortVectorN& swatches);
    // The principal analysis of the rows (one region each): the mean row and
    // up to max_modes modes as described above, fewer when the rows span
    // fewer directions (singular values below 1e-9 of the first dropped).
    // Nothing (empty parts) for fewer than two rows.
    static Analysis s_analyse(const Eigen::MatrixXd& rows, int max_modes);

    // Unloads model and fills it with the sub-model and the sliders. False,
    // with a warning and the model left empty, for fewer than two regions,
    // regions that are all alike, or a mode entry beyond the file's fixed
    // point (64 levels and more).
    bool build(SwatchModel* model) const;

private:
    std::vector<ZShortVectorN> regions;
};

}  // namespace SwatchModelTool
