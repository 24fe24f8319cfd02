// BodyModelEstimator: fits one person's body model to a photograph. The
// region around the face becomes an upright network image in which the face
// is face_height pixels high (a quarter turn chosen from the face's up
// direction, a 640 x 640 window 100 pixels above the face); the pose
// network's maps of it give the skeleton, the curves (or their initial
// shapes when the network has no curve maps) and the limbs' order (or the
// default order), which are then mapped back onto the photograph.
//
// The network: the data folder's pose network file when it exists, else
// the data folder's keypoint networks (KeypointHeatmapComputer), which give
// part maps only. Which of the curve, polygon and priority outputs are asked
// for follows what the network computes.
//
// With the keypoint networks the network image is only the fit's frame: the
// networks see the photograph itself, at the size given (their 640-pixel
// windows cover large pictures), once per photograph. The person whose face
// lies nearest the face rectangle is chosen, its joints cut off by the
// picture placed outside it (PoseJointExtrapolator), and the fit draws that
// person's joints alone, carried into the network image, and keeps each
// joint the networks gave (or placed) where they put it. Without such a
// person the networks search a square about the face (s_search_square) for
// a person whose nose lies within a face height of the face; without one
// there either the networks run on the network image.
//
// Only the window of the photograph that the network image covers is
// resampled, so a small face in a large photograph costs no more than a
// large one. A face rectangle that is empty, not finite or under one pixel
// high, a scale that is not positive and finite, or a window that misses the
// image throws std::invalid_argument before anything is resampled. Part maps
// of other than 25 or 41 layers, or not one cell per 8 x 8 network pixels,
// throw std::runtime_error naming the output, the model unchanged.
//
// Every fit writes into one body model, returned shared. One call at a time:
// the head detector shares the heat-map computer; no locks.
#pragma once

#include "BodySculpting/Estimation/PersonPose.h"
#include "HLXFaceLib/Detection/VFaceResult.h"
#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Base/VString.h"
#include "HLXVisionLib/Geometry/VPoint2D.h"
#include "HLXVisionLib/Geometry/VRect.h"
#include "HLXVisionLib/Image/VImage.h"
#include "HLXVisionLib/Transforms/VTransform2DSim.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace BodySculpting {

class BodyCurveEstimator;
class BodyCurveSet;
class BodyModel;
class BodyModelProject;
class CurveEstimator;
class HeatMapComputer;
class KeypointHeatmapComputer;
class OcclusionEstimator;
class PoseNetworkCrop;
class SkeletonEstimator;
class VHeadDetect;

class BodyModelEstimator
{
public:
    static constexpr int window_size = 640;
    static constexpr int window_top = 100;
    static constexpr int bottom_margin = 48;

    // The network of the data folder (see above); without either, throws
    // std::runtime_error "Failed to load compute graph at" with the path.
    BodyModelEstimator(const HLXVisionLib::VString& data_folder, const HLXVisionLib::VString& network_file, bool flag,
                       int stride, double face_height);
    // The same on a ready heat-map computer.
    BodyModelEstimator(const HLXVisionLib::VString& data_folder, std::shared_ptr<HeatMapComputer> computer, bool flag,
                       int stride, double face_height);
    ~BodyModelEstimator();

    BodyModelEstimator(const BodyModelEstimator&) = delete;
    BodyModelEstimator& operator=(const BodyModelEstimator&) = delete;

    // Whether a fit can be built on the data folder: the network file, or
    // the keypoint networks.
    static bool inq_available(const HLXVisionLib::VString& data_folder, const HLXVisionLib::VString& network_file);

    // A first network run on a blank 192 x 192 picture, then every graph of
    // the network warmed (HeatMapComputer::warm_up).
    void run_on_blank_image();
    // The network image of the face's region; its rectangle.
    HLXVisionLib::VRect preprocess(const HLXVisionLib::VImage& image, const HLXVisionLib::VRect& face, double scale);
    void transform_image(const HLXVisionLib::VRect& face, const HLXVisionLib::VImage& image, double scale, bool crop);
    // The whole picture, without a face.
    void transform_image(const HLXVisionLib::VImage& image);

    // The fit on the image of the last preprocess.
    std::shared_ptr<BodyModel> find_body(bool is_female, bool curve_flag);
    std::shared_ptr<BodyModel> find_body(const HLXVisionLib::VImage& image, bool is_female, bool unused,
                                         bool curve_flag);
    std::shared_ptr<BodyModel> find_body(const HLXVisionLib::VImage& image, bool is_female, bool unused,
                                         bool curve_flag, const HLXVisionLib::VRect& face);
    std::shared_ptr<BodyModel> find_body(const HLXVisionLib::VImage& image, const HLXVisionLib::VRect& face,
                                         bool is_female, double scale, bool curve_flag);
    std::shared_ptr<BodyModel> find_body_no_crop(const HLXVisionLib::VImage& image, const HLXVisionLib::VRect& face,
                                                 bool is_female, double scale);
    std::shared_ptr<BodyModel> find_body_internal(bool is_female, bool curve_flag);

    // Without curve maps, the outline curves of every original person of the
    // project are fitted to its photograph (the classical curve estimator:
    // strips 100 x 200 over 0.8 bone units, each set by
    // s_fit_curve_set_apart) and their validity renewed; with curve maps the
    // fit has done so already and nothing happens. False without a project.
    bool fit_curves_to_photograph(BodyModelProject* project) const;
    // How s_fit_curve_set_apart ended.
    enum class CurveSetFit {
        // The fitted curves do not cross.
        apart,
        // They crossed; fitted again, they do not.
        refitted,
        // They cross, fitted again or not: the first fit is kept.
        crossing
    };
    // The set fitted by the estimator and its validity renewed. When the
    // set's bone and middle-joint polygons, grown by a pixel as the full
    // body polygon takes them, cross after the fit but did not before it,
    // the fit is run again from the set's shape before it (its prior), with
    // the valid curve nearest the first crossing held at its prior place
    // about it (the knot nearest the crossing and its neighbours, through
    // the curve's constraint points, which are given back afterwards); then
    // the next nearest curve is held instead, then both. A set that crosses
    // whatever is tried, or whose prior crossed already, keeps its first
    // fit exactly, for the full body polygon to cut its loops out.
    //
    // At a bent elbow or knee the middle-joint polygon's inner side is a
    // bridge of a pixel or two between the curves' ends, which folds when
    // grown, on the prior's shape as on the fit's: such a set keeps its
    // fit.
    static CurveSetFit s_fit_curve_set_apart(const BodyCurveEstimator& estimator, BodyCurveSet* set);
    // Whether the set's bone and middle-joint polygons, grown by a pixel,
    // cross; where first, when they do.
    static bool s_curve_set_crosses(const BodyCurveSet& set, HLXVisionLib::VPoint2D* at = nullptr);
    // After the fit: whether two edges of one of the person's body polygons
    // (dilated by a pixel, as the full body polygon takes them) cross, the
    // curves crossing each other; if so one warning names the person by its
    // index and forehead (BodyModel::inq_full_body_polygon cuts such loops
    // out).
    static bool warn_of_crossing_curves(const BodyModel& person, unsigned int index);

    // After the target's joints were moved (target and the fitted model in
    // photograph coordinates): with curve maps, the fitted model takes the
    // target's joints and belly button, its curves are refitted on the maps
    // of the last run (in heat-map cells, and carried back onto the
    // photograph), and each refitted curve's knots become image points of
    // the target's matching curve; the target's curve sets are then updated
    // and their constraints incorporated. Without curve maps, or for a null
    // target or one whose skeleton has other joints, nothing changes (the
    // last two with a warning). Returns the fitted model.
    std::shared_ptr<BodyModel> update_curve_estimation(BodyModel* target);

    // The person mask of the network image.
    HLXVisionLib::VArray find_mask();
    // The person mask of the whole image, prepared as the whole-image
    // find_body prepares it (a non-empty face rectangle, in the image's
    // coordinates, becomes the face rectangle): the image's rows and columns,
    // zero in the columns the network image leaves out. A mask the network
    // gives in another size is cut or padded with zeros to the image's.
    HLXVisionLib::VArray find_mask(const HLXVisionLib::VImage& image, const HLXVisionLib::VRect& face);
    // The best nearby maximum of the channel for a photograph point.
    HLXVisionLib::VPoint2D predict_skeleton_point(const HLXVisionLib::VPoint2D& point, int channel) const;
    HLXFaceLib::VFaceResult find_head_from_click(const HLXVisionLib::VImage& image, const HLXVisionLib::VPoint2D& point);

    // --- State ---------------------------------------------------------------------
    const std::shared_ptr<BodyModel>& inq_body_model() const { return body_model; }
    const HLXVisionLib::VTransform2DSim& inq_network_to_image() const { return network_to_image; }
    const HLXVisionLib::VImage& inq_network_image() const { return network_image; }
    const HLXVisionLib::VRect& inq_face_rect() const { return face_rect; }
    const HLXVisionLib::VRect& inq_valid_rect() const { return valid_rect; }
    const std::shared_ptr<HeatMapComputer>& inq_heat_map_computer() const { return heat_map_computer; }
    bool inq_estimate_curves_flag() const { return estimate_curves_flag; }
    bool inq_compute_polygons_flag() const { return compute_polygons_flag; }
    bool inq_estimate_occlusions_flag() const { return estimate_occlusions_flag; }
    int inq_stride() const { return stride; }
    int inq_face_height() const { return face_height; }

    // Throws std::invalid_argument unless the face rectangle and the scale
    // can be fitted on.
    static void check_face(const HLXVisionLib::VRect& face, double scale);

    // The person of the face (picture pixels): the one whose face centre
    // (forehead and chin midway) lies nearest the face's centre, within one
    // face height; else the smallest box holding the face's centre; -1 when
    // none does. A person whose nose the detector saw (nose_score above
    // MultiPose's keypoint threshold) farther than one face height from the
    // face's centre is another person's head, and never chosen: with one
    // person standing behind another, a single detection may hold both.
    static int s_choose_person(const std::vector<PersonPose>& people, const HLXVisionLib::VRect& face);
    // The square searched for the face's own person when no person of the
    // photograph is the face's: search_side face heights a side, its centre
    // search_below face heights below the face's centre (along the face's
    // down direction), so that it holds the head and most of the body.
    static constexpr double search_side = 8.0;
    static constexpr double search_below = 3.0;
    static PoseNetworkCrop s_search_square(const HLXVisionLib::VRect& face);
    // The people the keypoint networks found on the last photograph (its
    // pixels), and the chosen one in network-image pixels (confidence 0
    // throughout when none was chosen).
    const std::vector<PersonPose>& inq_photograph_people() const { return photograph_people; }
    // The next preprocess runs the networks on its photograph again, even
    // on the same pixels.
    void forget_photograph() { photograph_seen = false; }
    const PersonPose& inq_chosen_person() const { return chosen_person; }
    bool inq_has_chosen_person() const { return has_chosen_person; }

private:
    void build(const HLXVisionLib::VString& data_folder);
    // The keypoint networks' people of the photograph (run once per
    // photograph) and the chosen person handed to the next fit.
    void choose_person(const HLXVisionLib::VImage& image, const HLXVisionLib::VRect& face, double scale);
    void forget_person();
    // The chosen person's joints (and those placed outside the picture)
    // written into the fitted skeleton (heat-map cells).
    void keep_chosen_joints();

    std::shared_ptr<BodyModel> body_model;
    HLXVisionLib::VTransform2DSim network_to_image;
    HLXVisionLib::VImage network_image;
    HLXVisionLib::VRect face_rect;
    HLXVisionLib::VRect valid_rect;
    std::shared_ptr<HeatMapComputer> heat_map_computer;
    // The keypoint networks when the computer runs them (owned by it).
    KeypointHeatmapComputer* keypoints = nullptr;
    std::vector<PersonPose> photograph_people;
    std::uint64_t photograph_key = 0;
    bool photograph_seen = false;
    PersonPose chosen_person;
    bool has_chosen_person = false;
    std::shared_ptr<VHeadDetect> head_detect;
    std::shared_ptr<SkeletonEstimator> skeleton_estimator;
    std::shared_ptr<CurveEstimator> curve_estimator;
    std::shared_ptr<OcclusionEstimator> occlusion_estimator;
    int stride = 8;
    int face_height = 48;
    bool estimate_curves_flag = true;
    bool compute_polygons_flag = true;
    bool estimate_occlusions_flag = true;
    bool flag = true;
};

}  // namespace BodySculpting
