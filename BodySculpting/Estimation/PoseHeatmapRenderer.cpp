/*
 * Renders known poses and person probabilities as score maps. For poses, each accepted joint
 * becomes a parabolic peak in its own layer, and each limb with both ends accepted adds peaks at
 * its middle and quarter points in further layers. People share the layers, and the highest score
 * wins in each cell. For masks, probabilities are turned into clipped log-odds of the same size.
 * Input without usable dimensions gives a warning and an empty array.
 */
#include "BodySculpting/Estimation/PoseHeatmapRenderer.h"

#include "HLXVisionLib/Base/VWarn.h"

#include <opencv2/core.hpp>

#include <algorithm>
#include <cmath>

namespace BodySculpting {

using HLXVisionLib::VArray;
using HLXVisionLib::VArrayF;
using HLXVisionLib::VPoint2D;

namespace {

// The row number is the limb number and fixes the limb's layers, so reordering rows changes the
// meaning of the maps. Within a row the first joint is the end that the quarter point at 0.25 lies
// nearer to.
constexpr int limb_joints[8][2] = {
    {PersonPose::left_shoulder, PersonPose::left_elbow}, {PersonPose::left_elbow, PersonPose::left_wrist},
    {PersonPose::right_shoulder, PersonPose::right_elbow}, {PersonPose::right_elbow, PersonPose::right_wrist},
    {PersonPose::left_hip, PersonPose::left_knee},        {PersonPose::left_knee, PersonPose::left_ankle},
    {PersonPose::right_hip, PersonPose::right_knee},      {PersonPose::right_knee, PersonPose::right_ankle}};

// Limb i has its midpoint in layer 17 + i and its quarter points in layers 25 + 2i and 26 + 2i:
// limb 0 uses 17, 25 and 26, limb 7 uses 24, 39 and 40. The joint layers must therefore end before
// 17, and the array needs at least 41 layers.
constexpr int first_midpoint_layer = 17;
constexpr int first_quarter_layer = 25;
constexpr unsigned max_side = 1u << 16;

// A coordinate in cells exactly half-way between two cell centres would give
// two equal cells and so no peak: it moves by 1/128 cell, well inside the
// 0.05 cell the maps are read to.
double nudged(double u)
{
    // A coordinate of 3.5 becomes 3.5078125, which makes cell 4 the single peak.
    const double f = u - std::floor(u);
    return std::fabs(f - 0.5) < 1e-9 ? u + 1.0 / 128.0 : u;
}

// Raises layer l to h - d^2 / 2 around the point (x, y) in cells, where that
// is above what it holds; the point's reach ends where the score meets the
// floor.
void draw_point(VArray* maps, unsigned layer, double x, double y, double h)
{
    const int rows = int(maps->inq_no_rows()), cols = int(maps->inq_no_cols());
    // Solves h - d^2 / 2 = floor_score for d, so h must not lie below the floor. A peak 8 above it
    // reaches 4 cells.
    const double reach = std::sqrt(2.0 * (h - PoseHeatmapRenderer::floor_score));
    // The box is clipped to the map, so a point near or slightly beyond the border still draws the
    // part that falls inside. If nothing does, the loops do not run.
    const int c0 = std::max(0, int(std::ceil(x - reach))), c1 = std::min(cols - 1, int(std::floor(x + reach)));
    const int r0 = std::max(0, int(std::ceil(y - reach))), r1 = std::min(rows - 1, int(std::floor(y + reach)));
    double* plane = maps->inq_data_ptr() + size_t(layer) * size_t(rows) * size_t(cols);
    for (int r = r0; r <= r1; ++r) {
        const double dy2 = (r - y) * (r - y);
        double* row = plane + size_t(r) * size_t(cols);
        for (int c = c0; c <= c1; ++c) {
            const double s = h - 0.5 * ((c - x) * (c - x) + dy2);
            // Taking the maximum makes the result independent of the order of people, and a weak
            // joint cannot lower a strong one nearby.
            row[c] = std::max(row[c], s);
        }
    }
}

}  // namespace

// Maps confidence 0 .. 1 linearly onto -4 .. 4, with 0.5 at 0; 0.75 gives 2. Values outside the
// range are clipped first.
double PoseHeatmapRenderer::s_peak_height(double confidence)
{
    return 8.0 * (std::min(1.0, std::max(0.0, confidence)) - 0.5);
}

int PoseHeatmapRenderer::s_limb_first_joint(int limb)
{
    return limb >= 0 && limb < 8 ? limb_joints[limb][0] : -1;
}

int PoseHeatmapRenderer::s_limb_second_joint(int limb)
{
    return limb >= 0 && limb < 8 ? limb_joints[limb][1] : -1;
}

VArray PoseHeatmapRenderer::s_render_parts(const std::vector<PersonPose>& people, unsigned width, unsigned height)
{
    if (width == 0 || height == 0 || width > max_side || height > max_side) {
        VWarn("PoseHeatmapRenderer::s_render_parts -- an input of %u x %u pixels has no maps\n", width, height);
        return VArray();
    }
    // Rounds up, so a last, partly covered cell still gets its row or column.
    const unsigned cols = (width + stride - 1) / stride, rows = (height + stride - 1) / stride;
    VArray maps(rows, cols, no_part_layers);
    std::fill(maps.inq_data_ptr(), maps.inq_data_ptr() + maps.inq_no_elements(), floor_score);

    for (const PersonPose& person : people) {
        // Each joint's height, or NaN when it is not drawn.
        double heights[PersonPose::no_joints];
        VPoint2D cells[PersonPose::no_joints];
        for (int j = 0; j < PersonPose::no_joints; ++j) {
            const VPoint2D& q = person.joints[size_t(j)];
            const double c = person.confidence[size_t(j)];
            // A joint is left out if it is unset, not finite, too uncertain or outside the
            // picture. The upper bounds are exclusive.
            const bool drawn = q.inq_is_set() && std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(c) &&
                               c >= min_confidence && q.x >= 0 && q.y >= 0 && q.x < width && q.y < height;
            heights[j] = drawn ? s_peak_height(c) : std::nan("");
            // The half cell moves the origin to the centre of the first cell: a pixel coordinate
            // of stride / 2 becomes 0, and 0 becomes -0.5.
            cells[j] = VPoint2D(q.x / stride - 0.5, q.y / stride - 0.5);
        }
        for (int j = 0; j < PersonPose::no_joints; ++j)
            if (!std::isnan(heights[j]))
                draw_point(&maps, unsigned(j), nudged(cells[j].x), nudged(cells[j].y), heights[j]);
        for (int limb = 0; limb < 8; ++limb) {
            const int a = limb_joints[limb][0], b = limb_joints[limb][1];
            if (std::isnan(heights[a]) || std::isnan(heights[b]))
                continue;
            // A limb point is no more certain than the weaker of its two joints.
            const double h = std::min(heights[a], heights[b]);
            const VPoint2D& p = cells[a];
            const VPoint2D& q = cells[b];
            const double at[3] = {0.5, 0.25, 0.75};
            const unsigned layers[3] = {unsigned(first_midpoint_layer + limb), unsigned(first_quarter_layer + 2 * limb),
                                        unsigned(first_quarter_layer + 2 * limb + 1)};
            // The points are interpolated between the exact joint cells and nudged only
            // afterwards, so a joint's own nudge does not shift them.
            for (int k = 0; k < 3; ++k)
                draw_point(&maps, layers[k], nudged(p.x + at[k] * (q.x - p.x)), nudged(p.y + at[k] * (q.y - p.y)), h);
        }
    }
    return maps;
}

VArray PoseHeatmapRenderer::s_render_mask(const VArrayF& probability)
{
    if (probability.inq_no_layers() != 1 || probability.inq_no_rows() == 0 || probability.inq_no_cols() == 0) {
        VWarn("PoseHeatmapRenderer::s_render_mask -- the person probabilities are not one layer of pixels\n");
        return VArray();
    }
    const unsigned rows = probability.inq_no_rows(), cols = probability.inq_no_cols();
    const double limit = mask_logit_limit;
    // The odds, clipped to those of the limit's probabilities (0, 1 and NaN
    // clip too, so no logarithm of 0 is taken), then their logarithms in one
    // vectorised pass.
    const float odds_high = float(std::exp(limit)), odds_low = float(std::exp(-limit));
    // These are the probabilities at which the odds reach the two clipping values, so the loop can
    // choose the branch before dividing.
    const float p_high = float(1.0 / (1.0 + std::exp(-limit))), p_low = float(1.0 / (1.0 + std::exp(limit)));
    cv::Mat odds(int(rows), int(cols), CV_32F);
    const float* p = probability.inq_data_ptr();
    float* o = odds.ptr<float>();
    for (size_t i = 0, n = size_t(rows) * cols; i < n; ++i) {
        const float v = p[i];
        // The negated test sends NaN to the low end, and the test against p_high keeps 1 - v from
        // reaching 0. Between the limits 0.75 gives odds of 3, whose logarithm is about 1.0986.
        o[i] = !(v > p_low) ? odds_low : (v >= p_high ? odds_high : v / (1.0f - v));
    }
    // Source and destination have the same size and type, so OpenCV works in the existing buffer
    // and the pointer o stays valid for the loop below.
    cv::log(odds, odds);
    VArray mask(rows, cols, 1);
    double* out = mask.inq_data_ptr();
    for (size_t i = 0, n = size_t(rows) * cols; i < n; ++i)
        out[i] = std::min(limit, std::max(-limit, double(o[i])));
    return mask;
}

}  // namespace BodySculpting
