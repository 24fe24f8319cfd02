// The layered warp against one VWarpImage::warp_image call per layer, byte
// for byte, on a crop of a real photograph: grey and colour layers (one
// colour layer with a varying alpha, so the alpha-weighted rule's other
// branches are reached), views that shrink the picture (a pyramid level is
// sampled) or enlarge a part of it, a view wider than the picture (the fill
// around it), and meshes whose points are pushed past the picture's edges
// or folded over, at one and four threads; the bands handed to a caller
// as they are drawn (every row once, each holding its final bytes by then).
#include "HLXVisionLib/Processing/VLayeredMeshWarp.h"

#include "HLXVisionLib/Geometry/VMesh.h"
#include "HLXVisionLib/Processing/VWarpImage.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"

#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "ZLibrary/Image/ZMipMap.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <QFileInfo>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace HLXVisionLib;

namespace {

using visiontest::Threads;
using visiontest::grid_mesh;

std::string skimage_file(const char* name)
{
#ifdef KY_SKIMAGE_SAMPLES
    return std::string(KY_SKIMAGE_SAMPLES) + "/" + name;
#else
    (void)name;
    return std::string();
#endif
}

// A crop of astronaut.png around the face, scaled down; empty when the
// package is missing.
cv::Mat photograph_crop()
{
    const std::string path = skimage_file("astronaut.png");
    if (path.empty() || !QFileInfo::exists(QString::fromStdString(path)))
        return cv::Mat();
    const cv::Mat bgr = cv::imread(path, cv::IMREAD_COLOR);
    if (bgr.empty())
        return cv::Mat();
    cv::Mat crop;
    cv::resize(bgr(cv::Rect(100, 0, 320, 280)), crop, cv::Size(240, 210), 0, 0, cv::INTER_AREA);
    return crop;
}

// The matrix's rows as a map of the given format (its bytes per pixel).
std::unique_ptr<ZGeneralPixelMap> as_map(const cv::Mat& m, zpixelformat_t format)
{
    auto map = std::make_unique<ZGeneralPixelMap>(m.cols, m.rows, format);
    const size_t row = static_cast<size_t>(m.cols) * m.elemSize();
    for (int y = 0; y < m.rows; ++y)
        std::memcpy(map->inq_row(y), m.ptr(y), row);
    return map;
}

std::vector<unsigned char> map_bytes(const ZGeneralPixelMap& m)
{
    std::vector<unsigned char> out;
    for (int y = 0; y < m.height; ++y)
        out.insert(out.end(), m.inq_row(y), m.inq_row(y) + m.inq_row_bytes());
    return out;
}

size_t count_different(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b)
{
    if (a.size() != b.size())
        return a.size() + b.size();
    size_t n = 0;
    for (size_t i = 0; i < a.size(); ++i)
        n += a[i] != b[i];
    return n;
}

// The four layers of the skin display from one photograph: its grey, an
// edge-like grey, the opaque photograph and the photograph with an alpha
// running from 0 over partial values to 255.
struct Layers
{
    std::vector<std::unique_ptr<ZGeneralPixelMap>> maps;
    std::vector<std::unique_ptr<ZMipMap>> pyramids;

    explicit Layers(const cv::Mat& bgr, bool build_levels)
    {
        cv::Mat grey, edges, opaque, translucent;
        cv::cvtColor(bgr, grey, cv::COLOR_BGR2GRAY);
        cv::Laplacian(grey, edges, CV_8U, 3, 2.0, 40.0);
        cv::cvtColor(bgr, opaque, cv::COLOR_BGR2BGRA);
        translucent = opaque.clone();
        for (int y = 0; y < translucent.rows; ++y)
            for (int x = 0; x < translucent.cols; ++x) {
                const int a = (x * 7 + y * 3) % 300 - 20;
                translucent.at<cv::Vec4b>(y, x)[3] = static_cast<unsigned char>(std::max(0, std::min(255, a)));
            }
        maps.push_back(as_map(grey, zpf_y8));
        maps.push_back(as_map(edges, zpf_y8));
        maps.push_back(as_map(opaque, zpf_bgra8));
        maps.push_back(as_map(translucent, zpf_bgra8));
        for (const auto& m : maps)
            pyramids.push_back(std::make_unique<ZMipMap>(m.get(), build_levels, false));
    }
};

enum class Motion { smooth, past_edges, folded };

// The mesh's points moved: a smooth swirl; the same with the picture's
// border points pushed 25 pixels outwards (triangles past the picture's
// edge); or a swirl strong enough to fold triangles over their neighbours.
VPoint2DVec moved_points(const VMesh& mesh, double w, double h, Motion motion)
{
    VPoint2DVec moved = mesh.inq_point_vec();
    for (unsigned k = 0; k < moved.inq_no_points(); ++k) {
        VPoint2D& p = moved[k];
        const double s = motion == Motion::folded ? 24.0 : 6.0;
        const double dx = s * std::sin(p.y / 23.0 + 0.3), dy = s * std::cos(p.x / 19.0 - 0.2);
        const bool border = p.x <= 0 || p.y <= 0 || p.x >= w || p.y >= h;
        if (border && motion == Motion::past_edges) {
            p.x += p.x <= 0 ? -25.0 : (p.x >= w ? 25.0 : 0.0);
            p.y += p.y <= 0 ? -25.0 : (p.y >= h ? 25.0 : 0.0);
        } else if (!border || motion != Motion::smooth) {
            p.x += dx;
            p.y += dy;
        }
    }
    return moved;
}

struct Case
{
    const char* name;
    int view_cols, view_rows;
    // The content rectangle as fractions of the picture: corner and size.
    double x0, y0, fw, fh;
    Motion motion;
    bool build_levels;
};

void expect_same_as_one_warp_each(const cv::Mat& photo, const Case& c)
{
    const double w = photo.cols, h = photo.rows;
    const Layers layers(photo, c.build_levels);
    const VMesh mesh = grid_mesh(w, h, 9, 7);
    const VPoint2DVec moved = moved_points(mesh, w, h, c.motion);
    const VRect content(VPoint2D(c.x0 * w, c.y0 * h), VPoint2D((c.x0 + c.fw) * w, (c.y0 + c.fh) * h));
    std::vector<std::vector<unsigned char>> expected;
    for (size_t l = 0; l < layers.maps.size(); ++l) {
        ZGeneralPixelMap view(c.view_cols, c.view_rows, layers.maps[l]->pixelformat);
        VWarpImage::warp_image(layers.pyramids[l].get(), &view, content, mesh, moved);
        expected.push_back(map_bytes(view));
    }
    for (const int team : {1, 4}) {
        const Threads threads(team);
        std::vector<std::unique_ptr<ZGeneralPixelMap>> views;
        std::vector<VLayeredMeshWarp::Layer> list;
        for (size_t l = 0; l < layers.maps.size(); ++l) {
            views.push_back(std::make_unique<ZGeneralPixelMap>(c.view_cols, c.view_rows, layers.maps[l]->pixelformat));
            // Old contents of the targets do not show through.
            for (int y = 0; y < c.view_rows; ++y)
                std::memset(views.back()->inq_row(y), 0x5A, static_cast<size_t>(views.back()->inq_row_bytes()));
            list.push_back({layers.pyramids[l].get(), views.back().get()});
        }
        VLayeredMeshWarp::warp_images(list, content, mesh, moved);
        for (size_t l = 0; l < views.size(); ++l)
            EXPECT_EQ(count_different(map_bytes(*views[l]), expected[l]), 0u)
                << c.name << ", layer " << l << ", " << team << " threads";
    }
}

}  // namespace

TEST(VLayeredMeshWarp, FourLayersGiveTheBytesOfOneWarpEachOnAPhotograph)
{
    const cv::Mat photo = photograph_crop();
    KYTEST_REQUIRE(!photo.empty(), "astronaut.png (python3-skimage) is missing");
    const Case cases[] = {
        {"whole picture shrunk", 110, 90, 0.0, 0.0, 1.0, 1.0, Motion::smooth, true},
        {"whole picture shrunk, points past the edges", 97, 83, 0.0, 0.0, 1.0, 1.0, Motion::past_edges, true},
        {"a part enlarged, points past the edges", 300, 260, 0.55, 0.5, 0.5, 0.6, Motion::past_edges, true},
        {"wider than the picture, folded", 260, 120, -0.3, -0.1, 1.6, 1.2, Motion::folded, true},
        {"one level, folded past a corner", 203, 171, -0.05, -0.05, 0.7, 0.7, Motion::folded, false},
        {"one level, shrunk", 150, 131, 0.0, 0.0, 1.0, 1.0, Motion::past_edges, false},
        {"one level, shrunk fourfold", 61, 53, 0.0, 0.0, 1.0, 1.0, Motion::smooth, false},
        {"one level, shrunk threefold, folded", 83, 71, 0.0, 0.0, 1.0, 1.0, Motion::folded, false},
    };
    for (const Case& c : cases)
        expect_same_as_one_warp_each(photo, c);
}

TEST(VLayeredMeshWarp, LayersOutsideThePassAreDrawnAloneWithTheSameBytes)
{
    const cv::Mat photo = photograph_crop();
    KYTEST_REQUIRE(!photo.empty(), "astronaut.png (python3-skimage) is missing");
    const Layers layers(photo, true);
    cv::Mat half;
    cv::resize(photo, half, cv::Size(photo.cols / 2, photo.rows / 2), 0, 0, cv::INTER_AREA);
    cv::cvtColor(half, half, cv::COLOR_BGR2BGRA);
    const std::unique_ptr<ZGeneralPixelMap> small = as_map(half, zpf_bgra8);
    ZMipMap small_pyramid(small.get(), true, false);
    const VMesh mesh = grid_mesh(photo.cols, photo.rows, 6, 5);
    const VPoint2DVec moved = moved_points(mesh, photo.cols, photo.rows, Motion::past_edges);
    const VRect content(photo.cols, photo.rows);

    // The expected bytes: one warp each.
    ZGeneralPixelMap grey(120, 100, zpf_y8), colour(120, 100, zpf_bgra8), other(120, 100, zpf_bgra8);
    ZGeneralPixelMap straight(120, 100, zpf_bgra8);
    straight.flags = ZGeneralPixelMap::flag_bilinear | ZGeneralPixelMap::flag_straight;
    VWarpImage::warp_image(layers.pyramids[0].get(), &grey, content, mesh, moved);
    VWarpImage::warp_image(layers.pyramids[3].get(), &colour, content, mesh, moved);
    VWarpImage::warp_image(&small_pyramid, &other, content, mesh, moved);
    VWarpImage::warp_image(layers.pyramids[3].get(), &straight, content, mesh, moved);

    ZGeneralPixelMap grey2(120, 100, zpf_y8), colour2(120, 100, zpf_bgra8), other2(120, 100, zpf_bgra8);
    ZGeneralPixelMap straight2(120, 100, zpf_bgra8);
    straight2.flags = straight.flags;
    // A source of another size, a target of another rule and a layer
    // without a target: the first two drawn alone, the last skipped.
    VLayeredMeshWarp::warp_images({{layers.pyramids[0].get(), &grey2},
                                   {&small_pyramid, &other2},
                                   {layers.pyramids[3].get(), nullptr},
                                   {layers.pyramids[3].get(), &straight2},
                                   {layers.pyramids[3].get(), &colour2}},
                                  content, mesh, moved);
    EXPECT_FALSE(VLayeredMeshWarp::inq_layer_fits_pass({layers.pyramids[3].get(), &straight2}));
    EXPECT_TRUE(VLayeredMeshWarp::inq_layer_fits_pass({&small_pyramid, &other2}));
    EXPECT_EQ(count_different(map_bytes(grey2), map_bytes(grey)), 0u);
    EXPECT_EQ(count_different(map_bytes(colour2), map_bytes(colour)), 0u);
    EXPECT_EQ(count_different(map_bytes(other2), map_bytes(other)), 0u);
    EXPECT_EQ(count_different(map_bytes(straight2), map_bytes(straight)), 0u);
    // The straight rule and the alpha-weighted one differ on this layer, so
    // the comparison above tells them apart.
    EXPECT_GT(count_different(map_bytes(straight), map_bytes(colour)), 100u);
}

// The bands a pass hands out as it draws: each row of the view exactly
// once, and by the time a band comes every target's rows there hold the
// bytes of one warp each (copied out then and compared afterwards).
TEST(VLayeredMeshWarp, DrawnBandsCoverEveryRowOnceAndHoldTheirFinalBytes)
{
    const cv::Mat photo = photograph_crop();
    KYTEST_REQUIRE(!photo.empty(), "astronaut.png (python3-skimage) is missing");
    const double w = photo.cols, h = photo.rows;
    const Layers layers(photo, true);
    const VMesh mesh = grid_mesh(w, h, 9, 7);
    // Large enough for a team of threads; 403 rows, so the last band is a
    // partial one.
    const int cols = 480, rows = 403;
    for (const Motion motion : {Motion::past_edges, Motion::folded}) {
        const VPoint2DVec moved = moved_points(mesh, w, h, motion);
        const VRect content(VPoint2D(-0.05 * w, -0.05 * h), VPoint2D(0.8 * w, 0.9 * h));
        std::vector<std::vector<unsigned char>> expected;
        for (size_t l = 0; l < layers.maps.size(); ++l) {
            ZGeneralPixelMap view(cols, rows, layers.maps[l]->pixelformat);
            VWarpImage::warp_image(layers.pyramids[l].get(), &view, content, mesh, moved);
            expected.push_back(map_bytes(view));
        }
        for (const int team : {1, 4}) {
            SCOPED_TRACE(testing::Message() << "motion " << static_cast<int>(motion) << ", " << team << " threads");
            const Threads threads(team);
            std::vector<std::unique_ptr<ZGeneralPixelMap>> views;
            std::vector<VLayeredMeshWarp::Layer> list;
            std::vector<std::vector<unsigned char>> seen;
            for (size_t l = 0; l < layers.maps.size(); ++l) {
                views.push_back(std::make_unique<ZGeneralPixelMap>(cols, rows, layers.maps[l]->pixelformat));
                for (int y = 0; y < rows; ++y)
                    std::memset(views.back()->inq_row(y), 0x5A, static_cast<size_t>(views.back()->inq_row_bytes()));
                list.push_back({layers.pyramids[l].get(), views.back().get()});
                seen.emplace_back(static_cast<size_t>(views.back()->inq_row_bytes()) * rows, 0);
            }
            std::vector<std::atomic<int>> handed(static_cast<size_t>(rows));
            for (std::atomic<int>& n : handed)
                n = 0;
            std::atomic<int> bad_bands{0};
            VLayeredMeshWarp::warp_images(list, content, mesh, moved, [&](int y0, int y1) {
                if (y0 < 0 || y1 > rows || y0 >= y1) {
                    ++bad_bands;
                    return;
                }
                for (int y = y0; y < y1; ++y) {
                    ++handed[static_cast<size_t>(y)];
                    for (size_t l = 0; l < views.size(); ++l) {
                        const size_t row_bytes = static_cast<size_t>(views[l]->inq_row_bytes());
                        std::memcpy(seen[l].data() + static_cast<size_t>(y) * row_bytes, views[l]->inq_row(y),
                                    row_bytes);
                    }
                }
            });
            EXPECT_EQ(bad_bands.load(), 0);
            int rows_not_once = 0;
            for (const std::atomic<int>& n : handed)
                rows_not_once += n.load() != 1;
            EXPECT_EQ(rows_not_once, 0);
            for (size_t l = 0; l < views.size(); ++l) {
                EXPECT_EQ(count_different(seen[l], expected[l]), 0u) << "layer " << l << " when handed out";
                EXPECT_EQ(count_different(map_bytes(*views[l]), expected[l]), 0u) << "layer " << l;
            }
        }
    }
}

// A list whose layers do not all join the pass: the rows are handed out
// once, all of them, after the last layer is drawn, on the caller's thread.
TEST(VLayeredMeshWarp, ListsNotAllInThePassHandOutAllRowsOnceAtTheEnd)
{
    const cv::Mat photo = photograph_crop();
    KYTEST_REQUIRE(!photo.empty(), "astronaut.png (python3-skimage) is missing");
    const Layers layers(photo, true);
    cv::Mat half;
    cv::resize(photo, half, cv::Size(photo.cols / 2, photo.rows / 2), 0, 0, cv::INTER_AREA);
    cv::cvtColor(half, half, cv::COLOR_BGR2BGRA);
    const std::unique_ptr<ZGeneralPixelMap> small = as_map(half, zpf_bgra8);
    ZMipMap small_pyramid(small.get(), true, false);
    const VMesh mesh = grid_mesh(photo.cols, photo.rows, 6, 5);
    const VPoint2DVec moved = moved_points(mesh, photo.cols, photo.rows, Motion::smooth);
    const VRect content(photo.cols, photo.rows);
    ZGeneralPixelMap grey(120, 100, zpf_y8), other(120, 100, zpf_bgra8);
    VWarpImage::warp_image(layers.pyramids[0].get(), &grey, content, mesh, moved);
    VWarpImage::warp_image(&small_pyramid, &other, content, mesh, moved);
    const Threads threads(4);
    ZGeneralPixelMap grey2(120, 100, zpf_y8), other2(120, 100, zpf_bgra8);
    std::vector<std::pair<int, int>> calls;
    bool in_parallel = false, final_bytes = false;
    VLayeredMeshWarp::warp_images({{layers.pyramids[0].get(), &grey2}, {&small_pyramid, &other2}}, content, mesh,
                                  moved, [&](int y0, int y1) {
                                      calls.emplace_back(y0, y1);
                                      in_parallel = in_parallel || omp_in_parallel();
                                      final_bytes = map_bytes(grey2) == map_bytes(grey) &&
                                                    map_bytes(other2) == map_bytes(other);
                                  });
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], std::make_pair(0, 100));
    EXPECT_FALSE(in_parallel);
    EXPECT_TRUE(final_bytes);
    // Nothing to draw into: no call.
    calls.clear();
    VLayeredMeshWarp::warp_images({{layers.pyramids[0].get(), nullptr}}, content, mesh, moved,
                                  [&](int y0, int y1) { calls.emplace_back(y0, y1); });
    EXPECT_TRUE(calls.empty());
}
