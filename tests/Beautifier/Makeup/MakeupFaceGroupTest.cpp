// The makeup set's lists and choices over a makeup folder the test lays
// out: names in order, only picture files, a missing folder, choices that
// must be listed (case, empty, "/" and ".." refused), the chosen file, and
// a new folder clearing the choices. Then the render's eye shadows on drawn
// lids: their weights against blurred boxes, the blend towards the target
// colour, bands, hair and bad input.
#include "Beautifier/Makeup/MakeupFaceGroup.h"
#include "HLXVisionLib/Base/VQuietWarnings.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace {

void touch(const QString& path)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write("x");
}

// Lipstick: Red.png, coral.jpg, Nude.TIF, notes.txt, Red.jpg (a second Red);
// a folder "Pink.png" inside it; Upper Eyeshadow: Smoky.png; the other
// groups have no folder.
ZFileLocation lay_out(const QTemporaryDir& dir)
{
    QDir root(dir.path());
    root.mkpath("Lipstick/Pink.png");
    root.mkpath("Upper Eyeshadow");
    for (const char* f : {"Lipstick/Red.png", "Lipstick/coral.jpg", "Lipstick/Nude.TIF", "Lipstick/notes.txt",
                          "Lipstick/Red.jpg", "Upper Eyeshadow/Smoky.png", "secret.png"})
        touch(root.filePath(f));
    return ZFileLocation(dir.path() + "/", true);
}

}  // namespace

TEST(MakeupFaceGroupTest, ListsPictureFilesByName)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    MakeupFaceGroup set(lay_out(dir), false);
    // QDir's name order: case-sensitive, capitals first.
    EXPECT_EQ(set.inq_textures(0), (QStringList{"Nude", "Red", "coral"}));
    for (int g = 1; g < MakeupFaceGroup::no_groups; ++g)
        EXPECT_TRUE(set.inq_textures(g).isEmpty()) << MakeupFaceGroup::s_group_name(g);
    EXPECT_TRUE(set.inq_textures(-1).isEmpty());
    EXPECT_TRUE(set.inq_textures(9).isEmpty());
    EXPECT_EQ(set.inq_eyeshadow_masks(true), QStringList{"Smoky"});
    EXPECT_TRUE(set.inq_eyeshadow_masks(false).isEmpty());
    EXPECT_STREQ(MakeupFaceGroup::s_group_name(8), "Mascara");
    EXPECT_STREQ(MakeupFaceGroup::s_group_name(1), "Lip Liner");

    MakeupFaceGroup none(ZFileLocation(dir.path() + "/absent/", true), false);
    for (int g = 0; g < MakeupFaceGroup::no_groups; ++g)
        EXPECT_TRUE(none.inq_textures(g).isEmpty());
    MakeupFaceGroup empty(ZFileLocation(), false);
    EXPECT_TRUE(empty.inq_eyeshadow_masks(true).isEmpty());
}

TEST(MakeupFaceGroupTest, OnlyListedChoices)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    MakeupFaceGroup set(lay_out(dir), false);
    EXPECT_TRUE(set.inq_cur_texture(0).isEmpty());
    EXPECT_TRUE(set.inq_cur_texture_file(0).inq_is_empty());

    set.set_texture(0, "Red");
    EXPECT_EQ(set.inq_cur_texture(0), "Red");
    const QString file = QString::fromWCharArray(set.inq_cur_texture_file(0).inq_path());
    // Red.jpg comes before Red.png in name order: the name's first file.
    EXPECT_TRUE(file.endsWith("/Lipstick/Red.jpg")) << file.toStdString();

    struct Refused { int group; const char* name; };
    const Refused refused[] = {{0, "red"},       {0, ""},           {0, "Pink"},  {0, "notes"},
                               {0, "../secret"}, {0, "Lipstick/Red"}, {0, "Smoky"}, {1, "Red"},
                               {-1, "Red"},      {9, "Red"}};
    for (const Refused& r : refused) {
        set.set_texture(r.group, r.name);
        EXPECT_EQ(set.inq_cur_texture(0), "Red") << r.group << " " << r.name;
        EXPECT_TRUE(set.inq_cur_texture(1).isEmpty()) << r.name;
    }
    set.set_texture(0, "coral");
    EXPECT_EQ(set.inq_cur_texture(0), "coral");
    EXPECT_TRUE(QString::fromWCharArray(set.inq_cur_texture_file(0).inq_path()).endsWith("Lipstick/coral.jpg"));

    set.set_eyeshadow_mask(true, "Smoky");
    set.set_eyeshadow_mask(false, "Smoky");
    set.set_eyeshadow_mask(true, "..");
    EXPECT_EQ(set.inq_cur_eyeshadow_mask(true), "Smoky");
    EXPECT_TRUE(set.inq_cur_eyeshadow_mask(false).isEmpty()) << "not listed among the lower masks";
    EXPECT_TRUE(QString::fromWCharArray(set.inq_cur_eyeshadow_mask_file(true).inq_path()).endsWith("Upper Eyeshadow/Smoky.png"));
    EXPECT_TRUE(set.inq_cur_eyeshadow_mask_file(false).inq_is_empty());

    // Another folder: new lists, no choices.
    QTemporaryDir other;
    ASSERT_TRUE(other.isValid());
    set.setup(ZFileLocation(other.path() + "/", true), true);
    EXPECT_TRUE(set.inq_textures(0).isEmpty());
    EXPECT_TRUE(set.inq_cur_texture(0).isEmpty());
    EXPECT_TRUE(set.inq_cur_eyeshadow_mask(true).isEmpty());
    set.set_texture(0, "Red");
    EXPECT_TRUE(set.inq_cur_texture(0).isEmpty());
}

// The render's eye shadows on a drawn pair of eyes. Each eye's lines run
// corner to corner over seven points, 10 pixels apart in x: eye 0 from
// x = 20 to 80, eye 1 the same 100 pixels to the right. Brow underside at
// y = 80, upper lid at y = 50, lower lid at y = 45, cheek line at y = 15.
// The shadows use the five inner points (x = 30 to 70 for eye 0).
namespace {

constexpr double brow_y = 80, upper_lid_y = 50, lower_lid_y = 45, cheek_y = 15;

struct DrawnEyes
{
    ZVector points;
    MakeupFaceGroup::RegionLines lines{};
};

DrawnEyes drawn_eyes()
{
    DrawnEyes d;
    d.points = ZVector(2 * 56);
    const double ys[4] = {brow_y, upper_lid_y, lower_lid_y, cheek_y};
    for (int side = 0; side < 2; ++side)
        for (int l = 0; l < 4; ++l)
            for (int k = 0; k < 7; ++k) {
                const int i = side * 28 + l * 7 + k;
                d.points[2 * i] = 20.0 + 10.0 * k + 100.0 * side;
                d.points[2 * i + 1] = ys[l];
                // Pair 0: brow underside, upper lid; pair 1: lower lid,
                // cheek line.
                d.lines[std::size_t(side)][std::size_t(l / 2)][std::size_t(l % 2)][std::size_t(k)] = i;
            }
    return d;
}

// Colour parameters with one layer's amount and colour (blue, green, red).
std::vector<double> layer_params(int layer, double amount, double b, double g, double r)
{
    std::vector<double> p(MakeupFaceGroup::no_colour_params, 0.0);
    const std::size_t o = std::size_t(layer * MakeupFaceGroup::no_layer_values);
    p[o] = amount;
    p[o + 1] = b;
    p[o + 2] = g;
    p[o + 3] = r;
    return p;
}

// A set with the eyes (their lines only when with_lines) over a 200 x 100
// render at the level, the colours given, and its weights drawn.
void prepare_eyes(MakeupFaceGroup* set, const DrawnEyes& eyes, bool with_lines, const std::vector<double>& colours,
                  int level = 0, double sharpness = 0.0, const int* white = nullptr, double g0 = 1.0,
                  double g1 = 1.0, double g2 = 1.0)
{
    if (with_lines)
        set->set_region_lines(eyes.lines, false);
    set->set_markup(eyes.points, ZIntVector(), false, ZIntRect(ZIntVector2(0, 0), ZIntVector2(200, 100)), level);
    set->set_colours(colours.data(), white, g0, g1, g2);
    set->set_sharpness(sharpness);
    ZIntRect padded(ZIntVector2(0, 0), ZIntVector2(200 >> level, 100 >> level));
    set->recover_shading(nullptr, padded);
}

// The same with the drawn eyes.
void prepare(MakeupFaceGroup* set, const std::vector<double>& colours, int level = 0, double sharpness = 0.0,
             const int* white = nullptr, double g0 = 1.0, double g1 = 1.0, double g2 = 1.0)
{
    prepare_eyes(set, drawn_eyes(), true, colours, level, sharpness, white, g0, g1, g2);
}

// A rectangle [x0, x1] x [y0, y1] filled with 1 and blurred by a Gaussian
// of sigma s, at (x, y): the product of two differences of the normal
// distribution function.
double blurred_box(double x0, double x1, double y0, double y1, double s, double x, double y)
{
    auto phi = [](double t) { return 0.5 * std::erfc(-t / std::sqrt(2.0)); };
    return (phi((x1 - x) / s) - phi((x0 - x) / s)) * (phi((y1 - y) / s) - phi((y0 - y) / s));
}

ZGeneralPixelMap textured_map(int w, int h, bool wide)
{
    ZGeneralPixelMap map(w, h, wide ? zpf_bgra16 : zpf_bgra8);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int k = 0; k < 4; ++k) {
                const int v = k == 3 ? 200 : 60 + (x * (k + 1) + 3 * y) % 150;
                if (wide)
                    map.inq_row_as<std::uint16_t>(y)[4 * x + k] = std::uint16_t(v * 257 + (x + k) % 7);
                else
                    map.inq_row(y)[4 * x + k] = static_cast<unsigned char>(v);
            }
    return map;
}

int sample(const ZGeneralPixelMap& m, int x, int y, int k)
{
    return m.inq_pixelformat() == zpf_bgra16 ? m.inq_row_as<std::uint16_t>(y)[4 * x + k] : m.inq_row(y)[4 * x + k];
}

}  // namespace

// The upper shadow fills from the lid 0.6 of the way to the brow, the lower
// one from the lid 0.25 of the way to the cheek line, each blurred by 0.4
// of its mean height (or the feather when that is larger), and nothing
// beyond the eye's whole region (brow underside to cheek line: x 20 to 80,
// y 15 to 80 for eye 0); expected weights from the normal distribution
// function.
TEST(MakeupFaceGroupTest, EyeShadowWeightsFollowTheLidLines)
{
    const double upper_top = upper_lid_y + MakeupFaceGroup::k_upper_reach * (brow_y - upper_lid_y);
    const double lower_bottom = lower_lid_y - MakeupFaceGroup::k_lower_reach * (lower_lid_y - cheek_y);
    const double upper_sigma = 0.4 * (upper_top - upper_lid_y), lower_sigma = 0.4 * (lower_lid_y - lower_bottom);
    const struct Case
    {
        int layer, level;
        double sharpness;
        int x, y;
    } cases[] = {
        // Upper shadow: inside, on the lid, at the brow, below the lid, past
        // the eye's corner, the second eye.
        {MakeupFaceGroup::layer_upper_eyeshadow, 0, 0.0, 50, 59},
        {MakeupFaceGroup::layer_upper_eyeshadow, 0, 0.0, 50, 50},
        {MakeupFaceGroup::layer_upper_eyeshadow, 0, 0.0, 50, 78},
        {MakeupFaceGroup::layer_upper_eyeshadow, 0, 0.0, 50, 82},
        {MakeupFaceGroup::layer_upper_eyeshadow, 0, 0.0, 18, 55},
        {MakeupFaceGroup::layer_upper_eyeshadow, 0, 0.0, 22, 55},
        {MakeupFaceGroup::layer_upper_eyeshadow, 0, 0.0, 50, 40},
        {MakeupFaceGroup::layer_upper_eyeshadow, 0, 0.0, 78, 59},
        {MakeupFaceGroup::layer_upper_eyeshadow, 0, 0.0, 150, 59},
        {MakeupFaceGroup::layer_upper_eyeshadow, 0, 0.0, 100, 59},
        // A feather larger than 0.4 of the height.
        {MakeupFaceGroup::layer_upper_eyeshadow, 0, 10.0, 50, 59},
        {MakeupFaceGroup::layer_upper_eyeshadow, 0, 10.0, 50, 75},
        // Lower shadow.
        {MakeupFaceGroup::layer_lower_eyeshadow, 0, 0.0, 50, 41},
        {MakeupFaceGroup::layer_lower_eyeshadow, 0, 0.0, 50, 45},
        {MakeupFaceGroup::layer_lower_eyeshadow, 0, 0.0, 150, 33},
        // At level 1 the render pixels are half the size.
        {MakeupFaceGroup::layer_upper_eyeshadow, 1, 0.0, 25, 29},
        {MakeupFaceGroup::layer_upper_eyeshadow, 1, 0.0, 25, 25},
        {MakeupFaceGroup::layer_upper_eyeshadow, 1, 0.0, 75, 31},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "layer " << c.layer << " level " << c.level << " sharpness "
                                        << c.sharpness << " at " << c.x << ", " << c.y);
        MakeupFaceGroup set(ZFileLocation(), false);
        prepare(&set, layer_params(c.layer, 1.0, 0, 0, 0), c.level, c.sharpness);
        const double f = std::ldexp(1.0, -c.level);
        const bool upper = c.layer == MakeupFaceGroup::layer_upper_eyeshadow;
        const double y0 = (upper ? upper_lid_y : lower_bottom) * f, y1 = (upper ? upper_top : lower_lid_y) * f;
        const double sigma = std::max({1.0, c.sharpness, (upper ? upper_sigma : lower_sigma) * f});
        const double eye_x = c.x * 1.0 / f >= 100.0 ? 100.0 : 0.0;
        const bool in_region = c.x >= (20.0 + eye_x) * f && c.x <= (80.0 + eye_x) * f && c.y >= cheek_y * f &&
                               c.y <= brow_y * f;
        const double want =
            in_region ? blurred_box((30.0 + eye_x) * f, (70.0 + eye_x) * f, y0, y1, sigma, c.x, c.y) : 0.0;
        EXPECT_NEAR(want, set.inq_layer_weight(c.layer, c.x, c.y), 0.03);
        // The other layer has no amount: nothing drawn.
        EXPECT_EQ(0.0, set.inq_layer_weight(upper ? MakeupFaceGroup::layer_lower_eyeshadow
                                                  : MakeupFaceGroup::layer_upper_eyeshadow,
                                            c.x, c.y));
    }
}

// Each pixel goes towards the layer's target colour (the colour times the
// white point / 255 times the gain, at full scale) by 0.6 amount weight;
// the fourth sample stays; 8-bit and 16-bit; banded as in one band.
TEST(MakeupFaceGroupTest, LayersBlendTowardsTheTargetColour)
{
    const int white[3] = {200, 220, 240};
    const double gains[3] = {1.1, 0.9, 1.0};
    const double colour[3] = {0.2, 0.4, 0.6};
    for (const bool wide : {false, true}) {
        SCOPED_TRACE(wide ? "16-bit" : "8-bit");
        for (const int layer : {int(MakeupFaceGroup::layer_upper_eyeshadow), int(MakeupFaceGroup::layer_lower_eyeshadow)}) {
            SCOPED_TRACE(layer);
            const double amount = 0.8;
            MakeupFaceGroup set(ZFileLocation(), false);
            prepare(&set, layer_params(layer, amount, colour[0], colour[1], colour[2]), 0, 0.0, white, gains[0],
                    gains[1], gains[2]);
            const ZGeneralPixelMap before = textured_map(200, 100, wide);
            ZGeneralPixelMap whole = before;
            ZIntRect all(ZIntVector2(0, 0), ZIntVector2(200, 100));
            ZIntRect dest = all;
            set.apply_makeup(&whole, nullptr, all, dest);
            const double full = wide ? 65535.0 : 255.0;
            long changed = 0;
            for (int y = 0; y < 100; ++y)
                for (int x = 0; x < 200; ++x) {
                    const double o = MakeupFaceGroup::k_max_opacity * amount * set.inq_layer_weight(layer, x, y);
                    for (int k = 0; k < 3; ++k) {
                        const double t = std::min(full, colour[k] * white[k] / 255.0 * gains[k] * full);
                        const int v = sample(before, x, y, k);
                        const long want = std::lround(v + (t - v) * o);
                        ASSERT_EQ(want, sample(whole, x, y, k)) << x << ", " << y << " channel " << k;
                        changed += want != v;
                    }
                    ASSERT_EQ(sample(before, x, y, 3), sample(whole, x, y, 3));
                }
            EXPECT_GT(changed, 300);
            // Three bands of rows give the same pixels.
            ZGeneralPixelMap banded = before;
            for (const auto& rows : {std::make_pair(0, 37), std::make_pair(37, 52), std::make_pair(52, 100)}) {
                ZIntRect band(ZIntVector2(0, rows.first), ZIntVector2(200, rows.second));
                set.apply_makeup(&banded, nullptr, band, dest);
            }
            for (int y = 0; y < 100; ++y)
                ASSERT_EQ(0, std::memcmp(banded.inq_row(y), whole.inq_row(y), std::size_t(whole.inq_row_bytes())))
                    << "row " << y;
        }
    }
}

// A destination over part of the render (its pixel (0, 0) at dest's
// corner) takes the same pixels as the whole; a band outside dest, or
// rows the map does not hold, change nothing.
TEST(MakeupFaceGroupTest, DestinationOffsetAndBandsOutside)
{
    MakeupFaceGroup set(ZFileLocation(), false);
    prepare(&set, layer_params(MakeupFaceGroup::layer_upper_eyeshadow, 1.0, 0, 0, 0));
    const ZGeneralPixelMap picture = textured_map(200, 100, false);
    ZGeneralPixelMap whole = picture;
    ZIntRect all(ZIntVector2(0, 0), ZIntVector2(200, 100));
    ZIntRect all_dest = all;
    set.apply_makeup(&whole, nullptr, all, all_dest);
    ZIntRect part(ZIntVector2(40, 45), ZIntVector2(160, 75));
    ZGeneralPixelMap piece(picture, part);
    ZGeneralPixelMap copy(piece);
    ZIntRect band = part;
    set.apply_makeup(&copy, nullptr, band, part);
    for (int y = 0; y < copy.inq_height(); ++y)
        for (int x = 0; x < copy.inq_width(); ++x)
            for (int k = 0; k < 4; ++k)
                ASSERT_EQ(sample(whole, x + 40, y + 45, k), sample(copy, x, y, k)) << x << ", " << y;
    ZGeneralPixelMap untouched(piece);
    ZIntRect outside(ZIntVector2(0, 0), ZIntVector2(200, 20));
    set.apply_makeup(&untouched, nullptr, outside, part);
    for (int y = 0; y < untouched.inq_height(); ++y)
        ASSERT_EQ(0, std::memcmp(untouched.inq_row(y), piece.inq_row(y), std::size_t(piece.inq_row_bytes())));
}

// Where the hair mask is full the picture stays; where it is half the
// shade is half.
TEST(MakeupFaceGroupTest, HairKeepsTheShadowOff)
{
    MakeupFaceGroup set(ZFileLocation(), false);
    prepare(&set, layer_params(MakeupFaceGroup::layer_upper_eyeshadow, 1.0, 0, 0, 0));
    const ZGeneralPixelMap picture = textured_map(200, 100, false);
    ZGeneralPixelMap hair(200, 100, zpf_y8);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x)
            hair.inq_row(y)[x] = x < 50 ? 255 : x < 100 ? 0 : 128;
    ZGeneralPixelMap with_hair = picture, without = picture;
    ZIntRect all(ZIntVector2(0, 0), ZIntVector2(200, 100)), dest = all;
    set.apply_makeup(&with_hair, &hair, all, dest);
    set.apply_makeup(&without, nullptr, all, dest);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x)
            for (int k = 0; k < 3; ++k) {
                const int v = sample(picture, x, y, k);
                if (x < 50) {
                    ASSERT_EQ(v, sample(with_hair, x, y, k));
                } else if (x < 100) {
                    ASSERT_EQ(sample(without, x, y, k), sample(with_hair, x, y, k));
                } else {
                    const double o = MakeupFaceGroup::k_max_opacity *
                                     set.inq_layer_weight(MakeupFaceGroup::layer_upper_eyeshadow, x, y) * 127.0 / 255.0;
                    ASSERT_EQ(std::lround(v - v * o), sample(with_hair, x, y, k)) << x << ", " << y;
                }
            }
    // A hair mask of another size is not read.
    ZGeneralPixelMap small_hair(20, 20, zpf_y8);
    small_hair.clear();
    ZGeneralPixelMap other = picture;
    set.apply_makeup(&other, &small_hair, all, dest);
    for (int y = 0; y < 100; ++y)
        ASSERT_EQ(0, std::memcmp(other.inq_row(y), without.inq_row(y), std::size_t(other.inq_row_bytes())));
}

// No shadow without an amount, without lines, for an eye whose line lacks
// a point, or one whose points are not finite; the other eye is drawn.
TEST(MakeupFaceGroupTest, NoShadowWithoutAmountLinesOrPoints)
{
    const int upper = MakeupFaceGroup::layer_upper_eyeshadow;
    {
        MakeupFaceGroup set(ZFileLocation(), false);
        prepare(&set, layer_params(upper, 0.0, 0, 0, 0));
        EXPECT_EQ(0.0, set.inq_layer_weight(upper, 50, 59));
        ZGeneralPixelMap map = textured_map(200, 100, false);
        const ZGeneralPixelMap before = map;
        ZIntRect all(ZIntVector2(0, 0), ZIntVector2(200, 100)), dest = all;
        set.apply_makeup(&map, nullptr, all, dest);
        for (int y = 0; y < 100; ++y)
            ASSERT_EQ(0, std::memcmp(map.inq_row(y), before.inq_row(y), std::size_t(map.inq_row_bytes())));
    }
    {
        // Never given lines.
        MakeupFaceGroup set(ZFileLocation(), false);
        prepare_eyes(&set, drawn_eyes(), false, layer_params(upper, 1.0, 0, 0, 0));
        EXPECT_EQ(0.0, set.inq_layer_weight(upper, 50, 59));
    }
    for (int fault = 0; fault < 3; ++fault) {
        SCOPED_TRACE(fault);
        MakeupFaceGroup set(ZFileLocation(), false);
        DrawnEyes eyes = drawn_eyes();
        if (fault == 0)
            eyes.lines[0][0][1][3] = -1;  // eye 0's lid lacks its middle point
        else if (fault == 1)
            eyes.points[2 * 10 + 1] = std::nan("");  // eye 0's lid point 3
        else
            eyes.lines[0][0][0][2] = 999;  // beyond the points
        prepare_eyes(&set, eyes, true, layer_params(upper, 1.0, 0, 0, 0));
        EXPECT_EQ(0.0, set.inq_layer_weight(upper, 50, 59));
        EXPECT_GT(set.inq_layer_weight(upper, 150, 59), 0.5);
    }
}

// Values the preparation hands over are kept; non-finite ones count as 0;
// amounts are held to 0..1; a destination of another format or a missing
// one is left alone; a null or tiny padded rectangle draws nothing.
TEST(MakeupFaceGroupTest, BadInputGivesNoShadow)
{
    MakeupFaceGroup set(ZFileLocation(), false);
    const double nan = std::nan("");
    set.set_lighting(0.34, nan, 0.7);
    EXPECT_EQ((std::array<double, 3>{{0.34, 0.0, 0.7}}), set.inq_lighting());
    set.set_lipstick_coverage(nan);
    EXPECT_EQ(0.0, set.inq_lipstick_coverage());
    set.set_sharpness(HUGE_VAL);
    EXPECT_EQ(0.0, set.inq_sharpness());
    set.prepare_images(0.2, nan, ZVector2(nan, 1.5), true);
    EXPECT_EQ((std::array<double, 2>{{0.2, 0.0}}), set.inq_shading_amounts());
    EXPECT_EQ(0.0, set.inq_face_axis().x);
    EXPECT_EQ(1.5, set.inq_face_axis().y);
    std::vector<double> p = layer_params(MakeupFaceGroup::layer_upper_eyeshadow, nan, 0, 0, 0);
    const int white[3] = {300, -5, 128};
    set.set_colours(p.data(), white, nan, 2, 3);
    EXPECT_EQ((std::array<int, 3>{{255, 0, 128}}), set.inq_white_point());
    EXPECT_EQ((std::array<double, 3>{{0.0, 2.0, 3.0}}), set.inq_gains());
    EXPECT_EQ(0.0, set.inq_layer_amount(MakeupFaceGroup::layer_upper_eyeshadow));
    p[std::size_t(MakeupFaceGroup::layer_upper_eyeshadow * MakeupFaceGroup::no_layer_values)] = 7.0;
    set.set_colours(p.data(), nullptr, 1, 1, 1);
    EXPECT_EQ(1.0, set.inq_layer_amount(MakeupFaceGroup::layer_upper_eyeshadow));
    EXPECT_EQ(0.0, set.inq_layer_amount(-1));
    EXPECT_EQ(0.0, set.inq_layer_amount(MakeupFaceGroup::no_layers));
    set.set_colours(nullptr, nullptr, 1, 1, 1);
    EXPECT_EQ(0.0, set.inq_layer_amount(MakeupFaceGroup::layer_upper_eyeshadow));
    EXPECT_EQ(0.0, set.inq_layer_weight(99, 0, 0));

    prepare(&set, layer_params(MakeupFaceGroup::layer_upper_eyeshadow, 1.0, 0, 0, 0));
    ZIntRect all(ZIntVector2(0, 0), ZIntVector2(200, 100)), dest = all;
    set.apply_makeup(nullptr, nullptr, all, dest);
    {
        HLXVisionLib::VQuietWarnings quiet;
        ZGeneralPixelMap grey(200, 100, zpf_y8);
        grey.clear();
        set.apply_makeup(&grey, nullptr, all, dest);
        EXPECT_EQ(1ul, quiet.inq_count());
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 200; ++x)
                ASSERT_EQ(0, grey.inq_row(y)[x]);
    }
    ZIntRect null_rect;
    set.recover_shading(nullptr, null_rect);
    EXPECT_EQ(0.0, set.inq_layer_weight(MakeupFaceGroup::layer_upper_eyeshadow, 50, 59));
    // Points far off the picture: nothing inside it.
    DrawnEyes eyes = drawn_eyes();
    for (int i = 0; i < eyes.points.inq_size(); ++i)
        eyes.points[i] += 1e6;
    set.set_markup(eyes.points, ZIntVector(), false, ZIntRect(ZIntVector2(0, 0), ZIntVector2(200, 100)), 0);
    ZIntRect padded(ZIntVector2(0, 0), ZIntVector2(200, 100));
    set.recover_shading(nullptr, padded);
    for (int y = 0; y < 100; y += 5)
        for (int x = 0; x < 200; x += 5)
            ASSERT_EQ(0.0, set.inq_layer_weight(MakeupFaceGroup::layer_upper_eyeshadow, x, y));
}
