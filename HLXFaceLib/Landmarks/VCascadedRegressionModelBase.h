// VCascadedRegressionModelBase: a landmark cascade. Each iteration measures
// pose-indexed features of a face crop at the current points, optionally
// reduces their dimension, and adds the prediction of linear regressors to
// the points. The kinds (frontal, multi-yaw, refiner, updater) hold the
// per-iteration parts; this base crops the photograph, runs the iterations
// on one or several results and reads and writes the shared parts of the
// model file (little-endian; lists are an int32 count and that many bodies).
//
// During an update the points are in unit crop coordinates (the crop spans
// 0 to 1); the caller converts. Models are read once and then shared
// read-only: nothing here changes a model after reading.
//
// resample_image_for_ff cuts the square patch a face model (or the
// face-point network) works on out of a photograph: the rotated rectangle
// resampled onto size x size pixels, anti-aliased by a Gaussian whose width
// is the sampling step divided by sigma_div (2.355 for the installed
// models).
#pragma once

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Base/VString.h"
#include "HLXVisionLib/Geometry/VPoint2DVec.h"
#include "HLXVisionLib/Geometry/VRect.h"
#include "HLXVisionLib/Image/VImage.h"
#include "HLXVisionLib/Transforms/VTransform2DSim.h"

#include <memory>
#include <vector>

namespace HLXVisionLib {
class VDimRedBase;
class VFile;
class VRegressMultiPredBase;
}  // namespace HLXVisionLib

namespace HLXFaceLib {

class VCascadedRegressionResult;
class VFaceResult;
class VPoseIndexedFeaturesBase;
class VPoseIndexedFeaturesStateBase;

class VCascadedRegressionModelBase
{
public:
    using ResultPtr = std::shared_ptr<VCascadedRegressionResult>;
    using Results = std::vector<ResultPtr>;
    using DimRedList = std::vector<std::shared_ptr<HLXVisionLib::VDimRedBase>>;
    using RegressorList = std::vector<std::shared_ptr<HLXVisionLib::VRegressMultiPredBase>>;
    using FeaturesList = std::vector<std::shared_ptr<VPoseIndexedFeaturesBase>>;

    // Type tags of the model file.
    enum ModelType { FRONTAL = 0, REFINER = 1, MULTI_YAW = 2, UPDATER = 3 };

    VCascadedRegressionModelBase();
    VCascadedRegressionModelBase(const VCascadedRegressionModelBase&) = default;
    VCascadedRegressionModelBase& operator=(const VCascadedRegressionModelBase&) = default;
    virtual ~VCascadedRegressionModelBase();

    // --- The cascade ----------------------------------------------------------
    // min(inq_max_itr(), no_itr) iterations on the result (unit crop
    // coordinates), one feature state per crop width reused between them;
    // the last state is returned. update_out is not written.
    virtual std::shared_ptr<VPoseIndexedFeaturesStateBase> update_face_result(ResultPtr result,
                                                                              const HLXVisionLib::VImage& crop,
                                                                              unsigned no_itr,
                                                                              HLXVisionLib::VArray* update_out) const;
    // The same on several results of one crop at once: one shared state in
    // fast mode, the results of each iteration in parallel (static OpenMP
    // schedule). An empty list with at least one iteration throws
    // std::out_of_range.
    virtual void update_face_results(Results* results, const HLXVisionLib::VImage& crop, unsigned no_itr) const;
    // The crop_size x crop_size grey crop of the rectangle scaled by
    // rect_scale, 3x3-blurred when preprocess_flag is set; sim_out (when
    // given) receives the map from image to crop pixels.
    virtual HLXVisionLib::VImage inq_cropped_image(const HLXVisionLib::VRect& rect,
                                                   const VCascadedRegressionResult& result,
                                                   const HLXVisionLib::VImage& image,
                                                   HLXVisionLib::VTransform2DSim* sim_out) const;
    virtual ResultPtr init_average_face_points_from_face_detection(const VFaceResult& face) const = 0;
    virtual unsigned inq_max_itr() const = 0;
    // The body after the type tag; false at the first item that fails.
    virtual bool read(HLXVisionLib::VFile* file) = 0;
    // The body after the type tag, in the layout read takes.
    virtual bool write_body(HLXVisionLib::VFile* file) const = 0;
    virtual ModelType inq_model_type() const = 0;
    virtual HLXVisionLib::VString inq_modelname() const = 0;
    // From the six sparse points (eye corners, nose tip, mouth corners, top
    // of the upper lip) when the model is sparse or the result holds ten
    // points, else from the 49-point set.
    virtual HLXVisionLib::VRect inq_rect_from_features(const VCascadedRegressionResult& result) const;
    virtual bool inq_is_sparse() const = 0;
    virtual std::shared_ptr<const VPoseIndexedFeaturesBase> inq_features(const VCascadedRegressionResult& result,
                                                                         unsigned itr) const = 0;
    virtual RegressorList inq_regressors(const VCascadedRegressionResult& result, unsigned itr,
                                         HLXVisionLib::VArray* weights) const = 0;
    // Null: no reduction.
    virtual std::shared_ptr<const HLXVisionLib::VDimRedBase> inq_dim_red(const VCascadedRegressionResult& result,
                                                                         unsigned itr) const;
    // update read as (dx, dy) pairs added to the points; an update of
    // another length than the points warns and leaves them.
    virtual void update_face_parameters_from_regression(ResultPtr result, const HLXVisionLib::VArray& update,
                                                        unsigned itr) const;
    // In-place 3x3 mean filter.
    virtual void preprocess_image(HLXVisionLib::VImage* crop) const;

    // The type tag, then the body.
    bool write(HLXVisionLib::VFile* file) const;

    // One iteration: features, the shape appended when shape_features_flag
    // is set, the reduction, the first regressor's prediction (weighted by
    // the first weight when there are several regressors and weights) plus
    // every further regressor whose weight is above 0.05, weighted. Features
    // that do not fit the reduction or regressor leave the points (the
    // services warn).
    void update_face_params_itr(ResultPtr result, unsigned itr,
                                const std::shared_ptr<const VPoseIndexedFeaturesStateBase>& state,
                                HLXVisionLib::VArray* scratch) const;
    // count results of the mean shape in rectangles perturbed by
    // inq_perturb_rect (0.07, 0.07, 0.1) from the library's generator.
    Results inq_initial_parameters(const HLXVisionLib::VRect& rect, int count) const;
    // Crops once for all results (from the first result), maps their points
    // to unit crop coordinates, runs the whole cascade on them and returns
    // the map back to image pixels; the results stay in crop units. An
    // empty list throws std::out_of_range; a crop that fails warns, leaves
    // the points and returns the identity.
    HLXVisionLib::VTransform2DSim update_face_results(Results* results, const HLXVisionLib::VRect& rect,
                                                      const HLXVisionLib::VImage& image) const;

    // --- The sparse ten-point set ---------------------------------------------
    static unsigned inq_no_sparse_points() { return 10; }
    // 49 x 1: 1 at external points 0, 6, 22, 23, 24, 25, 37, 38, 39, 40.
    static HLXVisionLib::VArray inq_sparse_pointset_mask();
    // 49 unset points with the k-th sparse point at the k-th marked index.
    static HLXVisionLib::VPoint2DVec convert_sparse_pointset_to_full(const HLXVisionLib::VPoint2DVec& sparse);

    // --- Lists of the model file ----------------------------------------------
    // Each clears the list, reads a count and that many bodies. A count that
    // cannot be read, or below 1, leaves the list empty and answers the
    // count's status; a count larger than the bytes left could hold, or than
    // max_list_count, fails at once; a body that fails ends the list, false.
    static bool read_dim_red_vec(HLXVisionLib::VFile* file, DimRedList* list);
    static bool read_regressor_vec(HLXVisionLib::VFile* file, RegressorList* list);
    static bool read_features_vec(HLXVisionLib::VFile* file, FeaturesList* list);
    // The count and the bodies; entries of other kinds than the file holds
    // fail.
    static bool write_dim_red_vec(HLXVisionLib::VFile* file, const DimRedList& list);
    static bool write_regressor_vec(HLXVisionLib::VFile* file, const RegressorList& list);
    static bool write_features_vec(HLXVisionLib::VFile* file, const FeaturesList& list);
    static constexpr int max_list_count = 100000;

    // With f = rect width / size (image pixels per patch pixel):
    // - f below 2: the whole image blurred with sigma f / sigma_div, then
    //   mapped by the similarity from rect onto the size x size square;
    // - f of 2 or more: the rectangle widened by (size + 2) / size sampled
    //   on (2 size + 4)^2 pixels, that small image blurred with sigma
    //   2 / sigma_div, and every second pixel kept from the third on.
    // Pixels outside the image are 0; the patch has the image's layers. An
    // empty image, a size out of range, a rectangle without area or centre,
    // or a sigma_div that is not positive warn and give an empty image.
    static HLXVisionLib::VImage resample_image_for_ff(const HLXVisionLib::VImage& image,
                                                      const HLXVisionLib::VRect& rect, int size, double sigma_div);

    // The largest patch side resample_image_for_ff makes.
    static constexpr int max_patch_size = 8192;

    // --- Settings ---------------------------------------------------------------
    unsigned inq_crop_size() const { return crop_size; }
    void set_crop_size(unsigned s) { crop_size = s; }
    double inq_rect_scale() const { return rect_scale; }
    void set_rect_scale(double s) { rect_scale = s; }
    bool inq_preprocess_flag() const { return preprocess_flag; }
    void set_preprocess_flag(bool f) { preprocess_flag = f; }
    bool inq_shape_features_flag() const { return shape_features_flag; }
    void set_shape_features_flag(bool f) { shape_features_flag = f; }

protected:
    // Reads and writes rect_scale, shape_features_flag, crop_size and
    // preprocess_flag in that order.
    bool read_settings(HLXVisionLib::VFile* file);
    bool write_settings(HLXVisionLib::VFile* file) const;

    unsigned crop_size = 0;
    double rect_scale = 1.0;
    bool preprocess_flag = false;
    bool shape_features_flag = false;
};

}  // namespace HLXFaceLib
