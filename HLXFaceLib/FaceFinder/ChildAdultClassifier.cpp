/*
 * Scores a face as adult by one of two routes, fixed at initialisation. Model files that load give
 * the first: the face is aligned to a template by its eye points, and the template and its mirror
 * image are classified and averaged. Otherwise a shared age estimator, if it has its network,
 * turns an age into a probability. classify asks the estimator first whenever one is set.
 */
#include "HLXFaceLib/FaceFinder/ChildAdultClassifier.h"

#include "HLXFaceLib/FaceFinder/EyeCropAttributes.h"
#include "HLXFaceLib/FaceFinder/FaceTemplateAlignment.h"
#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Base/VDir.h"
#include "HLXVisionLib/Base/VWarn.h"

#include <utility>

using HLXVisionLib::VArray;
using HLXVisionLib::VImage;
using HLXVisionLib::VPoint2D;
using HLXVisionLib::VString;

namespace HLXFaceLib {

ChildAdultClassifier::ChildAdultClassifier(const VString& folder, const std::vector<VString>& files,
                                           std::shared_ptr<EyeCropAttributes> attributes)
{
    initialise(folder, files, std::move(attributes));
}

ChildAdultClassifier::~ChildAdultClassifier() = default;

bool ChildAdultClassifier::initialise(const VString& folder, const std::vector<VString>& files,
                                      std::shared_ptr<EyeCropAttributes> attributes)
{
    classification = std::make_shared<FaceClassification>();
    // Dropped before loading because classify prefers a set estimator: one left from an earlier
    // call would answer in place of newly loaded files.
    estimator.reset();
    initialised = load_pipeline_presets(folder, files);
    if (!initialised) {
        // Without a shared estimator one is made for the parent folder, so a model folder data/c
        // looks in data.
        if (!attributes)
            attributes = std::make_shared<EyeCropAttributes>(EyeCropAttributes::s_data_folder_of(folder));
        if (attributes->inq_age_installed()) {
            estimator = attributes;
            initialised = true;
        }
    }
    return initialised;
}

bool ChildAdultClassifier::load_pipeline_presets(const VString& folder_in, const std::vector<VString>& files)
{
    const VString folder = FaceClassification::s_with_slash(folder_in);
    if (!HLXVisionLib::VDir::exists(folder) || files.size() != 2)
        return false;
    if (!classification)
        classification = std::make_shared<FaceClassification>();
    classification->set_scale(1.0);
    classification->set_crop_fraction(1.0);
    return classification->load_model(folder, files[0], "blur_uchar", files[1]);
}

VImage ChildAdultClassifier::align_image(const VImage& image, VPoint2D p1, VPoint2D middle, VPoint2D p2,
                                         bool skip_if_clipped)
{
    if (!FaceTemplateAlignment::s_usable_points(p1, p2)) {
        VWarn("ChildAdultClassifier::align_image -- the eye points are not finite or coincide\n");
        return VImage();
    }
    return FaceTemplateAlignment::s_frontal_template(
        image, p1, middle, p2, skip_if_clipped,
        "ChildAdultClassifier::align_image -- ChildAdult template image clipped. Skipping\n",
        "ChildAdultClassifier::align_image -- ChildAdult template image clipped\nProceeding, but results may not "
        "be reliable\n");
}

double ChildAdultClassifier::classify(const VImage& image, unsigned pose, VPoint2D p1, VPoint2D p2)
{
    if (image.inq_is_empty()) {
        VWarn("ChildAdultClassifier::classify -- input Image is empy\n");
        return 0.5;
    }
    if (!initialised) {
        VWarn("ChildAdultClassifier::classify -- Classifier not initialised properly\n");
        return 0.5;
    }
    if (pose < 1 || pose > 3)
        return 0.5;
    // The estimator cuts its own crop from the photograph, so no template is made on this route;
    // an answer without an age stays undecided.
    if (estimator) {
        const FaceAttributes a = estimator->estimate(image, p1, p2);
        return a.has_age ? EyeCropAttributes::s_adult_probability(a.age_years) : 0.5;
    }
    // The template takes three points but the caller gives two, so the midpoint serves as the
    // middle: (100, 80) and (180, 84) give (140, 82).
    const VPoint2D m(0.5 * (p1.x + p2.x), 0.5 * (p1.y + p2.y));
    const VImage t = align_image(image, p1, m, p2, false);
    // A template that could not be made is not classified.
    if (t.inq_is_empty())
        return 0.5;
    // Both orientations count equally, so scores of 0.7 and 0.9 give 0.8.
    const double s1 = classification->classify_one(VArray(t));
    const double s2 = classification->classify_one(VArray(t.inq_flip_x()));
    return (s1 + s2) * 0.5;
}

double ChildAdultClassifier::classify(const VArray& image, unsigned pose, VPoint2D p1, VPoint2D p2)
{
    return classify(VImage(image), pose, p1, p2);
}

}  // namespace HLXFaceLib
