// MouthClosedClassifier: decides from a face's 77 internal feature points
// and the photograph whether the mouth is closed. The mouth is mapped into
// the lip finder's canonical 100 x 80 image, a feature column is built from
// the lip points and a lip colour model, and a bag of 20 logistic-regression
// members (VClassifyLogRegBagging, files "mcc_trained_<i>.bin" in the
// folder given to init) scores it; a probability above 0.624895 means
// closed.
//
// Feature column (canonical frame, y downwards), 37 entries:
//   2   y of the corners 59 and 65
//   1   the colour model's mouth-opening score
//   1   the mouth interior's area, 1 the lips' area
//   18  the colour parameters (three L*a*b* means and standard deviations)
//       of the top lip, the mouth interior and the bottom lip, each block
//       kept at 6 entries (zeros for a region without a model, so that
//       every column has one length)
//   14  vertical gaps y(a) - y(b) for (66, 71), (61, 68), (69, 75), (67, 70),
//       (62, 67), (70, 74), (68, 69), (63, 66), (71, 73), (60, 76), (61, 75),
//       (62, 74), (63, 73), (64, 72)
// The colour model is trained as an open mouth on the points whose inner
// lips are pushed one pixel apart, so the interior region always exists.
//
// The class is also a pipeline (VPipelineBase) for training tools; its
// pipeline operations are the placeholders the tools expect (training and
// running give nothing).
//
//   auto classifier = std::make_shared<MouthClosedClassifier>();
//   if (classifier->init(data_folder + "/mcc"))
//       MouthClosedClassifierBase::set_global(classifier);
//
// Before init(folder) succeeded, for fewer than 77 points, an empty image
// or a mouth the canonical map cannot be made for, inq_mouth_closed answers
// false (open). inq_mouth_closed works on a clone of the classifier, so
// concurrent calls share nothing.
#pragma once

#include "HLXFaceLib/FaceFinder/MouthClosedClassifierBase.h"
#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Processing/VPipelineBase.h"

#include <memory>
#include <vector>

namespace HLXVisionLib {
class VClassifyBinaryBase;
}

namespace HLXFaceLib {

class MouthClosedClassifier : public HLXVisionLib::VPipelineBase, public MouthClosedClassifierBase
{
public:
    static constexpr unsigned int s_no_features = 37;
    static constexpr unsigned int s_color_block = 6;
    static constexpr double s_closed_threshold = 0.624895;

    MouthClosedClassifier();
    // The same, then the pipeline's command line.
    explicit MouthClosedClassifier(const std::vector<HLXVisionLib::VString>& arguments);
    ~MouthClosedClassifier() override;

    // Fields back to their constructor values, the classifier released.
    void init();
    // A bag of 20 members from folder ("/" appended) + "mcc_trained_<i>.bin".
    bool init(const HLXVisionLib::VString& folder) override;
    bool inq_mouth_closed(const HLXVisionLib::VPoint2DVec& points, const HLXVisionLib::VImage& image) const override;
    // The probability of a closed mouth (0 before init succeeded, or for a
    // mouth it cannot map), the feature column through features when given.
    double inq_closed_probability(const HLXVisionLib::VPoint2DVec& points, const HLXVisionLib::VImage& image,
                                  HLXVisionLib::VArray* features = nullptr) const;
    // Closed when the probability is above the threshold; equal is open.
    static bool s_closed_from_probability(double p) { return p > s_closed_threshold; }

    // The canonical 100 x 80 mouth image and points; empty for a mouth the
    // map cannot be made for.
    HLXVisionLib::VImage preprocess_image(const HLXVisionLib::VPoint2DVec& points, const HLXVisionLib::VImage& image,
                                          HLXVisionLib::VPoint2DVec* canonical_points) const;
    // The feature column; empty, with a warning, for fewer than 77 points.
    HLXVisionLib::VArray create_classification_features(const HLXVisionLib::VPoint2DVec& canonical_points,
                                                        const HLXVisionLib::VImage& canonical_image) const;
    // One column per sample, rows the length of sample 0's column; counts
    // that differ, or a sample whose column has another length, fail the
    // call (empty, a warning).
    HLXVisionLib::VArray create_classification_features(const std::vector<HLXVisionLib::VPoint2DVec>& points,
                                                        const std::vector<HLXVisionLib::VImage>& images) const;

    bool inq_loaded() const { return loaded; }
    int inq_color_error_margin() const { return color_error_margin; }
    const std::shared_ptr<HLXVisionLib::VClassifyBinaryBase>& inq_classifier() const { return classifier; }

    // --- Pipeline operations (training tools) ----------------------------------
    HLXVisionLib::VString inq_sub_component_name() const override;
    unsigned int inq_opt_no_params() override { return 2; }
    bool update_from_opt_parameters() override { return true; }
    // "sim_transform" over 0 .. 1 and "color_error_margin" over 0 .. 7, steps
    // of 1, each starting at a random value of its grid.
    bool register_opt_parameters() override;
    // An empty "MouthClosedClassifier" element.
    HLXVisionLib::VXmlNode write_config_to_xml(HLXVisionLib::VXmlDoc& doc) override;
    bool read_config_from_xml(const HLXVisionLib::VXmlNode& node) override;
    bool train() override;
    bool inq_needs_training() override { return false; }
    HLXVisionLib::VPipelineResults run_pipeline() override;
    HLXVisionLib::VPipelineResults apply_pipeline() override;
    // The base's load; then the first component after this pipeline becomes
    // the classifier when it is a binary classifier (else none).
    bool load_pipeline(const HLXVisionLib::VString& file, bool read_params) override;
    // Adds itself, then a new binary classifier of the kind options[0].
    bool create_pipeline_components(const std::vector<HLXVisionLib::VString>& options) override;
    // "Classifier Type" over the binary classifier kinds.
    void add_pipeline_options() override;
    int perform_k_fold_crossvalidation() { return 0; }
    void load_train_eval_data() {}

private:
    std::shared_ptr<HLXVisionLib::VClassifyBinaryBase> classifier;
    int color_error_margin = 3;
    double closed_threshold = s_closed_threshold;
    bool loaded = false;
};

}  // namespace HLXFaceLib
