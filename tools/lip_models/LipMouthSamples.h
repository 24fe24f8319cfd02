// LipMouthSamples: the real mouths the lip tool learns from. Each mouth of
// the committed list (tools/lip_models/mouths.txt: picture, folder key,
// face box placed by eye, the mouth open or closed as seen) is taken as it
// is, mirrored, and in seeded variants (turned up to 8 degrees either way,
// scaled 0.9 - 1.1, contrast 0.8 - 1.2, mirrored or not). For every copy:
//
// - truth: the face mesh network's 77 internal points (VFaceMeshPoints) of
//   the copy, and their canonical 100 x 80 mouth frame
//   (VLipFinderFeatureFunctions); the four lip outlines there as one row per
//   column (outer top, inner top, inner bottom, outer bottom, from the
//   mesh's dense lip contours, rows rounded and held beyond the ends);
// - the canonical mouth image and its L*a*b* pixels (OpenCV's 8-bit
//   conversion) of the lips, of an open mouth's interior and of a skin band
//   above and below the lips (every second pixel, away from the corners);
// - start: dlib's 68-point predictor's mouth (libdlib-data) on the face
//   dlib's detector finds at the box, as internal points 59-76 over the
//   mesh's others, and the mesh's points in the start's canonical frame;
//   copies where dlib finds no face there have no start;
// - the label: closed when the mesh's inner lip gap (the mean over the
//   three inner pairs) over the corner distance is below s_closed_gap; a
//   label that differs from the list's eye is corrected to it and reported.
#pragma once

#include "HLXVisionLib/Base/VString.h"
#include "HLXVisionLib/Geometry/VPoint2DVec.h"
#include "HLXVisionLib/Image/VImage.h"

#include <opencv2/core.hpp>

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace LipModels {

struct ListedMouth {
    std::string picture;
    std::string folder;  // "skimage", "html" or "dlib"
    cv::Rect2d box;
    bool open_by_eye = false;
};

struct MouthSample {
    std::string name;
    int mouth = 0;  // the list's entry
    bool open = false;
    double gap_ratio = 0.0;
    HLXVisionLib::VPoint2DVec truth;  // canonical, own frame
    std::array<std::vector<int>, 4> outlines;
    std::array<HLXVisionLib::VPoint2DVec, 4> lines;  // the same, canonical polylines
    HLXVisionLib::VImage canonical_image;
    std::vector<cv::Vec3d> lip_lab, interior_lab, skin_lab;
    bool has_start = false;
    HLXVisionLib::VPoint2DVec start;           // canonical, start frame
    HLXVisionLib::VPoint2DVec truth_in_start;  // canonical, start frame
    // The copy, the mesh's 77 internal points in its pixels (the points a
    // session gives) and the start there.
    HLXVisionLib::VImage image;
    HLXVisionLib::VPoint2DVec image_points;
    HLXVisionLib::VPoint2DVec image_start;
};

class LipMouthSamples
{
public:
    static constexpr int s_width = 100;
    static constexpr int s_height = 80;
    static constexpr int s_copies = 8;
    static constexpr double s_closed_gap = 0.04;

    // False with a warning when the list cannot be read or a line is not
    // an entry.
    static bool s_read_list(const std::string& path, std::vector<ListedMouth>* mouths);

    // The four outlines (one row per canonical column) of canonical
    // polylines, each given left to right or right to left.
    static std::array<std::vector<int>, 4> s_outlines(const std::array<HLXVisionLib::VPoint2DVec, 4>& lines, int width,
                                                       int height);
    // The row of a polyline (given either way round) at column x: linear
    // between its points, the nearer end's row beyond them; 0 without points.
    static double s_line_row(const HLXVisionLib::VPoint2DVec& line, double x);
    // The same rounded and clamped to 0 .. height - 1 (0 when not finite).
    static int s_row_at(const HLXVisionLib::VPoint2DVec& line, double x, int height);

    // The mouth's copies; false (with a message) when the picture cannot be
    // read or the mesh finds no face in its original copy.
    bool add(const ListedMouth& mouth, int index, const std::string& picture_path, int seed);

    // The data folder that holds the face networks and dlib's predictor.
    explicit LipMouthSamples(const HLXVisionLib::VString& data_folder);
    ~LipMouthSamples();
    LipMouthSamples(const LipMouthSamples&) = delete;
    LipMouthSamples& operator=(const LipMouthSamples&) = delete;

    std::vector<MouthSample> samples;

private:
    struct Parts;
    bool add_copy(const cv::Mat& bgr, const cv::Rect2d& box, double roll, const std::string& name, int label,
                  MouthSample* sample);
    std::unique_ptr<Parts> parts;
};

}  // namespace LipModels
