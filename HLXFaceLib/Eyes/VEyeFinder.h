// VEyeFinder: the face library's entry to the eye and iris detector. It
// owns the loaded tree sets; given a face picture and rough guesses of the
// four eye corners it cuts out the eye region, turns it so that the eye
// line runs from left to right, runs the detector chain (from the eye
// centres the guesses imply, or from nothing), checks that the answer is
// plausible and reports corners, lid points, irises and pupils in picture
// coordinates (VEyeResults).
//
// With an iris estimator set and installed, each eye's iris is the
// estimator's circle between the found corners, the pupil that circle
// scaled by the detector's pupil ratio.
//
// Bad input (an empty or 1 x 1 picture, guesses unset, equal, outside the
// picture or not finite, no trees loaded) gives the default VEyeResults;
// nothing throws out of find_eyes. A finder is used by one thread at a time;
// find_eyes sets the detector's process-wide interpolation switch, so
// finders with different settings must not run at once.
#pragma once

#include "HLXFaceLib/Eyes/VEyeResults.h"
#include "HLXVisionLib/Base/VString.h"
#include "HLXVisionLib/Geometry/VPoint2D.h"
#include "HLXVisionLib/Geometry/VRect.h"
#include "HLXVisionLib/Transforms/VTransform2DSim.h"

#include <memory>
#include <vector>

namespace HLXVisionLib {
class VArray;
class VImage;
}

namespace HLXFaceLib {
class IrisEstimator;
}

namespace IrisDetector {
struct DetectedEye;
struct Trees;
}

namespace HLXVisionApps {

class VEyeFinder
{
public:
    VEyeFinder();
    ~VEyeFinder();
    VEyeFinder(const VEyeFinder&) = delete;
    VEyeFinder& operator=(const VEyeFinder&) = delete;

    // A changed option deletes the loaded trees (load_trees again).
    void set_use_half_trees(bool on);
    void set_use_pruned_trees(bool on);
    void set_skip_eye_detection(bool on);
    bool inq_use_half_trees() const { return use_half_trees; }
    bool inq_use_pruned_trees() const { return use_pruned_trees; }
    bool inq_skip_eye_detection() const { return skip_eye_detection; }
    bool inq_trees_loaded() const { return trees != nullptr && trees_loaded; }

    // The half or default set from folder (".asian_tree" files and the Asian
    // settings with asian); false when a file is missing or damaged.
    bool load_trees(const HLXVisionLib::VString& folder, bool asian);

    // The iris source used after the detector (not owned; null: none).
    void set_iris_estimator(HLXFaceLib::IrisEstimator* estimator) { iris_estimator = estimator; }

    // 0: second right of first (mostly), 1 above, 2 left, 3 below (and for
    // equal points).
    static int find_rotation(const HLXVisionLib::VPoint2D& first, const HLXVisionLib::VPoint2D& second);

    // The eye region of two outer-corner guesses before it is snapped to
    // the pixel grid: centred between them, |dx| + 0.4 d wide and |dy| +
    // 0.8 d high for a mostly horizontal eye line (rotation code 0 or 2),
    // |dx| + 0.8 d by |dy| + 0.4 d otherwise, d their distance.
    static HLXVisionLib::VRect s_eye_region(const HLXVisionLib::VPoint2D& left_outer,
                                            const HLXVisionLib::VPoint2D& right_outer);
    // The eye centres the chain starts from without eye detection: midway
    // between each eye's guesses when both inner ones are set, else 0.15
    // and 0.85 of the way from the first outer guess to the second.
    static std::vector<HLXVisionLib::VPoint2D> s_eye_centres(const HLXVisionLib::VPoint2D& left_outer,
                                                             const HLXVisionLib::VPoint2D& right_outer,
                                                             const HLXVisionLib::VPoint2D& left_inner,
                                                             const HLXVisionLib::VPoint2D& right_inner);

    // The eyes of the face whose outer corners are guessed at left_outer
    // and right_outer (inner guesses optional: unset points); the left eye
    // is the one of the first guess. feature_flag is the detector's extra
    // feature byte.
    VEyeResults find_eyes(const HLXVisionLib::VImage& image, HLXVisionLib::VPoint2D left_outer,
                          HLXVisionLib::VPoint2D right_outer, HLXVisionLib::VPoint2D left_inner,
                          HLXVisionLib::VPoint2D right_inner, bool feature_flag);
    VEyeResults find_eyes(const HLXVisionLib::VArray& image, HLXVisionLib::VPoint2D left_outer,
                          HLXVisionLib::VPoint2D right_outer, HLXVisionLib::VPoint2D left_inner,
                          HLXVisionLib::VPoint2D right_inner, bool feature_flag);

    // Whether two detected eyes (in the crop's frame; tinv maps it back to
    // the picture) are plausible for the outer-corner guesses: each eye's
    // outer corner within a quarter of the guess distance of its guess,
    // widths of at least 4 pixels and within a third of each other, centres
    // at least 1.5 mean widths apart. A failure is told through VWarn.
    bool sanity_check_eyes(const std::vector<IrisDetector::DetectedEye>& eyes, const HLXVisionLib::VTransform2DSim& tinv,
                           const HLXVisionLib::VPoint2D& left_outer, const HLXVisionLib::VPoint2D& right_outer) const;

    // Handed to the detector's interpolation switch by every find_eyes.
    bool interpolate_feature_maps = false;

private:
    void drop_trees();
    void fill_iris_from_estimator(const HLXVisionLib::VImage& image, const std::vector<double>& pupil_ratios,
                                  VEyeResults& results);

    bool use_pruned_trees = false;
    bool use_half_trees = false;
    bool skip_eye_detection = false;
    std::unique_ptr<IrisDetector::Trees> trees;
    bool trees_loaded = false;
    bool asian = false;
    HLXFaceLib::IrisEstimator* iris_estimator = nullptr;
};

}  // namespace HLXVisionApps
