// The face box network's small faces in the detector: a face narrower than
// s_small_box_input_width in the network's input is filed (family and roll)
// by the keypoints the network finds on a cut-out about it and its mirror.
// Real faces of face_marks.json shrunk to 16 - 28 pixels of the network's
// input inside a large plain canvas get the component their own picture
// gives them (the astronaut's and Lena's filed by their own keypoints, at
// 45 and 75 pixels of the input); faces above the threshold are filed
// exactly as their own keypoints file them, score for score.
#include "HLXFaceLib/Detection/VMultiViewFaceDLib.h"
#include "HLXFaceLib/Networks/FaceBox.h"
#include "HLXFaceLib/Networks/FaceBoxDetector.h"

#include "HLXVisionLib/Image/VImage.h"
#include "tests/HLXFaceLib/Detection/FaceDetectorTestSupport.h"
#include "tests/HLXFaceLib/FaceFinder/FaceMarksSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstdio>
#include <cmath>
#include <string>
#include <tuple>
#include <vector>

using HLXFaceLib::FaceBox;
using HLXFaceLib::FaceBoxDetector;
using HLXFaceLib::VMultiViewFaceDLib;
using HLXVisionLib::VImage;
using HLXVisionLib::VPoint2D;

namespace {

VMultiViewFaceDLib& shared_detector()
{
    static VMultiViewFaceDLib detector(facedetect::data_dir());
    return detector;
}

FaceBoxDetector& plain_boxes()
{
    static FaceBoxDetector boxes{HLXVisionLib::VString(facedetect::data_dir())};
    return boxes;
}

std::string component_name(int i)
{
    if (i < 0)
        return "none";
    static const char* const codes[] = {"F", "L", "R", "LP", "RP", "A", "B"};
    return std::string(codes[std::min(6, i / 24)]) + " at " + std::to_string(15 * (i % 24));
}

// The component the detector files the face box network's face nearest
// the point (within reach) into; -1 when there is none.
int filed_at(const VImage& picture, const VPoint2D& p, double reach)
{
    int component = -1;
    for (const dlib::rect_detection& d : shared_detector().inq_face_box_detections(picture)) {
        const double dx = 0.5 * (d.rect.left() + d.rect.right()) - p.x;
        const double dy = 0.5 * (d.rect.top() + d.rect.bottom()) - p.y;
        if (std::hypot(dx, dy) < reach) {
            reach = std::hypot(dx, dy);
            component = int(d.weight_index);
        }
    }
    return component;
}

// The centre of a marked face: the mean of its eye centres and nose tip.
VPoint2D marked_centre(const facemarks::MarkedFace& m)
{
    return (m.left_eye_centre() + m.right_eye_centre() + m.points[facemarks::nose_tip]) / 3.0;
}

// A face placed into the canvas: its picture, the face's width in the
// network's input (twice the marked eye distance, about the network's box
// width), where its centre goes, as fractions of the canvas, and the
// picture's turn first (0, 90 clockwise, 180 or -90).
struct Placement {
    const char* file;
    double input_width;
    double x, y;
    int turn = 0;
};

// The picture turned by quarter turns, and a pixel centre of it turned the
// same way.
cv::Mat turned(const cv::Mat& picture, int turn)
{
    cv::Mat out;
    if (turn == 90)
        cv::rotate(picture, out, cv::ROTATE_90_CLOCKWISE);
    else if (turn == 180)
        cv::rotate(picture, out, cv::ROTATE_180);
    else if (turn == -90)
        cv::rotate(picture, out, cv::ROTATE_90_COUNTERCLOCKWISE);
    else
        out = picture;
    return out;
}

VPoint2D turned(const VPoint2D& p, int turn, const cv::Size& size)
{
    if (turn == 90)
        return VPoint2D(size.height - 1 - p.y, p.x);
    if (turn == 180)
        return VPoint2D(size.width - 1 - p.x, size.height - 1 - p.y);
    if (turn == -90)
        return VPoint2D(p.y, size.width - 1 - p.x);
    return p;
}

constexpr int canvas_cols = 1600, canvas_rows = 1200;

// Files the face placed small into a plain canvas and expects the
// component its own picture gives it.
void check_placement(const Placement& p)
{
    SCOPED_TRACE(std::string(p.file) + " at " + std::to_string(p.input_width) + " px, turned " +
                 std::to_string(p.turn));
    const double input_scale = double(FaceBoxDetector::s_input_size) / std::max(canvas_cols, canvas_rows);
    ASSERT_LT(p.input_width, VMultiViewFaceDLib::s_small_box_input_width);
    const facemarks::MarkedFace m = facemarks::marked_face(p.file);
    ASSERT_EQ(m.file, p.file) << "face_marks.json";
    const std::string path = facemarks::picture_path(m.file, m.package);
    KYTEST_REQUIRE(!path.empty(), "no " << m.file);
    const cv::Mat read = cv::imread(path, cv::IMREAD_COLOR);
    ASSERT_FALSE(read.empty()) << path;
    const cv::Mat bgr = turned(read, p.turn);
    const double iod = m.iod();
    const VPoint2D centre = turned(marked_centre(m), p.turn, read.size());

    // Seen large: the picture as it is, filed by the detector.
    const int expected = filed_at(VImage(bgr, true), centre, iod);
    ASSERT_GE(expected, 0) << "the network finds no face on the picture";

    // Small: the picture scaled into a plain canvas.
    const double scale = p.input_width / (2.0 * iod * input_scale);
    cv::Mat scaled;
    cv::resize(bgr, scaled, cv::Size(), scale, scale, scale < 1.0 ? cv::INTER_AREA : cv::INTER_LINEAR);
    cv::Mat canvas(canvas_rows, canvas_cols, CV_8UC3, cv::Scalar(110, 120, 130));
    const VPoint2D place(std::max(p.x * canvas_cols, 2.0 * iod * scale),
                         std::max(p.y * canvas_rows, 2.0 * iod * scale));
    const int ox = int(std::lround(place.x - centre.x * scale)), oy = int(std::lround(place.y - centre.y * scale));
    const cv::Rect inside = cv::Rect(ox, oy, scaled.cols, scaled.rows) & cv::Rect(0, 0, canvas_cols, canvas_rows);
    scaled(inside - cv::Point(ox, oy)).copyTo(canvas(inside));

    const int got = filed_at(VImage(canvas, true), place, 2.0 * iod * scale);
    ASSERT_GE(got, 0) << "the network finds no face on the canvas";
    std::printf("[ figure   ] %s turned %d, %.0f px: %s, seen large %s\n", p.file, p.turn, p.input_width,
                component_name(got).c_str(), component_name(expected).c_str());
    EXPECT_EQ(component_name(got), component_name(expected));
}

}  // namespace

TEST(VMultiViewFaceDLibSmallFaces, ShrunkFacesAreFiledAsTheSameFaceSeenLarge)
{
    REQUIRE_FACE_BOXES();
    // The astronaut (frontal) and Messi at three sizes, the astronaut also
    // beside the canvas's corner (her cut-out cut by the edge) and on her
    // side both ways, Lena turned to the picture's right, upright and on her
    // side. Messi is small in his own picture too (14 pixels of the input),
    // so that his reference is the cut-out's answer on his picture's own
    // pixels.
    const Placement placements[] = {
        {"astronaut.png", 16.0, 0.5, 0.5},        {"astronaut.png", 22.0, 0.3, 0.6},
        {"astronaut.png", 28.0, 0.7, 0.4},        {"astronaut.png", 22.0, 0.03, 0.05},
        {"astronaut.png", 22.0, 0.5, 0.5, 90},    {"astronaut.png", 22.0, 0.4, 0.5, -90},
        {"messi5.jpg", 16.0, 0.5, 0.5},           {"messi5.jpg", 22.0, 0.3, 0.6},
        {"messi5.jpg", 28.0, 0.7, 0.4},           {"faceDetection.png", 22.0, 0.6, 0.5},
        {"faceDetection.png", 22.0, 0.5, 0.4, -90}};
    for (const Placement& p : placements)
        check_placement(p);
}

TEST(VMultiViewFaceDLibSmallFaces, FacesAboveTheThresholdAreFiledByTheirOwnKeypoints)
{
    REQUIRE_FACE_BOXES();
    for (const char* file : {"astronaut.png", "face_swapped.jpg", "faceDetection.png", "julia_facedetect_sample.jpg"}) {
        SCOPED_TRACE(file);
        const facemarks::MarkedFace m = facemarks::marked_face(file);
        ASSERT_EQ(m.file, file) << "face_marks.json";
        const std::string path = facemarks::picture_path(m.file, m.package);
        KYTEST_REQUIRE(!path.empty(), "no " << file);
        const VImage picture(cv::imread(path, cv::IMREAD_COLOR), true);
        ASSERT_GT(picture.inq_no_rows(), 0u) << path;
        const double input_scale =
            double(FaceBoxDetector::s_input_size) / std::max(picture.inq_no_cols(), picture.inq_no_rows());

        plain_boxes().set_any_roll(true);
        std::vector<int> components;
        std::vector<double> scores;
        for (const FaceBox& b : plain_boxes().detect(picture)) {
            // Every face of these pictures is above the threshold.
            ASSERT_GE(b.width * input_scale, VMultiViewFaceDLib::s_small_box_input_width);
            const int c = VMultiViewFaceDLib::s_box_component(b);
            if (b.inq_is_empty() || c < 0)
                continue;
            components.push_back(c);
            scores.push_back(VMultiViewFaceDLib::s_box_score_gain * (b.score - VMultiViewFaceDLib::s_box_score_even));
        }
        ASSERT_FALSE(components.empty()) << "the network finds no face";
        const std::vector<dlib::rect_detection> filed = shared_detector().inq_face_box_detections(picture);
        ASSERT_EQ(filed.size(), components.size());
        for (std::size_t i = 0; i < filed.size(); ++i) {
            EXPECT_EQ(int(filed[i].weight_index), components[i]) << i;
            EXPECT_EQ(filed[i].detection_confidence, scores[i]) << i;
        }
    }
}

namespace {

// The filing of a small face worked out with OpenCV on the interleaved
// picture: the cut-out about the box (4 times its longer side, clipped to
// the picture) turned upright by the nearest quarter turns, and its mirror,
// each searched upright with the network's own scores; the faces nearest
// the box's centre (within half its width) taken back into the picture and
// their keypoints averaged, the mirror's with its sides traded.
FaceBox filed_by_opencv(const cv::Mat& rgb, const FaceBox& box)
{
    static FaceBoxDetector cut_out_boxes{HLXVisionLib::VString(facedetect::data_dir())};
    cut_out_boxes.set_face_scorer(FaceBoxDetector::s_network_scorer());
    cut_out_boxes.set_any_roll(false);
    const double side = VMultiViewFaceDLib::s_small_box_cut_out * std::max(box.width, box.height);
    const int c0 = int(std::max(0.0, std::floor(box.centre_x - side / 2.0)));
    const int r0 = int(std::max(0.0, std::floor(box.centre_y - side / 2.0)));
    const int c1 = int(std::min(rgb.cols - 1.0, std::ceil(box.centre_x + side / 2.0)));
    const int r1 = int(std::min(rgb.rows - 1.0, std::ceil(box.centre_y + side / 2.0)));
    const cv::Mat cut = rgb(cv::Rect(c0, r0, c1 - c0 + 1, r1 - r0 + 1)).clone();
    const int turns = int((std::lround(box.roll / (M_PI / 2.0)) % 4 + 4) % 4);
    const cv::RotateFlags codes[] = {cv::ROTATE_90_COUNTERCLOCKWISE, cv::ROTATE_180, cv::ROTATE_90_CLOCKWISE};
    cv::Mat upright = cut, mirror;
    if (turns > 0)
        cv::rotate(cut, upright, codes[turns - 1]);
    cv::flip(upright, mirror, 1);
    auto back = [&](VPoint2D p, bool mirrored) {
        if (mirrored)
            p.x = upright.cols - p.x;
        const double w = cut.cols, h = cut.rows;
        if (turns == 1)
            p = VPoint2D(w - p.y, p.x);
        else if (turns == 2)
            p = VPoint2D(w - p.x, h - p.y);
        else if (turns == 3)
            p = VPoint2D(p.y, h - p.x);
        return p + VPoint2D(c0, r0);
    };
    auto nearest = [&](const std::vector<FaceBox>& found, bool mirrored) {
        const FaceBox* near = nullptr;
        double best = 0.5 * box.width;
        for (const FaceBox& f : found) {
            const VPoint2D c = back(f.inq_centre(), mirrored);
            const double d = std::hypot(c.x - box.centre_x, c.y - box.centre_y);
            if (d <= best) {
                best = d;
                near = &f;
            }
        }
        return near;
    };
    const std::vector<FaceBox> found = cut_out_boxes.detect(VImage(upright, false));
    const std::vector<FaceBox> found_mirrored = cut_out_boxes.detect(VImage(mirror, false));
    const FaceBox* seen = nearest(found, false);
    const FaceBox* mirrored = nearest(found_mirrored, true);
    if (!seen && !mirrored)
        return box;
    const int other_side[FaceBox::s_no_keypoints] = {FaceBox::s_left_eye, FaceBox::s_right_eye, FaceBox::s_nose,
                                                     FaceBox::s_mouth,    FaceBox::s_left_ear,  FaceBox::s_right_ear};
    FaceBox filed = box;
    for (int k = 0; k < FaceBox::s_no_keypoints; ++k) {
        VPoint2D sum(0.0, 0.0);
        int n = 0;
        if (seen) {
            sum += back(seen->keypoints[k], false);
            ++n;
        }
        if (mirrored) {
            sum += back(mirrored->keypoints[other_side[k]], true);
            ++n;
        }
        filed.keypoints[k] = sum / n;
    }
    return filed;
}

}  // namespace

// The detector files the small faces of a canvas as the cut-outs worked out
// with OpenCV on the interleaved picture file them: the astronaut at 22
// pixels of the input upright, on her side both ways, upside down and
// beside the canvas's corner (her cut-out clipped), in colour and in grey,
// and three faces of faceDetection.png's size and Messi's at once. Every
// box, score and component the same.
TEST(VMultiViewFaceDLibSmallFaces, SmallFacesAreFiledAsCutOutsMadeWithOpenCVFileThem)
{
    REQUIRE_FACE_BOXES();
    const double input_scale = double(FaceBoxDetector::s_input_size) / std::max(canvas_cols, canvas_rows);
    struct Case {
        const char* name;
        std::vector<Placement> faces;
        bool grey;
    };
    const Case cases[] = {
        {"upright", {{"astronaut.png", 22.0, 0.5, 0.5}}, false},
        {"turned clockwise", {{"astronaut.png", 22.0, 0.5, 0.5, 90}}, false},
        {"turned anticlockwise", {{"astronaut.png", 22.0, 0.4, 0.5, -90}}, false},
        {"upside down", {{"astronaut.png", 22.0, 0.5, 0.5, 180}}, false},
        {"corner", {{"astronaut.png", 22.0, 0.03, 0.05}}, false},
        {"grey", {{"astronaut.png", 22.0, 0.6, 0.4, 90}}, true},
        {"three", {{"astronaut.png", 18.0, 0.2, 0.3}, {"faceDetection.png", 26.0, 0.7, 0.6, -90},
                   {"messi5.jpg", 24.0, 0.5, 0.8}}, false}};
    int small_faces = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cv::Mat canvas(canvas_rows, canvas_cols, CV_8UC3, cv::Scalar(110, 120, 130));
        for (const Placement& p : c.faces) {
            const facemarks::MarkedFace m = facemarks::marked_face(p.file);
            ASSERT_EQ(m.file, p.file) << "face_marks.json";
            const std::string path = facemarks::picture_path(m.file, m.package);
            KYTEST_REQUIRE(!path.empty(), "no " << m.file);
            const cv::Mat read = cv::imread(path, cv::IMREAD_COLOR);
            ASSERT_FALSE(read.empty()) << path;
            const cv::Mat bgr = turned(read, p.turn);
            const double iod = m.iod();
            const VPoint2D centre = turned(marked_centre(m), p.turn, read.size());
            const double scale = p.input_width / (2.0 * iod * input_scale);
            cv::Mat scaled;
            cv::resize(bgr, scaled, cv::Size(), scale, scale, cv::INTER_AREA);
            const VPoint2D place(std::max(p.x * canvas_cols, 2.0 * iod * scale),
                                 std::max(p.y * canvas_rows, 2.0 * iod * scale));
            const int ox = int(std::lround(place.x - centre.x * scale)), oy = int(std::lround(place.y - centre.y * scale));
            const cv::Rect inside = cv::Rect(ox, oy, scaled.cols, scaled.rows) & cv::Rect(0, 0, canvas_cols, canvas_rows);
            scaled(inside - cv::Point(ox, oy)).copyTo(canvas(inside));
        }
        cv::Mat picture_bytes;
        if (c.grey)
            cv::cvtColor(canvas, picture_bytes, cv::COLOR_BGR2GRAY);
        else
            cv::cvtColor(canvas, picture_bytes, cv::COLOR_BGR2RGB);
        const VImage picture(picture_bytes, false);

        plain_boxes().set_any_roll(true);
        std::vector<dlib::rect_detection> expected;
        for (const FaceBox& b : plain_boxes().detect(picture)) {
            const bool small = b.width * input_scale < VMultiViewFaceDLib::s_small_box_input_width;
            small_faces += small ? 1 : 0;
            const int component = VMultiViewFaceDLib::s_box_component(small ? filed_by_opencv(picture_bytes, b) : b);
            if (b.inq_is_empty() || component < 0)
                continue;
            expected.push_back(dlib::rect_detection{
                VMultiViewFaceDLib::s_box_score_gain * (b.score - VMultiViewFaceDLib::s_box_score_even),
                static_cast<unsigned long>(component), dlib::rectangle()});
        }
        const std::vector<dlib::rect_detection> filed = shared_detector().inq_face_box_detections(picture);
        ASSERT_EQ(filed.size(), expected.size());
        for (std::size_t i = 0; i < filed.size(); ++i) {
            EXPECT_EQ(component_name(int(filed[i].weight_index)), component_name(int(expected[i].weight_index))) << i;
            EXPECT_EQ(filed[i].detection_confidence, expected[i].detection_confidence) << i;
        }
    }
    // Most of the faces are small ones (some turned faces may be missed).
    EXPECT_GE(small_faces, 6);
}


// On a large canvas the upright cut-out about a small face is one the
// network sees shrunk by a whole factor of 3 or more: the filing is still
// that of OpenCV's cut-out and mirror, in colour, grey and on the canvas's
// mirror (faces at different distances from the cut-outs' ends).
TEST(VMultiViewFaceDLibSmallFaces, UprightCutOutsOfLargeCanvasesAreFiledAsOpenCVsAre)
{
    REQUIRE_FACE_BOXES();
    const int cols = 4801, rows = 3602;
    const double input_scale = double(FaceBoxDetector::s_input_size) / std::max(cols, rows);
    const Placement faces[] = {{"astronaut.png", 22.0, 0.5, 0.5}, {"messi5.jpg", 20.0, 0.23, 0.7},
                               {"faceDetection.png", 18.0, 0.8, 0.3}, {"astronaut.png", 18.0, 0.2, 0.25}};
    cv::Mat canvas(rows, cols, CV_8UC3, cv::Scalar(110, 120, 130));
    for (const Placement& p : faces) {
        const facemarks::MarkedFace m = facemarks::marked_face(p.file);
        ASSERT_EQ(m.file, p.file) << "face_marks.json";
        const std::string path = facemarks::picture_path(m.file, m.package);
        KYTEST_REQUIRE(!path.empty(), "no " << m.file);
        const cv::Mat bgr = cv::imread(path, cv::IMREAD_COLOR);
        ASSERT_FALSE(bgr.empty()) << path;
        const double iod = m.iod();
        const VPoint2D centre = marked_centre(m);
        const double scale = p.input_width / (2.0 * iod * input_scale);
        cv::Mat scaled;
        cv::resize(bgr, scaled, cv::Size(), scale, scale, scale < 1.0 ? cv::INTER_AREA : cv::INTER_LINEAR);
        const int ox = int(std::lround(p.x * cols - centre.x * scale)), oy = int(std::lround(p.y * rows - centre.y * scale));
        const cv::Rect inside = cv::Rect(ox, oy, scaled.cols, scaled.rows) & cv::Rect(0, 0, cols, rows);
        scaled(inside - cv::Point(ox, oy)).copyTo(canvas(inside));
    }
    cv::Mat mirrored;
    cv::flip(canvas, mirrored, 1);
    int small_faces = 0, shrunk_cut_outs = 0;
    for (const auto& [name, bgr, grey] : {std::make_tuple("colour", canvas, false), std::make_tuple("grey", canvas, true),
                                          std::make_tuple("mirrored", mirrored, false)}) {
        SCOPED_TRACE(name);
        cv::Mat picture_bytes;
        cv::cvtColor(bgr, picture_bytes, grey ? cv::COLOR_BGR2GRAY : cv::COLOR_BGR2RGB);
        const VImage picture(picture_bytes, false);
        plain_boxes().set_any_roll(true);
        std::vector<dlib::rect_detection> expected;
        for (const FaceBox& b : plain_boxes().detect(picture)) {
            const bool small = b.width * input_scale < VMultiViewFaceDLib::s_small_box_input_width;
            std::printf("[ figure   ] %s: a face at (%.0f, %.0f), %.1f px of the input\n", name, b.centre_x, b.centre_y,
                        b.width * input_scale);
            if (small) {
                ++small_faces;
                const double side = VMultiViewFaceDLib::s_small_box_cut_out * std::max(b.width, b.height);
                shrunk_cut_outs += FaceBoxDetector::s_whole_factor(cv::Size(int(side), int(side))) >= 3 ? 1 : 0;
            }
            const int component = VMultiViewFaceDLib::s_box_component(small ? filed_by_opencv(picture_bytes, b) : b);
            if (b.inq_is_empty() || component < 0)
                continue;
            expected.push_back(dlib::rect_detection{
                VMultiViewFaceDLib::s_box_score_gain * (b.score - VMultiViewFaceDLib::s_box_score_even),
                static_cast<unsigned long>(component), dlib::rectangle()});
        }
        const std::vector<dlib::rect_detection> filed = shared_detector().inq_face_box_detections(picture);
        ASSERT_EQ(filed.size(), expected.size());
        for (std::size_t i = 0; i < filed.size(); ++i) {
            EXPECT_EQ(component_name(int(filed[i].weight_index)), component_name(int(expected[i].weight_index))) << i;
            EXPECT_EQ(filed[i].detection_confidence, expected[i].detection_confidence) << i;
        }
    }
    std::printf("[ figure   ] %d small faces on the large canvases, %d of them cut out shrunk by 3 or more\n",
                small_faces, shrunk_cut_outs);
    EXPECT_GE(shrunk_cut_outs, 6);
}
