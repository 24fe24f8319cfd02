// EyeTreeTrainer: trains every tree set of the eye detector on labelled
// real faces and writes them as the data folder's tree files ("eif/"):
// orientation, eye detection, corners, segmentation, iris centre, iris
// radius and pupil; the ".tree" set with the default settings and the
// ".asian_tree" set, trained on the same faces, with the Asian ones.
//
// Decided once, for a short build: every face gives the plain upright copy
// and 11 augmented ones (a detection-only face the plain and one augmented); eye detection reads the spot discs' pixels and
// every 6th pixel (each way) of the rest, the corner stage every pixel of
// its ellipses, the segmentation and iris sets every second; trees are 8 levels deep with leaves of at least
// 16 samples, each on its own 60 % subsample. The orientation set reads 8
// turned crops of every face (1 of a detection-only face) at every 6th
// pixel, and its 16-bit trees are grown the same way on all the features. A run is the same bytes every
// time: seeded draws, samples gathered in face and copy order, each tree
// grown alone.
#pragma once

#include "EyeFinder/Trees/ParametersAll.h"
#include "tools/eye_trees/EyeLabeller.h"
#include "tools/eye_trees/EyeTreeLearner.h"

#include <opencv2/core.hpp>

#include <string>
#include <vector>

namespace EyeTrees {

class EyeTreeTrainer
{
public:
    struct Settings {
        int no_copies = 12;              // per face, the plain one included
        int no_detection_copies = 2;     // per eye-detection-only face
        int detection_stride = 6;        // of the pixels outside the spot discs
        int corner_stride = 1;
        int segmentation_stride = 2;
        int no_orientation_copies = 8;            // turned crops per face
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

    explicit EyeTreeTrainer(const Settings& settings) : settings_(settings) {}

    // A training face (8-bit BGR picture and its labels); a detection-only
    // face (too small for corners, lids and irises) trains the eye-detection
    // set alone.
    void add_face(const cv::Mat& bgr, const FaceLabels& labels, bool detection_only = false);
    int no_faces() const { return static_cast<int>(faces_.size()); }

    // The sets of one settings table as named tree files in folder
    // (extension ".tree" or ".asian_tree"); false with a warning when a
    // file cannot be written or there is no face.
    bool train(const IrisDetector::ParametersAll& params, const std::string& folder, const std::string& extension) const;

private:
    struct Face {
        cv::Mat bgr;
        FaceLabels labels;
        bool detection_only;
    };
    Settings settings_;
    std::vector<Face> faces_;
};

}  // namespace EyeTrees
