// EyeCropAttributes: the face attribute estimator's answers for a face given
// only by its two outer eye corners, in place of the trained face
// classifiers when their model files are not installed.
//
// The estimator sees a square of crop_eye_distances eye distances, turned
// with the eye line and centred centre_below of its side below the eyes'
// midpoint (towards the mouth), once as it is and once mirrored left to
// right; the two answers are averaged. The square is what the estimator
// sees from a face's whole landmark box (1.8 times its longer side) on
// average over the face meshes of lfw_subset's faces (3.36 outer eye
// distances, its centre 0.106 of its side below the eyes). Only the
// square's part of the picture is read.
//
// Ages become the probability of an adult by a logistic step of width
// adult_step_years about adult_age_years.
//
// The estimator serialises its own callers; this object holds no other
// state.
#pragma once

#include "HLXFaceLib/Networks/FaceAttributeEstimator.h"
#include "HLXVisionLib/Base/VString.h"
#include "HLXVisionLib/Geometry/VPoint2D.h"
#include "HLXVisionLib/Geometry/VRect.h"

#include <memory>

namespace HLXVisionLib {
class VImage;
}

namespace HLXFaceLib {

class EyeCropAttributes
{
public:
    static constexpr double crop_eye_distances = 3.36;
    static constexpr double centre_below = 0.106;
    static constexpr double adult_age_years = 16.0;
    static constexpr double adult_step_years = 2.0;

    // The estimator of the data folder (not loaded yet).
    explicit EyeCropAttributes(const HLXVisionLib::VString& data_folder);

    // Whether the estimator's gender (age) network is installed; loads the
    // gender network when it is.
    bool inq_gender_installed();
    bool inq_age_installed() const;

    // The square the estimator sees for the eye corners (p1 the picture's
    // left one): centre, side, and the eye line's angle; empty for eye
    // points that are not finite or coincide.
    static HLXVisionLib::VRect s_eye_square(const HLXVisionLib::VPoint2D& p1, const HLXVisionLib::VPoint2D& p2);
    // The data folder a model folder lies in (its parent; "." for a bare
    // name), where the estimator's networks are looked for.
    static HLXVisionLib::VString s_data_folder_of(const HLXVisionLib::VString& model_folder);
    // The probability of an adult for an age in years; 0.5 for an age that
    // is not finite.
    static double s_adult_probability(double age_years);

    // The mean of the estimator's attributes on the square and on its
    // mirror; the neutral attributes when the square is empty or lies
    // outside the picture, or the picture is empty.
    FaceAttributes estimate(const HLXVisionLib::VImage& picture, const HLXVisionLib::VPoint2D& p1,
                            const HLXVisionLib::VPoint2D& p2);

private:
    HLXVisionLib::VString data_folder;
    std::shared_ptr<FaceAttributeEstimator> estimator;
};

}  // namespace HLXFaceLib
