// SkeletonEstimator: the pose pass (head, arms, chest, pelvis, legs, belly
// button), the skeleton it writes into the body model, the confidences and
// the point-repair operations.
#include "BodySculpting/Estimation/SkeletonEstimator.h"

#include "BodySculpting/Model/BodyModel.h"
#include "BodySculpting/Model/BodyModelFace.h"
#include "BodySculpting/Skeleton/Skeleton.h"
#include "BodySculpting/Skeleton/SkeletonInitialiser.h"
#include "BodySculpting/Skeleton/SkeletonPositionerMVG.h"
#include "HLXVisionLib/Processing/VPreProcConvolver.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string>

using HLXVisionLib::VArray;
using HLXVisionLib::VPoint2D;
using HLXVisionLib::VPoint2DVec;
using HLXVisionLib::VRect;

namespace BodySculpting {

namespace {

// Bone i joins joints bone_joints[i][0] and bone_joints[i][1].
const int bone_joints[15][2] = {{0, 1},  {1, 2},   {2, 3},   {2, 6},   {3, 4},   {6, 7},   {4, 5},  {7, 8},
                                {2, 9},  {9, 10},  {9, 13},  {10, 11}, {13, 14}, {11, 12}, {14, 15}};

// The quarter, midpoint and three-quarter channels of the limb bones (bone
// number, three channels); the other bones have none.
const int bone_samples[8][4] = {{4, 25, 17, 26},  {5, 29, 19, 30},  {6, 27, 18, 28},  {7, 31, 20, 32},
                                {11, 33, 21, 34}, {12, 37, 23, 38}, {13, 35, 22, 36}, {14, 39, 24, 40}};

// A channel outside the list reads as the floor, which counts as unmeasured. With no confidences
// stored yet, the test "above -1" in predict_points_from_gaussian fails for joints 2 to 15 and
// they are predicted.
double confidence_of(const VArray& confidences, int channel)
{
    if (channel < 0 || static_cast<unsigned int>(channel) >= confidences.inq_no_elements())
        return SkeletonEstimator::floor_score;
    return confidences.inq_data_ptr()[channel];
}

}  // namespace

// The steps depend on their order. After each group of points update_pose_vector fills in what is
// still unset, so the next step has an expected position to search from: place_torso_point, for
// one, measures its distances from the pose point as the positioner has just left it. Moving a
// step or dropping an update changes which peaks the later steps pick.
void SkeletonEstimator::estimate_pose(const VArray& raw_maps, const VRect& valid_rect, const VRect& face_rect,
                                      const std::shared_ptr<BodyModel>& model)
{
    const unsigned int layers = raw_maps.inq_no_layers();
    // Tested before any member changes, so a throw leaves the last pass's pose, peaks and
    // confidences as they were.
    if (layers != 25 && layers != 41)
        throw std::runtime_error("SkeletonEstimator::estimate_pose: part maps of " + std::to_string(layers) +
                                 " layers (25 or 41 expected)");
    const VArray maps = s_sanitised_maps(raw_maps);
    const double s = static_cast<double>(stride);

    // 1-2. Peaks of every channel; below the head only those in the picture.
    joint_confidences = VArray(layers, 1);
    peaks.assign(layers, VPoint2DVec());
    peak_values.assign(layers, VArray());
    for (unsigned int c = 0; c < layers; ++c) {
        VArray values;
        const VPoint2DVec all = s_layer_maxima(maps, c, &values);
        VPoint2DVec kept;
        VArray kept_values(all.inq_no_points(), 1);
        unsigned int n = 0;
        for (unsigned int i = 0; i < all.inq_no_points(); ++i) {
            // Channels 0 and 1 also keep peaks outside the picture, and step 3 counts them. For
            // the other channels the peak is tested in network pixels without the half-cell shift:
            // at stride 8 the cell (10, 4) is tested at (80, 32).
            if (c >= 2 && !valid_rect.inq_contains_point(all[i] * s))
                continue;
            kept.push_back(all[i]);
            *kept_values.inq_data_ptr(n++, 0) = *values.inq_data_ptr(i, 0);
        }
        peaks[c] = kept;
        // The values are cut to the n kept entries so that value i belongs to peak i. The upper
        // bound is inclusive, so n = 0 needs its own case: n - 1 would wrap round.
        peak_values[c] = n > 0 ? kept_values.inq_sub_array(0, n - 1, 0, 0) : VArray();
    }

    // 3. Head evidence away from the subject.
    no_other_faces = 0;
    // The count decides below which leg search runs; from 1 up, the search that asks the
    // positioner is used. With a face rectangle, a peak counts when it lies more than one face
    // width from the centre: at width 60, one 70 pixels away does. Without a rectangle nothing
    // tells the subject's own peak apart, so a single peak in a channel counts as none, but three
    // count as three.
    for (unsigned int c : {1u, 0u}) {
        const VPoint2DVec& list = peaks[c];
        for (unsigned int i = 0; i < list.inq_no_points(); ++i) {
            if (face_rect.width == 0) {
                if (list.inq_no_points() > 1)
                    ++no_other_faces;
            } else if ((list[i] * s).inq_dist(face_rect.center) > face_rect.width) {
                ++no_other_faces;
            }
        }
    }
    std::printf("No other faces = %d\n", no_other_faces);

    // 4. Candidate segments of the eight limb bones.
    std::vector<BodyPartHypothesis> parts[8];
    for (int i = 0; i < 8; ++i) {
        const int* ch = limb_channels[i];
        parts[i] = find_possible_parts(maps, peaks, peak_values, valid_rect, ch[0], ch[1], ch[2], ch[3], ch[4]);
    }
    // These names tie the order of limb_channels to the left and right arguments below. The legs
    // do not follow the order of the arms: right upper, right lower, left lower, left upper.
    const auto& left_upper_arm = parts[0];
    const auto& right_upper_arm = parts[1];
    const auto& left_lower_arm = parts[2];
    const auto& right_lower_arm = parts[3];
    const auto& right_upper_leg = parts[4];
    const auto& right_lower_leg = parts[5];
    const auto& left_lower_leg = parts[6];
    const auto& left_upper_leg = parts[7];

    // 5. Head.
    pose = VPoint2DVec(static_cast<int>(no_pose_points));
    // The head goes first because the positioner completes the other points from it.
    add_head(peaks, face_rect, valid_rect);
    update_pose_vector(pose, valid_rect);

    // 6. Arms.
    const VPoint2DVec arms = find_coherent_hypotheses_multiple_people(
        maps, left_upper_arm, left_lower_arm, right_upper_arm, right_lower_arm, 3, 6, valid_rect);
    // Points 0 to 2 become pose points 3 to 5 (left), and 3 to 5 become 6 to 8 (right). A side
    // without a limb overwrites its pose points with unset ones, which the update after the loop
    // fills again.
    for (int k = 0; k < 6; ++k)
        add_to_pose_vector(arms, k, k + 3);
    update_pose_vector(pose, valid_rect);

    // 7-8. Chest and pelvis.
    place_torso_point(2, 2, 1e10, 2.0, face_rect.width);
    // Run between the two torso points so that the search for point 9 starts from a pose that
    // already holds the peak found for point 2.
    update_pose_vector(pose, valid_rect);
    place_torso_point(9, 9, 1e10, 2.0, face_rect.width);
    update_pose_vector(pose, valid_rect);

    // 9. Legs.
    const VPoint2DVec legs =
        no_other_faces < 1
            ? find_coherent_hypotheses(maps, left_upper_leg, left_lower_leg, right_upper_leg, right_lower_leg)
            : find_coherent_hypotheses_multiple_people(maps, left_upper_leg, left_lower_leg, right_upper_leg,
                                                       right_lower_leg, 10, 13, valid_rect);
    // The same mapping as for the arms, now to pose points 10 to 12 (left) and 13 to 15 (right).
    for (int k = 0; k < 6; ++k)
        add_to_pose_vector(legs, k, k + 10);
    update_pose_vector(pose, valid_rect);

    // 10. Belly button.
    place_torso_point(16, 16, 1e20, 1.5, face_rect.width);

    // 11.
    set_skeleton_and_compute_confidences(valid_rect, valid_rect, model, maps);
}

// Takes the peak nearest to the current pose point, and leaves that point alone when no peak is
// near enough. With a face width of 60 and a ratio of 2, a peak has to lie less than 120 pixels
// away. Without a face rectangle the width is 0, the quotient is infinite or not a number, and the
// positioner's estimate stays.
void SkeletonEstimator::place_torso_point(int channel, int point, double start_best, double max_ratio,
                                          double face_width)
{
    if (static_cast<size_t>(channel) >= peaks.size())
        return;
    const VPoint2DVec& list = peaks[static_cast<size_t>(channel)];
    double best = start_best;
    for (unsigned int i = 0; i < list.inq_no_points(); ++i) {
        const VPoint2D q = list[i] * static_cast<double>(stride);
        const double d = q.inq_dist(pose[static_cast<unsigned int>(point)]);
        if (d < best && d / face_width < max_ratio) {
            // The set flag marks the point as found, so that later calls of update_pose_vector
            // keep it. Distances for the peaks that follow are measured from this new place, while
            // best still holds the distance from the former one.
            pose[static_cast<unsigned int>(point)] = VPoint2D(q.x, q.y, true);
            best = d;
        }
    }
}

void SkeletonEstimator::add_head(const std::vector<VPoint2DVec>& channel_peaks, const VRect& face,
                                 const VRect& valid_rect)
{
    // Lets the method be called before estimate_pose has sized the pose.
    if (pose.inq_no_points() < no_pose_points)
        pose.resize(static_cast<int>(no_pose_points));
    if (face.width > 0) {
        const VPoint2D top = (face.inq_corner1() + face.inq_corner3()) * 0.5;
        const VPoint2D bottom = (face.inq_corner2() + face.inq_corner4()) * 0.5;
        pose[0] = VPoint2D(top.x, top.y, true);
        pose[1] = VPoint2D(bottom.x, bottom.y, true);
        return;
    }
    // Both channels must have a peak; one alone is not used and the fixed place below is taken.
    // Peaks are sorted strongest first, so index 0 is the best of each channel.
    const bool forehead = !channel_peaks.empty() && channel_peaks[0].inq_no_points() > 0;
    const bool chin = channel_peaks.size() > 1 && channel_peaks[1].inq_no_points() > 0;
    if (forehead && chin) {
        add_to_pose_vector(channel_peaks[0], 0, 0);
        add_to_pose_vector(channel_peaks[1], 0, 1);
        return;
    }
    // The last resort puts the head on the vertical centre line, at 20 and 30 percent of the
    // height. In a 640 x 480 picture with its corner at the origin that gives (320, 96) and (320,
    // 144).
    const double x0 = valid_rect.center.x - valid_rect.width / 2, y0 = valid_rect.center.y - valid_rect.height / 2;
    pose[0] = VPoint2D(x0 + 0.5 * valid_rect.width, y0 + 0.2 * valid_rect.height, true);
    pose[1] = VPoint2D(x0 + 0.5 * valid_rect.width, y0 + 0.3 * valid_rect.height, true);
}

void SkeletonEstimator::set_skeleton_and_compute_confidences(const VRect& /*unused*/, const VRect& valid_rect,
                                                             const std::shared_ptr<BodyModel>& model,
                                                             const VArray& maps)
{
    // The belly button was placed after the last update, and callers may also have set the pose
    // themselves, so the points are completed once more before they are written out.
    update_pose_vector(pose, valid_rect);
    const double s = static_cast<double>(stride);
    // The two head points are enough to create a skeleton; the loop then puts all 16 joints, the
    // head included, where the pose has them.
    Skeleton skeleton = SkeletonInitialiser::create_skeleton(VPoint2D(pose[0].x / s, pose[0].y / s, true),
                                                             VPoint2D(pose[1].x / s, pose[1].y / s, true));
    for (unsigned int j = 0; j < 16; ++j) {
        skeleton.set_vertex_position_pinned(static_cast<int>(j), VPoint2D(pose[j].x / s, pose[j].y / s, true));
        skeleton.inq_vertex(j)->moveable_flag = true;
    }
    if (model) {
        // The skeleton goes in first because the face rectangle below is derived from the model's
        // own copy of it.
        model->set_skeleton(skeleton);
        model->set_belly_button(VPoint2D(pose[16].x / s, pose[16].y / s, true), true);
        if (model->inq_face())
            model->inq_face()->set_face_rect_from_skeleton(model->inq_skeleton());
    }
    compute_confidences(maps, valid_rect);
}

// Points outside the rectangle keep the floor score, and a pose of fewer than 17 points leaves
// every confidence there. Both lists are replaced, so values raised by
// update_confidence_if_self_consistent are lost when this runs again.
void SkeletonEstimator::compute_confidences(const VArray& maps, const VRect& rect)
{
    const double s = static_cast<double>(stride);
    const unsigned int layers = maps.inq_no_layers();
    const VRect cells = rect / s;
    joint_confidences = VArray(layers, 1);
    joint_confidences += floor_score;
    bone_confidences = VArray(15, 1);
    bone_confidences += floor_score;
    // The pointers are taken after the arrays have got their final storage; assigning either array
    // later would leave them dangling.
    double* joint = joint_confidences.inq_data_ptr();
    double* bone = bone_confidences.inq_data_ptr();
    if (pose.inq_no_points() < no_pose_points)
        return;

    VPoint2DVec points;
    for (unsigned int j = 0; j < no_pose_points; ++j)
        points.push_back(VPoint2D(pose[j].x / s, pose[j].y / s, true));
    for (unsigned int j = 0; j < no_pose_points && j < layers; ++j)
        if (cells.inq_contains_point(points[j]))
            joint[j] = value_at(maps, static_cast<int>(j), points[j]);

    // A bone starts as the mean of its two joints, so one joint outside the picture pulls it down:
    // 1.0 and -2 give -0.5.
    for (int b = 0; b < 15; ++b)
        bone[b] = 0.5 * (confidence_of(joint_confidences, bone_joints[b][0]) +
                         confidence_of(joint_confidences, bone_joints[b][1]));
    if (layers != 41)
        return;
    // The weights 0.4 and three times 0.2 add up to 1, which keeps limb bones on the scale of the
    // others. Joints of 0.8 and 0.6 with samples of 0.5, 0.9 and 0.4 give 0.4 * 0.7 + 0.2 * 1.8 =
    // 0.64.
    for (const auto& sample : bone_samples) {
        const int b = sample[0];
        const VPoint2D p = points[static_cast<unsigned int>(bone_joints[b][0])];
        const VPoint2D q = points[static_cast<unsigned int>(bone_joints[b][1])];
        double sum = 0.4 * bone[b];
        const double at[3] = {0.25, 0.5, 0.75};
        for (int k = 0; k < 3; ++k) {
            const VPoint2D x = p + (q - p) * at[k];
            const double v = cells.inq_contains_point(x) ? value_at(maps, sample[k + 1], x) : floor_score;
            sum += 0.2 * v;
        }
        bone[b] = sum;
    }
}

VPoint2D SkeletonEstimator::predict_skeleton_point(const VArray& raw_maps, const VPoint2D& p, int channel) const
{
    if (channel < 0 || static_cast<unsigned int>(channel) >= raw_maps.inq_no_layers())
        return p;
    // One layer is cut out and cleaned instead of the whole stack, which is why its maxima are
    // read from layer 0 below.
    const VArray layer = s_sanitised_maps(raw_maps.inq_layer(static_cast<unsigned int>(channel)));
    VArray values;
    const VPoint2DVec maxima = s_layer_maxima(layer, 0, &values);
    if (maxima.inq_no_points() == 0)
        return p;
    // Maxima are cell indices while p refers to cell centres, so p is moved back by half a cell
    // before distances are taken; the chosen maximum is moved forward again.
    const VPoint2D origin = p - VPoint2D(0.5, 0.5);
    double best = -1e10;
    VPoint2D chosen = p;
    for (unsigned int i = 0; i < maxima.inq_no_points(); ++i) {
        // Distance is free up to two face heights and then costs 1 per face height. With stride 8
        // and face height 48, a maximum 12 cells away (96 pixels) costs nothing and one 18 cells
        // away (144 pixels) costs 1, so a strong far peak can still win over a weak near one.
        const double d = maxima[i].inq_dist(origin);
        const double score = *values.inq_data_ptr(i, 0) -
                             std::max(0.0, d * static_cast<double>(stride) / static_cast<double>(face_height) - 2);
        if (score > best) {
            best = score;
            chosen = maxima[i] + VPoint2D(0.5, 0.5);
        }
    }
    return VPoint2D(chosen.x, chosen.y, true);
}

// The order matters: colliding points are separated first, then consistent limbs have their
// confidences raised, and those confidences decide which joints the positioner may predict.
// Extrapolation out of the picture comes last and works from the predicted points.
VPoint2DVec SkeletonEstimator::improve_points(const VArray& raw_maps, const VPoint2DVec& input, const VRect& rect)
{
    VPoint2DVec points = input;
    if (points.inq_no_points() < no_repair_points)
        points.resize(static_cast<int>(no_repair_points));
    const VArray maps = s_sanitised_maps(raw_maps);
    const int duplicates[6][2] = {{12, 15}, {11, 14}, {22, 24}, {18, 20}, {4, 7}, {5, 8}};
    for (const auto& pair : duplicates)
        reassess_duplicates(maps, points, pair[0], pair[1]);
    const int limbs[8][3] = {{3, 17, 4},   {4, 18, 5},   {6, 19, 7},   {7, 20, 8},
                             {10, 21, 11}, {11, 22, 12}, {13, 23, 14}, {14, 24, 15}};
    for (const auto& l : limbs)
        update_confidence_if_self_consistent(points, l[0], l[1], l[2], rect);
    predict_points_from_gaussian(points, rect);
    // The triples ending in 11 and 14 come before those starting there, so that a joint moved by
    // the first is already in place for the second.
    const int outside[6][3] = {{4, 18, 5}, {7, 20, 8}, {10, 21, 11}, {13, 23, 14}, {11, 22, 12}, {14, 24, 15}};
    for (const auto& o : outside)
        improve_out_of_image(points, o[0], o[1], o[2], rect);
    return points;
}

void SkeletonEstimator::reassess_duplicates(const VArray& maps, VPoint2DVec& points, int a, int b) const
{
    const auto ua = static_cast<unsigned int>(a), ub = static_cast<unsigned int>(b);
    if (a < 0 || b < 0 || ua >= points.inq_no_points() || ub >= points.inq_no_points() ||
        ua >= maps.inq_no_layers() || ub >= maps.inq_no_layers())
        return;
    // The division is an integer one: a face height of 48 gives 12 pixels. Written as a negation
    // so that a distance that is not a number also returns.
    if (!(points[ua].inq_dist(points[ub]) < static_cast<double>(face_height / 4)))
        return;
    // Both layers smoothed with the 3 x 3 box, then their maxima.
    VArray values_a, values_b;
    VPoint2DVec maxima_a, maxima_b;
    for (int k = 0; k < 2; ++k) {
        const VArray layer = maps.inq_layer(k == 0 ? ua : ub);
        VArray blurred(layer.inq_no_rows(), layer.inq_no_cols());
        HLXVisionLib::VPreProcConvolver::convolve_raw_kernel(layer, &blurred,
                                                             HLXVisionLib::VPreProcConvolver::FILTER_BLUR_3x3, 3, 3);
        if (k == 0)
            maxima_a = s_layer_maxima(blurred, 0, &values_a);
        else
            maxima_b = s_layer_maxima(blurred, 0, &values_b);
    }
    // In cells and rounded down: face height 48 at stride 8 gives 3, and two maxima must lie
    // farther apart than that to count as separate.
    const double apart = static_cast<double>(face_height / (2 * stride));
    double best = -1e30;
    int best_i = -1, best_j = -1;
    for (unsigned int i = 0; i < maxima_a.inq_no_points(); ++i) {
        for (unsigned int j = 0; j < maxima_b.inq_no_points(); ++j) {
            const double va = values_a.inq_data_ptr()[i], vb = values_b.inq_data_ptr()[j];
            double score;
            // The pair of the two strongest maxima is the collision itself, so it scores the
            // larger value less 3: 0.9 and 0.8 give -2.1. A separate pair of 0.9 and 0.3 scores
            // 1.2 and wins. Pairs too close together get -10000, so the strongest pair remains
            // when there is nothing better.
            if (i == 0 && j == 0)
                score = std::max(va, vb) - 3;
            else if (maxima_a[i].inq_dist(maxima_b[j]) > apart)
                score = va + vb;
            else
                score = -10000;
            std::printf("Left %d, Right %d, score %f\n", static_cast<int>(i), static_cast<int>(j), score);
            if (score > best) {
                best = score;
                best_i = static_cast<int>(i);
                best_j = static_cast<int>(j);
            }
        }
    }
    // One of the layers has no maximum, so there is no pair and both points stay as they were.
    if (best_i < 0)
        return;
    const double s = static_cast<double>(stride);
    // Back to network pixels at the cell centre: cell 10 at stride 8 becomes 84.
    const VPoint2D pa = maxima_a[static_cast<unsigned int>(best_i)] * s + s / 2;
    const VPoint2D pb = maxima_b[static_cast<unsigned int>(best_j)] * s + s / 2;
    points[ua] = VPoint2D(pa.x, pa.y, true);
    points[ub] = VPoint2D(pb.x, pb.y, true);
    if (best_i != 0)
        std::printf("Reassessing colliding point %d\n", a);
    if (best_j != 0)
        std::printf("Reassessing colliding point %d\n", b);
}

// When point b lies near the middle of a and c, the three support each other and both ends are
// raised to at least 5. For ends 100 pixels apart and a face height of 48, b must lie within 12
// pixels of the middle, the tighter of the two limits. Coinciding ends never pass, since no offset
// is below 0.
void SkeletonEstimator::update_confidence_if_self_consistent(const VPoint2DVec& points, int a, int b, int c,
                                                             const VRect& /*rect*/)
{
    const VPoint2D pa = points[static_cast<unsigned int>(a)], pb = points[static_cast<unsigned int>(b)],
                   pc = points[static_cast<unsigned int>(c)];
    const double span = pa.inq_dist(pc);
    const double off = pb.inq_dist((pa + pc) * 0.5);
    if (!(off < 0.25 * span && off < 0.25 * face_height))
        return;
    const unsigned int needed = static_cast<unsigned int>(std::max(a, c)) + 1;
    // The list may be shorter than the joint numbers, so it is grown with the new entries at the
    // floor and the old ones kept.
    if (joint_confidences.inq_no_elements() < needed) {
        VArray grown(needed, 1);
        grown += floor_score;
        for (unsigned int i = 0; i < joint_confidences.inq_no_elements(); ++i)
            grown.inq_data_ptr()[i] = joint_confidences.inq_data_ptr()[i];
        joint_confidences = grown;
    }
    for (int j : {a, c}) {
        double& v = joint_confidences.inq_data_ptr()[j];
        if (v < 5) {
            v = 5;
            std::printf("IMPROVED CONFIDENCE OF POINT %d\n", j);
        }
    }
}

// Joints with a confidence above -1 are pinned; the rest enter at their old place but unpinned,
// for the positioner to move. Points from 16 on are not touched.
void SkeletonEstimator::predict_points_from_gaussian(VPoint2DVec& points, const VRect& rect) const
{
    Skeleton skeleton = SkeletonInitialiser::create_skeleton(VPoint2D(points[0].x, points[0].y, true),
                                                             VPoint2D(points[1].x, points[1].y, true));
    for (unsigned int j = 2; j < 16; ++j) {
        const bool known = confidence_of(joint_confidences, static_cast<int>(j)) > -1;
        if (known) {
            skeleton.set_vertex_position_pinned(static_cast<int>(j), VPoint2D(points[j].x, points[j].y, true));
        } else {
            skeleton.set_vertex_position(static_cast<int>(j), VPoint2D(points[j].x, points[j].y, true));
            skeleton.set_vertex_pinned_flag(static_cast<int>(j), false);
            std::printf("PREDICTING POINT %d FROM OTHER POINTS\n", j);
        }
    }
    positioner->update_skeleton_points(skeleton, rect);
    // The results are collected in a copy, so that one coordinate that is not finite leaves all
    // the caller's points unchanged.
    VPoint2DVec out = points;
    for (unsigned int j = 0; j < 16; ++j) {
        const VPoint2D p = skeleton.inq_vertex_position(static_cast<int>(j));
        if (!std::isfinite(p.x) || !std::isfinite(p.y))
            return;
        out[j] = VPoint2D(p.x, p.y, true);
    }
    points = out;
}

// Acts when c lies outside the picture while b, the midpoint, lies inside and both a and b are
// measured.
void SkeletonEstimator::improve_out_of_image(VPoint2DVec& points, int a, int b, int c, const VRect& rect) const
{
    const VPoint2D pa = points[static_cast<unsigned int>(a)], pb = points[static_cast<unsigned int>(b)];
    if (rect.inq_contains_point(points[static_cast<unsigned int>(c)]) || !rect.inq_contains_point(pb))
        return;
    if (!(confidence_of(joint_confidences, b) > -1 && confidence_of(joint_confidences, a) > -1))
        return;
    // The limb is continued by the length of its first half: a at (100, 100) and b at (100, 150)
    // put c at (100, 200).
    const VPoint2D p = pb + (pb - pa);
    points[static_cast<unsigned int>(c)] = VPoint2D(p.x, p.y, true);
    std::printf("**** PREDICTING POINT %d FROM MIDPOINT\n", c);
}

}  // namespace BodySculpting
