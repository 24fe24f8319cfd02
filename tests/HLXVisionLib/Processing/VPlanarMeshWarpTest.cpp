// The plane-to-plane mesh warp against the colour-map warp of VWarpImage
// (the interleaved copies through the core rasteriser's colour rule): the
// same bytes on photographs through smooth, folded and out-of-frame meshes,
// over shifted and resized target rectangles, on one thread and several,
// and the hand-over of what it does not draw itself.
#include "HLXVisionLib/Processing/VPlanarMeshWarp.h"

#include "HLXVisionLib/Geometry/VImageMeshes.h"
#include "HLXVisionLib/Geometry/VMesh.h"
#include "HLXVisionLib/Image/VImageBufferCache.h"
#include "HLXVisionLib/Processing/VWarpImage.h"
#include "tests/HLXVisionLib/ExternalTools.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <QFileInfo>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstring>
#include <random>
#include <string>

using namespace HLXVisionLib;

namespace {

using visiontest::Threads;

// A sample photograph, scaled to cols columns (its aspect kept); empty when
// the package is missing.
VImage photograph(const std::string& path, int cols)
{
    if (path.empty() || !QFileInfo::exists(QString::fromStdString(path)))
        return VImage();
    cv::Mat bgr = cv::imread(path, cv::IMREAD_COLOR);
    if (bgr.empty())
        return VImage();
    cv::resize(bgr, bgr, cv::Size(cols, cols * bgr.rows / bgr.cols), 0, 0, cv::INTER_AREA);
    return VImage(bgr, true);
}

bool same_bytes(const VImage& a, const VImage& b)
{
    return a.inq_no_rows() == b.inq_no_rows() && a.inq_no_cols() == b.inq_no_cols() &&
           a.inq_no_layers() == b.inq_no_layers() && a.inq_color_type() == b.inq_color_type() &&
           (a.inq_no_elements() == 0 ||
            std::memcmp(a.inq_data_ptr(), b.inq_data_ptr(), a.inq_no_elements()) == 0);
}

// Pixels (all layers) in which two images of one shape differ.
unsigned differing_pixels(const VImage& a, const VImage& b)
{
    unsigned n = 0;
    for (unsigned r = 0; r < a.inq_no_rows(); ++r)
        for (unsigned c = 0; c < a.inq_no_cols(); ++c)
            for (unsigned l = 0; l < a.inq_no_layers(); ++l)
                if (a.inq(r, c, l) != b.inq(r, c, l)) {
                    ++n;
                    break;
                }
    return n;
}

enum class Motion { smooth, folded, beyond_frame };

// The grid pair over the image with its inner points moved: a smooth field,
// a random one strong enough to fold triangles over, or one that carries
// points well past every side of the frame.
VImageMeshes moved_meshes(const VImage& image, Motion motion, unsigned seed)
{
    const double w = image.inq_no_cols(), h = image.inq_no_rows();
    VImageMeshes m;
    m.create_meshes(image.inq_rect(), VPoint2DVec());
    VPoint2DVec moved = m.inq_mesh_points_before();
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> jitter(-1, 1);
    for (unsigned i = 0; i < moved.inq_no_points(); ++i) {
        VPoint2D& p = moved[i];
        const double s = std::sin(M_PI * p.x / w) * std::sin(M_PI * p.y / h);
        switch (motion) {
        case Motion::smooth:
            p = VPoint2D(p.x + 11.3 * s * std::cos(p.y / 37), p.y + 8.7 * s * std::sin(p.x / 41));
            break;
        case Motion::folded:
            p = VPoint2D(p.x + 0.9 * w / 39 * jitter(rng), p.y + 0.9 * w / 39 * jitter(rng));
            break;
        case Motion::beyond_frame:
            p = VPoint2D((p.x - w / 2) * 1.4 + w / 2 + 3.3 * jitter(rng), (p.y - h / 2) * 1.35 + h / 2);
            break;
        }
    }
    m.set_mesh_points_after(moved);
    return m;
}

struct Case
{
    const char* name;
    bool skimage;
    int cols;
    Motion motion;
    // Target rectangle: corner 1 and size relative to the image's.
    double x0, y0, sx, sy;
};

}  // namespace

TEST(VPlanarMeshWarp, PhotographsComeOutAsTheColourMapWarpMakesThem)
{
    const Case cases[] = {
        {"messi5.jpg", false, 541, Motion::smooth, 0, 0, 1, 1},
        {"messi5.jpg", false, 541, Motion::folded, 0, 0, 1, 1},
        {"messi5.jpg", false, 541, Motion::beyond_frame, 0, 0, 1, 1},
        {"astronaut.png", true, 317, Motion::smooth, 13.25, -7.5, 0.8, 1.1},
        {"astronaut.png", true, 317, Motion::folded, -20.5, 9.75, 1.3, 0.7},
        {"chelsea.png", true, 203, Motion::beyond_frame, 5.5, 3.25, 1.05, 0.9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = c.skimage ? visiontest::skimage_sample(c.name) : visiontest::opencv_sample(c.name);
        const VImage photo = photograph(path, c.cols);
        KYTEST_REQUIRE(!photo.inq_is_empty(), "the sample pictures (opencv-doc, python3-skimage) are not installed");
        const VImageMeshes m = moved_meshes(photo, c.motion, 5);
        const VRect rect(VPoint2D(c.x0, c.y0),
                         VPoint2D(c.x0 + photo.inq_no_cols() * c.sx, c.y0 + photo.inq_no_rows() * c.sy));
        const VImage expected =
            VWarpImage::non_linear_warp(photo, m.inq_mesh_before(), m.inq_mesh_points_final(), rect);
        ASSERT_EQ(expected.inq_no_rows(), static_cast<unsigned>(std::trunc(rect.height)));
        // The warp draws most of the picture (not a blank image on both sides).
        EXPECT_GT(expected.inq_no_non_zeros(), expected.inq_no_elements() / 2);
        for (int threads : {1, 4}) {
            Threads team(threads);
            const VImage ours = VPlanarMeshWarp::warp(photo, m.inq_mesh_before(), m.inq_mesh_points_final(), rect);
            EXPECT_TRUE(same_bytes(ours, expected))
                << threads << " threads: " << differing_pixels(ours, expected) << " pixels differ";
        }
        // Both directions of the pair go through it.
        if (c.x0 == 0 && c.y0 == 0 && c.sx == 1 && c.sy == 1) {
            EXPECT_TRUE(same_bytes(m.warp_image(photo), expected));
            EXPECT_TRUE(same_bytes(m.warp_image_inverse(photo),
                                   VWarpImage::non_linear_warp(photo, m.inq_mesh_after(),
                                                               m.inq_mesh_points_before(), photo.inq_rect())));
        }
    }
}

// Sources only a few pixels across: every span needs the border rules.
TEST(VPlanarMeshWarp, TinySourcesFollowTheBorderRules)
{
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> byte(0, 255);
    for (const auto& size : {std::make_pair(1u, 1u), std::make_pair(1u, 7u), std::make_pair(2u, 2u),
                             std::make_pair(3u, 5u), std::make_pair(6u, 2u), std::make_pair(9u, 13u)}) {
        VImage small(size.first, size.second, 3);
        for (unsigned i = 0; i < small.inq_no_elements(); ++i)
            *small.inq_data_ptr(i) = static_cast<unsigned char>(byte(rng));
        // Blown up and turned a little: every output pixel samples near the
        // source's border.
        VMesh mesh(small.inq_rect());
        mesh.update_if_necessary();
        VPoint2DVec to = mesh.inq_point_vec();
        for (unsigned i = 0; i < to.inq_no_points(); ++i)
            to[i] = VPoint2D(to[i].x * 5.5 + 0.3 * to[i].y + 1.25, to[i].y * 4.75 - 0.2 * to[i].x + 2.5);
        const VRect rect(VPoint2D(0, 0), VPoint2D(70, 66));
        const VImage expected = VWarpImage::non_linear_warp(small, mesh, to, rect);
        EXPECT_GT(expected.inq_no_non_zeros(), 0u);
        EXPECT_TRUE(same_bytes(VPlanarMeshWarp::warp(small, mesh, to, rect), expected))
            << size.first << " x " << size.second;
    }
}

// Grey pictures, empty ones and undrawable rectangles are VWarpImage's;
// a target list too short for the mesh drops the triangles it cannot place.
TEST(VPlanarMeshWarp, WhatItDoesNotDrawIsTheColourMapWarps)
{
    VImage grey(40, 50, 1);
    for (unsigned i = 0; i < grey.inq_no_elements(); ++i)
        *grey.inq_data_ptr(i) = static_cast<unsigned char>(i * 7);
    VMesh mesh(grey.inq_rect());
    mesh.update_if_necessary();
    VPoint2DVec to = mesh.inq_point_vec();
    for (unsigned i = 0; i < to.inq_no_points(); ++i)
        to[i] = VPoint2D(to[i].x * 0.8 + 3, to[i].y * 0.9 + 2);
    EXPECT_TRUE(same_bytes(VPlanarMeshWarp::warp(grey, mesh, to, grey.inq_rect()),
                           VWarpImage::non_linear_warp(grey, mesh, to, grey.inq_rect())));

    const VImage colour(40, 50, 3);
    for (const VRect& r : {VRect(0.5, 10), VRect(10, 200000), VRect(std::nan(""), 10), VRect(0, 0)}) {
        visiontest::Messages quiet;
        EXPECT_TRUE(same_bytes(VPlanarMeshWarp::warp(colour, mesh, to, r),
                               VWarpImage::non_linear_warp(colour, mesh, to, r)));
    }
    EXPECT_TRUE(same_bytes(VPlanarMeshWarp::warp(VImage(), mesh, to, grey.inq_rect()),
                           VWarpImage::non_linear_warp(VImage(), mesh, to, grey.inq_rect())));

    // Two of the four corners given: no triangle has all its points.
    VImage photo(40, 50, 3);
    for (unsigned i = 0; i < photo.inq_no_elements(); ++i)
        *photo.inq_data_ptr(i) = static_cast<unsigned char>(1 + i % 250);
    visiontest::Messages messages;
    const VImage out = VPlanarMeshWarp::warp(photo, mesh, to.inq(0, 1), photo.inq_rect());
    EXPECT_EQ(out.inq_no_rows(), 40u);
    EXPECT_EQ(out.inq_no_non_zeros(), 0u);
    EXPECT_TRUE(messages.has("VPlanarMeshWarp::warp -- a triangle refers to a point that does not exist\n"));
}

// Noise pictures (every neighbour tells) through whole-picture affine maps:
// shrinks from none to past 1.75 and 2 pixels a step (eight pixels'
// neighbours reaching 16 columns and beyond), turns that move the neighbour
// rows within eight pixels, and mirrors (steps of both signs), each the
// colour-map warp's bytes on one thread and four.
TEST(VPlanarMeshWarp, AffineMapsOfNoiseComeOutAsTheColourMapWarpMakesThem)
{
    std::mt19937 rng(23);
    std::uniform_int_distribution<int> byte(0, 255);
    VImage noise(150, 230, 3);
    for (unsigned i = 0; i < noise.inq_no_elements(); ++i)
        *noise.inq_data_ptr(i) = static_cast<unsigned char>(byte(rng));
    VMesh mesh(noise.inq_rect());
    mesh.update_if_necessary();
    const struct
    {
        double scale, turn;  // source pixels per target pixel, degrees
        bool mirrored;
    } maps[] = {{1.0, 0.0, false}, {1.3, 4.0, false}, {1.7, -9.0, false}, {1.76, 2.0, false},
                {1.9, 0.5, false}, {2.1, 1.0, false}, {0.6, 31.0, false}, {1.2, 0.0, true},
                {1.5, -3.0, true}};
    for (const auto& m : maps) {
        SCOPED_TRACE(std::to_string(m.scale) + " " + std::to_string(m.turn) + (m.mirrored ? " mirrored" : ""));
        const double c = std::cos(m.turn * M_PI / 180) / m.scale, s = std::sin(m.turn * M_PI / 180) / m.scale;
        VPoint2DVec to = mesh.inq_point_vec();
        for (unsigned i = 0; i < to.inq_no_points(); ++i) {
            const double x = (m.mirrored ? 230 - to[i].x : to[i].x) - 115, y = to[i].y - 75;
            to[i] = VPoint2D(c * x - s * y + 100.3, s * x + c * y + 70.6);
        }
        const VRect rect(VPoint2D(0, 0), VPoint2D(200, 141));
        const VImage expected = VWarpImage::non_linear_warp(noise, mesh, to, rect);
        ASSERT_GT(expected.inq_no_non_zeros(), expected.inq_no_elements() / 4);
        for (int threads : {1, 4}) {
            Threads team(threads);
            const VImage ours = VPlanarMeshWarp::warp(noise, mesh, to, rect);
            EXPECT_TRUE(same_bytes(ours, expected))
                << threads << " threads: " << differing_pixels(ours, expected) << " pixels differ";
        }
    }
}

// The warp into a given image: its memory kept when it holds as many bytes
// (whatever it held, pixels no triangle covers become 0 and its colour type
// unset), reshaped otherwise, the source itself left whole until the warp
// is done; each the colour-map warp's bytes.
TEST(VPlanarMeshWarp, WarpIntoAnImageKeepsItsMemoryAndGivesTheSameBytes)
{
    std::mt19937 rng(29);
    std::uniform_int_distribution<int> byte(0, 255);
    VImage noise(90, 120, 3);
    for (unsigned i = 0; i < noise.inq_no_elements(); ++i)
        *noise.inq_data_ptr(i) = static_cast<unsigned char>(byte(rng));
    // Pulled in from every side, with a wave: a border of the frame stays
    // uncovered.
    VImageMeshes m;
    m.create_meshes(noise.inq_rect(), VPoint2DVec());
    VPoint2DVec moved = m.inq_mesh_points_before();
    for (unsigned i = 0; i < moved.inq_no_points(); ++i)
        moved[i] = VPoint2D(moved[i].x * 0.8 + 9 + 2 * std::sin(moved[i].y / 9),
                            moved[i].y * 0.75 + 7 + 2 * std::cos(moved[i].x / 11));
    ASSERT_TRUE(m.set_mesh_points_after(moved));
    const VImage expected =
        VWarpImage::non_linear_warp(noise, m.inq_mesh_before(), m.inq_mesh_points_final(), noise.inq_rect());
    ASSERT_GT(expected.inq_no_non_zeros(), 0u);
    unsigned zeros = 0;
    for (unsigned i = 0; i < expected.inq_no_elements(); ++i)
        zeros += *expected.inq_data_ptr(i) == 0;
    ASSERT_GT(zeros, expected.inq_no_elements() / 20) << "the mesh leaves part of the frame uncovered";

    for (int threads : {1, 4}) {
        Threads team(threads);
        // Same byte count in another shape, full of 255, typed as colour.
        VImage reused(120, 90, 3);
        for (unsigned i = 0; i < reused.inq_no_elements(); ++i)
            *reused.inq_data_ptr(i) = 255;
        reused.set_color_type(VImage::COLOR_RGB);
        const unsigned char* memory = reused.inq_data_ptr();
        m.warp_image(noise, &reused);
        EXPECT_EQ(reused.inq_data_ptr(), memory);
        EXPECT_TRUE(same_bytes(reused, expected)) << threads << " threads: " << differing_pixels(reused, expected);
        // Twice into the same image.
        m.warp_image(noise, &reused);
        EXPECT_TRUE(same_bytes(reused, expected)) << threads << " threads, again";

        VImage small(3, 4, 3);
        VPlanarMeshWarp::warp(noise, m.inq_mesh_before(), m.inq_mesh_points_final(), noise.inq_rect(), &small);
        EXPECT_TRUE(same_bytes(small, expected)) << threads << " threads, reshaped";

        VImage itself = noise;
        VPlanarMeshWarp::warp(itself, m.inq_mesh_before(), m.inq_mesh_points_final(), noise.inq_rect(), &itself);
        EXPECT_TRUE(same_bytes(itself, expected)) << threads << " threads, into the source";
    }
    visiontest::Messages messages;
    VPlanarMeshWarp::warp(noise, m.inq_mesh_before(), m.inq_mesh_points_final(), noise.inq_rect(), nullptr);
    EXPECT_TRUE(messages.has("VPlanarMeshWarp::warp -- no image to warp into\n"));
}

// A mesh over an inner part of a noise picture (every sample inside it, so
// every span takes the fast path) drawn into a larger target: spans of every
// length end beside pixels no triangle covers, which must stay 0, and
// beside the other triangle's pixels, each the colour-map warp's bytes.
TEST(VPlanarMeshWarp, SpansEndingBesideOtherPixelsLeaveThemAlone)
{
    std::mt19937 rng(41);
    std::uniform_int_distribution<int> byte(1, 255);
    VImage noise(150, 230, 3);
    for (unsigned i = 0; i < noise.inq_no_elements(); ++i)
        *noise.inq_data_ptr(i) = static_cast<unsigned char>(byte(rng));
    VMesh mesh(VRect(VPoint2D(20, 20), VPoint2D(190, 120)));
    mesh.add_point(VPoint2D(97, 64));
    mesh.update_if_necessary();
    const struct
    {
        double scale, turn;
    } maps[] = {{1.0, 0.0}, {1.3, 7.0}, {0.85, 31.0}, {0.9, -58.0}, {1.8, 12.0}};
    for (const auto& m : maps) {
        SCOPED_TRACE(std::to_string(m.scale) + " " + std::to_string(m.turn));
        const double c = std::cos(m.turn * M_PI / 180) / m.scale, s = std::sin(m.turn * M_PI / 180) / m.scale;
        VPoint2DVec to = mesh.inq_point_vec();
        for (unsigned i = 0; i < to.inq_no_points(); ++i) {
            const double x = to[i].x - 105, y = to[i].y - 70;
            to[i] = VPoint2D(c * x - s * y + 100.3, s * x + c * y + 70.6);
        }
        const VRect rect(VPoint2D(0, 0), VPoint2D(200, 141));
        const VImage expected = VWarpImage::non_linear_warp(noise, mesh, to, rect);
        // Both drawn and undrawn pixels in the target.
        ASSERT_GT(expected.inq_no_non_zeros(), expected.inq_no_elements() / 8);
        ASSERT_LT(expected.inq_no_non_zeros(), expected.inq_no_elements() * 7 / 8);
        for (int threads : {1, 4}) {
            Threads team(threads);
            const VImage ours = VPlanarMeshWarp::warp(noise, mesh, to, rect);
            EXPECT_TRUE(same_bytes(ours, expected))
                << threads << " threads: " << differing_pixels(ours, expected) << " pixels differ";
        }
    }
}

// A photograph-sized warp drawn into a new image takes the buffer the last
// image of its size let go of (a picture of other bytes, here 0x5A where the
// mesh leaves the frame uncovered, which must come out 0): the bytes are the
// colour-map warp's all the same.
TEST(VPlanarMeshWarp, ANewLargeImageMadeFromAnOldOnesBufferGetsTheSameBytes)
{
    std::mt19937 rng(43);
    std::uniform_int_distribution<int> byte(0, 255);
    const unsigned rows = 1700, cols = 1800;
    ASSERT_GE(size_t(rows) * cols * 3, VImageBufferCache::min_bytes);
    VImage noise(rows, cols, 3);
    for (unsigned i = 0; i < noise.inq_no_elements(); ++i)
        *noise.inq_data_ptr(i) = static_cast<unsigned char>(byte(rng));
    VImageMeshes m;
    m.create_meshes(noise.inq_rect(), VPoint2DVec());
    VPoint2DVec moved = m.inq_mesh_points_before();
    for (unsigned i = 0; i < moved.inq_no_points(); ++i)
        moved[i] = VPoint2D(moved[i].x * 0.9 + 60 + 9 * std::sin(moved[i].y / 70),
                            moved[i].y * 0.85 + 50 + 8 * std::cos(moved[i].x / 90));
    ASSERT_TRUE(m.set_mesh_points_after(moved));
    const VImage expected =
        VWarpImage::non_linear_warp(noise, m.inq_mesh_before(), m.inq_mesh_points_final(), noise.inq_rect());
    ASSERT_FALSE(expected.inq_is_empty());
    ASSERT_LT(expected.inq_no_non_zeros(), expected.inq_no_elements() * 19 / 20) << "the frame's border is uncovered";

    for (int threads : {1, 4}) {
        Threads team(threads);
        VImageBufferCache::release_all();
        const unsigned char* old_buffer = nullptr;
        {
            VImage old(rows, cols, 3);
            std::memset(old.inq_data_ptr(), 0x5A, old.inq_no_elements());
            old_buffer = old.inq_data_ptr();
        }
        const VImage ours = m.warp_image(noise);
        EXPECT_EQ(ours.inq_data_ptr(), old_buffer) << "the warp did not take the kept buffer";
        EXPECT_TRUE(same_bytes(ours, expected))
            << threads << " threads: " << differing_pixels(ours, expected) << " pixels differ";
    }
    VImageBufferCache::release_all();
}
