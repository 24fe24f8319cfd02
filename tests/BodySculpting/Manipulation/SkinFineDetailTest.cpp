// The skin fine detail: the texture add of every form and sample width
// against numpy, the same texture through the three forms at matching
// offsets (negative ones included), the tile from a drawn patch, the
// installed patch, and the refusals.
#include "BodySculpting/Manipulation/SkinFineDetail.h"

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Base/VString.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/ImagingCore/PixelMapTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include <QFile>

#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using BodySculpting::SkinFineDetail;
using HLXVisionLib::VArray;
using HLXVisionLib::VString;
using imagingtest::append_f64;
using imagingtest::append_i32;
using imagingtest::bytes_of;

// A patch with texture in every layer over a slow ramp, BGR as OpenCV
// writes it; red (layer 0 of the tile) varies most.
cv::Mat drawn_patch(int w, int h, unsigned seed)
{
    std::mt19937 rng(seed);
    cv::Mat m(h, w, CV_8UC3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int ramp = (x + y) / 4;
            const int check = (x + y) % 2 ? 14 : -14;
            const int noise = static_cast<int>(rng() % 9) - 4;
            m.at<cv::Vec3b>(y, x) = cv::Vec3b(static_cast<unsigned char>(140 + ramp + check / 3 + noise),
                                              static_cast<unsigned char>(160 + ramp + check / 2 + noise),
                                              static_cast<unsigned char>(190 + ramp + check + noise));
        }
    return m;
}

struct PatchFolder
{
    kytest::ScratchDir dir;
    explicit PatchFolder(const cv::Mat& patch)
    {
        EXPECT_TRUE(cv::imwrite(dir.file(SkinFineDetail::s_patch_file_name), patch));
    }
    VString folder() const { return VString(dir.path()); }
};

// A map with dark, mid, light and saturated pixels, alpha varied.
ZGeneralPixelMap drawn_map(int w, int h, zpixelformat_t format, unsigned seed)
{
    ZGeneralPixelMap map(w, h, format);
    imagingtest::draw_picture(&map, seed);
    const bool wide = format == zpf_bgra16;
    // A black pixel, a white one and a saturated red one.
    auto put = [&](int x, int y, int b, int g, int r) {
        const int v[3] = {b, g, r};
        for (int s = 0; s < 3; ++s) {
            if (wide)
                map.inq_row_as<std::uint16_t>(y)[x * 4 + s] = static_cast<std::uint16_t>(v[s] * 257);
            else
                map.inq_row(y)[x * 4 + s] = static_cast<unsigned char>(v[s]);
        }
    };
    put(1, 1, 0, 0, 0);
    put(2, 1, 255, 255, 255);
    put(3, 1, 0, 0, 255);
    return map;
}

void append_tile(std::vector<unsigned char>* in, const VArray& tile)
{
    append_i32(in, static_cast<int>(tile.inq_no_cols()));
    append_i32(in, static_cast<int>(tile.inq_no_rows()));
    for (unsigned int l = 0; l < 3; ++l)
        for (unsigned int r = 0; r < tile.inq_no_rows(); ++r)
            for (unsigned int c = 0; c < tile.inq_no_cols(); ++c)
                append_f64(in, *tile.inq_data_ptr(r, c, l));
}

struct AddCase
{
    zpixelformat_t format;
    int form;  // 0 whole map, 1 rectangle, 2 mask
    ZIntRect rect;
    ZIntVector2 offset;
};

// The mask: 255, 254 and 0 in a pattern.
ZGeneralPixelMap drawn_mask(int w, int h)
{
    ZGeneralPixelMap mask(w, h, zpf_y8);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            mask.inq_row(y)[x] = (x + 2 * y) % 5 == 0 ? 0 : ((x * y) % 7 == 3 ? 254 : 255);
    return mask;
}

// Every form and width against the numpy add written from the description.
TEST(SkinFineDetail, AddsEqualNumpy)
{
    PatchFolder patch(drawn_patch(23, 19, 3));
    const SkinFineDetail detail(85.0, 1, patch.folder());
    ASSERT_TRUE(detail.inq_has_detail());
    const VArray& tile = detail.inq_detail_tile();
    const int w = 41, h = 33;
    std::vector<AddCase> cases;
    for (zpixelformat_t f : {zpf_bgra8, zpf_bgra16}) {
        cases.push_back({f, 0, ZIntRect(ZIntVector2(0, 0), w, h), ZIntVector2(0, 0)});
        cases.push_back({f, 1, ZIntRect(ZIntVector2(5, 7), 20, 11), ZIntVector2(0, 0)});
        // Partly outside the map: clipped to it.
        cases.push_back({f, 1, ZIntRect(ZIntVector2(-6, 20), 30, 30), ZIntVector2(0, 0)});
        for (const ZIntVector2& o : {ZIntVector2(0, 0), ZIntVector2(9, 4), ZIntVector2(-7, -13),
                                     ZIntVector2(-1000003, 999999)})
            cases.push_back({f, 2, ZIntRect(ZIntVector2(0, 0), w, h), o});
    }
    std::vector<unsigned char> input;
    std::vector<std::vector<unsigned char>> ours;
    unsigned seed = 11;
    for (const AddCase& c : cases) {
        ZGeneralPixelMap map = drawn_map(w, h, c.format, seed++);
        const ZGeneralPixelMap mask = drawn_mask(w, h);
        const ZIntRect clipped = c.rect.get_intersection(map.inq_irect());
        append_tile(&input, tile);
        for (int v : {w, h, c.format == zpf_bgra16 ? 2 : 1, clipped.x0, clipped.y0, clipped.x1, clipped.y1,
                      c.form == 2 ? 1 : 0, c.offset.x, c.offset.y})
            append_i32(&input, v);
        const std::vector<unsigned char> before = bytes_of(map);
        input.insert(input.end(), before.begin(), before.end());
        if (c.form == 2) {
            const std::vector<unsigned char> m = bytes_of(mask);
            input.insert(input.end(), m.begin(), m.end());
        }
        ZGeneralPixelMap mask_copy(mask);
        if (c.form == 0)
            detail.add_skin_detail(&map);
        else if (c.form == 1)
            detail.add_skin_detail(&map, c.rect);
        else
            detail.add_skin_detail(&map, &mask_copy, c.offset);
        ours.push_back(bytes_of(map));
    }
    std::string error;
    const std::vector<unsigned char> ref =
        imagingtest::run_reference("tests/BodySculpting/Manipulation/skin_detail_reference.py", input, &error);
    KYTEST_REQUIRE(!ref.empty(), error);
    size_t pos = 0;
    for (size_t i = 0; i < ours.size(); ++i) {
        ASSERT_LE(pos + ours[i].size(), ref.size());
        EXPECT_TRUE(std::equal(ours[i].begin(), ours[i].end(), ref.begin() + static_cast<long>(pos)))
            << "case " << i << " form " << cases[i].form << " format " << cases[i].format << " offset "
            << cases[i].offset.x << "," << cases[i].offset.y;
        pos += ours[i].size();
    }
    EXPECT_EQ(pos, ref.size());
}

// One position gets one texture value through the whole map, a rectangle
// and a patch with its mask at the matching offset; a patch placed a whole
// number of tiles to the left and above (negative offsets) gets the same.
TEST(SkinFineDetail, SameTextureThroughEveryForm)
{
    PatchFolder patch(drawn_patch(17, 13, 5));
    const SkinFineDetail detail(85.0, 1, patch.folder());
    ASSERT_TRUE(detail.inq_has_detail());
    const int TW = static_cast<int>(detail.inq_detail_tile().inq_no_cols());
    const int TH = static_cast<int>(detail.inq_detail_tile().inq_no_rows());
    for (zpixelformat_t f : {zpf_bgra8, zpf_bgra16}) {
        const ZGeneralPixelMap original = drawn_map(50, 40, f, 21);
        ZGeneralPixelMap whole(original), by_rect(original);
        detail.add_skin_detail(&whole);
        const ZIntRect r(ZIntVector2(12, 9), 25, 20);
        detail.add_skin_detail(&by_rect, r);
        ZGeneralPixelMap piece(original, r), full_mask(25, 20, zpf_y8);
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 25; ++x)
                full_mask.inq_row(y)[x] = 255;
        ZGeneralPixelMap shifted(piece);
        detail.add_skin_detail(&piece, &full_mask, ZIntVector2(r.x0, r.y0));
        detail.add_skin_detail(&shifted, &full_mask, ZIntVector2(r.x0 - 3 * TW, r.y0 - 2 * TH));
        const ZGeneralPixelMap whole_piece(whole, r);
        EXPECT_EQ(bytes_of(ZGeneralPixelMap(by_rect, r)), bytes_of(whole_piece)) << f;
        EXPECT_EQ(bytes_of(piece), bytes_of(whole_piece)) << f;
        EXPECT_EQ(bytes_of(shifted), bytes_of(whole_piece)) << f;
        // Outside the rectangle nothing changed.
        ZGeneralPixelMap outside(by_rect);
        EXPECT_EQ(bytes_of(ZGeneralPixelMap(outside, ZIntRect(ZIntVector2(0, 0), 50, 9))),
                  bytes_of(ZGeneralPixelMap(original, ZIntRect(ZIntVector2(0, 0), 50, 9))));
    }
}

// The tile: the patch minus its smart blur, without the last two rows and
// columns, red, green and blue layers; a flat patch has none; a patch of
// texture in red alone has none in green and blue; the scale resizes it.
TEST(SkinFineDetail, TileFromThePatch)
{
    {
        PatchFolder flat(cv::Mat(20, 30, CV_8UC3, cv::Scalar(150, 170, 200)));
        const SkinFineDetail d(85.0, 2, flat.folder());
        const VArray& t = d.inq_detail_tile();
        ASSERT_EQ(t.inq_no_rows(), 18u);
        ASSERT_EQ(t.inq_no_cols(), 28u);
        ASSERT_EQ(t.inq_no_layers(), 3u);
        for (unsigned int i = 0; i < t.inq_no_elements(); ++i)
            ASSERT_EQ(t.inq_data_ptr()[i], 0.0);
    }
    {
        // A red checkerboard of +-20 over flat green and blue.
        cv::Mat m(24, 24, CV_8UC3);
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 24; ++x)
                m.at<cv::Vec3b>(y, x) = cv::Vec3b(90, 120, static_cast<unsigned char>((x + y) % 2 ? 200 : 160));
        PatchFolder red(m);
        const SkinFineDetail d(85.0, 1, red.folder());
        const VArray& t = d.inq_detail_tile();
        ASSERT_EQ(t.inq_no_rows(), 22u);
        double sum = 0.0;
        for (unsigned int y = 0; y < 22; ++y)
            for (unsigned int x = 0; x < 22; ++x) {
                const double v = *t.inq_data_ptr(y, x, 0u);
                sum += v;
                // The checker's sign, most of its size: the blur keeps the
                // mean of the two levels.
                EXPECT_GT((x + y) % 2 ? v : -v, 10.0) << x << "," << y;
                EXPECT_EQ(*t.inq_data_ptr(y, x, 1u), 0.0);
                EXPECT_EQ(*t.inq_data_ptr(y, x, 2u), 0.0);
            }
        EXPECT_LT(std::fabs(sum / (22.0 * 22.0)), 2.0);
    }
    // Half the scale: a patch of 40 x 30 becomes 20 x 15, the tile 18 x 13.
    PatchFolder p(drawn_patch(40, 30, 9));
    const SkinFineDetail half(42.5, 1, p.folder());
    EXPECT_EQ(half.inq_detail_tile().inq_no_cols(), 18u);
    EXPECT_EQ(half.inq_detail_tile().inq_no_rows(), 13u);
}

// No texture: a tile of at most 4 pixels either way, a missing patch (one
// warning, an empty tile, no failure), a scale that is not a positive
// number, other pixel formats, a mask of another format or size.
TEST(SkinFineDetail, NothingAdded)
{
    PatchFolder p(drawn_patch(40, 30, 9));
    const ZGeneralPixelMap original = drawn_map(20, 16, zpf_bgra8, 2);
    auto unchanged = [&](const SkinFineDetail& d) {
        ZGeneralPixelMap m(original);
        d.add_skin_detail(&m);
        d.add_skin_detail(&m, ZIntRect(ZIntVector2(2, 2), 9, 9));
        ZGeneralPixelMap mask(20, 16, zpf_y8);
        for (int y = 0; y < 16; ++y)
            std::fill(mask.inq_row(y), mask.inq_row(y) + 20, 255);
        d.add_skin_detail(&m, &mask, ZIntVector2(-3, 4));
        return bytes_of(m) == bytes_of(original);
    };
    // 40 x 30 at 13/85 is 7 x 5 pixels, a tile of 5 x 3.
    EXPECT_TRUE(unchanged(SkinFineDetail(13.0, 1, p.folder())));
    EXPECT_FALSE(SkinFineDetail(13.0, 1, p.folder()).inq_has_detail());
    // 7 x 7 pixels give a tile of 5 x 5: texture.
    PatchFolder square(drawn_patch(40, 40, 9));
    EXPECT_TRUE(SkinFineDetail(13.0, 1, square.folder()).inq_has_detail());
    EXPECT_FALSE(unchanged(SkinFineDetail(13.0, 1, square.folder())));
    {
        kytest::ScratchDir empty;
        visiontest::Messages messages;
        const SkinFineDetail missing(10.0, 2, VString(empty.path()));
        EXPECT_EQ(messages.count(), 1u);
        EXPECT_TRUE(missing.inq_detail_tile().inq_is_empty());
        EXPECT_TRUE(unchanged(missing));
    }
    {
        kytest::ScratchDir broken;
        QFile f(QString::fromStdString(broken.file(SkinFineDetail::s_patch_file_name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("\x89PNG\r\n\x1a\n truncated");
        f.close();
        visiontest::Messages messages;
        const SkinFineDetail bad(10.0, 2, VString(broken.path()));
        EXPECT_GE(messages.count(), 1u);
        EXPECT_TRUE(unchanged(bad));
    }
    for (double scale : {0.0, -3.0, std::nan(""), HUGE_VAL, 1e12}) {
        visiontest::Messages messages;
        const SkinFineDetail d(scale, 2, p.folder());
        EXPECT_EQ(messages.count(), 1u) << scale;
        EXPECT_TRUE(unchanged(d)) << scale;
    }
    const SkinFineDetail d(85.0, 1, p.folder());
    ASSERT_TRUE(d.inq_has_detail());
    for (zpixelformat_t f : {zpf_y8, zpf_y16, zpf_bgrx8}) {
        ZGeneralPixelMap m(12, 9, f);
        imagingtest::draw_picture(&m, 4);
        const std::vector<unsigned char> before = bytes_of(m);
        d.add_skin_detail(&m);
        EXPECT_EQ(bytes_of(m), before) << f;
    }
    ZGeneralPixelMap m(original);
    ZGeneralPixelMap wide_mask(20, 16, zpf_y16), small_mask(19, 16, zpf_y8);
    for (int y = 0; y < 16; ++y) {
        std::fill(wide_mask.inq_row(y), wide_mask.inq_row(y) + 40, 255);
        std::fill(small_mask.inq_row(y), small_mask.inq_row(y) + 19, 255);
    }
    d.add_skin_detail(&m, &wide_mask, ZIntVector2(0, 0));
    d.add_skin_detail(&m, &small_mask, ZIntVector2(0, 0));
    d.add_skin_detail(nullptr);
    d.add_skin_detail(&m, nullptr, ZIntVector2(0, 0));
    EXPECT_EQ(bytes_of(m), bytes_of(original));
}

// The installed patch: 6 cm at 85 pixels a centimetre around a skin tone,
// with texture; at 20 pixels a centimetre (a person's scale in a
// photograph) the tile has detail of a few grey levels around 0.
TEST(SkinFineDetail, InstalledPatch)
{
    const std::string path = kytest::built_data_dir() + "/" + SkinFineDetail::s_patch_file_name;
    const cv::Mat patch = cv::imread(path, cv::IMREAD_COLOR);
    ASSERT_FALSE(patch.empty()) << path;
    EXPECT_EQ(patch.cols, 510);
    EXPECT_EQ(patch.rows, 510);
    cv::Scalar mean, sd;
    cv::meanStdDev(patch, mean, sd);
    // Red above green above blue, with texture in each.
    EXPECT_GT(mean[2], mean[1]);
    EXPECT_GT(mean[1], mean[0]);
    for (int c = 0; c < 3; ++c) {
        EXPECT_GT(sd[c], 2.0) << c;
        EXPECT_LT(sd[c], 25.0) << c;
    }
    const SkinFineDetail d(20.0, 2, VString(kytest::built_data_dir()));
    ASSERT_TRUE(d.inq_has_detail());
    const VArray& t = d.inq_detail_tile();
    // 510 pixels at 20/85: 120 (the resize rounds the width up).
    EXPECT_NEAR(static_cast<double>(t.inq_no_cols()), 118.0, 1.0);
    double sum = 0.0, sq = 0.0;
    for (unsigned int i = 0; i < t.inq_no_elements(); ++i) {
        sum += t.inq_data_ptr()[i];
        sq += t.inq_data_ptr()[i] * t.inq_data_ptr()[i];
    }
    const double n = t.inq_no_elements();
    EXPECT_LT(std::fabs(sum / n), 3.0);
    EXPECT_GT(std::sqrt(sq / n), 0.5);
}

}  // namespace
