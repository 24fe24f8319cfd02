/*
 * Scores a face as a probability by bringing it to a fixed template and handing that to a trained
 * model. The constructor runs initialise, which settles the source of the answers: the two model
 * files, or a shared estimator when they do not load. classify_gender first refuses unusable
 * input, then asks the estimator if there is one, and otherwise picks model and template by pose.
 * A refusal and an evenly balanced score both read 0.5, so the value alone does not tell them
 * apart.
 */
#include "HLXFaceLib/FaceFinder/GenderClassifier.h"

#include "HLXFaceLib/FaceFinder/EyeCropAttributes.h"
#include "HLXFaceLib/FaceFinder/FaceTemplateAlignment.h"
#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Base/VDir.h"
#include "HLXVisionLib/Base/VWarn.h"

#include <utility>

#include <cmath>

using HLXVisionLib::VArray;
using HLXVisionLib::VImage;
using HLXVisionLib::VPoint2D;
using HLXVisionLib::VString;

namespace HLXFaceLib {

GenderClassifier::GenderClassifier(const VString& folder, const std::vector<VString>& files,
                                   std::shared_ptr<EyeCropAttributes> attributes)
{
    initialise(folder, files, std::move(attributes));
}

GenderClassifier::~GenderClassifier() = default;

bool GenderClassifier::initialise(const VString& folder, const std::vector<VString>& files,
                                  std::shared_ptr<EyeCropAttributes> attributes)
{
    // New objects are made instead of reloading the old ones, so holders of the earlier shared
    // references keep their models unchanged. The estimator is dropped because classify_gender
    // asks it first, and a leftover one would hide freshly loaded files.
    frontal = std::make_shared<FaceClassification>();
    three_quarters = std::make_shared<FaceClassification>();
    estimator.reset();
    initialised = load_pipeline_presets(folder, files);
    if (!initialised) {
        if (!attributes)
            attributes = std::make_shared<EyeCropAttributes>(EyeCropAttributes::s_data_folder_of(folder));
        if (attributes->inq_gender_installed()) {
            estimator = attributes;
            initialised = true;
        }
    }
    return initialised;
}

// Called directly, this reloads the current model objects in place and leaves initialised and
// estimator as they were.
bool GenderClassifier::load_pipeline_presets(const VString& folder_in, const std::vector<VString>& files)
{
    const VString folder = FaceClassification::s_with_slash(folder_in);
    if (!HLXVisionLib::VDir::exists(folder) || files.size() != 4)
        return false;
    if (!frontal)
        frontal = std::make_shared<FaceClassification>();
    if (!three_quarters)
        three_quarters = std::make_shared<FaceClassification>();
    frontal->set_scale(1.0);
    frontal->set_crop_fraction(0.85);
    const bool frontal_ok = frontal->load_model(folder, files[0], "blur", files[1]);
    three_quarters->set_scale(1.0);
    three_quarters->set_crop_fraction(0.85);
    return frontal_ok && three_quarters->load_model(folder, files[2], "blur_uchar", files[3]);
}

bool GenderClassifier::s_eyes_apart(const VPoint2D& p1, const VPoint2D& p2)
{
    const double d = std::hypot(p1.x - p2.x, p1.y - p2.y);
    return FaceTemplateAlignment::s_usable_points(p1, p2) && d >= min_eye_distance;
}

VImage GenderClassifier::align_image(const VImage& image, VPoint2D p1, VPoint2D middle, VPoint2D p2,
                                     bool skip_if_clipped)
{
    if (!s_eyes_apart(p1, p2))
        return VImage();
    return FaceTemplateAlignment::s_frontal_template(
        image, p1, middle, p2, skip_if_clipped,
        "GenderClassifier::align_image -- gender template image clipped. Skipping\n",
        "GenderClassifier::align_image -- gender template image clipped\nProceeding, but results may not be "
        "reliable\n");
}

VImage GenderClassifier::align_image_three_quarters(const VImage& image, VPoint2D p1, VPoint2D, VPoint2D p2,
                                                    bool skip_if_clipped)
{
    if (!s_eyes_apart(p1, p2))
        return VImage();
    // The fixed columns, 8.448 and 35.328, are the ones s_frontal_columns gives for d = 0.3, the
    // lower end of the frontal range, so no middle point is needed.
    const HLXVisionLib::VTransform2DSim s = FaceTemplateAlignment::s_transform(
        p1, p2, FaceTemplateAlignment::three_quarter_x1, FaceTemplateAlignment::three_quarter_x2);
    // The flag is tested first: without it the clip is not even computed, and template pixels that
    // fall outside the photograph become 0.
    if (skip_if_clipped && FaceTemplateAlignment::s_clipped(s, image)) {
        VWarn("GenderClassifier::align_image_three_quarters -- gender template image clipped -- rejecting\n");
        return VImage();
    }
    return FaceTemplateAlignment::s_sample(s, image);
}

double GenderClassifier::inq_prop_across(VPoint2D p1, VPoint2D middle, VPoint2D p2)
{
    return FaceTemplateAlignment::s_frontal_measure(p1, middle, p2);
}

bool GenderClassifier::inq_facing_right(VPoint2D p1, VPoint2D middle, VPoint2D p2)
{
    return inq_prop_across(p1, middle, p2) > 0.5;
}

double GenderClassifier::s_score(FaceClassification& model, const VImage& t)
{
    // A template that could not be made is not classified.
    return t.inq_is_empty() ? 0.5 : model.classify_one(VArray(t));
}

double GenderClassifier::classify_gender(const VImage& image, unsigned pose, VPoint2D p1, VPoint2D p2)
{
    if (image.inq_is_empty()) {
        VWarn("GenderClassifier::classify_gender -- input Image is empy\n");
        return 0.5;
    }
    if (!initialised) {
        VWarn("GenderClassifier::classify_gender -- Gender classifier not initialised properly\n");
        return 0.5;
    }
    // Tested before the estimator, which is given no pose, so pose 4 yields 0.5 whichever source
    // is in use.
    if (pose < 1 || pose > 3 || !s_eyes_apart(p1, p2))
        return 0.5;
    if (estimator) {
        const FaceAttributes a = estimator->estimate(image, p1, p2);
        return a.has_gender ? a.female_probability : 0.5;
    }
    // With the midpoint as middle point the frontal measure is 0.5, so in pose 2 the eyes land on
    // core columns 13.2 and 46.8 and the 0.3 to 0.7 test passes.
    const VPoint2D m(0.5 * (p1.x + p2.x), 0.5 * (p1.y + p2.y));
    if (pose == 1)
        return s_score(*three_quarters, align_image_three_quarters(image, p1, m, p2, false));
    if (pose == 2) {
        const VImage t = align_image(image, p1, m, p2, false);
        if (t.inq_is_empty())
            return 0.5;
        // Averaging the two scores gives a template and its mirror image the same answer.
        return 0.5 * (s_score(*frontal, t) + s_score(*frontal, t.inq_flip_x()));
    }
    const VImage mirrored = image.inq_flip_x();
    const double w = image.inq_no_cols();
    // Mirroring swaps left and right, so the mirrored p2 is now the left eye and is passed first.
    // In the order q1, q2 the similarity, which cannot reflect, would turn the face upside down.
    const VPoint2D q1 = p1.inq_flip_x(w), q2 = p2.inq_flip_x(w), qm = m.inq_flip_x(w);
    return s_score(*three_quarters, align_image_three_quarters(mirrored, q2, qm, q1, false));
}

double GenderClassifier::classify_gender(const VArray& image, unsigned pose, VPoint2D p1, VPoint2D p2)
{
    return classify_gender(VImage(image), pose, p1, p2);
}

}  // namespace HLXFaceLib
