// FaceMeshEstimator: the 478-point face mesh of one face, on the face mesh
// network with attention (the data folder's face_networks/: a main network
// on a 192 x 192 RGB crop, x / 255, and three small networks that refine the
// lips and the two eyes with their irises).
//
// The crop is a square turned by the face's roll, 1.5 times the long side of
// the face's box, resampled to 192 x 192 (shrunk by area first when the
// square is larger than the crop). Two passes: the first crop comes from the
// face box, the second from the box of the first pass's landmarks in the
// frame of their own roll; the second pass gives the result.
//
// One pass: the main network gives 468 points (x, y in crop pixels, z depth
// in the same scale), the face flag (a logit) and a 48 x 48 x 32 feature map.
// For each region (lips, the subject's right eye, the left eye) a 16 x 16
// patch of the feature map is sampled: the region's points (a quarter of
// their crop coordinates, the map's scale) are turned by minus the angle of
// the line between the region's two corner points, their box in that frame
// scaled by 1.5 gives a transform T from patch pixels to the map, and the
// patch takes the map's bilinear samples at T(x + 0.5, y + 0.5) - 0.5, zero
// outside the map. The region's network gives points on a 64-pixel frame of
// the patch, which T (scaled to the crop) maps back. The lips' 80 points and
// each eye's 71 points replace those mesh points' x and y; the irises (five
// points each) become points 468-477 with the mean depth of their eye's 16
// contour points. The sampling uses the grid and normalisation constants of
// the original graph, which are half precision, so its samples are those of
// the original model.
//
// Points are picture pixels with a pixel's centre at whole numbers (as
// dlib's landmarks); crop points are the crop's continuous coordinates,
// [0, 192) with pixel c covering [c, c + 1).
//
// Not installed (a missing or damaged graph) gives one warning and false.
// Loading may start on a thread of its own at launch (preload). One caller
// at a time: estimate holds the estimator's lock. The graphs run on the
// caller's thread alone: their layer loops are too short for a team.
#pragma once

#include "HLXFaceLib/Networks/FaceBox.h"
#include "HLXFaceLib/Networks/FaceMesh.h"
#include "HLXFaceLib/Networks/FaceNetworkGraph.h"
#include "HLXVisionLib/Base/VString.h"

#include <opencv2/core.hpp>

#include <array>
#include <future>
#include <mutex>
#include <vector>

namespace HLXVisionLib {
class VImage;
}

namespace HLXFaceLib {

class FaceMeshEstimator
{
public:
    static constexpr int s_crop_size = 192;
    static constexpr int s_map_size = 48;
    static constexpr int s_map_channels = 32;
    static constexpr int s_patch_size = 16;
    // The crop's side over the long side of the box it is cut around.
    static constexpr double s_crop_scale = 1.5;
    // A box's long side may be this many times the picture's long side.
    static constexpr double s_largest_box = 16.0;

    // The three refined regions, in the order of their graphs.
    enum Region { lips_region = 0, right_eye_region = 1, left_eye_region = 2 };
    static constexpr int s_no_regions = 3;

    // A pass's network answers in crop coordinates.
    struct CropResult
    {
        // 468 x 3 (x, y, z), CV_32F.
        cv::Mat mesh;
        // The face flag's logistic, 0..1.
        double face_score = 0.0;
        // Per region its points, n x 2 CV_32F (80 for the lips, 71 an eye).
        std::array<cv::Mat, s_no_regions> regions;
        // Per eye (0 the subject's right, 1 the left) five iris points, 5 x 2.
        std::array<cv::Mat, 2> irises;
    };

    // Nothing is read until preload, load or the first estimate.
    explicit FaceMeshEstimator(const HLXVisionLib::VString& data_folder);
    ~FaceMeshEstimator();
    FaceMeshEstimator(const FaceMeshEstimator&) = delete;
    FaceMeshEstimator& operator=(const FaceMeshEstimator&) = delete;

    // Whether the data folder holds all four graphs, as its manifest says.
    static bool s_inq_installed(const HLXVisionLib::VString& data_folder);
    // Starts reading the graphs on a thread of its own; returns at once.
    void preload();
    // Reads the graphs (or waits for the preload); false with one warning
    // when they are not installed.
    bool load();

    // The mesh of the face in the box: 478 points in picture pixels, the
    // face score and the roll of the line from point 33 (the subject's right
    // eye's outer corner) to point 263 (the left eye's). False with a
    // warning, and an empty mesh, for an empty picture, a degenerate box, a
    // box over s_largest_box times the picture or networks that are not
    // installed. One- and three-layer pictures are taken (grey is spread to
    // RGB).
    bool estimate(const HLXVisionLib::VImage& picture, const FaceBox& box, FaceMesh& mesh);
    // The mesh estimate gives for the region of the picture shrunk by a
    // whole factor as a picture of its own (each pixel the mean of a
    // factor x factor block, as WholeFactorShrink gives it): box and points
    // in the shrunk region's pixels. Only the blocks the crops read are
    // shrunk. False with a warning, and an empty mesh, as estimate, and for
    // a region outside the picture or not made of whole blocks.
    bool estimate_in_region(const HLXVisionLib::VImage& picture, const cv::Rect& region, int factor,
                            const FaceBox& box, FaceMesh& mesh);

    // What a candidate's scoring needs of its mesh: the face score and the
    // roll of the eye corners.
    struct Score
    {
        double face_score = 0.0;
        double roll = 0.0;
    };
    // The face score and roll that estimate (estimate_in_region) gives, and
    // its answer, without the points: the second pass's lips are not
    // refined, as neither the score (the main network's) nor the roll (the
    // eyes') depends on them. The first pass's lips are: they bound the
    // second crop. The same bits, unless the lips network gives points that
    // are not finite, which estimate refuses. Zeros on false.
    bool estimate_score(const HLXVisionLib::VImage& picture, const FaceBox& box, Score* score);
    bool estimate_score_in_region(const HLXVisionLib::VImage& picture, const cv::Rect& region, int factor,
                                  const FaceBox& box, Score* score);

    // --- The steps, for tests and benchmarks ---------------------------------
    // One pass on an RGB CV_8UC3 crop of 192 x 192, after load; not under
    // the lock, so not beside another call.
    bool run_crop(const cv::Mat& rgb_crop, CropResult* result);
    // The 478 crop points (x, y, z) of a pass's answers, 478 x 3 CV_32F;
    // empty when the answers have other shapes.
    static cv::Mat s_assemble(const CropResult& result);
    // The mesh indices each region's network refines, in its output order.
    static const std::vector<int>& s_region_indices(Region region);
    // The region's two corner points, whose line gives its patch's turn.
    static std::array<int, 2> s_region_corners(Region region);
    // The patch transform of a region: 2 x 3 CV_64F from patch pixels to
    // feature-map pixels, from the mesh points (crop coordinates, 468 x 3).
    static cv::Mat s_patch_transform(const cv::Mat& mesh, Region region);
    // The 16 x 16 x 32 patch {1, 16, 16, 32} of the feature map
    // {1, 48, 48, 32} under the transform.
    static cv::Mat s_sample_patch(const cv::Mat& feature_map, const cv::Mat& transform);

private:
    struct Source;
    struct Crop;
    bool run_region(Region region, const cv::Mat& feature_map, const cv::Mat& mesh, CropResult* result);
    // run_crop; without refine_lips the lips keep the main network's points.
    bool run_crop(const cv::Mat& rgb_crop, CropResult* result, bool refine_lips);
    bool load_locked();
    static bool usable_picture(const HLXVisionLib::VImage& picture);
    // The estimate on the picture, or on its region shrunk by factor when
    // region is given; the second pass refines the lips when last_lips.
    bool estimate_from(const HLXVisionLib::VImage& picture, const cv::Rect* region, int factor, const FaceBox& box,
                       FaceMesh& mesh, bool last_lips);
    bool estimate_locked(const Source& source, const FaceBox& box, FaceMesh& mesh, bool last_lips);

    HLXVisionLib::VString data_folder;
    FaceNetworkGraph main_graph;
    std::array<FaceNetworkGraph, s_no_regions> region_graphs;
    std::mutex lock;
    std::future<void> pending;
};

}  // namespace HLXFaceLib
