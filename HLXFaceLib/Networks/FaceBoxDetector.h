// FaceBoxDetector: faces of a picture at any roll, on the BlazeFace network
// for back-camera pictures (the data folder's face_networks/, 256 x 256 RGB
// in, as (x - 127.5) / 127.5).
//
// One network pass: the picture is letterboxed (scaled to fit, centred, the
// rest black) into the 256 x 256 input. The network scores 896 anchors of
// unit size at the cell centres of two grids, 16 x 16 with two anchors a
// cell and 8 x 8 with six, cell by cell, the anchors of a cell in turn; each
// anchor regresses a box centre offset, a width and a height and six
// keypoint offsets in input pixels. Anchors whose score (the logistic of the
// logit) reaches the minimum score are merged by weighted non-maximum
// suppression: the best box takes every remaining box that overlaps it by
// more than 0.3 and becomes their score-weighted mean, keeping its score.
//
// Any roll: the network sees upright faces within about 45 degrees, so the
// input is run in four quarter turns and each turn's faces are mapped back
// to the picture. Faces of all turns are clustered by overlap; in each
// cluster the best candidate of each turn is scored, the one the face
// scorer scores highest wins, and a cluster whose best face score is under
// 0.5 is dropped. The scorer is the face mesh's face score
// (FaceMeshEstimator on the candidate's box) unless another is set; when
// the face mesh is not installed, the network's own score, after the mesh's
// one warning. The roll of a candidate is the direction of the line from the
// right eye keypoint to the left one; the winner takes the roll of its face
// mesh's eye corners, which are finer.
//
// Threads: every graph runs on one thread (its layer loops are too short
// for a team), computing as on the caller's team. When the caller's OpenCV
// loops get more than one thread, the four passes run side by side, each on
// a graph of its own, and the face mesh scores all clusters' candidates
// side by side on four estimators (the detector's own and three more),
// estimator e taking candidates e, e + 4, ...; a scorer that is set is
// called on the caller's thread, one candidate after the other. The answers
// are the bits of the passes and scores made one after the other. The extra
// graphs are read the first time they are used (or by preload).
//
// Small faces: with tiles on, the picture is also cut into overlapping
// square tiles (half the shorter side, moved by half a tile) that each get
// their own passes; their faces join the whole picture's before the
// clustering.
//
// Large pictures: a region more than twice the input's side is shrunk by
// its whole factor first (WholeFactorShrink: the bytes of OpenCV's area
// resampling, faster), giving up its last few columns and rows; the mesh
// scores a region of twice the box's long side about the candidate, shrunk
// the same way so that the long side stays at least 256, read shrunk only
// where the mesh's crops fall (FaceMeshEstimator::estimate_in_region).
//
// A missing or damaged graph gives one warning and no faces. Loading may
// start on a thread of its own (preload). One caller at a time: detect holds
// the detector's lock; the settings are changed between detections.
#pragma once

#include "HLXFaceLib/Networks/FaceBox.h"
#include "HLXFaceLib/Networks/FaceMeshEstimator.h"
#include "HLXFaceLib/Networks/FaceNetworkGraph.h"
#include "HLXVisionLib/Base/VString.h"

#include <opencv2/core.hpp>

#include <array>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

namespace HLXVisionLib {
class VImage;
}

namespace HLXFaceLib {

class FaceBoxDetector
{
public:
    static constexpr int s_input_size = 256;
    static constexpr int s_no_anchors = 896;
    // Merged by the weighted suppression above this overlap.
    static constexpr double s_suppression_overlap = 0.3;
    // Candidates of the quarter turns in one cluster above this overlap.
    static constexpr double s_cluster_overlap = 0.3;
    // A cluster whose best face score is under this is dropped.
    static constexpr double s_min_face_score = 0.5;
    // The anchors' default minimum network score. The face mesh's face flag
    // is near 1 on some blurred face-like textures the network scores up to
    // 0.65, while faces it finds score more (lfw's small faces at any roll
    // mostly above 0.7); anchors under it never reach the mesh.
    static constexpr double s_default_min_score = 0.66;

    // The face score of a candidate box of the picture, 0..1 (a face mesh's
    // face score); a negative value counts as 0. roll holds the candidate's
    // roll; the scorer may replace it by a finer one, which the box takes
    // when it wins.
    using FaceScorer = std::function<double(const HLXVisionLib::VImage&, const FaceBox&, double* roll)>;

    // Nothing is read until preload, load or the first detect.
    explicit FaceBoxDetector(const HLXVisionLib::VString& data_folder);
    ~FaceBoxDetector();
    FaceBoxDetector(const FaceBoxDetector&) = delete;
    FaceBoxDetector& operator=(const FaceBoxDetector&) = delete;

    // Whether the data folder holds the graph, as its manifest says.
    static bool s_inq_installed(const HLXVisionLib::VString& data_folder);
    // Starts reading the graph and the face mesh's on threads of their own;
    // returns at once.
    void preload();
    // Reads the face-box graph (or waits for the preload); false with one
    // warning when it is not installed.
    bool load();

    // The anchors' minimum network score (default s_default_min_score).
    void set_min_score(double score);
    double inq_min_score() const { return min_score; }
    // Also search overlapping tiles for small faces (default off).
    void set_tiles(bool on) { tiles = on; }
    bool inq_tiles() const { return tiles; }
    // Four quarter turns (default) or the upright pass alone.
    void set_any_roll(bool on) { any_roll = on; }
    bool inq_any_roll() const { return any_roll; }
    // The face scorer of the clusters; an empty one restores the face mesh.
    void set_face_scorer(FaceScorer scorer);
    // A scorer that keeps the network's own score and roll.
    static FaceScorer s_network_scorer();

    // The faces of the picture, best score first; none, with a warning,
    // for an empty picture or when the graph is not installed. One- and
    // three-layer pictures are taken (grey is spread to RGB).
    std::vector<FaceBox> detect(const HLXVisionLib::VImage& picture);
    // The faces detect gives for a picture of full_size (tiles aside), from
    // its planes as detect shrinks them: each (one, or red, green and blue)
    // the first (full_size / factor * factor) columns and rows shrunk by
    // WholeFactorShrink, factor being s_whole_factor(full_size), at least 2.
    // The full picture is not at hand, so the scorer that is set scores the
    // candidates, given an empty picture (s_network_scorer needs none); none
    // set, or planes of other sizes: no faces, with a warning.
    std::vector<FaceBox> detect_shrunk(const std::vector<cv::Mat>& shrunk_planes, int factor,
                                       const cv::Size& full_size);
    // The whole factor by which detect first shrinks a picture (or tile) of
    // that size: its long side over the input's, 1 when that leaves no
    // pixel of the short side or is under 1.
    static int s_whole_factor(const cv::Size& size);

    // --- The steps, for tests and benchmarks ---------------------------------
    // The graph's raw outputs of one normalised input blob {1, 256, 256, 3}:
    // the 16 x 16 and 8 x 8 logits, the 16 x 16 and 8 x 8 regressors (NHWC).
    bool run_network(const cv::Mat& input, std::vector<cv::Mat>* outputs);
    // Every anchor whose score reaches min_score, in input pixels, roll 0,
    // in anchor order; empty for outputs of other shapes.
    static std::vector<FaceBox> s_decode(const std::vector<cv::Mat>& outputs, double min_score);
    // Weighted suppression of boxes of one frame (rolls ignored), best first.
    static std::vector<FaceBox> s_weighted_suppression(std::vector<FaceBox> boxes);
    // The normalised input blob of an RGB CV_8UC3 square of 256 x 256.
    static cv::Mat s_input_blob(const cv::Mat& rgb_square);
    // The anchor centres in input pixels, in the outputs' order.
    static const std::vector<cv::Point2d>& s_anchors();

private:
    struct View;
    std::vector<FaceBox> detect_view(const cv::Mat& rgb, const View& view, FaceNetworkGraph& network);
    // Whether the turned passes can run side by side (their graphs loaded,
    // loading them the first time a team is there).
    bool turns_side_by_side();
    std::vector<FaceBox> detect_locked(const HLXVisionLib::VImage& picture);
    // The turned passes' faces of a region (given as its planes, shrunk as
    // detect shrinks them), with their turns.
    void add_candidates(const std::vector<cv::Mat>& parts, const cv::Rect& region,
                        std::vector<std::pair<FaceBox, int>>* candidates);
    // The candidates clustered, scored and the winners kept, best first.
    std::vector<FaceBox> scored_faces(const HLXVisionLib::VImage& picture,
                                      std::vector<std::pair<FaceBox, int>>& candidates);
    // Whether the face mesh is loaded (trying it the first time).
    bool mesh_ready();
    double mesh_score(const HLXVisionLib::VImage& picture, const FaceBox& box, double* roll,
                      FaceMeshEstimator& estimator);
    // Whether the candidates can be scored side by side (the extra face
    // meshes loaded, loading them the first time a team is there).
    bool meshes_side_by_side();

    HLXVisionLib::VString data_folder;
    FaceNetworkGraph graph;
    // The graphs of the turned passes when they run side by side.
    std::array<FaceNetworkGraph, 3> turn_graphs;
    bool turn_graphs_tried = false;
    bool turn_graphs_loaded = false;
    FaceMeshEstimator mesh;
    // Whether the face mesh was loaded, once tried.
    bool mesh_tried = false;
    bool mesh_loaded = false;
    // The face meshes that score candidates beside the first one.
    std::array<FaceMeshEstimator, 3> side_meshes;
    bool side_meshes_tried = false;
    bool side_meshes_loaded = false;
    FaceScorer scorer;
    double min_score = s_default_min_score;
    bool tiles = false;
    bool any_roll = true;
    std::mutex lock;
};

}  // namespace HLXFaceLib
