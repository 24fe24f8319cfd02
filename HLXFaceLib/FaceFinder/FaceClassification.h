// FaceClassification: one face classifier's feature path and model: an
// aligned grey face template is resized by scale, cut to the centred
// crop_fraction of its width and height, made grey when it is RGB, passed
// through the named preprocessing chain and described by a cross-correlation
// region descriptor; a boosted logistic classifier scores the column.
//
//   FaceClassification c;
//   c.initialise_classifier("VClassifyLogBoostRBFProj");
//   c.initialise_preprocessing_chain("blur_uchar");
//   c.initialise_cross_corr_uchar(folder + "fc3_uchar.bin");
//   double p = c.classify_one(template_array);  // probability of class 1
//
// The chain and the descriptor are made on first use. Not for two threads
// at once (the chain keeps its stage outputs).
#pragma once

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Base/VString.h"

#include <memory>

namespace HLXVisionLib {
class VClassifyBase;
class VPreProcChain;
class VRegionDescriptorCrossCorrBase;
}  // namespace HLXVisionLib

namespace HLXFaceLib {

class FaceClassification
{
public:
    FaceClassification();
    virtual ~FaceClassification();

    // Replaces the classifier by a new one of the registered kind (empty for
    // an unknown kind) and returns it.
    std::shared_ptr<HLXVisionLib::VClassifyBase> initialise_classifier(const HLXVisionLib::VString& type);
    // Makes the chain when there is none, then loads the description.
    bool initialise_preprocessing_chain(const HLXVisionLib::VString& name);
    // Make the double (respectively 8-bit) descriptor when there is no
    // descriptor yet (one of either kind stays), then load its file.
    bool initialise_cross_corr(const HLXVisionLib::VString& path);
    bool initialise_cross_corr_uchar(const HLXVisionLib::VString& path);

    // The steps of a model read from a folder (with its slash): a new
    // "VClassifyLogBoostRBFProj" loaded from classifier_file, then the
    // chain, then the descriptor from descriptor_file (the 8-bit kind when
    // the name holds "uchar"); false at the first step that fails, and
    // when the descriptor's region is not what the preprocessed 64 x 74
    // template gives or the classifier's input is not the descriptor's
    // length.
    bool load_model(const HLXVisionLib::VString& folder, const HLXVisionLib::VString& classifier_file,
                    const HLXVisionLib::VString& chain, const HLXVisionLib::VString& descriptor_file);
    // The folder name with a slash appended when it has none.
    static HLXVisionLib::VString s_with_slash(const HLXVisionLib::VString& folder);

    // The template as the descriptor sees it: resized, cropped, grey and
    // through the chain; empty (with a warning) for an empty template or
    // without a chain. Training tools describe what this gives.
    HLXVisionLib::VArray preprocess(HLXVisionLib::VArray image);
    // The feature column of a template: the descriptor of preprocess; empty
    // (with a warning) for an empty template or without a chain or
    // descriptor.
    virtual HLXVisionLib::VArray process_image(HLXVisionLib::VArray image);
    // The classifier's probability of class 1 for the template; 0.5 (with a
    // warning) without a classifier or for a template that gives no
    // features.
    double classify_one(const HLXVisionLib::VArray& image);

    void set_scale(double s) { scale = s; }
    double inq_scale() const { return scale; }
    void set_crop_fraction(double f) { crop_fraction = f; }
    double inq_crop_fraction() const { return crop_fraction; }
    const std::shared_ptr<HLXVisionLib::VClassifyBase>& inq_classifier() const { return classifier; }
    const std::shared_ptr<HLXVisionLib::VPreProcChain>& inq_preprocessing_chain() const { return preprocessing_chain; }
    const std::shared_ptr<HLXVisionLib::VRegionDescriptorCrossCorrBase>& inq_descriptor() const { return descriptor; }

private:
    std::shared_ptr<HLXVisionLib::VClassifyBase> classifier;
    std::shared_ptr<HLXVisionLib::VPreProcChain> preprocessing_chain;
    std::shared_ptr<HLXVisionLib::VRegionDescriptorCrossCorrBase> descriptor;
    double scale = 1.0;
    double crop_fraction = 1.0;
};

}  // namespace HLXFaceLib
