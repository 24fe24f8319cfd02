// SkeletonPositionerBase: completes a partly placed skeleton. Pinned joints
// are the known values; every other joint is predicted from a learned joint
// prior over the representation columns (SkeletonRepresentationBase) by
// conditioning on the known values. Bone lengths of the predicted joints are
// then clamped to [0.05, 8] face lengths from their parent joint, and the
// chest and pelvis are placed at 10 % and 90 % of the way from the shoulder
// midpoint to the hip midpoint.
//
// The model is the subclass's (a mixture or one Gaussian). A model that is
// not there, or whose dimension is not the representation's modelled length
// (a positioner switched to another representation after training, say),
// cannot complete: update_skeleton_points warns once, leaves the skeleton as
// it was and gives false. Copies and clones keep the representation kind
// and the model; they have no image cost.
//
// Training file ("skeletons.bin" in the data folder, VFile): a list of
// point lists (one per body, the sixteen joints in vertex data order), then
// one point list of image sizes (x the width, y the height), one per body.
//
// A positioner is read-only once built; one thread at a time.
#pragma once

#include "BodySculpting/Skeleton/Skeleton.h"
#include "BodySculpting/Skeleton/SkeletonRepresentationBase.h"
#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Base/VString.h"
#include "HLXVisionLib/Geometry/VPoint2D.h"
#include "HLXVisionLib/Geometry/VPoint2DVec.h"
#include "HLXVisionLib/Geometry/VRect.h"
#include "ZLibrary/Core/ZFileLocation.h"

#include <memory>
#include <vector>

namespace HLXVisionLib {
class VImage;
}

namespace BodySculpting {

// The image evidence of the next-joint search; a positioner only holds one.
class SkeletonImageFeatureCostBase;

class SkeletonPositionerBase
{
public:
    // Representation "rotated_x_y", add order mode 0, no image cost.
    SkeletonPositionerBase();
    // The representation kind and the add order mode of other; no image
    // cost.
    SkeletonPositionerBase(const SkeletonPositionerBase& other);
    SkeletonPositionerBase& operator=(const SkeletonPositionerBase& other);
    virtual ~SkeletonPositionerBase();

    // --- Model operations ----------------------------------------------------------
    virtual std::shared_ptr<SkeletonPositionerBase> clone() const = 0;
    // The column (modelled length) with its missing rows (mask 1) filled in
    // by the model; unchanged when nothing is missing.
    virtual HLXVisionLib::VArray update_skeleton_data(const HLXVisionLib::VArray& column,
                                                      const HLXVisionLib::VArray& missing) const = 0;
    // Completed columns, one per hypothesis; none here.
    virtual std::vector<HLXVisionLib::VArray> inq_skeleton_hypotheses(const HLXVisionLib::VArray& column,
                                                                      const HLXVisionLib::VArray& missing) const;
    virtual HLXVisionLib::VString inq_model_name() const = 0;
    // n samples (one column each) of the rows selected by target among
    // those that known leaves open, under the model conditioned on the
    // known rows of column; log_probs (when given) receives the 1 x n row
    // of their log densities. None here.
    virtual HLXVisionLib::VArray inq_skeleton_vertex_hypothesies(const HLXVisionLib::VArray& column,
                                                                 const HLXVisionLib::VArray& known,
                                                                 const HLXVisionLib::VArray& target, unsigned int n,
                                                                 HLXVisionLib::VArray* log_probs) const;
    // The log density of column's target rows under the same conditional
    // marginal; 1 here.
    virtual double inq_skeleton_vertex_confidence(const HLXVisionLib::VArray& column,
                                                  const HLXVisionLib::VArray& known,
                                                  const HLXVisionLib::VArray& target) const;
    // The dimension of the model; 0 while there is none.
    virtual unsigned int inq_model_no_dims() const = 0;
    // Trains the model from the training file of the data folder (the file
    // layer throws when it cannot be opened). False, with a warning, when
    // the file holds no usable body or the fit refuses the data.
    virtual bool build_model() = 0;

    // --- Representation, mode, image cost -------------------------------------------------
    // An unknown name warns and keeps the current representation (false).
    bool set_representation_type(const HLXVisionLib::VString& name);
    const SkeletonRepresentationBase& inq_representation() const { return *representation; }
    // The rows the model covers: 16 x values per joint + modelled globals.
    unsigned int inq_modelled_length() const { return representation->inq_modelled_length(); }
    unsigned int inq_add_order_mode() const { return add_order_mode; }
    void set_add_order_mode(unsigned int mode) { add_order_mode = mode; }
    const std::shared_ptr<SkeletonImageFeatureCostBase>& inq_image_cost() const { return image_cost; }
    void set_image_cost(std::shared_ptr<SkeletonImageFeatureCostBase> cost) { image_cost = std::move(cost); }

    // --- Data files ------------------------------------------------------------------
    // "skeletons.bin" in the application data folder (ZDataPath); with the
    // folder unset, a name relative to the current folder.
    static ZFileLocation inq_training_file_location();
    // A location in the data folder for a file name.
    static ZFileLocation inq_data_file_location(const char* name);
    // The modelled parts of the columns of the bodies of a training file,
    // one column per body whose column is finite (empty when none is).
    // Throws the file layer's exception when the file cannot be opened; a
    // file that cannot be read, or whose lists do not pair up, warns and
    // gives an empty array.
    static HLXVisionLib::VArray load_training_data(const HLXVisionLib::VString& path,
                                                   const SkeletonRepresentationBase& representation);
    HLXVisionLib::VArray load_training_data(const HLXVisionLib::VString& path) const;
    // Writes a training file; false (with a warning) when the lists do not
    // pair up or a write fails; the file layer throws when it cannot
    // create the file.
    static bool write_training_data(const HLXVisionLib::VString& path,
                                    const std::vector<HLXVisionLib::VPoint2DVec>& bodies,
                                    const HLXVisionLib::VPoint2DVec& image_sizes);
    // Per body one column of n x values per joint + modelled globals rows
    // (n the size of the first list): 1 throughout the block of each joint
    // that is not set, 0 elsewhere. Empty for no bodies; a body of another
    // size than the first warns and gives an empty array.
    static HLXVisionLib::VArray calculate_missing_data(const std::vector<HLXVisionLib::VPoint2DVec>& bodies,
                                                       const SkeletonRepresentationBase& representation);

    // --- Joint orders ------------------------------------------------------------------
    // The joint names in the order joints are added (modes 0, 1, 2; none
    // in any other mode).
    std::vector<HLXVisionLib::VString> inq_vertex_add_order() const;
    // Joints that must be placed before any prediction: 6 in modes 1 and
    // 2, else 2.
    unsigned int inq_no_fixed_vertices() const;
    // The chest and pelvis, always computed.
    static unsigned int inq_no_unpinnable_vertices() { return 2; }
    // 8 in modes 1 and 2, else 12.
    unsigned int inq_no_pinnable_vertices() const;
    // Each name's index in the vertex data order; 16 for a name no joint
    // has.
    static std::vector<unsigned int> inq_data_indices(const std::vector<HLXVisionLib::VString>& names);
    std::vector<unsigned int> inq_train_indices_in_add_order() const;

    // --- Completion ------------------------------------------------------------------
    // The missing mask of the skeleton: 1 over the block of every joint
    // that is not pinned, 0 over the pinned ones and the globals. Empty
    // (with a warning) for a skeleton that is not the standard one.
    HLXVisionLib::VArray inq_missing_mask(const Skeleton& skeleton) const;
    // Completes the skeleton in place in an image of the rectangle's size
    // (width and height truncated). True when nothing is missing (nothing
    // changes) or when the joints were predicted; false, with one warning
    // and the skeleton unchanged, when the skeleton is not the standard
    // one, the image is smaller than a pixel, the model cannot complete or
    // the known values or the prediction are not finite.
    bool update_skeleton_points(Skeleton& skeleton, const HLXVisionLib::VRect& image_rect) const;
    // Clamps the distance of every joint that is not pinned in the skeleton
    // to its parent joint into [0.05, 8] x the forehead-chin distance (in
    // joint order, so a clamped parent carries its children), then places
    // the chest and pelvis between the shoulder and hip midpoints. Width
    // and height are not used. Points or a skeleton other than the
    // standard sixteen joints warn and change nothing.
    static void constrain_skeleton_position(HLXVisionLib::VPoint2DVec& points, const Skeleton& skeleton,
                                            unsigned int width, unsigned int height);
    // An unset point becomes pelvis + (chest - pelvis) / 4; a set point
    // stays. A skeleton without chest or pelvis warns and leaves the point
    // (false); the rectangle is not used.
    bool update_belly_button_point(const Skeleton& skeleton, const HLXVisionLib::VRect& image_rect,
                                   HLXVisionLib::VPoint2D& point) const;
    // The completion in an image of the given size without the early stop
    // (the chest and pelvis are always re-placed), applied to the skeleton
    // and returned as one point list; none when the completion fails.
    std::vector<HLXVisionLib::VPoint2DVec> get_multiple_skeleton_hypothesies(Skeleton& skeleton, unsigned int width,
                                                                             unsigned int height) const;

    // --- Next joint from image evidence ---------------------------------------------------
    // Places the next joint of the add order after the pinned ones by the
    // prior and the image cost (which must be set): the prediction from the
    // pinned joints is applied to all joints first; then, unless that joint
    // is the chest or pelvis, its parent lies outside the image or the joint
    // is pinned already, candidates (modes of samples of the prior given the
    // pinned joints, the current and the predicted position and 100 points
    // around the current one) are scored by the prior, the image confidence
    // (kept above 0.35) and the colour model, and the best one is taken (70 %
    // of the way from the current position when not thorough). thorough
    // draws 4500 samples instead of 750. The random draws come from the
    // calling thread's generator (VSRand makes a search repeatable); the
    // scoring runs on OpenMP threads, calling the image cost's
    // calculate_confidence and inq_colour_model_prob concurrently. False,
    // with a warning and the skeleton unchanged, without an image cost or
    // image, for a skeleton that is not the standard one, without the
    // forehead and chin pinned, with every joint pinned, or when the
    // prediction fails.
    bool update_next_skeleton_point(Skeleton& skeleton, const HLXVisionLib::VImage& image, bool thorough) const;

protected:
    // The log density given for input the model cannot score.
    static constexpr double no_log_prob = -1e30;

    // The selection of target over the rows that known leaves open (the
    // mask of a marginal of the conditional) into *selection. False, with
    // a warning naming where, when column, known and target are not vectors
    // of the model's length or the target selects no open row.
    bool target_selection(const HLXVisionLib::VArray& column, const HLXVisionLib::VArray& known,
                          const HLXVisionLib::VArray& target, const char* where,
                          HLXVisionLib::VArray* selection) const;
    // The rows of column that known leaves open and target selects, in order.
    static HLXVisionLib::VArray target_values(const HLXVisionLib::VArray& column, const HLXVisionLib::VArray& known,
                                              const HLXVisionLib::VArray& target);

private:
    // The completion of a standard skeleton; stop_when_complete gives the
    // early stop. Writes the points only on success.
    bool complete(Skeleton& skeleton, unsigned int width, unsigned int height, bool stop_when_complete,
                  HLXVisionLib::VPoint2DVec* completed) const;

    std::unique_ptr<SkeletonRepresentationBase> representation;
    unsigned int add_order_mode = 0;
    std::shared_ptr<SkeletonImageFeatureCostBase> image_cost;
};

}  // namespace BodySculpting
