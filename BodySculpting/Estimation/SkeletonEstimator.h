// SkeletonEstimator: one person's skeleton from the part maps of the pose
// network (HeatMapComputer's layout: 16 joints, belly button, 8 limb
// midpoints and, with 41 layers, two quarter points per limb).
//
// Candidate segments for each limb bone are read off the peaks of its five
// channels (start joint, quarter point, midpoint, three-quarter point, end
// joint), joined into arms and legs, chosen left and right together and
// completed by the skeleton positioner after every step. The head comes
// from the face rectangle, then the arms, chest, pelvis, legs and belly
// button in that order.
//
// Coordinates: the pose is in network-image pixels; peaks, hypotheses and
// the skeleton written into the body model are in heat-map cells (pixels /
// stride). A peak at cell p stands for the pixel (p + (0.5, 0.5)) * stride,
// except the chest, pelvis and belly-button peaks, taken at p * stride.
//
// Part maps are read as they are: cells that are not finite count as the
// floor -2 (they are never peaks), finite values beyond +-1e9 are clamped.
// Only the 16 strongest peaks of a channel are kept, a limb joins only the 32
// best-scoring hypotheses of each of its two parts (in their order; the pair
// search compares every new limb with those found, so parts from maps of
// noise, thousands of them, would cost a minute), and the several-people
// choice weighs only the 16 best-scoring limbs of each side (a network gives
// a few; maps of noise would give hundreds, and the pair search runs the
// positioner twice per pair).
// A part map of other than 25 or 41 layers throws std::runtime_error.
//
// Diagnostic lines go to standard output. One thread at a time.
#pragma once

#include "BodySculpting/Estimation/BodyLimbHypothesis.h"
#include "BodySculpting/Estimation/BodyPartHypothesis.h"
#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Base/VString.h"
#include "HLXVisionLib/Geometry/VPoint2D.h"
#include "HLXVisionLib/Geometry/VPoint2DVec.h"
#include "HLXVisionLib/Geometry/VRect.h"
#include "HLXVisionLib/Image/VImage.h"

#include <memory>
#include <vector>

namespace BodySculpting {

class BodyModel;
class SkeletonPositionerMVG;

class SkeletonEstimator
{
public:
    // The floor of a meaningful score: peaks exceed it, unmeasured
    // confidences hold it.
    static constexpr double floor_score = -2.0;
    static constexpr unsigned int no_pose_points = 17;
    static constexpr unsigned int no_repair_points = 25;
    static constexpr unsigned int max_peaks_per_channel = 16;
    static constexpr size_t max_limbs_per_side = 16;
    static constexpr size_t max_parts_per_limb = 2 * max_peaks_per_channel;

    // The channels of the eight limb bones in the order left upper arm,
    // right upper arm, left lower arm, right lower arm, right upper leg,
    // right lower leg, left lower leg, left upper leg: start joint, quarter
    // point, midpoint, three-quarter point, end joint.
    static const int limb_channels[8][5];

    // The positioner ("x_y") is trained from the application data folder's
    // skeleton file (the file layer throws when it cannot be opened). The
    // data folder is recorded.
    SkeletonEstimator(const HLXVisionLib::VString& data_folder, int stride, int face_height);
    ~SkeletonEstimator();

    SkeletonEstimator(const SkeletonEstimator&) = delete;
    SkeletonEstimator& operator=(const SkeletonEstimator&) = delete;

    // --- Part and limb hypotheses -------------------------------------------------------
    // Candidate segments of the bone whose channels are a..e (peaks and
    // values indexed by channel; a channel beyond the lists has no peaks).
    // The values and the rectangle are not used.
    std::vector<BodyPartHypothesis> find_possible_parts(const HLXVisionLib::VArray& maps,
                                                        const std::vector<HLXVisionLib::VPoint2DVec>& peaks,
                                                        const std::vector<HLXVisionLib::VArray>& values,
                                                        const HLXVisionLib::VRect& rect, int a, int b, int c, int d,
                                                        int e) const;
    std::vector<BodyLimbHypothesis> find_possible_limbs(const HLXVisionLib::VArray& maps,
                                                        const std::vector<BodyPartHypothesis>& upper,
                                                        const std::vector<BodyPartHypothesis>& lower) const;
    // Six points in heat-map cells: left start, middle, end, right start,
    // middle, end; the points of a side without a limb are unset.
    HLXVisionLib::VPoint2DVec find_coherent_hypotheses(const HLXVisionLib::VArray& maps,
                                                       const std::vector<BodyPartHypothesis>& left_upper,
                                                       const std::vector<BodyPartHypothesis>& left_lower,
                                                       const std::vector<BodyPartHypothesis>& right_upper,
                                                       const std::vector<BodyPartHypothesis>& right_lower) const;
    // The same, also asking where the positioner expects the limbs to start
    // (pose points a and b) given the rest of the pose.
    HLXVisionLib::VPoint2DVec find_coherent_hypotheses_multiple_people(
        const HLXVisionLib::VArray& maps, const std::vector<BodyPartHypothesis>& left_upper,
        const std::vector<BodyPartHypothesis>& left_lower, const std::vector<BodyPartHypothesis>& right_upper,
        const std::vector<BodyPartHypothesis>& right_lower, int a, int b, const HLXVisionLib::VRect& valid_rect) const;

    // Pose point b = (points[a] + (0.5, 0.5)) * stride when point a exists
    // and is set, else an unset (0, 0).
    void add_to_pose_vector(const HLXVisionLib::VPoint2DVec& points, int a, int b);
    // Completes the 17 points (network pixels) with the positioner: joints
    // it places keep their new position unset; a chest, pelvis or belly
    // button set before keeps its value; an unset belly button is placed a
    // quarter of the way from the pelvis to the chest, still unset.
    void update_pose_vector(HLXVisionLib::VPoint2DVec& points, const HLXVisionLib::VRect& valid_rect) const;
    // A developer aid: prints the hypotheses of positive score and, with
    // the debug display on (VDisplay), draws the stored image at zoom 2
    // with each such hypothesis i as its segment times the stride in
    // palette colour i + 1 and the peaks of channels a..e, times the
    // stride, in the next five colours, and shows it.
    void draw_part_hypotheses(const std::vector<BodyPartHypothesis>& hypotheses,
                              const std::vector<HLXVisionLib::VPoint2DVec>& peaks, int a, int b, int c, int d,
                              int e) const;

    // --- Pose assembly -------------------------------------------------------------------
    // The whole pass: sets the model's skeleton, belly button and face
    // rectangle in heat-map cells. Rectangles in network pixels; the face
    // rectangle may be empty (width 0).
    void estimate_pose(const HLXVisionLib::VArray& maps, const HLXVisionLib::VRect& valid_rect,
                       const HLXVisionLib::VRect& face_rect, const std::shared_ptr<BodyModel>& model);
    void add_head(const std::vector<HLXVisionLib::VPoint2DVec>& peaks, const HLXVisionLib::VRect& face,
                  const HLXVisionLib::VRect& valid_rect);
    void set_skeleton_and_compute_confidences(const HLXVisionLib::VRect& unused, const HLXVisionLib::VRect& valid_rect,
                                              const std::shared_ptr<BodyModel>& model,
                                              const HLXVisionLib::VArray& maps);
    // Confidences of the pose points inside the rectangle (network pixels,
    // brought to cells before the test).
    void compute_confidences(const HLXVisionLib::VArray& maps, const HLXVisionLib::VRect& rect);

    // --- Repair operations ----------------------------------------------------------------
    // The best maximum of the channel near p (cells), shifted to its cell
    // centre; p itself without maxima.
    HLXVisionLib::VPoint2D predict_skeleton_point(const HLXVisionLib::VArray& maps, const HLXVisionLib::VPoint2D& p,
                                                  int channel) const;
    // 25 points by channel (joints, belly button, limb midpoints), network
    // pixels.
    HLXVisionLib::VPoint2DVec improve_points(const HLXVisionLib::VArray& maps, const HLXVisionLib::VPoint2DVec& points,
                                             const HLXVisionLib::VRect& rect);
    void reassess_duplicates(const HLXVisionLib::VArray& maps, HLXVisionLib::VPoint2DVec& points, int a, int b) const;
    void update_confidence_if_self_consistent(const HLXVisionLib::VPoint2DVec& points, int a, int b, int c,
                                              const HLXVisionLib::VRect& rect);
    void predict_points_from_gaussian(HLXVisionLib::VPoint2DVec& points, const HLXVisionLib::VRect& rect) const;
    void improve_out_of_image(HLXVisionLib::VPoint2DVec& points, int a, int b, int c,
                              const HLXVisionLib::VRect& rect) const;

    // --- State ------------------------------------------------------------------------
    const HLXVisionLib::VPoint2DVec& inq_pose() const { return pose; }
    void set_pose(const HLXVisionLib::VPoint2DVec& points) { pose = points; }
    const HLXVisionLib::VArray& inq_joint_confidences() const { return joint_confidences; }
    const HLXVisionLib::VArray& inq_bone_confidences() const { return bone_confidences; }
    void set_joint_confidences(const HLXVisionLib::VArray& c) { joint_confidences = c; }
    int inq_no_other_faces() const { return no_other_faces; }
    int inq_stride() const { return stride; }
    int inq_face_height() const { return face_height; }
    double inq_match_radius() const { return match_radius; }
    const HLXVisionLib::VString& inq_data_folder() const { return data_folder; }
    // The network image, kept for drawing only.
    void set_image(const HLXVisionLib::VImage& picture) { image = picture; }
    const HLXVisionLib::VImage& inq_image() const { return image; }
    const std::vector<HLXVisionLib::VPoint2DVec>& inq_peaks() const { return peaks; }
    const std::vector<HLXVisionLib::VArray>& inq_peak_values() const { return peak_values; }

    // The maps with cells that are not finite at the floor and finite
    // values clamped to +-1e9.
    static HLXVisionLib::VArray s_sanitised_maps(const HLXVisionLib::VArray& maps);
    // The local maxima above the floor of one layer (sub-cell positions,
    // strongest first, at most max_peaks_per_channel) and their bilinear
    // values.
    static HLXVisionLib::VPoint2DVec s_layer_maxima(const HLXVisionLib::VArray& maps, unsigned int layer,
                                                    HLXVisionLib::VArray* values);

private:
    // The part-map value of the channel at p (cells), bilinear and clipped;
    // 0 for a channel the maps do not have.
    static double value_at(const HLXVisionLib::VArray& maps, int channel, const HLXVisionLib::VPoint2D& p);
    // The six output points of a left and a right limb (either may be null).
    static HLXVisionLib::VPoint2DVec limb_points(const BodyLimbHypothesis* left, const BodyLimbHypothesis* right);
    // The best peak of the channel near the current pose point, as the
    // chest, pelvis and belly button are placed.
    void place_torso_point(int channel, int point, double start_best, double max_ratio, double face_width);

    HLXVisionLib::VPoint2DVec pose;
    bool initialised = true;
    HLXVisionLib::VArray joint_confidences;
    HLXVisionLib::VArray bone_confidences;
    std::shared_ptr<SkeletonPositionerMVG> positioner;
    int stride = 8;
    int face_height = 48;
    double match_radius = 1.0;
    HLXVisionLib::VImage image;
    int no_other_faces = 0;
    HLXVisionLib::VString data_folder;
    // The peaks of the last pass, per channel.
    std::vector<HLXVisionLib::VPoint2DVec> peaks;
    std::vector<HLXVisionLib::VArray> peak_values;
};

}  // namespace BodySculpting
