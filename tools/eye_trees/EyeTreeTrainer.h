// EyeTreeTrainer: trains every tree set of the eye detector on labelled
// real faces and writes them as the data folder's tree files ("eif/"):
// orientation, eye detection, corners, segmentation, iris centre, iris
// radius and pupil; the ".tree" set with the default settings and the
// ".asian_tree" set, trained on the same faces, with the Asian ones.
//
// Decided once, for a short build: every person gives 12 copies, the plain
// upright one and augmented ones, dealt out among the person's n faces in
// turn (copy numbers r, r + n, ... for the face of rank r) and at least 2
// a face, so that the many pictures of one man do not outweigh the others
// (a detection-only face: the plain and one augmented); eye detection reads the spot discs' pixels and
// every 6th pixel (each way) of the rest, the corner stage every second pixel of
// its ellipses, the segmentation and iris sets every second; trees are 8 levels deep with leaves of at least
// 16 samples, each on its own 60 % subsample. The iris-radius trees were
// compared by leaving one training person out at a time (eye_trees
// --iris-cv, tools/eye_trees/IrisCrossValidation.h): learning on the eye's
// pixels within 1.25 iris radii alone, the left-out persons' radii came out
// 15.0 % off on average with this size, 15.3 % at depth 6 with leaves of 64
// and 15.4 % at depth 4 with leaves of 256; learning also on the lid pixels
// there (which vote for the centre when the iris map takes them for iris,
// and so are read by the radius step) 12.7 % with this size, better for 9
// of the 12 persons, so they learn on both. The iris-centre trees were
// compared the same way (eye_trees --iris-centre-cv, centre and radius
// trees grown in every fold): learning on the eye's pixels alone the
// left-out persons' centres came out 0.178 iris radii off on average, on
// the lid pixels too 0.181, so they learn on the eye's pixels alone. Twice as
// many augmented copies for the iris sets (eye_trees --iris-copies-cv)
// gave 0.177 radii for the centres but 13.8 % for the radii against 12.2 %,
// so the iris sets keep the 12 copies. The
// face-roll trees' size the same way (eye_trees --roll-size-cv): the
// left-out persons' rolls 9.64 degrees off on average at this size, 10.81
// at depth 6 with leaves of 64, so it stays. The orientation set reads 8
// turned crops of every person (dealt out the same way, at least 1 a face;
// 1 of a detection-only face) at every 6th
// pixel, and its 16-bit trees are grown the same way on all the features. A run is the same bytes every
// time: seeded draws, samples gathered in face and copy order, each tree
// grown alone.
#pragma once

#include "EyeFinder/Trees/ParametersAll.h"
#include "tools/eye_trees/EyeLabeller.h"
#include "tools/eye_trees/EyeTreeLearner.h"
#include "tools/eye_trees/EyeTreeSamples.h"

#include <opencv2/core.hpp>

#include <string>
#include <vector>

namespace EyeTrees {

class EyeTreeTrainer
{
public:
    struct Settings {
        int no_copies = 12;              // per person, the plain ones included
        int no_detection_copies = 2;     // per eye-detection-only face
        int detection_stride = 6;        // of the pixels outside the spot discs
        int corner_stride = 2;
        int segmentation_stride = 2;
        int no_orientation_copies = 8;            // turned crops per person
        int no_orientation_detection_copies = 1;  // per eye-detection-only face (turned)
        int orientation_stride = 6;
        EyeTreeLearner::Settings trees;  // depth 8, leaves of 16, 60 % subsamples
        std::uint32_t seed = 20240601u;
        Settings()
        {
            trees.max_depth = 8;
            trees.min_leaf = 16;
            trees.subsample = 0.6;
        }
    };

    // The tree counts the default set loader reads.
    static constexpr int s_no_detection_trees = 4;
    static constexpr int s_no_corner_trees = 2;
    static constexpr int s_no_segmentation_trees = 3;
    static constexpr int s_no_iris_trees = 2;  // centre (per axis), radius, pupil
    static constexpr int s_no_orientation_trees = 2;
    static constexpr int s_no_orientation_trees_asian = 3;
    // Whether the iris-radius trees also learn on the lids about the iris
    // (EyeTreeSamples::s_segmentation): decided by leaving one person out
    // (see above).
    static constexpr bool s_radius_beyond_outline = true;
    static constexpr bool s_centre_beyond_outline = false;

    explicit EyeTreeTrainer(const Settings& settings) : settings_(settings) {}

    // The copy numbers of the face of rank r among a person's n faces when
    // the person gives `copies` copies and each face at least `least`: r,
    // r + n, ... below max(copies, n least).
    static std::vector<int> s_dealt_copies(int copies, int least, int n, int r);

    // A training face (8-bit BGR picture and its labels); a detection-only
    // face (too small for corners, lids and irises) trains the eye-detection
    // set alone. share: how many faces its person has (their copies are
    // dealt out among them), rank: which of them it is (0 .. share - 1);
    // orientation: whether it trains the face-roll set.
    void add_face(const cv::Mat& bgr, const FaceLabels& labels, bool detection_only = false, int share = 1,
                  int rank = 0, bool orientation = true);
    int no_faces() const { return static_cast<int>(faces_.size()); }
    // Face i's pupil ratio of eye k (0: the picture's left) as checked by
    // eye: a ratio, or -1 (no pupil: none is trained) in place of the
    // measured one.
    void set_pupil_ratio(int i, int k, double ratio);
    // The labels face i trains with (its pupils measured or set by eye).
    const FaceLabels& inq_labels(int i) const { return faces_.at(static_cast<std::size_t>(i)).labels; }

    // The sets of one settings table as named tree files in folder
    // (extension ".tree" or ".asian_tree"); false with a warning when a
    // file cannot be written or there is no face.
    bool train(const IrisDetector::ParametersAll& params, const std::string& folder, const std::string& extension) const;

    // Face i's face-roll samples as train() makes them (its turned crops,
    // dealt out among its person's faces, at the same seeds), whether or not
    // the face trains the roll set.
    EyeTreeLearner::Samples orientation_samples(const IrisDetector::ParametersOrientation& params, int i) const;
    // count X and Y pairs of face-roll trees grown on samples as train()
    // grows them (seeds, settings, leaves rewritten for the stage), or with
    // the depth and leaf size of `trees` when given.
    void grow_orientation_trees(const EyeTreeLearner::Samples& samples, const IrisDetector::ParametersOrientation& params,
                                int count, std::vector<TreeClassifier<unsigned short>>* xs,
                                std::vector<TreeClassifier<unsigned short>>* ys,
                                const EyeTreeLearner::Settings* trees = nullptr) const;
    // Face i's iris sets (centre offsets, radius, pupil) as train() makes
    // them (its copies, at the same seeds); empty for a detection-only face.
    // With copies > 0, that many copies a person in place of the settings'.
    IrisSamples iris_samples(const IrisDetector::ParametersAll& params, int i, bool radius_beyond_outline,
                             bool centre_beyond_outline, int copies = 0) const;
    const Settings& inq_settings() const { return settings_; }
    const cv::Mat& inq_face_picture(int i) const { return faces_.at(static_cast<std::size_t>(i)).bgr; }
    bool inq_detection_only(int i) const { return faces_.at(static_cast<std::size_t>(i)).detection_only; }

private:
    struct Face {
        cv::Mat bgr;
        FaceLabels labels;
        bool detection_only;
        int share, rank;
        bool orientation;
    };
    Settings settings_;
    std::vector<Face> faces_;
};

}  // namespace EyeTrees
