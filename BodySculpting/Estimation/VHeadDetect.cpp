/*
 * Finds heads by running the pose network on scaled, and if need be turned, copies of a photograph
 * and pairing forehead peaks with chin peaks. Each run replaces the stored peak lists, and the
 * rectangles formed from them are mapped straight back to the photograph, so detections from
 * different scales and turns can be compared. They are sorted by score and then merged where they
 * overlap; the order matters, as the first of a group is the one kept. The count of merged
 * detections shows how often a head was found again and can end the search early.
 */
#include "BodySculpting/Estimation/VHeadDetect.h"

#include "BodySculpting/Estimation/HeatMapComputer.h"
#include "BodySculpting/Estimation/SkeletonEstimator.h"

#include <algorithm>
#include <cmath>

using HLXFaceLib::VFaceResult;
using HLXVisionLib::VArray;
using HLXVisionLib::VImage;
using HLXVisionLib::VPoint2D;
using HLXVisionLib::VPoint2DVec;
using HLXVisionLib::VRect;
using HLXVisionLib::VString;
using HLXVisionLib::VTransform2DSim;

namespace BodySculpting {

namespace {

// The smallest side a trial picture may have.
constexpr unsigned int min_trial_side = 8;

void set_score(VFaceResult& r, double score)
{
    r.faciness = score;
}

void set_count(VFaceResult& r, int count)
{
    r.spare_ints[3] = count;
}

// The sort is stable, so detections with equal scores keep the order in which they were found, and
// merging gives repeatable results.
void sort_by_score(std::vector<VFaceResult>& results)
{
    std::stable_sort(results.begin(), results.end(), [](const VFaceResult& a, const VFaceResult& b) {
        return VHeadDetect::inq_score(a) > VHeadDetect::inq_score(b);
    });
}

double area(const VRect& r)
{
    return r.width * r.height;
}

// The list must not be empty, as n / 2 - 1 would wrap around. It is taken by value, so sorting
// leaves the caller's list alone. Widths 40, 60 and 50 give 50; 40 and 60 also give 50.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

// Whether a picture of w x h scaled by f keeps at least the smallest side.
bool trial_fits(unsigned int w, unsigned int h, double f)
{
    return std::floor(std::min(w, h) * f) >= min_trial_side;
}

}  // namespace

int compare_face_results(const void* a, const void* b)
{
    const double sa = VHeadDetect::inq_score(*static_cast<const VFaceResult*>(a));
    const double sb = VHeadDetect::inq_score(*static_cast<const VFaceResult*>(b));
    return sa > sb ? -1 : (sa < sb ? 1 : 0);
}

VHeadDetect::VHeadDetect(const VString& graph_path) : heat_map_computer(std::make_shared<HeatMapComputer>(graph_path))
{
}

VHeadDetect::VHeadDetect(std::shared_ptr<HeatMapComputer> computer) : heat_map_computer(std::move(computer)) {}

// Each size is the last one divided by 0.85 and truncated: m = 100 with divisor 5 gives 48, 56,
// 65, 76 and 89. The floor of 48 also guarantees that truncation never stalls the loop. The list
// is empty when m is 48 or less, and for divisor 1, where the start is already m.
std::vector<int> VHeadDetect::inq_face_sizes(int m, int divisor)
{
    std::vector<int> sizes;
    if (divisor < 1 || m <= 0)
        return sizes;
    for (int s = std::max(48, m / divisor); s < m; s = static_cast<int>(s / 0.85))
        sizes.push_back(s);
    return sizes;
}

// A side of 600 gives 120, 75 and 60. The limits keep the extra sizes from falling under 49 and 58
// pixels, but m / 5 has no such limit and is 0 for m below 5, so the caller must check it.
std::vector<int> VHeadDetect::inq_click_face_sizes(int m)
{
    std::vector<int> sizes{m / 5};
    if (m >= 392)
        sizes.push_back(m / 8);
    if (m >= 588)
        sizes.push_back(m / 10);
    return sizes;
}

std::vector<VFaceResult> VHeadDetect::find_heads_internal(const VImage& image, const VTransform2DSim& T,
                                                          double threshold)
{
    // One heat-map cell stands for 8 pixels, so both sides are cut to whole cells: 135 x 100
    // becomes 128 x 96. The cut takes pixels from the far edges only, which leaves coordinates,
    // and so T, valid.
    const unsigned int w = image.inq_no_cols() / 8 * 8, h = image.inq_no_rows() / 8 * 8;
    if (w < min_trial_side || h < min_trial_side)
        return {};
    const VImage cut = (w == image.inq_no_cols() && h == image.inq_no_rows()) ? image : image.inq_sub_image(0, h - 1, 0, w - 1);
    heat_map_computer->compute_heatmaps(cut, false, false, false, false, true);
    ++no_runs;
    find_all_maxima(heat_map_computer->inq_part_maps());
    // Cell (c, r) covers the pixels from 8c to 8c + 8: its centre, where a
    // peak on the cell lies, is pixel 8c + 4 (as the skeleton estimator
    // reads the same maps).
    return find_head_hypotheses(
        VTransform2DSim::shift_transform(VPoint2D(-0.5, -0.5)) * VTransform2DSim::scale_transform(0.125) * T,
        threshold);
}

void VHeadDetect::find_all_maxima(const VArray& part_maps)
{
    peaks.clear();
    peak_values.clear();
    const VArray maps = SkeletonEstimator::s_sanitised_maps(part_maps);
    // A layer without peaks still adds an entry to both lists, so that list index and network
    // channel stay the same number.
    for (unsigned int l = 0; l < maps.inq_no_layers(); ++l) {
        VArray values;
        peaks.push_back(SkeletonEstimator::s_layer_maxima(maps, l, &values));
        peak_values.push_back(values);
    }
}

std::vector<VFaceResult> VHeadDetect::find_head_hypotheses(const VTransform2DSim& T, double threshold) const
{
    std::vector<VFaceResult> out;
    // Channels 0, 1, 3 and 6 are read below, so at least seven layers are needed.
    if (peaks.size() < 7)
        return out;
    const VTransform2DSim back = T.inq_inverse();
    const VPoint2DVec& foreheads = peaks[0];
    const VPoint2DVec& chins = peaks[1];
    for (unsigned int f = 0; f < foreheads.inq_no_points(); ++f) {
        for (unsigned int k = 0; k < chins.inq_no_points(); ++k) {
            const VPoint2D F = foreheads[f], K = chins[k];
            const double d = F.inq_dist(K);
            // Distances are in cells of 8 pixels. A face at the intended 48 pixels spans 6 cells,
            // so this accepts faces from half to twice that size, both ends excluded.
            if (!(d > 3 && d < 12))
                continue;
            // A start value far below real peaks marks "no shoulder found". The strongest peak of
            // either shoulder channel near the chin is enough, so a head seen from the side can
            // still pass.
            double S = -10000;
            for (unsigned int channel : {3u, 6u})
                for (unsigned int i = 0; i < peaks[channel].inq_no_points(); ++i)
                    if (peaks[channel][i].inq_dist(K) < 12)
                        S = std::max(S, peak_values[channel].inq_data_ptr()[i]);
            if (S <= -100)
                continue;
            const double vF = peak_values[0].inq_data_ptr()[f], vK = peak_values[1].inq_data_ptr()[k];
            // Averaging the weakest value with the mean lets one poor peak pull the score down: 4,
            // 3 and 2 have minimum 2 and mean 3, so the score is 2.5.
            const double score = (std::min({S, vK, vF}) + (S + vK + vF) / 3) * 0.5;
            if (!(score > threshold))
                continue;
            VRect r;
            r.set_by_top_bottom_centers(VPoint2D(F.x, F.y, true), VPoint2D(K.x, K.y, true), d);
            VFaceResult result;
            result.rect = back * r;
            set_score(result, score);
            set_count(result, 0);
            out.push_back(result);
        }
    }
    return out;
}

std::vector<VFaceResult> VHeadDetect::remove_overlaps(const std::vector<VFaceResult>& results, const VRect& image_rect,
                                                      bool average)
{
    std::vector<VFaceResult> kept;
    std::vector<VRect> kept_boxes;
    std::vector<std::vector<double>> widths;
    for (const VFaceResult& r : results) {
        const VRect box = r.rect.inq_external_aligned_rect();
        // Overlap is measured on upright boxes, since a rectangle mapped back from a turned trial
        // may be rotated. A box exactly half inside the picture is kept.
        if (area(box) * 0.5 > area(box.inq_intersection(image_rect)))
            continue;
        bool merged = false;
        for (size_t k = 0; k < kept.size(); ++k) {
            const double I = area(box.inq_intersection(kept_boxes[k]));
            const double U = area(box) + area(kept_boxes[k]) - I;
            // Comparing with each box by itself joins a small box lying in a large one: 20 x 20
            // inside 100 x 100 covers only 0.04 of the union, but all of the small box.
            if ((U > 0 && I / U > 0.1) || I > 0.1 * area(box) || I > 0.1 * area(kept_boxes[k])) {
                // The count starts at 0 for a new detection, so three detections of one head give
                // 2. The kept box does not grow, and later results are compared with the strongest
                // detection alone.
                set_count(kept[k], inq_count(kept[k]) + 1);
                widths[k].push_back(r.rect.width);
                merged = true;
                break;
            }
        }
        if (!merged) {
            kept.push_back(r);
            kept_boxes.push_back(box);
            widths.push_back({r.rect.width});
        }
    }
    // Only the sides change here; score and count stay those gathered above. Each width list holds
    // at least the kept result's own width, as median requires.
    if (average)
        for (size_t k = 0; k < kept.size(); ++k) {
            const double m = median(widths[k]);
            kept[k].rect.width = m;
            kept[k].rect.height = m;
        }
    return kept;
}

std::vector<VFaceResult> VHeadDetect::find_heads(const VImage& image, double threshold, int min_count, int divisor)
{
    const unsigned int W = image.inq_no_cols(), H = image.inq_no_rows();
    const int m = static_cast<int>(std::min(W, H));
    std::vector<int> sizes;
    for (int s : inq_face_sizes(m, divisor))
        if (trial_fits(W, H, 48.0 / s))
            sizes.push_back(s);
    if (sizes.empty())
        return {};
    const VRect photo_rect = VRect::image_rect(W, H);
    std::vector<VFaceResult> gathered;
    bool stopped = false;
    // The upright picture is searched first, and a further turn is tried only while no head has
    // been confirmed. Detections from earlier turns stay in the list and count towards later
    // merging.
    for (int q = 0; q < 4 && !stopped; ++q) {
        // Largest faces come first, which means the smallest trial pictures. All sizes of a turn
        // are run before the stop test.
        for (auto it = sizes.rbegin(); it != sizes.rend(); ++it) {
            const double f = 48.0 / *it;
            VImage trial = image.inq_resize(f);
            const VRect trial_rect = VRect::image_rect(trial.inq_no_cols(), trial.inq_no_rows());
            // This transform must describe the same turn as the pixel rotation beside it, or the
            // rectangles would be mapped back to the wrong place.
            VTransform2DSim turn;
            if (q == 1) {
                turn = VTransform2DSim::rotate_image_90_cw(trial_rect);
                trial.rotate_fast(90);
            } else if (q == 2) {
                turn = VTransform2DSim::rotate_image_90ccw(trial_rect);
                trial.rotate_fast(270);
            } else if (q == 3) {
                turn = VTransform2DSim::rotate_image_180(trial_rect);
                trial.rotate_fast(180);
            }
            // The product applies right to left: the photograph is scaled first and then turned,
            // just as the trial picture was made.
            const std::vector<VFaceResult> found =
                find_heads_internal(trial, turn * VTransform2DSim::scale_transform(f), threshold);
            gathered.insert(gathered.end(), found.begin(), found.end());
        }
        sort_by_score(gathered);
        const std::vector<VFaceResult> kept = remove_overlaps(gathered, photo_rect, true);
        // Only the strongest head decides. With min_count 2 it needs at least three further
        // detections merged into it.
        if (!kept.empty() && inq_count(kept[0]) > min_count && !gathered.empty() &&
            inq_score(gathered[0]) > threshold)
            stopped = true;
    }
    sort_by_score(gathered);
    std::vector<VFaceResult> out;
    // After an early stop each head keeps the sides of its strongest detection; otherwise they
    // become the median width. A head is returned if its score is above 2 or it was merged more
    // than min_count times, so a weak head needs repeated support.
    for (const VFaceResult& r : remove_overlaps(gathered, photo_rect, !stopped))
        if (inq_score(r) > 2 || inq_count(r) > min_count)
            out.push_back(r);
    return out;
}

VFaceResult VHeadDetect::find_head_from_click(const VImage& image, const VPoint2D& /*point*/)
{
    const unsigned int W = image.inq_no_cols(), H = image.inq_no_rows();
    const int m = static_cast<int>(std::min(W, H));
    std::vector<VFaceResult> gathered;
    for (int size : inq_click_face_sizes(m)) {
        // The size test comes first because it also guards the division by size.
        if (size < 1 || !trial_fits(W, H, 48.0 / size))
            continue;
        const double f = 48.0 / size;
        const std::vector<VFaceResult> found =
            find_heads_internal(image.inq_resize(f), VTransform2DSim::scale_transform(f), 0.0);
        gathered.insert(gathered.end(), found.begin(), found.end());
        // A score above 3 ends the search before smaller faces, which need larger trial pictures,
        // are tried. Weaker finds are kept, and the best of them is returned if no size gives a
        // strong one.
        bool strong = false;
        for (const VFaceResult& r : found)
            strong = strong || inq_score(r) > 3;
        if (strong)
            break;
    }
    if (gathered.empty())
        return VFaceResult();
    sort_by_score(gathered);
    return gathered[0];
}

}  // namespace BodySculpting
