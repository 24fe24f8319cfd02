// ChildAdultClassifier: the probability that a face is of the second age
// class, an adult (the face finder's age value 1; see FaceClassifierStep),
// from the photograph and the outer corners of its two eyes. 0.5 means
// undecided and is what every refusal answers.
//
// The model is a FaceClassification read from a folder: the boosted
// classifier files[0] and the cross-correlation descriptor files[1] (the
// 8-bit kind when its name holds "uchar"), chain "blur_uchar", no resize or
// crop. Every pose scores the frontal template and its mirror, averaged.
//
// When the files do not load and the face attribute estimator of the
// folder's parent (the data folder holding the "c" model folder) has an age
// network, the estimator answers in their place (EyeCropAttributes: adult
// by a logistic step about 16 years); this build installs none, so without
// the files the classifier stays uninitialised.
//
//   ChildAdultClassifier c(data_folder + "/c", {"fc3.bin", "fc3_uchar.bin"});
//   double adult = c.classify(photo, 2, left_outer_corner, right_outer_corner);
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

class ChildAdultClassifier
{
public:
    // attributes: the estimator's answers to fall back on, shared with
    // another classifier of the same data folder (made here when null).
    ChildAdultClassifier(const HLXVisionLib::VString& folder, const std::vector<HLXVisionLib::VString>& files,
                         std::shared_ptr<EyeCropAttributes> attributes = nullptr);
    ~ChildAdultClassifier();

    // A new model from the files, else the estimator; whether either is
    // ready.
    bool initialise(const HLXVisionLib::VString& folder, const std::vector<HLXVisionLib::VString>& files,
                    std::shared_ptr<EyeCropAttributes> attributes = nullptr);
    // Reads the model; false unless the folder exists, two names are given
    // and every step loads.
    bool load_pipeline_presets(const HLXVisionLib::VString& folder, const std::vector<HLXVisionLib::VString>& files);

    // The probability of an adult; pose 1 (three-quarter view), 2 (frontal)
    // or 3 (three-quarter view mirrored), p1 the picture's left eye point.
    double classify(const HLXVisionLib::VImage& image, unsigned pose, HLXVisionLib::VPoint2D p1,
                    HLXVisionLib::VPoint2D p2);
    double classify(const HLXVisionLib::VArray& image, unsigned pose, HLXVisionLib::VPoint2D p1,
                    HLXVisionLib::VPoint2D p2);

    // The frontal template; empty, with a warning, when the middle point is
    // not frontal ("Non-frontal face" on the standard output), the points
    // are not finite or coincide, or the template leaves the image and
    // skip_if_clipped is set (without it the clip is warned about and the
    // template made).
    static HLXVisionLib::VImage align_image(const HLXVisionLib::VImage& image, HLXVisionLib::VPoint2D p1,
                                            HLXVisionLib::VPoint2D middle, HLXVisionLib::VPoint2D p2,
                                            bool skip_if_clipped);

    bool inq_initialised() const { return initialised; }
    // Whether the estimator answers in place of the model files.
    bool inq_uses_estimator() const { return estimator != nullptr; }
    const std::shared_ptr<EyeCropAttributes>& inq_estimator() const { return estimator; }
    const std::shared_ptr<FaceClassification>& inq_classification() const { return classification; }

private:
    std::shared_ptr<FaceClassification> classification;
    std::shared_ptr<EyeCropAttributes> estimator;
    bool initialised = false;
};

}  // namespace HLXFaceLib
