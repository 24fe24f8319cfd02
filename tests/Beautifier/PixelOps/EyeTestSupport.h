// Eyes and a mouth for the eye and mouth operations' tests: astronaut.png's
// two eyes with lid contours and irises, and its lips, marked by eye on the
// picture; a drawn eye of known colours, and a plain lens-shaped contour.
//
// Maps hold the photograph with its rows bottom-up (map row y is picture
// row height - 1 - y), so a contour's run 0, the upper lid, has the larger
// y, as the operations expect.
#pragma once

#include "Beautifier/Engine/Iris.h"
#include "ZLibrary/Geometry/ZVector.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "tests/HLXVisionLib/ExternalTools.h"
#include "tests/ImagingCore/PixelMapTestSupport.h"

#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace eyetest {

struct EyeScene
{
    ZGeneralPixelMap map;
    ZVector points;
    int runs[2][2][5] = {};  // eye, run (0 upper lid, 1 lower lid), point
    Iris irises[2];

    const int* const* const* contours()
    {
        for (int e = 0; e < 2; ++e) {
            run_ptrs[e][0] = runs[e][0];
            run_ptrs[e][1] = runs[e][1];
            eye_ptrs[e] = run_ptrs[e];
        }
        return eye_ptrs;
    }

private:
    const int* run_ptrs[2][2] = {};
    const int* const* eye_ptrs[2] = {};
};

// A crop of the picture enlarged scale times (bicubic), rows bottom-up, in
// 8 bits or widened x 257 with low-order noise (from seed) that leaves
// v / 257 as it was; alpha 255. False when the picture cannot be read.
inline bool enlarged_crop(const std::string& path, const cv::Rect& box, int scale, bool wide, unsigned seed,
                          ZGeneralPixelMap* out)
{
    const cv::Mat bgr = cv::imread(path, cv::IMREAD_COLOR);
    if (bgr.empty())
        return false;
    cv::Mat crop;
    cv::resize(bgr(box), crop, cv::Size(), scale, scale, cv::INTER_CUBIC);
    *out = ZGeneralPixelMap(crop.cols, crop.rows, wide ? zpf_bgra16 : zpf_bgra8);
    std::mt19937 rng(seed);
    for (int y = 0; y < crop.rows; ++y)
        for (int x = 0; x < crop.cols; ++x) {
            const cv::Vec3b p = crop.at<cv::Vec3b>(crop.rows - 1 - y, x);
            for (int c = 0; c < 4; ++c) {
                const int v = c < 3 ? p[c] : 255;
                if (wide)
                    reinterpret_cast<std::uint16_t*>(out->inq_pixel(x, y))[c] =
                        std::uint16_t(v * 257 + (c < 3 ? int(rng() % 257) : 0));
                else
                    out->inq_pixel(x, y)[c] = static_cast<unsigned char>(v);
            }
        }
    return true;
}

// The reference script's answer into `ref`; the test skips without Python
// and fails when the script fails (a fault of the test).
#define EYETEST_RUN_REFERENCE(ref, script, input)                                                            \
    std::string ref##_error;                                                                                \
    const std::vector<unsigned char> ref = imagingtest::run_reference(script, input, &ref##_error);        \
    if (ref.empty()) {                                                                                      \
        if (ref##_error == "no Python with numpy")                                                          \
            GTEST_SKIP() << ref##_error;                                                                    \
        FAIL() << ref##_error;                                                                              \
    }

// The crop of astronaut.png that holds both eyes.
constexpr int crop_x = 180, crop_y = 85, crop_w = 90, crop_h = 30;

// Lid contours of astronaut.png (picture pixels, rows down), corner to
// corner: the picture's left eye, then its right eye; each upper lid, then
// lower lid. Irises: centre and radius.
const double astronaut_lids[2][2][5][2] = {
    {{{192, 100}, {197, 97.5}, {203, 96.8}, {209, 97.8}, {215, 101.5}},
     {{192, 100}, {197, 103.5}, {203, 104.5}, {209, 104}, {215, 101.5}}},
    {{{235, 103}, {241, 99.8}, {247, 98.8}, {253, 100}, {259, 104}},
     {{235, 103}, {241, 106}, {247, 106.5}, {253, 106}, {259, 104}}},
};
const double astronaut_irises[2][3] = {{203.5, 101.0, 4.0}, {246.5, 102.5, 4.0}};

// A picture position (rows down) in the map of the crop enlarged scale
// times.
inline ZVector2 crop_position(double px, double py, int scale)
{
    const double x = (px - crop_x) * scale + (scale - 1) / 2.0;
    const double y = (py - crop_y) * scale + (scale - 1) / 2.0;
    return ZVector2(x, crop_h * scale - 1 - y);
}

// astronaut's eyes, the crop enlarged scale times (bicubic); 16-bit maps
// widened x 257 with low-order noise that leaves v / 257 as it was. Runs:
// point indices 10 e + 5 r + k. False when the picture is not installed.
inline bool astronaut_eyes(int scale, bool wide, EyeScene* s)
{
    const std::string path = visiontest::skimage_sample("astronaut.png");
    if (path.empty())
        return false;
    if (!enlarged_crop(path, cv::Rect(crop_x, crop_y, crop_w, crop_h), scale, wide, unsigned(scale * 7 + (wide ? 1 : 0)),
                       &s->map))
        return false;
    s->points = ZVector(40);
    for (int e = 0; e < 2; ++e)
        for (int r = 0; r < 2; ++r)
            for (int k = 0; k < 5; ++k) {
                const int i = 10 * e + 5 * r + k;
                const ZVector2 q = crop_position(astronaut_lids[e][r][k][0], astronaut_lids[e][r][k][1], scale);
                s->points[2 * i] = q.x;
                s->points[2 * i + 1] = q.y;
                s->runs[e][r][k] = i;
            }
    for (int e = 0; e < 2; ++e) {
        const ZVector2 c = crop_position(astronaut_irises[e][0], astronaut_irises[e][1], scale);
        const double radius = astronaut_irises[e][2] * scale;
        s->irises[e].set(c, radius, radius, 0.4 * radius);
    }
    return true;
}

// A lens-shaped eye contour from x_left to x_right around row y_mid, half
// height tall in its middle; eye 1 absent. Points 0-4 the upper run, 5-9
// the lower.
inline EyeScene lens_contour(double x_left, double x_right, double y_mid, double half_height)
{
    EyeScene s;
    s.points = ZVector(20);
    const double rise[5] = {0.0, 0.8, 1.0, 0.8, 0.0};
    for (int r = 0; r < 2; ++r)
        for (int k = 0; k < 5; ++k) {
            const int i = 5 * r + k;
            s.points[2 * i] = x_left + (x_right - x_left) * k / 4.0;
            s.points[2 * i + 1] = y_mid + (r == 0 ? 1.0 : -1.0) * half_height * rise[k];
            s.runs[0][r][k] = i;
        }
    for (int r = 0; r < 2; ++r)
        for (int k = 0; k < 5; ++k)
            s.runs[1][r][k] = -1;
    return s;
}

// The drawn eye's colours (blue, green, red): the white of the eye, the
// iris ring, the pupil.
const int drawn_white[3] = {214, 209, 200};
const int drawn_iris[3] = {40, 60, 90};
const int drawn_pupil[3] = {20, 22, 25};

// Two drawn eyes on a 240 x 80 map of the white's colour: eye 0 around
// (cx, cy), eye 1 around (cx + 120, cy), each a lens contour of half length
// half_length (and 0.6 of it high each way) with a disc of the iris colour
// of iris_radius and a pupil of pupil_radius at its centre, the irises
// recorded (a radius of 0 draws no disc). shift brightens the iris and pupil colours.
inline EyeScene drawn_eye(bool wide, int half_length, int cx, int cy, int iris_radius, int pupil_radius,
                          int shift = 0)
{
    EyeScene s;
    const int w = 240, h = 80;
    s.map = ZGeneralPixelMap(w, h, wide ? zpf_bgra16 : zpf_bgra8);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int ex = x < 120 ? cx : cx + 120;
            const int d2 = (x - ex) * (x - ex) + (y - cy) * (y - cy);
            const int* colour = drawn_white;
            if (pupil_radius > 0 && d2 <= pupil_radius * pupil_radius)
                colour = drawn_pupil;
            else if (iris_radius > 0 && d2 <= iris_radius * iris_radius)
                colour = drawn_iris;
            for (int c = 0; c < 4; ++c) {
                int v = c < 3 ? colour[c] : 255;
                if (c < 3 && colour != drawn_white)
                    v = std::min(255, v + shift);
                if (wide)
                    reinterpret_cast<std::uint16_t*>(s.map.inq_pixel(x, y))[c] = std::uint16_t(v * 257);
                else
                    s.map.inq_pixel(x, y)[c] = static_cast<unsigned char>(v);
            }
        }
    s.points = ZVector(40);
    const double rise[5] = {0.0, 0.8, 1.0, 0.8, 0.0};
    for (int e = 0; e < 2; ++e)
        for (int r = 0; r < 2; ++r)
            for (int k = 0; k < 5; ++k) {
                const int i = 10 * e + 5 * r + k;
                s.points[2 * i] = cx + 120 * e - half_length + 2.0 * half_length * k / 4.0;
                s.points[2 * i + 1] = cy + (r == 0 ? 1.0 : -1.0) * 0.6 * half_length * rise[k];
                s.runs[e][r][k] = i;
            }
    for (int e = 0; e < 2; ++e)
        s.irises[e].set(ZVector2(cx + 120 * e, cy), double(iris_radius), double(iris_radius), double(pupil_radius));
    return s;
}

// astronaut.png's mouth (picture pixels, rows down), seven points from
// corner to corner: the upper lip's outer and inner edges, the lower lip's
// inner and outer edges.
const double mouth_x[7] = {203.5, 210, 217, 224, 231, 238, 244.5};
const double mouth_lines[4][7] = {
    {139.5, 137.5, 136.8, 137.5, 137.0, 137.5, 140.5},
    {139.5, 142.0, 142.5, 142.5, 142.5, 142.0, 140.5},
    {139.5, 143.5, 147.0, 148.0, 147.5, 145.0, 140.5},
    {139.5, 146.0, 151.0, 152.5, 152.0, 149.0, 140.5},
};
constexpr int mouth_crop_x = 195, mouth_crop_y = 128, mouth_crop_w = 60, mouth_crop_h = 30;

// The mouth crop enlarged scale times (bicubic), rows bottom-up, 16-bit
// maps widened x 257 with low-order noise. Points: line l, point k at index
// 7 l + k. Contours (run 0 the upper edge): upper lip, lower lip, the open
// mouth between the inner edges; five-point lips take points 0, 2, 3, 4, 6.
struct MouthScene
{
    ZGeneralPixelMap map;
    ZVector points;
    int lips7[2][2][7] = {};
    int lips5[2][2][5] = {};
    int inner[2][7] = {};

    const int* const* const* lip_contours7() { return pointers(lips7, p7, pp7); }
    const int* const* const* lip_contours5() { return pointers(lips5, p5, pp5); }
    const int* const* inner_contour()
    {
        inner_ptrs[0] = inner[0];
        inner_ptrs[1] = inner[1];
        return inner_ptrs;
    }

private:
    template <int N>
    static const int* const* const* pointers(int (&runs)[2][2][N], const int* (&p)[2][2], const int* const* (&pp)[2])
    {
        for (int c = 0; c < 2; ++c) {
            p[c][0] = runs[c][0];
            p[c][1] = runs[c][1];
            pp[c] = p[c];
        }
        return pp;
    }
    const int* p7[2][2] = {};
    const int* const* pp7[2] = {};
    const int* p5[2][2] = {};
    const int* const* pp5[2] = {};
    const int* inner_ptrs[2] = {};
};

inline bool astronaut_mouth(int scale, bool wide, MouthScene* s)
{
    const std::string path = visiontest::skimage_sample("astronaut.png");
    if (path.empty())
        return false;
    if (!enlarged_crop(path, cv::Rect(mouth_crop_x, mouth_crop_y, mouth_crop_w, mouth_crop_h), scale, wide,
                       unsigned(scale * 11 + (wide ? 1 : 0)), &s->map))
        return false;
    s->points = ZVector(56);
    for (int l = 0; l < 4; ++l)
        for (int k = 0; k < 7; ++k) {
            const double x = (mouth_x[k] - mouth_crop_x) * scale + (scale - 1) / 2.0;
            const double y = (mouth_lines[l][k] - mouth_crop_y) * scale + (scale - 1) / 2.0;
            s->points[2 * (7 * l + k)] = x;
            s->points[2 * (7 * l + k) + 1] = s->map.inq_height() - 1 - y;
        }
    const int pick5[5] = {0, 2, 3, 4, 6};
    for (int k = 0; k < 7; ++k) {
        s->lips7[0][0][k] = k, s->lips7[0][1][k] = 7 + k;        // upper lip
        s->lips7[1][0][k] = 14 + k, s->lips7[1][1][k] = 21 + k;  // lower lip
        s->inner[0][k] = 7 + k, s->inner[1][k] = 14 + k;
    }
    for (int c = 0; c < 2; ++c)
        for (int r = 0; r < 2; ++r)
            for (int k = 0; k < 5; ++k)
                s->lips5[c][r][k] = s->lips7[c][r][pick5[k]];
    return true;
}

}  // namespace eyetest
