// LipModelTrainer: the lip finder's files and the mouth-closed classifier's
// members from gathered mouths (LipMouthSamples), and the check of a
// finder on mouths it did not learn from.
//
// Lip finder files:
// - shape mixtures: the feature mixture fitted (LipModelFitter) to the
//   canonical lip vectors of the mesh (open or closed mouths), the error
//   mixture on the same components from the mesh's points minus the start's
//   (dlib's mouth), both in the start's canonical frame, weighted by the
//   feature mixture's responsibilities for the start;
// - transitions: open chains outer top, outer bottom, inner top, inner
//   bottom; closed chains outer top, outer bottom and the centre line (the
//   mean of the inner lines); the open transition mixture per open feature
//   component, weighted by its responsibilities for the mouths;
// - colours: L*a*b* mixtures of lips, open mouths' interiors and skin.
// Mouth-closed: create_classification_features on the mesh's points (as a
// session gives them) of every copy, labels 0 open / 1 closed.
//
// Check: the mean row distance of points 59-76, in a sample's own canonical
// frame, from its mesh lines: 60-64 the outer top, 66-68 the inner top,
// 69-71 the inner bottom, 72-76 the outer bottom, the corners from the
// mesh's corners.
#pragma once

#include "tools/lip_models/LipMouthSamples.h"

#include "HLXVisionLib/Geometry/VPoint2DVec.h"

#include <string>
#include <vector>

namespace LipModels {

struct LipModelSettings {
    double shape_floor = 4.0;
    double colour_floor = 100.0;
    int max_step = 8;
    int step_window = 2;
    double step_prior = 1.0;
    double step_sigma = 1.0;
    unsigned int open_components = 2;
    unsigned int closed_components = 1;
    int fit_seed = 131;
    bool verbose = true;

    // Reads "name=value" (the names of the fields); false for another text.
    bool set(const std::string& assignment);
};

class LipModelTrainer
{
public:
    explicit LipModelTrainer(const LipModelSettings& settings) : settings(settings) {}

    // Writes the eight lip finder files into the folder (which must exist);
    // false with a message when a fit or a write fails.
    bool train_lip_finder(const std::vector<const MouthSample*>& samples, const std::string& folder) const;
    // Writes the members prefix_<k>.bin into the folder.
    bool train_mouth_closed(const std::vector<const MouthSample*>& samples, int count, int seed,
                            const std::string& folder) const;

    // The check's distance of image points (77, the copy's pixels).
    static double s_row_distance(const MouthSample& sample, const HLXVisionLib::VPoint2DVec& image_points);
    // The mesh's points of the copy with the mouth moved by rows canonical
    // rows of its own frame.
    static HLXVisionLib::VPoint2DVec s_moved_mouth(const MouthSample& sample, double rows);

private:
    LipModelSettings settings;
};

}  // namespace LipModels
