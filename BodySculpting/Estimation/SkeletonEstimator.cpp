// SkeletonEstimator: part and limb hypotheses, the left and right choice
// and the completion of the pose by the positioner.
#include "BodySculpting/Estimation/SkeletonEstimator.h"

#include "BodySculpting/Skeleton/Skeleton.h"
#include "BodySculpting/Skeleton/SkeletonInitialiser.h"
#include "BodySculpting/Skeleton/SkeletonPositionerMVG.h"
#include "HLXVisionLib/Base/VDisplay.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

using HLXVisionLib::VArray;
using HLXVisionLib::VDisplay;
using HLXVisionLib::VLineSegment2D;
using HLXVisionLib::VPoint2D;
using HLXVisionLib::VPoint2DVec;
using HLXVisionLib::VRect;
using HLXVisionLib::VString;

namespace BodySculpting {

// Each row lists the five channels along one part, from its first end to its last, in the order
// find_possible_parts takes them as a to e. An upper part's last channel is the first channel of
// the lower part that continues it (4 for the left arm, 14 for the right leg), and
// find_possible_limbs relies on that shared channel when it scores a joint. The left leg's lower
// row stands before its upper row, so a row's index does not tell upper from lower.
const int SkeletonEstimator::limb_channels[8][5] = {
    {3, 25, 17, 26, 4},   // left upper arm
    {6, 29, 19, 30, 7},   // right upper arm
    {4, 27, 18, 28, 5},   // left lower arm
    {7, 31, 20, 32, 8},   // right lower arm
    {13, 37, 23, 38, 14}, // right upper leg
    {14, 39, 24, 40, 15}, // right lower leg
    {11, 35, 22, 36, 12}, // left lower leg
    {10, 33, 21, 34, 11}, // left upper leg
};

// Peaks and segments are measured in map cells, pose points in image units, and stride converts
// between them. match_radius is in cells and comes from an integer division: stride 20 gives 2,
// and a stride under 8 gives 0, with which no peak counts as support and find_possible_parts
// returns nothing.
SkeletonEstimator::SkeletonEstimator(const VString& folder, int stride_, int face_height_)
    : pose(static_cast<int>(no_pose_points)),
      positioner(std::make_shared<SkeletonPositionerMVG>(VString("x_y"))),
      stride(stride_),
      face_height(face_height_),
      match_radius(static_cast<double>(stride_ / 8)),
      data_folder(folder)
{
}

SkeletonEstimator::~SkeletonEstimator() = default;

// Makes every map value finite and at most 1e9 in size, so that the sums and comparisons of scores
// further on stay meaningful.
VArray SkeletonEstimator::s_sanitised_maps(const VArray& maps)
{
    VArray out = maps;
    double* p = out.inq_data_ptr();
    const unsigned int n = out.inq_no_elements();
    for (unsigned int i = 0; i < n; ++i) {
        // The finite test has to come first: NaN would pass through both comparisons below
        // unchanged, and plus infinity would be clamped to 1e9 and become the strongest value in
        // the map instead of dropping to floor_score.
        if (!std::isfinite(p[i]))
            p[i] = floor_score;
        else if (p[i] > 1e9)
            p[i] = 1e9;
        else if (p[i] < -1e9)
            p[i] = -1e9;
    }
    return out;
}

// Lists the peaks of one layer and, when values is given, fills a one-column array whose row i is
// the map sampled at peak i. A layer beyond the maps gives an empty list and an array without
// rows.
VPoint2DVec SkeletonEstimator::s_layer_maxima(const VArray& maps, unsigned int layer, VArray* values)
{
    VPoint2DVec found;
    if (layer < maps.inq_no_layers())
        found = maps.inq_layer(layer).inq_maxima(floor_score);
    // The cap bounds the work in find_possible_parts, which tries each pair of peaks from each of
    // the ten channel pairs: 10 peaks in each of five channels already make 1000 candidate
    // segments.
    if (found.inq_no_points() > max_peaks_per_channel)
        found.resize(static_cast<int>(max_peaks_per_channel));
    if (values) {
        *values = VArray(found.inq_no_points(), 1);
        for (unsigned int i = 0; i < found.inq_no_points(); ++i)
            *values->inq_data_ptr(i, 0) = maps.inq_bilin_clip(found[i], static_cast<int>(layer));
    }
    return found;
}

// A channel the maps do not have, or maps without cells, count as 0, so a missing channel adds
// nothing to a hypothesis's score rather than stopping the search.
double SkeletonEstimator::value_at(const VArray& maps, int channel, const VPoint2D& p)
{
    if (channel < 0 || static_cast<unsigned int>(channel) >= maps.inq_no_layers() || maps.inq_no_rows() == 0 ||
        maps.inq_no_cols() == 0)
        return 0.0;
    return maps.inq_bilin_clip(p, channel);
}

namespace {

// Distance from p to the nearest of the peaks; 1e10 without peaks.
double nearest_peak(const VPoint2DVec* peaks, const VPoint2D& p)
{
    // Far above a usual match_radius, so a channel without peaks adds the full capped cost to a
    // part and no support.
    double best = 1e10;
    if (!peaks)
        return best;
    for (unsigned int i = 0; i < peaks->inq_no_points(); ++i)
        best = std::min(best, p.inq_dist((*peaks)[i]));
    return best;
}

// The result points into the caller's vector and is valid only while that vector is left
// unchanged; a channel out of range gives null, which nearest_peak and find_possible_parts both
// accept.
const VPoint2DVec* peaks_of(const std::vector<VPoint2DVec>& peaks, int channel)
{
    if (channel < 0 || static_cast<size_t>(channel) >= peaks.size())
        return nullptr;
    return &peaks[static_cast<size_t>(channel)];
}

// The false flag is what inq_is_set reports later; the zero coordinates are only filler.
VPoint2D unset_point()
{
    return VPoint2D(0, 0, false);
}

// The `most` best-scoring hypotheses in their order (all when there are no
// more); the first of equal scores win.
std::vector<BodyPartHypothesis> strongest(const std::vector<BodyPartHypothesis>& parts, size_t most)
{
    if (parts.size() <= most)
        return parts;
    std::vector<size_t> order(parts.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    // NaN ranks below every number. Compared as it is, it would break the strict ordering that the
    // sort requires.
    const auto key = [&parts](size_t i) { return std::isnan(parts[i].score) ? -HUGE_VAL : parts[i].score; };
    std::stable_sort(order.begin(), order.end(), [&key](size_t a, size_t b) { return key(a) > key(b); });
    order.resize(most);
    // Sorting the kept indices restores the input order, which matters because later searches let
    // the first of equal scores win. With scores 5, 9, 5, 7 and most 3, the ranking is 1, 3, 0, 2;
    // indices 1, 3, 0 are kept and come out as 0, 1, 3.
    std::sort(order.begin(), order.end());
    std::vector<BodyPartHypothesis> out;
    out.reserve(most);
    for (size_t i : order)
        out.push_back(parts[i]);
    return out;
}

}  // namespace

// Finds straight segments whose samples at 0, 1/4, 1/2, 3/4 and 1 of the length match channels a
// to e. Two peaks from different channels fix a candidate line; the other channels then confirm it
// through support, cost and score. All coordinates are map cells.
std::vector<BodyPartHypothesis> SkeletonEstimator::find_possible_parts(const VArray& maps,
                                                                       const std::vector<VPoint2DVec>& peaks,
                                                                       const std::vector<VArray>& /*values*/,
                                                                       const VRect& /*rect*/, int a, int b, int c,
                                                                       int d, int e) const
{
    const int channels[5] = {a, b, c, d, e};
    const VPoint2DVec* lists[5];
    for (int i = 0; i < 5; ++i)
        lists[i] = peaks_of(peaks, channels[i]);
    // The division is done in integers before the multiplication: face height 100 with stride 8
    // gives 12 and a limit of 48 cells. A face height below the stride gives 0, and no segment
    // passes.
    const double max_length = static_cast<double>((face_height / stride) * 4);

    std::vector<BodyPartHypothesis> found;
    for (int i1 = 0; i1 < 4; ++i1) {
        for (int i2 = i1 + 1; i2 < 5; ++i2) {
            // Only the two channels that define the line need peaks, so a part can still be found
            // when up to three of its five channels have none.
            if (!lists[i1] || !lists[i2] || lists[i1]->inq_no_points() == 0 || lists[i2]->inq_no_points() == 0)
                continue;
            for (unsigned int pi = 0; pi < lists[i1]->inq_no_points(); ++pi) {
                for (unsigned int qi = 0; qi < lists[i2]->inq_no_points(); ++qi) {
                    const VPoint2D p = (*lists[i1])[pi], q = (*lists[i2])[qi];
                    // The peaks sit i2 - i1 quarters apart, so one step is a quarter of the part,
                    // and the line is extended to both ends from it. With i1 = 1, i2 = 3 and peaks
                    // at x = 10 and x = 14, the step is 2, the start 8 and the end 16.
                    const VPoint2D step = (q - p) / static_cast<double>(i2 - i1);
                    const VPoint2D start = p - step * static_cast<double>(i1);
                    const VPoint2D end = p + step * static_cast<double>(4 - i1);
                    BodyPartHypothesis h;
                    h.segment = VLineSegment2D(VPoint2D(start.x, start.y, true), VPoint2D(end.x, end.y, true));
                    h.first_channel = a;
                    h.last_channel = e;
                    for (int i = 0; i < 5; ++i) {
                        const VPoint2D s = start + (end - start) * (0.25 * i);
                        const double di = nearest_peak(lists[i], s);
                        // The cost of each sample is capped at match_radius, so one distant or
                        // absent peak cannot outweigh the others, and a part's cost is at most
                        // five times the radius.
                        h.cost += std::min(di, match_radius);
                        if (di < match_radius)
                            ++h.support;
                    }
                    // The two defining peaks lie on the line and count as support themselves when
                    // the radius is positive. The length test is written negated so that a NaN
                    // length is rejected too.
                    if (h.support < 2 || !(h.segment.inq_length() < max_length))
                        continue;
                    for (int i = 0; i < 5; ++i)
                        h.score += value_at(maps, channels[i], start + (end - start) * (0.25 * i));
                    int match = -1;
                    double match_distance = 0;
                    // The same part is usually proposed by several peak pairs; three peaks on one
                    // line alone give three candidates. Each new one is therefore compared with
                    // its nearest hypothesis so far.
                    for (size_t k = 0; k < found.size(); ++k) {
                        const double dk = found[k].inq_distance(h);
                        if (match < 0 || dk < match_distance) {
                            match = static_cast<int>(k);
                            match_distance = dk;
                        }
                    }
                    if (match >= 0 && match_distance < match_radius) {
                        // The better score takes over the old slot, so the order of the list stays
                        // that of first discovery; on equal scores the earlier hypothesis remains.
                        if (h.score > found[static_cast<size_t>(match)].score)
                            found[static_cast<size_t>(match)] = h;
                    } else {
                        found.push_back(h);
                    }
                }
            }
        }
    }
    return found;
}

// Joins upper and lower parts that meet at a joint. Without upper parts there are no limbs, even
// if lower ones exist. Without lower parts each upper part is prolonged into an extrapolated limb.
// When both exist but no ends meet, the result is empty: nothing is extrapolated then.
std::vector<BodyLimbHypothesis> SkeletonEstimator::find_possible_limbs(const VArray& maps,
                                                                       const std::vector<BodyPartHypothesis>& all_upper,
                                                                       const std::vector<BodyPartHypothesis>& all_lower) const
{
    const std::vector<BodyPartHypothesis> upper = strongest(all_upper, max_parts_per_limb);
    const std::vector<BodyPartHypothesis> lower = strongest(all_lower, max_parts_per_limb);
    std::vector<BodyLimbHypothesis> limbs;
    if (upper.empty())
        return limbs;
    if (lower.empty()) {
        for (const BodyPartHypothesis& u : upper) {
            BodyLimbHypothesis l;
            l.upper_segment = u.segment;
            l.lower_segment = VLineSegment2D(u.segment.point_2, u.segment.inq_point_at_prop_along(2.0));
            l.extrapolated = true;
            // Charges the unseen lower part the highest cost a part can have, five samples at the
            // match_radius cap: with radius 2 that is 10 on top of the upper part's cost. Score
            // and support come from the upper part alone.
            l.cost = 5 * match_radius + u.cost;
            l.support = u.support;
            l.score = u.score;
            limbs.push_back(l);
        }
        return limbs;
    }
    for (const BodyPartHypothesis& u : upper) {
        for (const BodyPartHypothesis& w : lower) {
            const double d = u.segment.point_2.inq_dist(w.segment.point_1);
            if (!(d < match_radius))
                continue;
            // The two ends rarely coincide, so both segments are bent to meet halfway, which keeps
            // the limb connected.
            const VPoint2D m = (u.segment.point_2 + w.segment.point_1) * 0.5;
            const VPoint2D middle(m.x, m.y, true);
            BodyLimbHypothesis l;
            l.upper_segment = VLineSegment2D(u.segment.point_1, middle);
            l.lower_segment = VLineSegment2D(middle, w.segment.point_2);
            l.cost = d + u.cost + w.cost;
            l.support = u.support + w.support;
            // Both part scores already contain a joint sample, the upper one at its end and the
            // lower one at its start. Both are taken out and replaced by a single sample at the
            // shared middle, so the joint counts once. Parts scoring 10 and 8 with joint samples 3
            // and 2, and 2.5 at the middle, give 15.5. This needs the upper part's last channel to
            // be the lower part's first.
            l.score = value_at(maps, u.last_channel, middle) + u.score + w.score -
                      value_at(maps, u.last_channel, u.segment.point_2) -
                      value_at(maps, u.last_channel, w.segment.point_1);
            int match = -1;
            double match_distance = 0;
            for (size_t k = 0; k < limbs.size(); ++k) {
                const double dk = limbs[k].inq_distance(l);
                if (match < 0 || dk < match_distance) {
                    match = static_cast<int>(k);
                    match_distance = dk;
                }
            }
            // Limbs merge within half the radius, tighter than parts do, so limbs that differ by
            // less than a full radius can both survive.
            if (match >= 0 && match_distance < 0.5 * match_radius) {
                if (l.score > limbs[static_cast<size_t>(match)].score)
                    limbs[static_cast<size_t>(match)] = l;
            } else {
                limbs.push_back(l);
            }
        }
    }
    return limbs;
}

// Returns six points in a fixed order: start, middle and end of the left limb, then of the right.
// A null limb fills its three places with unset points, so the right limb's indices stay 3 to 5.
VPoint2DVec SkeletonEstimator::limb_points(const BodyLimbHypothesis* left, const BodyLimbHypothesis* right)
{
    VPoint2DVec out;
    for (const BodyLimbHypothesis* limb : {left, right}) {
        if (!limb) {
            out.push_back(unset_point());
            out.push_back(unset_point());
            out.push_back(unset_point());
            continue;
        }
        const VPoint2D s = limb->inq_start();
        out.push_back(VPoint2D(s.x, s.y, true));
        // The end of an extrapolated limb is a guess without peaks behind it. It is left unset so
        // that update_pose_vector does not pin the skeleton to it.
        if (limb->extrapolated) {
            const VPoint2D m = limb->upper_segment.point_2;
            out.push_back(VPoint2D(m.x, m.y, true));
            out.push_back(unset_point());
        } else {
            const VPoint2D m = limb->inq_middle();
            const VPoint2D e = limb->inq_end();
            out.push_back(VPoint2D(m.x, m.y, true));
            out.push_back(VPoint2D(e.x, e.y, true));
        }
    }
    return out;
}

// Chooses one limb per side greedily: the best-scoring limb of either side becomes the anchor,
// then the other side supplies the limb that fits it best. This compares far fewer pairs than a
// full search but does not guarantee the best total. With no limbs at all, the six points are
// unset.
VPoint2DVec SkeletonEstimator::find_coherent_hypotheses(const VArray& maps,
                                                        const std::vector<BodyPartHypothesis>& left_upper,
                                                        const std::vector<BodyPartHypothesis>& left_lower,
                                                        const std::vector<BodyPartHypothesis>& right_upper,
                                                        const std::vector<BodyPartHypothesis>& right_lower) const
{
    const std::vector<BodyLimbHypothesis> left = find_possible_limbs(maps, left_upper, left_lower);
    const std::vector<BodyLimbHypothesis> right = find_possible_limbs(maps, right_upper, right_lower);

    int b = -1;
    double best = -1e10;
    for (size_t i = 0; i < left.size(); ++i)
        if (left[i].score > best) {
            best = left[i].score;
            b = static_cast<int>(i);
        }
    int e = -1;
    // best is carried over from the left side on purpose, so e is set only when a right limb beats
    // every left one. On a tie the left limb stays the anchor.
    for (size_t i = 0; i < right.size(); ++i)
        if (right[i].score > best) {
            best = right[i].score;
            e = static_cast<int>(i);
        }

    const BodyLimbHypothesis* chosen_left = nullptr;
    const BodyLimbHypothesis* chosen_right = nullptr;
    if (e < 0) {
        if (b >= 0) {
            chosen_left = &left[static_cast<size_t>(b)];
            // The start value is low enough to accept a partner whose overlap pushes the sum well
            // below zero. With an anchor of 12, a partner scoring 11 with penalty 15 gives 8 and
            // loses to one scoring 5 without penalty, which gives 17.
            double best_pair = -1e20;
            for (const BodyLimbHypothesis& r : right) {
                const double v =
                    chosen_left->score + r.score - chosen_left->inq_overlap_penalty(r, match_radius, 15);
                if (v > best_pair) {
                    best_pair = v;
                    chosen_right = &r;
                }
            }
        }
    } else {
        chosen_right = &right[static_cast<size_t>(e)];
        double best_pair = -1e20;
        for (const BodyLimbHypothesis& l : left) {
            const double v = l.score + chosen_right->score - l.inq_overlap_penalty(*chosen_right, match_radius, 15);
            if (v > best_pair) {
                best_pair = v;
                chosen_left = &l;
            }
        }
    }
    // The chosen pointers refer to elements of the local left and right lists, so the points must
    // be taken out before those lists go away.
    return limb_points(chosen_left, chosen_right);
}

// Chooses limbs that suit the person already described by pose, where a and b are the pose indices
// of the left and right limb's start. Score is traded against the distance from the start the
// positioner predicts, so a strong limb of somebody else nearby loses. Bad indices or an unusable
// head size give six unset points.
VPoint2DVec SkeletonEstimator::find_coherent_hypotheses_multiple_people(
    const VArray& maps, const std::vector<BodyPartHypothesis>& left_upper,
    const std::vector<BodyPartHypothesis>& left_lower, const std::vector<BodyPartHypothesis>& right_upper,
    const std::vector<BodyPartHypothesis>& right_lower, int a, int b, const VRect& valid_rect) const
{
    std::vector<BodyLimbHypothesis> left = find_possible_limbs(maps, left_upper, left_lower);
    std::vector<BodyLimbHypothesis> right = find_possible_limbs(maps, right_upper, right_lower);
    for (std::vector<BodyLimbHypothesis>* side : {&left, &right})
        if (side->size() > max_limbs_per_side) {
            // The cap matters because the pair loop completes a whole skeleton for each pair: 10
            // limbs per side mean 10 completions for the left limbs and 100 for the pairs.
            std::stable_sort(side->begin(), side->end(), [](const BodyLimbHypothesis& x, const BodyLimbHypothesis& y) {
                return x.score > y.score;
            });
            side->resize(max_limbs_per_side);
        }
    const auto ua = static_cast<unsigned int>(a), ub = static_cast<unsigned int>(b);
    if (a < 0 || b < 0 || ua >= pose.inq_no_points() || ub >= pose.inq_no_points() || pose.inq_no_points() < 2) {
        std::printf("Chosen dist = %f, %f\n", 0.0, 0.0);
        return limb_points(nullptr, nullptr);
    }
    // The distance between the first two pose points is the yardstick: dividing by it makes the
    // 1.5 limit and the weight of 40 independent of how large the person appears.
    const double ref = pose[0].inq_dist(pose[1]);
    if (!(ref > 0) || !std::isfinite(ref)) {
        // No head size to measure the distances by: no side is chosen.
        std::printf("Chosen dist = %f, %f\n", 0.0, 0.0);
        return limb_points(nullptr, nullptr);
    }
    // The positioner fills in the points not yet set, which gives an expected place for both limb
    // starts before any candidate is considered.
    VPoint2DVec predicted = pose;
    update_pose_vector(predicted, valid_rect);
    const VPoint2D pa = predicted[ua], pb = predicted[ub];
    const double s = static_cast<double>(stride);

    const BodyLimbHypothesis* chosen_left = nullptr;
    const BodyLimbHypothesis* chosen_right = nullptr;
    double dist_left = 0, dist_right = 0;
    // With one side empty there is no pair to weigh, so the other side is judged by score and
    // distance alone. If both are empty, the loop has nothing to visit and neither side is chosen.
    if (left.empty() || right.empty()) {
        const std::vector<BodyLimbHypothesis>& side = left.empty() ? right : left;
        const VPoint2D target = left.empty() ? pb : pa;
        double best = -1e10;
        const BodyLimbHypothesis* chosen = nullptr;
        double chosen_dist = 0;
        for (const BodyLimbHypothesis& l : side) {
            // Start points are scaled from cells to image units before measuring. A start at cell
            // (10, 5) with stride 8 is (80, 40); against a target of (80, 100) and a ref of 40
            // that is 1.5, which just fails the limit.
            const double g = (l.inq_start() * s).inq_dist(target) / ref;
            const double v = l.score - 40 * g;
            if (g < 1.5 && v > best) {
                best = v;
                chosen = &l;
                chosen_dist = g;
            }
        }
        if (left.empty()) {
            chosen_right = chosen;
            dist_right = chosen_dist;
        } else {
            chosen_left = chosen;
            dist_left = chosen_dist;
        }
    } else {
        double best = -1e10;
        for (const BodyLimbHypothesis& l : left) {
            const VPoint2D ls = l.inq_start() * s;
            // Completes the pose as if this left limb were right, to learn where it would put the
            // right start. It depends on the left limb only, so it is computed once outside the
            // inner loop.
            VPoint2DVec with_left = pose;
            with_left[ua] = VPoint2D(ls.x, ls.y, true);
            update_pose_vector(with_left, valid_rect);
            const double dl = ls.inq_dist(pa) / ref;
            for (const BodyLimbHypothesis& r : right) {
                const VPoint2D rs = r.inq_start() * s;
                VPoint2DVec with_right = pose;
                with_right[ub] = VPoint2D(rs.x, rs.y, true);
                update_pose_vector(with_right, valid_rect);
                const double dr = rs.inq_dist(pb) / ref;
                // x1 and x2 measure how far the two completions disagree about the right and the
                // left start. Limbs of one body predict each other and keep both small; limbs of
                // two people do not.
                const double x1 = with_left[ub].inq_dist(with_right[ub]) / ref;
                const double x2 = with_right[ua].inq_dist(with_left[ua]) / ref;
                // Every head size of distance or disagreement costs 40 points of score. Scores 30
                // and 25 with dl 0.2, dr 0.3, x1 and x2 0.1 each and no overlap give 55 - 20 - 8 =
                // 27.
                const double total = l.score + r.score - 40 * (dl + dr) - 40 * (x1 + x2) -
                                     l.inq_overlap_penalty(r, match_radius, 15);
                if (total > best) {
                    best = total;
                    if (dl < 1.5) {
                        chosen_left = &l;
                        dist_left = dl;
                    }
                    if (dr < 1.5) {
                        chosen_right = &r;
                        dist_right = dr;
                    }
                }
            }
        }
    }
    std::printf("Chosen dist = %f, %f\n", dist_left, dist_right);
    return limb_points(chosen_left, chosen_right);
}

// Copies point a of a limb result into pose point b, turning map cells into image units. An unset
// or out-of-range source clears the pose point instead of leaving its earlier value; a bad b
// changes nothing.
void SkeletonEstimator::add_to_pose_vector(const VPoint2DVec& points, int a, int b)
{
    if (b < 0 || static_cast<unsigned int>(b) >= pose.inq_no_points())
        return;
    if (a >= 0 && static_cast<unsigned int>(a) < points.inq_no_points() && points[static_cast<unsigned int>(a)].inq_is_set()) {
        // The half cell moves the point to the centre of its cell: cell (10, 5) with stride 8
        // becomes (84, 44).
        const VPoint2D p = (points[static_cast<unsigned int>(a)] + VPoint2D(0.5, 0.5)) * static_cast<double>(stride);
        pose[static_cast<unsigned int>(b)] = VPoint2D(p.x, p.y, true);
    } else {
        pose[static_cast<unsigned int>(b)] = unset_point();
    }
}

// Completes a pose in place: set points are pinned in a skeleton, the positioner places the rest,
// and the coordinates are written back. Points 0 to 15 are skeleton vertices; point 16, the belly,
// is handled apart.
void SkeletonEstimator::update_pose_vector(VPoint2DVec& points, const VRect& valid_rect) const
{
    if (points.inq_no_points() < no_pose_points)
        points.resize(static_cast<int>(no_pose_points));
    // Taken before the write-back loop below overwrites the points, so that given values can be
    // restored at the end.
    const VPoint2D chest = points[2], pelvis = points[9], belly = points[16];

    Skeleton skeleton = SkeletonInitialiser::create_skeleton(VPoint2D(points[0].x, points[0].y, true),
                                                             VPoint2D(points[1].x, points[1].y, true));
    for (unsigned int j = 0; j < 16; ++j) {
        skeleton.set_vertex_position(static_cast<int>(j), VPoint2D(points[j].x, points[j].y, true));
        // Only the pinned flag tells the positioner which positions were given. The positions
        // themselves are all passed as set, including the filler of unset points.
        skeleton.set_vertex_pinned_flag(static_cast<int>(j), points[j].inq_is_set());
    }
    positioner->update_skeleton_points(skeleton, valid_rect);
    VPoint2D belly_point = belly;
    // Has to follow update_skeleton_points, since the belly is placed from the skeleton that call
    // has completed.
    positioner->update_belly_button_point(skeleton, valid_rect, belly_point);

    for (unsigned int j = 0; j < 16; ++j) {
        const VPoint2D p = skeleton.inq_vertex_position(static_cast<int>(j));
        // The flag comes from the pin, not from the fact that a position now exists. Callers that
        // want an estimated point must read its coordinates without asking inq_is_set.
        points[j] = VPoint2D(p.x, p.y, skeleton.inq_vertex(j)->pinned_flag);
    }
    points[16] = VPoint2D(belly_point.x, belly_point.y, belly.inq_is_set());
    // Chest, pelvis and belly points that were set on entry are put back exactly, whatever the
    // positioner made of them.
    if (chest.inq_is_set())
        points[2] = chest;
    if (pelvis.inq_is_set())
        points[9] = pelvis;
    if (belly.inq_is_set())
        points[16] = belly;
}

// Prints the hypotheses with a positive score whether or not debugging is on; the drawing of
// segments and peaks is added only with the debug display.
void SkeletonEstimator::draw_part_hypotheses(const std::vector<BodyPartHypothesis>& hypotheses,
                                             const std::vector<VPoint2DVec>& peaks_per_channel, int a, int b,
                                             int c, int d, int e) const
{
    // The drawing is made only when the debug display will write it.
    std::unique_ptr<VDisplay> display;
    if (VDisplay::inq_debug_on())
        display = std::make_unique<VDisplay>(image, 2.0);
    const double s = stride;
    for (size_t i = 0; i < hypotheses.size(); ++i) {
        const BodyPartHypothesis& h = hypotheses[i];
        // Negated so that a NaN score is skipped as well. Skipped entries still use up their
        // index, so printed numbers and colours match positions in the list.
        if (!(h.score > 0))
            continue;
        if (display)
            display->draw_segment(h.segment.point_1 * s, h.segment.point_2 * s, static_cast<unsigned int>(i + 1));
        std::printf("Hypothesis %d: Dist = %f, LogProb = %f, No Agree = %d\n", static_cast<int>(i), h.cost, h.score,
                    h.support);
    }
    if (!display)
        return;
    const int channels[5] = {a, b, c, d, e};
    for (unsigned int k = 0; k < 5; ++k) {
        const int channel = channels[k];
        if (channel < 0 || static_cast<size_t>(channel) >= peaks_per_channel.size())
            continue;
        // Segments use colours 1 to n, so the five channels continue at n + 1: with 3 hypotheses
        // the peaks get 4 to 8 and share no colour number with a segment.
        const unsigned int colour = static_cast<unsigned int>(hypotheses.size() + 1 + k);
        const VPoint2DVec& channel_peaks = peaks_per_channel[static_cast<size_t>(channel)];
        for (unsigned int j = 0; j < channel_peaks.inq_no_points(); ++j)
            display->draw_point(channel_peaks[j] * s, colour);
    }
    display->show(VString("part_hypotheses"));
}

}  // namespace BodySculpting
