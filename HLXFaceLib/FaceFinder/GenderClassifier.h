// GenderClassifier: the probability that a face is of the second gender
// class, a woman (the face finder's gender 2; see FaceClassifierStep), from
// the photograph and the outer corners of its two eyes. 0.5 means
// undecided and is what every refusal answers, eye points under 25 pixels
// apart included.
//
// Two FaceClassifications read from a folder: the frontal model (files[0]
// classifier, files[1] descriptor, chain "blur") scores the frontal
// template and its mirror, averaged; the three-quarter model (files[2],
// files[3], chain "blur_uchar") scores the three-quarter template of the
// face (pose 1) or of the mirrored photograph (pose 3). Both cut their
// templates to the centred 85 %.
//
// When the files do not load and the face attribute estimator of the
// folder's parent (the data folder holding the "c" model folder) is
// installed, the estimator answers in their place for every pose: its
// probability of a woman on the square about the eyes and on its mirror,
// averaged (EyeCropAttributes).
//
//   GenderClassifier g(data_folder + "/c", {"fc1.bin", "fc1_uchar.bin", "fc2.bin", "fc2_uchar.bin"});
//   double woman = g.classify_gender(photo, 2, left_outer_corner, right_outer_corner);
//
// No locks: one thread per instance.
#pragma once

#include "HLXFaceLib/FaceFinder/FaceClassification.h"
#include "HLXVisionLib/Base/VString.h"
#include "HLXVisionLib/Geometry/VPoint2D.h"
#include "HLXVisionLib/Image/VImage.h"

#include <memory>
#include <vector>

namespace HLXVisionLib {
class VArray;
}

namespace HLXFaceLib {

class EyeCropAttributes;

class GenderClassifier
{
public:
    // Eye points closer than this give no template.
    static constexpr double min_eye_distance = 25.0;

    // attributes: the estimator's answers to fall back on, shared with
    // another classifier of the same data folder (made here when null).
    GenderClassifier(const HLXVisionLib::VString& folder, const std::vector<HLXVisionLib::VString>& files,
                     std::shared_ptr<EyeCropAttributes> attributes = nullptr);
    ~GenderClassifier();

    // New models from the files, else the estimator; whether either is
    // ready.
    bool initialise(const HLXVisionLib::VString& folder, const std::vector<HLXVisionLib::VString>& files,
                    std::shared_ptr<EyeCropAttributes> attributes = nullptr);
    // Reads both models; false unless the folder exists, four names are
    // given and every step of both loads (the three-quarter model is read
    // only after a complete frontal one).
    bool load_pipeline_presets(const HLXVisionLib::VString& folder, const std::vector<HLXVisionLib::VString>& files);

    // The probability of a woman; pose 1 (three-quarter view), 2 (frontal) or
    // 3 (three-quarter view mirrored), p1 the picture's left eye point.
    double classify_gender(const HLXVisionLib::VImage& image, unsigned pose, HLXVisionLib::VPoint2D p1,
                           HLXVisionLib::VPoint2D p2);
    double classify_gender(const HLXVisionLib::VArray& image, unsigned pose, HLXVisionLib::VPoint2D p1,
                           HLXVisionLib::VPoint2D p2);

    // The frontal template, as ChildAdultClassifier's with this class's
    // warnings; also empty, silently, for eye points under 25 pixels apart.
    static HLXVisionLib::VImage align_image(const HLXVisionLib::VImage& image, HLXVisionLib::VPoint2D p1,
                                            HLXVisionLib::VPoint2D middle, HLXVisionLib::VPoint2D p2,
                                            bool skip_if_clipped);
    // The three-quarter template (no frontal test); empty for eye points
    // under 25 pixels apart, and for a clipped template when
    // skip_if_clipped is set (with a warning; without it the clip is
    // silent).
    static HLXVisionLib::VImage align_image_three_quarters(const HLXVisionLib::VImage& image,
                                                           HLXVisionLib::VPoint2D p1, HLXVisionLib::VPoint2D middle,
                                                           HLXVisionLib::VPoint2D p2, bool skip_if_clipped);
    // The frontal measure of the middle point (0.5 midway), and whether it
    // lies towards p2 (above 0.5).
    static double inq_prop_across(HLXVisionLib::VPoint2D p1, HLXVisionLib::VPoint2D middle, HLXVisionLib::VPoint2D p2);
    static bool inq_facing_right(HLXVisionLib::VPoint2D p1, HLXVisionLib::VPoint2D middle, HLXVisionLib::VPoint2D p2);

    bool inq_initialised() const { return initialised; }
    // Whether the estimator answers in place of the model files.
    bool inq_uses_estimator() const { return estimator != nullptr; }
    const std::shared_ptr<EyeCropAttributes>& inq_estimator() const { return estimator; }
    const std::shared_ptr<FaceClassification>& inq_frontal() const { return frontal; }
    const std::shared_ptr<FaceClassification>& inq_three_quarters() const { return three_quarters; }

private:
    // Whether the eye points give a template at all (finite, at least
    // min_eye_distance apart).
    static bool s_eyes_apart(const HLXVisionLib::VPoint2D& p1, const HLXVisionLib::VPoint2D& p2);
    // The model's score of a template; 0.5 for an empty one.
    static double s_score(FaceClassification& model, const HLXVisionLib::VImage& t);

    std::shared_ptr<FaceClassification> frontal;
    std::shared_ptr<FaceClassification> three_quarters;
    std::shared_ptr<EyeCropAttributes> estimator;
    bool initialised = false;
};

}  // namespace HLXFaceLib
