/*
 * Turns a face template into the probability of class 1 and loads the parts that needs. load_model
 * sets up a classifier, a preprocessing chain and a descriptor, then sends a template-sized array
 * through preprocess to check that their sizes agree. classify_one later takes the same path:
 * process_image calls preprocess, describes what it gives, and the classifier scores the features.
 * An empty array is the failure signal along that path, and classify_one turns it into the
 * undecided 0.5.
 */
#include "HLXFaceLib/FaceFinder/FaceClassification.h"

#include "HLXFaceLib/FaceFinder/FaceTemplateAlignment.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Features/VRegionDescriptorCrossCorr.h"
#include "HLXVisionLib/Features/VRegionDescriptorCrossCorrUChar.h"
#include "HLXVisionLib/Geometry/VRect.h"
#include "HLXVisionLib/Learning/VClassifyBase.h"
#include "HLXVisionLib/Learning/VClassifyLogBoostRBFProj.h"
#include "HLXVisionLib/Processing/VPreProcChain.h"

#include <string>

using HLXVisionLib::VArray;
using HLXVisionLib::VString;

namespace HLXFaceLib {

FaceClassification::FaceClassification() = default;

FaceClassification::~FaceClassification() = default;

std::shared_ptr<HLXVisionLib::VClassifyBase> FaceClassification::initialise_classifier(const VString& type)
{
    classifier = HLXVisionLib::VClassifyBase::new_instance(type);
    return classifier;
}

bool FaceClassification::initialise_preprocessing_chain(const VString& name)
{
    // A second call loads the new description into the existing chain object, so holders of the
    // shared pointer see the change too.
    if (!preprocessing_chain)
        preprocessing_chain = std::make_shared<HLXVisionLib::VPreProcChain>();
    return preprocessing_chain->initialise(name);
}

bool FaceClassification::initialise_cross_corr(const VString& path)
{
    if (!descriptor)
        descriptor = std::make_shared<HLXVisionLib::VRegionDescriptorCrossCorr>();
    return descriptor->load(path);
}

bool FaceClassification::initialise_cross_corr_uchar(const VString& path)
{
    if (!descriptor)
        descriptor = std::make_shared<HLXVisionLib::VRegionDescriptorCrossCorrUChar>();
    return descriptor->load(path);
}

bool FaceClassification::load_model(const VString& folder, const VString& classifier_file, const VString& chain,
                                    const VString& descriptor_file)
{
    // load and inq_D are called on the concrete type, hence the cast; it gives null when the
    // factory made nothing or another kind, and the test below then ends the load.
    const auto boosted =
        std::dynamic_pointer_cast<HLXVisionLib::VClassifyLogBoostRBFProj>(initialise_classifier("VClassifyLogBoostRBFProj"));
    if (!boosted || !boosted->load(folder + classifier_file))
        return false;
    if (!initialise_preprocessing_chain(chain))
        return false;
    // The name alone picks the kind: "fc3_uchar.bin" takes the 8-bit loader, "fc3.bin" the double
    // one.
    const bool loaded = descriptor_file.inq_contains("uchar") ? initialise_cross_corr_uchar(folder + descriptor_file)
                                                              : initialise_cross_corr(folder + descriptor_file);
    if (!loaded)
        return false;
    // The files must fit together and fit the templates: a descriptor
    // learned on regions of another size, or a classifier of another input
    // length, could never score a face.
    const VArray region =
        preprocess(VArray(unsigned(FaceTemplateAlignment::height), unsigned(FaceTemplateAlignment::width)));
    // Only the size of region matters here, not its pixels. It depends on the current scale and
    // crop_fraction, so set both before load_model; changing them afterwards makes this check
    // void.
    if (int(region.inq_no_cols()) != descriptor->inq_region_width() ||
        int(region.inq_no_rows()) != descriptor->inq_region_height() ||
        boosted->inq_D() != descriptor->inq_descriptor_length()) {
        VWarn(VString("FaceClassification::load_model -- ") + folder + classifier_file + VString(" and ") +
              descriptor_file + VString(" do not fit the face templates\n"));
        // The parts loaded so far stay in the object, so a caller has to heed the false:
        // classify_one does not know that the load failed.
        return false;
    }
    return true;
}

VString FaceClassification::s_with_slash(const VString& folder)
{
    const std::string f = folder.to_std_string();
    return (!f.empty() && f.back() == '/') ? folder : folder + VString("/");
}

VArray FaceClassification::preprocess(VArray a)
{
    if (a.inq_is_empty()) {
        VWarn("FaceClassification::preprocess -- the template is empty\n");
        return VArray();
    }
    if (!preprocessing_chain) {
        VWarn("FaceClassification::preprocess -- no preprocessing chain\n");
        return VArray();
    }
    // The crop comes after the resize, so its fraction applies to the scaled size: a width of 64
    // with scale 0.5 and crop_fraction 0.75 becomes 32, then 24.
    a.resize(scale);
    if (crop_fraction != 1.0) {
        HLXVisionLib::VRect r(a);
        r.width *= crop_fraction;
        r.height *= crop_fraction;
        a = a.inq_cut_out_rect(r);
    }
    if (a.inq_no_layers() == 3)
        a.rgb_to_gray();
    // Tested again because a small scale or crop_fraction can leave no pixels of a template that
    // was not empty on entry.
    if (a.inq_is_empty()) {
        VWarn("FaceClassification::preprocess -- nothing is left of the template\n");
        return VArray();
    }
    return preprocessing_chain->apply(a);
}

VArray FaceClassification::process_image(VArray a)
{
    if (!descriptor) {
        VWarn("FaceClassification::process_image -- no descriptor\n");
        return VArray();
    }
    a = preprocess(a);
    if (a.inq_is_empty())
        return VArray();
    return descriptor->compute(a);
}

double FaceClassification::classify_one(const VArray& image)
{
    if (!classifier) {
        VWarn("FaceClassification::classify_one -- no classifier\n");
        return 0.5;
    }
    // process_image is virtual, so a derived class can supply other features and still be scored
    // here; their length must suit the classifier.
    const VArray features = process_image(image);
    if (features.inq_is_empty())
        return 0.5;
    const VArray p = classifier->classify_one(features);
    // Element 1 is read next, so a shorter answer counts as undecided. For probabilities 0.3 and
    // 0.7 the result is 0.7.
    if (p.inq_no_elements() < 2)
        return 0.5;
    return p.inq_data_ptr()[1];
}

}  // namespace HLXFaceLib
