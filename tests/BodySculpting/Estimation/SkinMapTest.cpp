// The skin map's layers: construction from a probability image (row order,
// the brushed layer at 64, full pyramids), deep copies, strokes surviving a
// new probability, the face ellipse against the ellipse equation, and
// refused images.
#include "BodySculpting/Estimation/SkinMap.h"

#include "HLXVisionLib/Image/VImage.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "ZLibrary/Image/ZMipMap.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace BodySculpting;
using namespace HLXVisionLib;

namespace {

// Rows and columns of odd sizes, every byte telling its pixel apart.
VImage ramp_image(unsigned int rows, unsigned int cols, int seed = 0)
{
    VImage im(rows, cols);
    for (unsigned int r = 0; r < rows; ++r)
        for (unsigned int c = 0; c < cols; ++c)
            *im.inq_data_ptr(r, c) = static_cast<unsigned char>((r * 31 + c * 7 + seed) % 251 + 1);
    return im;
}

// Image pixel (x, y), row 0 at the top.
unsigned char probability_at(const SkinMap& m, int x, int y)
{
    const ZGeneralPixelMap* p = m.inq_p_skin_probability_map();
    return p->inq_row(p->inq_height() - 1 - y)[x];
}

unsigned char brushed_at(const SkinMap& m, int x, int y)
{
    const ZGeneralPixelMap* p = m.inq_p_skin_brushed_map();
    return p->inq_row(p->inq_height() - 1 - y)[x];
}

void set_brushed(SkinMap& m, int x, int y, unsigned char v)
{
    ZGeneralPixelMap* p = m.inq_p_skin_brushed_mip_map()->inq_pixmap_non_const(0);
    p->inq_row(p->inq_height() - 1 - y)[x] = v;
}

bool same_bytes(const ZGeneralPixelMap* a, const ZGeneralPixelMap* b)
{
    if (a->inq_width() != b->inq_width() || a->inq_height() != b->inq_height() ||
        a->inq_pixelformat() != b->inq_pixelformat())
        return false;
    for (int r = 0; r < a->inq_height(); ++r)
        if (std::memcmp(a->inq_row(r), b->inq_row(r), static_cast<size_t>(a->inq_row_bytes())) != 0)
            return false;
    return true;
}

// Every level of the pyramid equals the level of a pyramid built afresh
// over a copy of its level 0.
void expect_pyramid_current(ZMipMap* mip)
{
    ASSERT_NE(mip, nullptr);
    const ZGeneralPixelMap base(*mip->inq_pixmap(0));
    ZMipMap fresh(&base, true, false);
    fresh.ensure_all_levels();
    ASSERT_EQ(mip->inq_no_levels(), fresh.inq_no_levels());
    for (int level = 1; level < mip->inq_no_levels(); ++level) {
        EXPECT_TRUE(mip->inq_level_valid(level)) << level;
        EXPECT_TRUE(same_bytes(mip->inq_pixmap(level), fresh.inq_pixmap(level))) << level;
    }
}

// Strictly inside, from the ellipse's equation in its own axes.
bool inside_ellipse(const VEllipse& e, double x, double y)
{
    const double dx = x - e.centre.x, dy = y - e.centre.y;
    const double u = dx * std::cos(e.angle) + dy * std::sin(e.angle);
    const double v = -dx * std::sin(e.angle) + dy * std::cos(e.angle);
    const double a = e.axis_a / 2, b = e.axis_b / 2;
    return u * u / (a * a) + v * v / (b * b) < 1.0;
}

}  // namespace

TEST(SkinMap, NewMapIsEmpty)
{
    const SkinMap m;
    EXPECT_FALSE(m.inq_initialised_flag());
    EXPECT_EQ(m.inq_p_skin_probability_map(), nullptr);
    EXPECT_EQ(m.inq_p_skin_brushed_map(), nullptr);
    EXPECT_EQ(m.inq_p_skin_probability_mip_map(), nullptr);
    EXPECT_EQ(m.inq_p_skin_brushed_mip_map(), nullptr);
    EXPECT_EQ(m.threshold, 128);
    EXPECT_EQ(m.inq_extended_face_ellipse().axis_a, 0.0);
    EXPECT_EQ(m.inq_extended_face_ellipse().axis_b, 0.0);
    EXPECT_EQ(SkinMap::inq_default_brushed_value(), 64);
    // Nothing to clear yet.
    SkinMap e;
    e.set_extended_face_ellipse(VEllipse(VPoint2D(5, 5), 4, 4, 0));
    EXPECT_EQ(e.inq_p_skin_probability_map(), nullptr);
}

TEST(SkinMap, ImageBecomesBottomUpProbabilityWithUntouchedStrokesAndFullPyramids)
{
    const VImage im = ramp_image(23, 37);
    const SkinMap m(im);
    ASSERT_TRUE(m.inq_initialised_flag());
    const ZGeneralPixelMap* p = m.inq_p_skin_probability_map();
    const ZGeneralPixelMap* b = m.inq_p_skin_brushed_map();
    ASSERT_NE(p, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(p->inq_width(), 37);
    EXPECT_EQ(p->inq_height(), 23);
    EXPECT_EQ(p->inq_pixelformat(), zpf_y8);
    EXPECT_EQ(b->inq_width(), 37);
    EXPECT_EQ(b->inq_height(), 23);
    EXPECT_EQ(b->inq_pixelformat(), zpf_y8);
    for (int y = 0; y < 23; ++y)
        for (int x = 0; x < 37; ++x) {
            ASSERT_EQ(probability_at(m, x, y), im.inq(y, x)) << x << "," << y;
            ASSERT_EQ(brushed_at(m, x, y), 64) << x << "," << y;
        }
    // The image's top row is the map's last row.
    EXPECT_EQ(p->inq_row(22)[0], im.inq(0u, 0u));
    // Each pyramid stands over its own layer, every level built.
    EXPECT_EQ(m.inq_p_skin_probability_mip_map()->inq_pixmap(0), p);
    EXPECT_EQ(m.inq_p_skin_brushed_mip_map()->inq_pixmap(0), b);
    EXPECT_GT(m.inq_p_skin_probability_mip_map()->inq_no_levels(), 1);
    expect_pyramid_current(m.inq_p_skin_probability_mip_map());
    expect_pyramid_current(m.inq_p_skin_brushed_mip_map());
}

TEST(SkinMap, CopiesAreDeepAndFollowTheSource)
{
    SkinMap src(ramp_image(16, 20));
    src.threshold = 90;
    set_brushed(src, 3, 4, 200);
    src.set_extended_face_ellipse(VEllipse(VPoint2D(10, 8), 6, 4, 0.3));

    SkinMap copy(src);
    EXPECT_TRUE(copy.inq_initialised_flag());
    EXPECT_EQ(copy.threshold, 90);
    EXPECT_TRUE(copy.inq_extended_face_ellipse().inq_is_equal(src.inq_extended_face_ellipse()));
    EXPECT_NE(copy.inq_p_skin_probability_map(), src.inq_p_skin_probability_map());
    EXPECT_NE(copy.inq_p_skin_brushed_map(), src.inq_p_skin_brushed_map());
    EXPECT_TRUE(same_bytes(copy.inq_p_skin_probability_map(), src.inq_p_skin_probability_map()));
    EXPECT_TRUE(same_bytes(copy.inq_p_skin_brushed_map(), src.inq_p_skin_brushed_map()));
    EXPECT_EQ(copy.inq_p_skin_probability_mip_map()->inq_pixmap(0), copy.inq_p_skin_probability_map());
    EXPECT_EQ(copy.inq_p_skin_brushed_mip_map()->inq_pixmap(0), copy.inq_p_skin_brushed_map());
    expect_pyramid_current(copy.inq_p_skin_brushed_mip_map());
    // A stroke on the source does not reach the copy.
    set_brushed(src, 3, 4, 10);
    EXPECT_EQ(brushed_at(copy, 3, 4), 200);

    // Assignment replaces everything; assigning an empty map empties.
    SkinMap other(ramp_image(5, 7, 3));
    other = copy;
    EXPECT_TRUE(same_bytes(other.inq_p_skin_brushed_map(), copy.inq_p_skin_brushed_map()));
    EXPECT_EQ(other.threshold, 90);
    other = SkinMap();
    EXPECT_FALSE(other.inq_initialised_flag());
    EXPECT_EQ(other.inq_p_skin_probability_map(), nullptr);
    EXPECT_EQ(other.inq_p_skin_brushed_mip_map(), nullptr);
    EXPECT_EQ(other.threshold, 128);

    // Self-assignment changes nothing.
    const ZGeneralPixelMap* before = copy.inq_p_skin_probability_map();
    SkinMap& alias = copy;
    copy = alias;
    EXPECT_EQ(copy.inq_p_skin_probability_map(), before);
    EXPECT_EQ(brushed_at(copy, 3, 4), 200);
}

TEST(SkinMap, NewProbabilityKeepsStrokesOfTheSameSize)
{
    SkinMap m(ramp_image(12, 14));
    set_brushed(m, 2, 9, 0);
    set_brushed(m, 13, 0, 127);
    const VImage next = ramp_image(12, 14, 40);
    ASSERT_TRUE(m.set_skin_probability(next));
    EXPECT_EQ(brushed_at(m, 2, 9), 0);
    EXPECT_EQ(brushed_at(m, 13, 0), 127);
    EXPECT_EQ(probability_at(m, 5, 5), next.inq(5u, 5u));
    expect_pyramid_current(m.inq_p_skin_probability_mip_map());
    // Strokes of another photograph's size cannot be placed: a fresh layer.
    ASSERT_TRUE(m.set_skin_probability(ramp_image(9, 11)));
    EXPECT_EQ(m.inq_p_skin_brushed_map()->inq_width(), 11);
    EXPECT_EQ(m.inq_p_skin_brushed_map()->inq_height(), 9);
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 11; ++x)
            ASSERT_EQ(brushed_at(m, x, y), 64);
    // A map made empty gets its brushed layer with the first probability.
    SkinMap e;
    ASSERT_TRUE(e.set_skin_probability(ramp_image(3, 4)));
    EXPECT_TRUE(e.inq_initialised_flag());
    EXPECT_EQ(brushed_at(e, 3, 2), 64);
}

TEST(SkinMap, RefusedImagesChangeNothing)
{
    SkinMap m(ramp_image(6, 8));
    const SkinMap before(m);
    visiontest::Messages messages;
    EXPECT_FALSE(m.set_skin_probability(VImage()));
    EXPECT_FALSE(m.set_skin_probability(VImage(6u, 8u, 3u)));
    EXPECT_EQ(messages.count(), 2u);
    EXPECT_TRUE(same_bytes(m.inq_p_skin_probability_map(), before.inq_p_skin_probability_map()));
    EXPECT_TRUE(same_bytes(m.inq_p_skin_brushed_map(), before.inq_p_skin_brushed_map()));
    SkinMap e;
    EXPECT_FALSE(e.set_skin_probability(VImage(0u, 5u)));
    EXPECT_FALSE(e.inq_initialised_flag());
    EXPECT_EQ(e.inq_p_skin_brushed_map(), nullptr);
    const SkinMap from_bad(VImage(4u, 4u, 3u));
    EXPECT_FALSE(from_bad.inq_initialised_flag());
}

TEST(SkinMap, FaceEllipseClearsStrictlyInsideAndLeavesStrokes)
{
    struct Case {
        VEllipse ellipse;
    };
    // Turned, axis-aligned, reaching over the left and top borders, and one
    // of half-pixel centre.
    const Case cases[] = {
        {VEllipse(VPoint2D(30, 20), 24, 12, 0.6)},
        {VEllipse(VPoint2D(12, 30), 10, 16, 0.0)},
        {VEllipse(VPoint2D(2, 1), 20, 14, -0.4)},
        {VEllipse(VPoint2D(40.5, 10.5), 9, 9, 1.2)},
    };
    for (const Case& c : cases) {
        const VImage im = ramp_image(41, 53);
        SkinMap m(im);
        set_brushed(m, static_cast<int>(c.ellipse.centre.x), static_cast<int>(c.ellipse.centre.y), 99);
        m.set_extended_face_ellipse(c.ellipse);
        int cleared = 0;
        for (int y = 0; y < 41; ++y)
            for (int x = 0; x < 53; ++x) {
                const bool in = inside_ellipse(c.ellipse, x, y);
                // Points within rounding of the outline may go either way.
                const double dx = x - c.ellipse.centre.x, dy = y - c.ellipse.centre.y;
                const double u = dx * std::cos(c.ellipse.angle) + dy * std::sin(c.ellipse.angle);
                const double v = -dx * std::sin(c.ellipse.angle) + dy * std::cos(c.ellipse.angle);
                const double level = u * u / (c.ellipse.axis_a * c.ellipse.axis_a / 4) +
                                     v * v / (c.ellipse.axis_b * c.ellipse.axis_b / 4);
                if (std::fabs(level - 1.0) < 1e-9)
                    continue;
                ASSERT_EQ(probability_at(m, x, y), in ? 0 : im.inq(y, x)) << x << "," << y;
                cleared += in;
            }
        EXPECT_GT(cleared, 20);
        EXPECT_EQ(brushed_at(m, static_cast<int>(c.ellipse.centre.x), static_cast<int>(c.ellipse.centre.y)),
                  99);
        expect_pyramid_current(m.inq_p_skin_probability_mip_map());
    }
}

TEST(SkinMap, ZeroAxisEllipseLeavesProbabilityAndStoredEllipseReturnsWithIt)
{
    const VImage im = ramp_image(20, 20);
    SkinMap m(im);
    m.set_extended_face_ellipse(VEllipse(VPoint2D(10, 10), 0, 8, 0));
    m.set_extended_face_ellipse(VEllipse(VPoint2D(10, 10), 8, 0, 0));
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            ASSERT_EQ(probability_at(m, x, y), im.inq(y, x));
    // An ellipse set before the probability is applied when it arrives,
    // and again with every later one.
    SkinMap e;
    e.set_extended_face_ellipse(VEllipse(VPoint2D(10, 10), 8, 8, 0));
    ASSERT_TRUE(e.set_skin_probability(im));
    EXPECT_EQ(probability_at(e, 10, 10), 0);
    EXPECT_EQ(probability_at(e, 0, 0), im.inq(0u, 0u));
    ASSERT_TRUE(e.set_skin_probability(ramp_image(20, 20, 9)));
    EXPECT_EQ(probability_at(e, 11, 9), 0);
    // An ellipse wholly outside the picture clears nothing.
    SkinMap o(im);
    o.set_extended_face_ellipse(VEllipse(VPoint2D(-50, 300), 10, 10, 0));
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            ASSERT_EQ(probability_at(o, x, y), im.inq(y, x));
    // A non-finite ellipse is refused with a warning.
    visiontest::Messages messages;
    o.set_extended_face_ellipse(VEllipse(VPoint2D(NAN, 3), 10, 10, 0));
    EXPECT_EQ(messages.count(), 1u);
    EXPECT_EQ(probability_at(o, 3, 3), im.inq(3u, 3u));
}
