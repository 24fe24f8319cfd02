// FaceAttributeEstimator: what a face's crop says about the person: the
// probability that the face is a woman's (the mini-Xception gender
// classifier), and the age in years, for which this build installs no
// network (the age network's origin states no licence), so age is always
// unknown.
//
// The gender network sees a square of 1.8 times the longer side of the
// face's landmark box, centred on it and turned with it, as 64 x 64 grey
// values scaled to [-1, 1]. The landmark box is given as a rectangle or as
// the landmarks themselves (their upright bounding box).
//
// The graph is read from the data folder's face networks; it may start
// loading on a thread of its own (preload), the first estimate waits for it.
// A missing or damaged graph leaves gender "not installed" with one warning;
// the first estimate says once that age is not installed. Unknown
// attributes keep the neutral values of FaceAttributes. One caller at a
// time (calls are serialised by a mutex). The graph runs on the caller's
// thread alone: its layer loops are too short for a team.
#pragma once

#include "HLXFaceLib/Networks/SingleGraphEstimator.h"
#include "HLXFaceLib/Networks/SquareNetworkCrop.h"
#include "HLXVisionLib/Base/VString.h"
#include "HLXVisionLib/Geometry/VPoint2D.h"
#include "HLXVisionLib/Geometry/VRect.h"

#include <vector>

namespace HLXVisionLib {
class VImage;
}

namespace HLXFaceLib {

struct FaceAttributes {
    bool has_gender = false;
    double female_probability = 0.5;  // in [0, 1]; 0.5 when unknown
    bool has_age = false;
    double age_years = 0.0;  // 0 when unknown
};

class FaceAttributeEstimator : public SingleGraphEstimator
{
public:
    static constexpr int input_size = 64;
    // The crop's side over the landmark box's longer side.
    static constexpr double crop_scale = 1.8;
    // The gender network's output that is the woman's probability (the
    // other is the man's).
    static constexpr int female_index = 0;

    explicit FaceAttributeEstimator(const HLXVisionLib::VString& data_folder);

    // Whether the data folder holds the gender graph, as its manifest says.
    static bool inq_installed(const HLXVisionLib::VString& data_folder);
    static bool inq_gender_installed(const HLXVisionLib::VString& data_folder) { return inq_installed(data_folder); }
    // Never: no age network is installed.
    static bool inq_age_installed(const HLXVisionLib::VString&) { return false; }
    // Whether this estimator's graph loaded (loading it now if need be);
    // preload() starts the loading on a thread of its own.
    using SingleGraphEstimator::inq_installed;

    // The gender network's crop of a landmark box; invalid for an empty
    // box or one that is not finite.
    static SquareNetworkCrop s_face_crop(const HLXVisionLib::VRect& landmark_box);
    // The upright bounding box of the set, finite points; empty for fewer
    // than two.
    static HLXVisionLib::VRect s_landmark_box(const std::vector<HLXVisionLib::VPoint2D>& landmarks);

    // The attributes of the face; the neutral ones when the network is not
    // installed, or with a warning when the picture is empty or neither grey
    // nor RGB or the box gives no crop.
    FaceAttributes estimate(const HLXVisionLib::VImage& picture, const HLXVisionLib::VRect& landmark_box);
    FaceAttributes estimate(const HLXVisionLib::VImage& picture,
                            const std::vector<HLXVisionLib::VPoint2D>& landmarks);

    // No warning that the age network is not installed (an estimator
    // beside another that gives it).
    void keep_quiet_about_age() { age_warned = true; }

private:
    bool age_warned = false;
};

}  // namespace HLXFaceLib
