// VCascadedRegressionTrainer: trains a landmark cascade from harvested
// faces (targets and detection rectangles). Starts are the mean shape in
// rectangles perturbed from the detection as inq_initial_parameters
// perturbs them (0.07, 0.07, 0.1), several per face from a seeded
// generator. Each iteration describes every start by SIFT descriptors at
// its current points on the face's crop, reduces them by principal
// components fitted on a subset of the columns, and fits a ridge
// regression from the reduced column to the remaining offsets (crop
// units); the starts then move by the fitted prediction. Refiners repeat
// this in their region's crop from the main cascade's outputs.
#pragma once

#include "HLXFaceLib/Landmarks/VCascadedRegressionModelFrontal.h"
#include "HLXFaceLib/Landmarks/VCascadedRegressionModelRefiner.h"
#include "HLXFaceLib/Landmarks/VFaceLandmarkHarvest.h"

#include <memory>
#include <vector>

namespace HLXFaceLib {

class VCascadedRegressionTrainer
{
public:
    // The installed cascade's settings, as face_landmark_cascade --choose
    // preferred them on a fifth of the training faces (by picture) held
    // back: crop 80 with sides 40, 30, 20, 15, 10 and 10 starts (validation
    // error 0.0593 against 0.0639 for crop 64 with sides 32, 24, 16, 12 and
    // 6 starts; from the targets 0.0477 against 0.0537; rectangle scale 1.7,
    // ridge 1e-2, crop 96 and 2000 columns for the components did no
    // better). Three starts near the targets (spread 0.1) took the
    // validation error to 0.0596 with the refiners and to 0.0478 from the
    // targets (3 at 0.03: 0.0627 and 0.0487, 3 at 0.06: 0.0617 and 0.0480,
    // 6 at 0.06: 0.0608 and 0.0467; without them 0.0630 and 0.0528).
    struct Settings {
        unsigned crop_size = 80;
        double rect_scale = 1.4;
        // Descriptor sides (crop pixels), one per iteration.
        std::vector<int> region_sizes{40, 30, 20, 15, 10};
        int components = 128;
        double ridge = 1e-3;
        unsigned starts = 10;
        // Further starts at the targets under small similarities: turn, log
        // scale and shift (unit crop coordinates) drawn with this spread.
        unsigned near_starts = 3;
        double near_spread = 0.1;
        int seed = 1;
        unsigned pca_columns = 800;
        // Refiners only: further starts from each output with its region's
        // points under small similarities about their centre (turn, log
        // scale, and shift as a share of the region's rectangle side, drawn
        // with this spread), the rectangle then taken from them as at run
        // time.
        unsigned jitter_starts = 0;
        double jitter_spread = 0.0;
    };

    // One start's points after the main cascade, in picture pixels, and the
    // index of its sample.
    struct Output {
        size_t sample = 0;
        HLXVisionLib::VPoint2DVec points;
    };

    // The main cascade; null without samples. outputs, when given, receives
    // every start's points after the cascade (faces in order, starts of a
    // face together; faces whose crop failed have none).
    static std::shared_ptr<VCascadedRegressionModelFrontal>
    train_frontal(const std::vector<VFaceLandmarkHarvest::Sample>& samples, const Settings& settings,
                  std::vector<Output>* outputs);
    // Every start's points after a main cascade that did not train on its
    // face, as the refiners meet them at run time: the samples are dealt
    // into folds by group (groups[i] modulo folds; give a face and its
    // mirror image and turns one group), and each fold's starts, made as
    // train_frontal makes them, are run through a cascade trained with the
    // settings on the other folds. Empty for fewer than two folds or groups
    // that do not match the samples.
    static std::vector<Output> held_out_outputs(const std::vector<VFaceLandmarkHarvest::Sample>& samples,
                                                const std::vector<size_t>& groups, unsigned folds,
                                                const Settings& settings);
    // A refiner of the type from the main cascade's outputs on the same
    // samples; null when no crop could be made.
    static std::shared_ptr<VCascadedRegressionModelRefiner>
    train_refiner(const std::vector<VFaceLandmarkHarvest::Sample>& samples, const std::vector<Output>& outputs,
                  int type, const Settings& settings);

    // The mean distance of the points to the 49 targets over the distance
    // of the targets' eye centres (the mean of each eye's points); only the
    // listed indices when given; -1 for sets of other sizes.
    static double normalised_error(const HLXVisionLib::VPoint2DVec& points, const HLXVisionLib::VPoint2DVec& target,
                                   const std::vector<int>* indices = nullptr);
};

}  // namespace HLXFaceLib
