// SkeletonImageFeatureCostBase: a trainable model component (a pipeline)
// that learns what the photograph looks like around each skeleton joint, so
// that a joint search can score candidate positions. It cuts grey patches
// oriented along the bone from a joint's parent, turns them into feature
// columns with its region descriptor, gathers positive examples (patches at
// the true joints of annotated training photographs) and null examples
// (patches at random positions around the parent joint) and hands them to a
// classifier, for training (one fold) or for k-fold cross-validation (more
// folds). At run time it also learns a colour model of the person from the
// joints already placed.
//
// The classifier (training from a feature matrix, the confidence of a
// descriptor and of a null example for a joint) and the region descriptor
// come from a derived class; the library ships none. Joint numbers j run
// from 0 (the chest) to 13 (the right ankle); the skeleton joint is j + 2,
// after the forehead and the chin.
//
// Training files (VFile, little-endian):
//   "bodymodels_images.bin" (load_training_data_full): a body-model
//     collection in its binary form, a list of images, then a list of image
//     indices, one per model (model k shows image number index k);
//   "bodymodelprojects/*.bin" (load_training_data): per file an image, then
//     the point list of the sixteen joint positions.
// A file that cannot be opened throws the file layer's VException
// ("Failed to open file: " and the path); one that cannot be read to its end
// warns, leaves the training set empty and gives false.
//
// Configuration element "optimise_image_descriptors_config": "number_of_folds",
// "results_directory", the three region size factors
// ("region_size_face_length_factor_chest_pelvis", ..._shoulder_hip",
// ..._elbow_wrist_knee_ankle") and "no_null_examples". Parameter element: an
// empty "SkeletonImagefeatureCostBaseParams".
//
// Threads: set_image, learn_colour_model and the training calls change the
// object and need it to themselves; calculate_confidence and
// inq_colour_model_prob only read it (a derived classifier must keep its
// confidence queries free of shared mutable state too), so the joint search
// calls them from several threads at once.
#pragma once

#include "BodySculpting/Skeleton/Skeleton.h"
#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Base/VString.h"
#include "HLXVisionLib/Features/VRegionDescriptorBase.h"
#include "HLXVisionLib/Geometry/VPoint2D.h"
#include "HLXVisionLib/Image/VImage.h"
#include "HLXVisionLib/Models/VProbModelMixGauss.h"
#include "HLXVisionLib/Processing/VPipelineBase.h"
#include "HLXVisionLib/Processing/VPipelineResults.h"

#include <opencv2/core.hpp>

#include <memory>
#include <vector>

namespace BodySculpting {

class SkeletonImageFeatureCostBase : public HLXVisionLib::VPipelineBase
{
public:
    // Joints the cost covers (chest to right ankle) and the arrays of the
    // training matrices (positive, then null, per joint).
    static constexpr unsigned int no_joints = 14;
    static constexpr unsigned int no_descriptor_arrays = 2 * no_joints;

    // Run-time use: the image and its grey form; one fold, one null example,
    // no colour model.
    explicit SkeletonImageFeatureCostBase(const HLXVisionLib::VImage& image);
    // Training use: four folds, five null examples, the training set of
    // "bodymodels_images.bin" in the working folder (the file layer throws
    // when it cannot be opened). The second argument, when there is one,
    // names the configuration file.
    explicit SkeletonImageFeatureCostBase(const std::vector<HLXVisionLib::VString>& arguments);
    ~SkeletonImageFeatureCostBase() override;

    // --- Component and pipeline -------------------------------------------------------
    unsigned int inq_opt_no_params() override { return 4; }
    bool update_from_opt_parameters() override;
    bool register_opt_parameters() override;
    // The component and sub-component names are the pipeline's ("Main
    // application").
    HLXVisionLib::VXmlNode write_config_to_xml(HLXVisionLib::VXmlDoc& doc) override;
    HLXVisionLib::VXmlNode write_params_to_xml(HLXVisionLib::VXmlDoc& doc, HLXVisionLib::VString path) override;
    // Missing settings keep their values; a number of folds or of null
    // examples below 1 warns and keeps the old one (false).
    bool read_config_from_xml(const HLXVisionLib::VXmlNode& node) override;
    // Nothing to read: true.
    bool read_params_from_xml(const HLXVisionLib::VXmlNode& node) override;
    bool inq_needs_training() override { return true; }
    // The cost has no components to choose and no options.
    bool create_pipeline_components(const std::vector<HLXVisionLib::VString>&) override { return true; }
    void add_pipeline_options() override {}
    // With one fold: every example that is not excluded, the positive ones
    // labelled 0 ... 13 by joint and the null ones 14 ... 27, handed to the
    // classifier; its result. With more folds nothing is trained (true).
    bool train() override;
    // With more than one fold: the cross-validation of the training set,
    // scored 0.75 x positive accuracy + 0.25 x negative accuracy with the
    // results "Positive example accuracy" and "Negative example accuracy".
    // With one fold an empty result.
    HLXVisionLib::VPipelineResults run_pipeline() override;

    // --- Training data ----------------------------------------------------------------
    // "bodymodels_images.bin": joints outside the image, and joints whose
    // bone's curves are mostly hidden at that end, are excluded.
    bool load_training_data_full(const HLXVisionLib::VString& path);
    // Every "*.bin" of the folder: joints outside the image are excluded.
    bool load_training_data(const HLXVisionLib::VString& folder);
    unsigned int inq_no_training_examples() const { return static_cast<unsigned int>(training_images.size()); }
    const std::vector<HLXVisionLib::VImage>& inq_training_images() const { return training_images; }
    const std::vector<Skeleton>& inq_training_skeletons() const { return training_skeletons; }
    // Per example, 16 values (one per skeleton joint): 1 excluded, 0 used.
    const std::vector<HLXVisionLib::VArray>& inq_training_exclusion_masks() const { return exclusion_masks; }
    // Replaces the training set; the lists must pair up (else a warning,
    // nothing changed, false).
    bool set_training_data(const std::vector<HLXVisionLib::VImage>& images, const std::vector<Skeleton>& skeletons,
                           const std::vector<HLXVisionLib::VArray>& exclusion);

    // --- Patches and descriptors ------------------------------------------------------
    // Grey patches of the descriptor's region size (rows x columns of the
    // region); empty, with a warning, without a descriptor, for a region
    // smaller than a pixel, a joint number outside 0 ... 13 or a skeleton
    // without the joint or its parent. Pixels outside the image are 0.
    // An axis-aligned square of side F x factor j centred on the point (F
    // the forehead-chin distance).
    HLXVisionLib::VArray calculate_image_patch(const HLXVisionLib::VPoint2D& point, int j,
                                               const Skeleton& skeleton) const;
    // The same square turned to the angle from the point to the parent.
    HLXVisionLib::VArray calculate_oriented_image_patch(const HLXVisionLib::VPoint2D& point, int j,
                                                        const Skeleton& skeleton) const;
    // The rectangle over the bone from the parent P to the point: centred on
    // their midpoint, 2 |P - point| long, (region height / region width) x
    // as much wide, at the angle from the point to P.
    HLXVisionLib::VArray calculate_oriented_image_patch_mid(const HLXVisionLib::VPoint2D& point, int j,
                                                            const Skeleton& skeleton) const;
    // The descriptor of the mid patch; empty when there is no patch.
    HLXVisionLib::VArray calculate_feature_descriptor(const HLXVisionLib::VPoint2D& point, int j,
                                                      const Skeleton& skeleton) const;
    // The classifier's confidence that the mid patch shows joint j; 0 when
    // there is no descriptor.
    virtual double calculate_confidence(const HLXVisionLib::VPoint2D& point, int j, const Skeleton& skeleton) const;

    // The 28 training arrays, descriptor length rows each: for joints 0 ...
    // 13 one column per example at the true joint, then for the same joints
    // no_null_examples columns per example (example x no_null_examples + k)
    // at random points around the parent. Columns of excluded joints stay 0.
    // Draws from the calling thread's generator. Empty without a descriptor.
    std::vector<HLXVisionLib::VArray> extract_training_descriptor_features_null() const;
    // The first 14 arrays only.
    std::vector<HLXVisionLib::VArray> extract_training_descriptor_features() const;
    // Per array, the examples not excluded in a random order, cut into the
    // folds; for each fold the classifier is trained on the others and
    // tested on it. pos: the mean confidence of the positive examples for
    // their joint; neg: the mean of 1 - the null confidence of the null
    // examples. False, with a warning, for fewer than 28 arrays or a fold
    // count below 2; a fold whose training fails is not tested.
    bool perform_cross_validation(const std::vector<HLXVisionLib::VArray>& descriptors, double* pos, double* neg);

    // --- Run time ---------------------------------------------------------------------
    // Replaces the image and its grey form (the colour model stays).
    void set_image(const HLXVisionLib::VImage& image);
    const HLXVisionLib::VImage& inq_image() const { return image; }
    // A two-component full Gaussian mixture over the colours of the 5 x 5
    // squares around every joint from the chin on that is pinned or not
    // moveable, and around the midpoint of forehead and chin. False, with a
    // warning and the old model kept, when the samples cannot be fitted.
    bool learn_colour_model(const Skeleton& skeleton);
    bool inq_has_colour_model() const { return colour_model != nullptr; }
    const HLXVisionLib::VProbModelMixGauss* inq_colour_model() const { return colour_model.get(); }
    // The log of the mean likelihood of the colours of the 5 x 5 square
    // centred on the point; 0 without a colour model, -1e30 when the square
    // lies outside the image.
    virtual double inq_colour_model_prob(const HLXVisionLib::VPoint2D& point) const;

    // --- Settings ---------------------------------------------------------------------
    // a for "chest" and "pelvis"; b for the shoulders and hips; c for the
    // elbows, wrists, knees and ankles.
    void set_region_size_face_length_factors(double a, double b, double c);
    const HLXVisionLib::VArray& inq_region_size_factors() const { return region_size_factors; }
    void set_feature_descriptor(std::shared_ptr<HLXVisionLib::VRegionDescriptorBase> descriptor);
    const std::shared_ptr<HLXVisionLib::VRegionDescriptorBase>& inq_feature_descriptor() const
    {
        return feature_descriptor;
    }
    int inq_number_of_folds() const { return number_of_folds; }
    void set_number_of_folds(int n);
    int inq_no_null_examples() const { return no_null_examples; }
    void set_no_null_examples(int n);
    int inq_colour_patch_size() const { return colour_patch_size; }
    // The base's folder for results (XML "results_directory").
    HLXVisionLib::VString results_directory;

protected:
    // The classifier of a derived class: training from a feature matrix (one
    // column per example) and a 1 x N label row (0 ... 27), the confidence
    // of a descriptor for joint j and that of a null example for joint j.
    // The two confidences are called from several threads at once.
    virtual bool train_classifier(const HLXVisionLib::VArray& features, const HLXVisionLib::VArray& labels) = 0;
    virtual double inq_descriptor_confidence(const HLXVisionLib::VArray& descriptor, int j) const = 0;
    virtual double inq_null_confidence(const HLXVisionLib::VArray& descriptor, int j) const = 0;

private:
    // Patch sampling of the grey image g through the rectangle (centre,
    // width along angle, height across) onto the region; all 0 for an empty
    // g; empty with a warning when no patch can be cut.
    HLXVisionLib::VArray sample_patch(const cv::Mat& g, const HLXVisionLib::VPoint2D& centre, double width,
                                      double height, double angle, const char* who) const;
    // The square patch of calculate_image_patch (angle 0, the point's own
    // position tested) or of calculate_oriented_image_patch (turned to the
    // parent, the joint's position tested), warning in who's name.
    HLXVisionLib::VArray square_patch(const HLXVisionLib::VPoint2D& point, int j, const Skeleton& skeleton,
                                      bool oriented, const char* who) const;
    // The mid patch of the point in g.
    HLXVisionLib::VArray mid_patch(const cv::Mat& g, const HLXVisionLib::VPoint2D& point, int j,
                                   const Skeleton& skeleton, const char* who) const;
    // The descriptor of a patch as a column of the descriptor's length;
    // empty for an empty patch or a descriptor of another length.
    HLXVisionLib::VArray describe(const HLXVisionLib::VArray& patch) const;
    // The joint j + 2 and its parent in the skeleton, and the face length;
    // false with a warning when missing.
    bool joint_and_parent(int j, const Skeleton& skeleton, const char* who, HLXVisionLib::VPoint2D* joint,
                          HLXVisionLib::VPoint2D* parent, double* face) const;
    // The training arrays, with the null ones when asked.
    std::vector<HLXVisionLib::VArray> extract_features(bool with_null) const;
    // Whether example e's joint j + 2 is excluded.
    bool excluded(unsigned int e, int j) const;
    // The columns of training array a (of cols columns) whose example's
    // joint is not excluded.
    std::vector<unsigned int> usable_columns(unsigned int a, unsigned int cols) const;
    // Exclusion by the loaders' image bounds test.
    static HLXVisionLib::VArray bounds_exclusion(const Skeleton& skeleton, const HLXVisionLib::VImage& image);
    // The colours (3 x n) of the pixels of the colour square centred on the
    // point that lie in the image; empty when none does.
    HLXVisionLib::VArray colour_samples(const HLXVisionLib::VPoint2D& centre) const;
    void clear_training_data();

    HLXVisionLib::VImage image;
    HLXVisionLib::VArray region_size_factors;
    cv::Mat grey;
    int number_of_folds = 1;
    std::vector<HLXVisionLib::VImage> training_images;
    std::vector<Skeleton> training_skeletons;
    std::vector<HLXVisionLib::VArray> exclusion_masks;
    std::shared_ptr<HLXVisionLib::VRegionDescriptorBase> feature_descriptor;
    int no_null_examples = 1;
    std::unique_ptr<HLXVisionLib::VProbModelMixGauss> colour_model;
    int colour_patch_size = 5;
};

}  // namespace BodySculpting
