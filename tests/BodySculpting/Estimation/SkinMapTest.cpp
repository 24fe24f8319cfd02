// The skin map's layers: construction from a probability image (row order,
// the brushed layer at 64, full pyramids), deep copies, strokes surviving a
// new probability, the face ellipse against the ellipse equation, and
// refused images; thresholds and skin values against hand-computed tables,
// strokes against OpenCV's filled circles, display images, and the stream
// record of versions 1 to 3 against Python's struct and zlib, with bad
// records refused and the map left as it was.
#include "BodySculpting/Estimation/SkinMap.h"

#include "HLXVisionLib/Image/VImage.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "ZLibrary/Image/ZMipMap.h"
#include "HLXVisionLib/Image/VCharCompressedArray.h"
#include "HLXVisionLib/InputOutput/VXmlDoc.h"
#include "HLXVisionLib/InputOutput/VXmlNode.h"
#include "ZLibrary/Core/ZData.h"
#include "ZLibrary/Core/ZLibCompress.h"
#include "ZLibrary/Core/ZRMemory.h"
#include "ZLibrary/Core/ZWMemory.h"
#include "ZLibrary/Geometry/ZIntVector2.h"
#include "tests/HLXVisionLib/ExternalTools.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"

#include <QImage>
#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>
#include <zlib.h>

#include <cmath>
#include <cstring>

using namespace BodySculpting;
using namespace HLXVisionLib;

namespace {

// Rows and columns of odd sizes, every byte telling its pixel apart.
VImage ramp_image(unsigned int rows, unsigned int cols, int seed = 0)
{
    // The + 1 keeps bytes in 1 to 251, so a 0 in a probability layer can only come from clearing,
    // not from the picture. Row 2, column 3 with seed 0 gives 62 + 21 + 1 = 84; with seed 40 the
    // same pixel gives 124.
    VImage im(rows, cols);
    for (unsigned int r = 0; r < rows; ++r)
        for (unsigned int c = 0; c < cols; ++c)
            *im.inq_data_ptr(r, c) = static_cast<unsigned char>((r * 31 + c * 7 + seed) % 251 + 1);
    return im;
}

// Image pixel (x, y), row 0 at the top.
unsigned char probability_at(const SkinMap& m, int x, int y)
{
    // Pixel maps hold their bottom row first, so image row y is map row height - 1 - y: in a map
    // 23 high, image row 0 is read from map row 22. The callers pass coordinates inside the map;
    // nothing is checked here.
    const ZGeneralPixelMap* p = m.inq_p_skin_probability_map();
    return p->inq_row(p->inq_height() - 1 - y)[x];
}

// Same flip as probability_at, on the layer of strokes.
unsigned char brushed_at(const SkinMap& m, int x, int y)
{
    const ZGeneralPixelMap* p = m.inq_p_skin_brushed_map();
    return p->inq_row(p->inq_height() - 1 - y)[x];
}

// Writes straight into level 0 of the brushed pyramid and does not call update. A test that goes
// on to compare the coarser levels of the same map has to call update itself, as map_of does.
void set_brushed(SkinMap& m, int x, int y, unsigned char v)
{
    ZGeneralPixelMap* p = m.inq_p_skin_brushed_mip_map()->inq_pixmap_non_const(0);
    p->inq_row(p->inq_height() - 1 - y)[x] = v;
}

bool same_bytes(const ZGeneralPixelMap* a, const ZGeneralPixelMap* b)
{
    // Size and format must agree before any row is compared, because the loop takes its row count
    // and row length from a and uses them for b too.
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
    // A fatal assertion in a void helper only leaves the helper; the calling test runs on. It
    // still keeps the lines below from dereferencing a null pyramid.
    ASSERT_NE(mip, nullptr);
    const ZGeneralPixelMap base(*mip->inq_pixmap(0));
    ZMipMap fresh(&base, true, false);
    fresh.ensure_all_levels();
    // The loop indexes both pyramids by the same level, so their level counts have to match first.
    // Level 0 is left out because the fresh pyramid was built from a copy of it and would compare
    // equal by construction.
    ASSERT_EQ(mip->inq_no_levels(), fresh.inq_no_levels());
    for (int level = 1; level < mip->inq_no_levels(); ++level) {
        EXPECT_TRUE(mip->inq_level_valid(level)) << level;
        EXPECT_TRUE(same_bytes(mip->inq_pixmap(level), fresh.inq_pixmap(level))) << level;
    }
}

// Strictly inside, from the ellipse's equation in its own axes.
bool inside_ellipse(const VEllipse& e, double x, double y)
{
    // The offset from the centre is turned by minus the angle into the ellipse's own axes. axis_a
    // and axis_b are full lengths, so they are halved: an axis of 24 reaches 12 pixels from the
    // centre.
    const double dx = x - e.centre.x, dy = y - e.centre.y;
    const double u = dx * std::cos(e.angle) + dy * std::sin(e.angle);
    const double v = -dx * std::sin(e.angle) + dy * std::cos(e.angle);
    const double a = e.axis_a / 2, b = e.axis_b / 2;
    // Strictly less than 1, so a point exactly on the outline counts as outside.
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
    // 128 is the starting threshold; the tests on assignment and on thresholds depend on it or set
    // their own.
    EXPECT_EQ(m.threshold, 128);
    EXPECT_EQ(m.inq_extended_face_ellipse().axis_a, 0.0);
    EXPECT_EQ(m.inq_extended_face_ellipse().axis_b, 0.0);
    EXPECT_EQ(SkinMap::inq_default_brushed_value(), 64);
    // Nothing to clear yet.
    SkinMap e;
    // With no layers yet, setting an ellipse must neither fail nor create a layer. That it is
    // remembered for a later probability is checked in
    // ZeroAxisEllipseLeavesProbabilityAndStoredEllipseReturnsWithIt.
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
            // im.inq takes row then column, while the helper takes x then y. A map stored without
            // the flip would differ here, since rows 0 and 22 of the ramp hold different bytes.
            ASSERT_EQ(probability_at(m, x, y), im.inq(y, x)) << x << "," << y;
            ASSERT_EQ(brushed_at(m, x, y), 64) << x << "," << y;
        }
    // The image's top row is the map's last row.
    EXPECT_EQ(p->inq_row(22)[0], im.inq(0u, 0u));
    // Each pyramid stands over its own layer, every level built.
    EXPECT_EQ(m.inq_p_skin_probability_mip_map()->inq_pixmap(0), p);
    // Pointer identity matters to the helpers: set_brushed writes through the pyramid's level 0
    // and brushed_at reads through the layer's accessor, which works only while both name the same
    // pixel map.
    EXPECT_EQ(m.inq_p_skin_brushed_mip_map()->inq_pixmap(0), b);
    EXPECT_GT(m.inq_p_skin_probability_mip_map()->inq_no_levels(), 1);
    expect_pyramid_current(m.inq_p_skin_probability_mip_map());
    expect_pyramid_current(m.inq_p_skin_brushed_mip_map());
}

TEST(SkinMap, CopiesAreDeepAndFollowTheSource)
{
    // Threshold, stroke and ellipse are all moved off their defaults, so a copy that forgot one of
    // them and kept the default would be caught below.
    SkinMap src(ramp_image(16, 20));
    src.threshold = 90;
    set_brushed(src, 3, 4, 200);
    src.set_extended_face_ellipse(VEllipse(VPoint2D(10, 8), 6, 4, 0.3));

    SkinMap copy(src);
    EXPECT_TRUE(copy.inq_initialised_flag());
    EXPECT_EQ(copy.threshold, 90);
    EXPECT_TRUE(copy.inq_extended_face_ellipse().inq_is_equal(src.inq_extended_face_ellipse()));
    // Different pointers together with equal bytes are what make the copy deep; either check alone
    // would let a shared or a blank layer pass.
    EXPECT_NE(copy.inq_p_skin_probability_map(), src.inq_p_skin_probability_map());
    EXPECT_NE(copy.inq_p_skin_brushed_map(), src.inq_p_skin_brushed_map());
    EXPECT_TRUE(same_bytes(copy.inq_p_skin_probability_map(), src.inq_p_skin_probability_map()));
    EXPECT_TRUE(same_bytes(copy.inq_p_skin_brushed_map(), src.inq_p_skin_brushed_map()));
    EXPECT_EQ(copy.inq_p_skin_probability_mip_map()->inq_pixmap(0), copy.inq_p_skin_probability_map());
    EXPECT_EQ(copy.inq_p_skin_brushed_mip_map()->inq_pixmap(0), copy.inq_p_skin_brushed_map());
    // The source's stroke was written into level 0 without an update call, yet the copy's coarser
    // levels must agree with the copy's own level 0.
    expect_pyramid_current(copy.inq_p_skin_brushed_mip_map());
    // A stroke on the source does not reach the copy.
    set_brushed(src, 3, 4, 10);
    EXPECT_EQ(brushed_at(copy, 3, 4), 200);

    // Assignment replaces everything; assigning an empty map empties.
    SkinMap other(ramp_image(5, 7, 3));
    // The target holds 7 x 5 layers and the source 20 x 16, so the assignment has to change the
    // size of the layers and not just their bytes.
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
    // Assigning through a reference to the same object must not release the layers before reading
    // them. The pointer taken before still being the current one shows that they were neither
    // freed nor rebuilt.
    copy = alias;
    EXPECT_EQ(copy.inq_p_skin_probability_map(), before);
    EXPECT_EQ(brushed_at(copy, 3, 4), 200);
}

TEST(SkinMap, NewProbabilityKeepsStrokesOfTheSameSize)
{
    // 12 rows by 14 columns, so (13, 0) is the last pixel of the top image row. One stroke value
    // lies below 64 and the other above it, so removals and additions are both covered.
    SkinMap m(ramp_image(12, 14));
    set_brushed(m, 2, 9, 0);
    set_brushed(m, 13, 0, 127);
    // A seed of 40 changes every byte of the ramp, so an old probability cannot pass for the new
    // one: pixel (5, 5) goes from 191 to 231.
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
    // The first probability given to an empty map also has to create the stroke layer, filled with
    // 64 and of the picture's size. (3, 2) is its last corner.
    ASSERT_TRUE(e.set_skin_probability(ramp_image(3, 4)));
    EXPECT_TRUE(e.inq_initialised_flag());
    EXPECT_EQ(brushed_at(e, 3, 2), 64);
}

TEST(SkinMap, RefusedImagesChangeNothing)
{
    SkinMap m(ramp_image(6, 8));
    const SkinMap before(m);
    // Collects the messages from here on. The count of 2 below is read before the later refusals,
    // so it stands for one warning for each of the two images refused first.
    visiontest::Messages messages;
    EXPECT_FALSE(m.set_skin_probability(VImage()));
    // Rows and columns match the map's, so it is the third argument that gets this image refused,
    // not its size.
    EXPECT_FALSE(m.set_skin_probability(VImage(6u, 8u, 3u)));
    EXPECT_EQ(messages.count(), 2u);
    EXPECT_TRUE(same_bytes(m.inq_p_skin_probability_map(), before.inq_p_skin_probability_map()));
    EXPECT_TRUE(same_bytes(m.inq_p_skin_brushed_map(), before.inq_p_skin_brushed_map()));
    SkinMap e;
    EXPECT_FALSE(e.set_skin_probability(VImage(0u, 5u)));
    EXPECT_FALSE(e.inq_initialised_flag());
    EXPECT_EQ(e.inq_p_skin_brushed_map(), nullptr);
    // A constructor cannot return false; given a refused image it leaves the map in the same empty
    // state as the default constructor.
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
        // A new image and a new map for each ellipse, since pixels cleared by one case would hide
        // mistakes in the next.
        const VImage im = ramp_image(41, 53);
        SkinMap m(im);
        // The stroke sits at the centre, cut to whole pixels (40.5 becomes 40), which is inside
        // the map and inside the ellipse in all four cases. There the probability must become 0
        // while the stroke keeps its 99.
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
                // The left side of the same equation as in inside_ellipse, with axis * axis / 4 as
                // the squared half axis. For the upright 10 x 16 ellipse at (12, 30), pixel (17,
                // 30) gives 25 / 25 = 1, exactly on the outline, and is skipped below.
                const double level = u * u / (c.ellipse.axis_a * c.ellipse.axis_a / 4) +
                                     v * v / (c.ellipse.axis_b * c.ellipse.axis_b / 4);
                if (std::fabs(level - 1.0) < 1e-9)
                    continue;
                // Pixels inside must be 0 and the others must still hold the image's byte. Since
                // ramp bytes are at least 1, a pixel cleared by mistake cannot go unnoticed.
                ASSERT_EQ(probability_at(m, x, y), in ? 0 : im.inq(y, x)) << x << "," << y;
                cleared += in;
            }
        // Keeps a case from passing emptily: at least 21 of the compared pixels must lie inside,
        // even for the ellipse that hangs over the left and top borders.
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
    // An axis of 0 has no inside, and its square would be a divisor in the equation. Each axis is
    // set to 0 in turn, and the picture must come through both calls unchanged.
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
    // (11, 9) lies one pixel right of the centre and one up: 1/16 + 1/16 = 0.125, well inside. The
    // second probability therefore had the stored ellipse cut out of it as well, without another
    // call to set it.
    EXPECT_EQ(probability_at(e, 11, 9), 0);
    // An ellipse wholly outside the picture clears nothing.
    SkinMap o(im);
    o.set_extended_face_ellipse(VEllipse(VPoint2D(-50, 300), 10, 10, 0));
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            ASSERT_EQ(probability_at(o, x, y), im.inq(y, x));
    // A non-finite ellipse is refused with a warning.
    visiontest::Messages messages;
    // One NaN coordinate is enough for a refusal. Exactly one message is expected, and the
    // probability keeps its bytes.
    o.set_extended_face_ellipse(VEllipse(VPoint2D(NAN, 3), 10, 10, 0));
    EXPECT_EQ(messages.count(), 1u);
    EXPECT_EQ(probability_at(o, 3, 3), im.inq(3u, 3u));
}

// --- Skin values, thresholds, brushing and display ---------------------------

namespace {

// One row of the threshold table: the map's threshold, the probability byte put in, and the byte
// expected after thresholding.
struct ThresholdCase {
    int threshold;
    int probability;
    int expected;
};

// A map of rows x cols whose probability is p(x, y) and whose brushed layer
// is b(x, y), both in image coordinates.
template <typename P, typename B>
SkinMap map_of(unsigned int rows, unsigned int cols, P p, B b)
{
    // Built in two steps because the constructor fills the brushed layer with 64: first the
    // probability goes in as an image, then the strokes are written over that layer pixel by
    // pixel. set_brushed does the flip, so both functions see image coordinates.
    VImage im(rows, cols);
    for (unsigned int y = 0; y < rows; ++y)
        for (unsigned int x = 0; x < cols; ++x)
            *im.inq_data_ptr(y, x) = static_cast<unsigned char>(p(x, y));
    SkinMap m(im);
    for (unsigned int y = 0; y < rows; ++y)
        for (unsigned int x = 0; x < cols; ++x)
            set_brushed(m, static_cast<int>(x), static_cast<int>(y), static_cast<unsigned char>(b(x, y)));
    // set_brushed touched only level 0, so the coarser levels are brought up to date over the
    // whole map before it is handed out.
    m.inq_p_skin_brushed_mip_map()->update(m.inq_p_skin_brushed_map()->inq_irect());
    return m;
}

cv::Mat brushed_mat(const SkinMap& m)
{
    // Turns the bottom-up layer into a top-down matrix, the row order OpenCV draws in. Rows are
    // copied one by one, one byte per pixel, so neither side's row length has to match the
    // other's. The matrix owns its bytes and does not follow later strokes.
    const ZGeneralPixelMap* b = m.inq_p_skin_brushed_map();
    cv::Mat out(b->inq_height(), b->inq_width(), CV_8UC1);
    for (int y = 0; y < out.rows; ++y)
        std::memcpy(out.ptr<unsigned char>(y), b->inq_row(b->inq_height() - 1 - y), static_cast<size_t>(out.cols));
    return out;
}

VImage to_vimage(const cv::Mat& m)
{
    // Both sides have the top row first here, so unlike in brushed_mat no row is flipped. The
    // matrix must hold one byte per pixel.
    VImage im(static_cast<unsigned int>(m.rows), static_cast<unsigned int>(m.cols));
    for (int y = 0; y < m.rows; ++y)
        std::memcpy(im.inq_data_ptr(static_cast<unsigned int>(y), 0u), m.ptr<unsigned char>(y),
                    static_cast<size_t>(m.cols));
    return im;
}

bool has_part(const visiontest::Messages& m, const std::string& part)
{
    // Looks for a piece of text inside the messages, so a test can name the reason of a refusal
    // without repeating the numbers and wording around it.
    for (const std::string& t : m.texts())
        if (t.find(part) != std::string::npos)
            return true;
    return false;
}

}  // namespace

TEST(SkinMapValues, ThresholdBandAndItsEnds)
{
    // Within 10 of the threshold t the result is 127 - trunc(127 * (t - p) / 10); further below it
    // is 0, further above 255. For t 128 and p 138 that is 127 + 127 = 254, and p 139 jumps to
    // 255. Probabilities 0 and 255 stay 0 and 255 whatever the threshold: t 5 with p 0 would give
    // 64 by the formula, but 0 is expected.
    const ThresholdCase cases[] = {
        {128, 117, 0},   {128, 118, 0},   {128, 128, 127}, {128, 138, 254}, {128, 139, 255},
        {128, 123, 64},  // 127 - trunc(635 / 10)
        {128, 133, 190}, // 127 - trunc(-635 / 10), toward zero
        {5, 0, 0},       {5, 1, 77},      {5, 16, 255},    {250, 255, 255}, {250, 254, 177},
        {250, 239, 0},   {10, 0, 0},      {11, 0, 0},      {11, 2, 13},      {245, 255, 255},
        {244, 254, 254}, {0, 0, 0},       {255, 255, 255}, {0, 5, 127 + 63},
    };
    SkinMap m;
    for (const ThresholdCase& c : cases) {
        // The threshold is read anew at every call, so one map without layers serves the whole
        // table.
        m.threshold = c.threshold;
        EXPECT_EQ(m.inq_thresholded_probability(static_cast<unsigned char>(c.probability)), c.expected)
            << "t " << c.threshold << " p " << c.probability;
        // Brushed 64 passes the thresholded probability through.
        EXPECT_EQ(m.inq_skin_value(static_cast<unsigned char>(c.probability), 64), c.expected);
    }
}

// Checks how a stroke byte b bends the thresholded probability. Below 64 it is a ceiling of 4 * b:
// probability 255 with b 30 gives 120. Above 64 it is a floor of 4 * (b - 64): probability 128
// gives 127, which b 100 lifts to 144. From 128 on the result is 255, and exactly 64 changes
// nothing.
TEST(SkinMapValues, BrushedBytesOverrideTheProbability)
{
    SkinMap m;
    m.threshold = 128;
    struct Case {
        int probability, brushed, expected;
    };
    const Case cases[] = {
        {255, 0, 0},     {255, 30, 120},  {0, 30, 0},      {128, 20, 80},   {128, 40, 127},
        {0, 127, 252},   {255, 127, 255}, {0, 65, 4},      {200, 65, 255},  {128, 100, 144},
        {0, 128, 255},   {0, 200, 255},   {0, 255, 255},   {128, 64, 127},
    };
    for (const Case& c : cases)
        EXPECT_EQ(m.inq_skin_value(static_cast<unsigned char>(c.probability), static_cast<unsigned char>(c.brushed)),
                  c.expected)
            << c.probability << " " << c.brushed;
    // Bytes from 128 up also carry a smoothing weight, (b - 128) / 127, so 200 gives 72 / 127 and
    // 255 gives 1. The values up to 127 would come out negative and are held at 0.
    EXPECT_DOUBLE_EQ(SkinMap::inq_smooth_weight(200), 72.0 / 127.0);
    EXPECT_DOUBLE_EQ(SkinMap::inq_smooth_weight(128), 0.0);
    EXPECT_DOUBLE_EQ(SkinMap::inq_smooth_weight(255), 1.0);
    EXPECT_DOUBLE_EQ(SkinMap::inq_smooth_weight(127), 0.0);
    EXPECT_EQ(SkinMap::inq_default_brushed_value(), 64);
}

TEST(SkinMapBrushing, CircleStrokesMatchOpenCVMaxAndMin)
{
    // Rows and columns differ, so a mix-up of the two would show.
    const int rows = 41, cols = 57;
    SkinMap m(ramp_image(rows, cols));
    // A stroke of 200 and a removal of 255 drawn by cv::circle on the whole
    // image, each handed over as the crop of its region.
    cv::Mat add = cv::Mat::zeros(rows, cols, CV_8UC1);
    // Adding takes the larger of the stroke and the layer. Both strokes, 200 and 90, are above the
    // untouched 64 and so must show.
    cv::circle(add, cv::Point(20, 15), 9, cv::Scalar(200), cv::FILLED);
    cv::circle(add, cv::Point(50, 36), 6, cv::Scalar(90), cv::FILLED);  // reaches the corner
    m.add_brush(VCharCompressedArray(to_vimage(add)));
    cv::Mat expect = cv::max(cv::Mat(rows, cols, CV_8UC1, cv::Scalar(64)), add);
    EXPECT_EQ(cv::countNonZero(brushed_mat(m) != expect), 0);
    expect_pyramid_current(m.inq_p_skin_brushed_mip_map());

    // Removing takes the smaller of the layer and 255 minus the mask.
    cv::Mat remove = cv::Mat::zeros(rows, cols, CV_8UC1);
    cv::circle(remove, cv::Point(25, 18), 7, cv::Scalar(255), cv::FILLED);
    // A mask of 100 caps the layer at 155. The pixels under this circle still hold 64, so this
    // removal must leave them as they are, while the 255 above takes its pixels down to 0.
    cv::circle(remove, cv::Point(8, 30), 5, cv::Scalar(100), cv::FILLED);
    m.remove_brush(VCharCompressedArray(to_vimage(remove)));
    cv::Mat inverse;
    cv::subtract(cv::Scalar(255), remove, inverse);
    // Works on the expectation left by the added strokes, because the removal at (25, 18) overlaps
    // the stroke at (20, 15).
    expect = cv::min(expect, inverse);
    EXPECT_EQ(cv::countNonZero(brushed_mat(m) != expect), 0);
    expect_pyramid_current(m.inq_p_skin_brushed_mip_map());
    // The probability is not touched.
    const VImage ramp = ramp_image(rows, cols);
    EXPECT_EQ(probability_at(m, 20, 15), *ramp.inq_data_ptr(15, 20));
}

TEST(SkinMapBrushing, MasksReachingBeyondTheMapAreCut)
{
    SkinMap m(ramp_image(20, 30));
    // A 12 x 12 stroke of 150 whose region starts above and left of the map,
    // and one past its right and bottom edges.
    VImage crop(12, 12);
    // 144 is the whole 12 x 12 crop, one byte per pixel.
    std::memset(crop.inq_data_ptr(), 150, 144);
    // A VRect is given by its centre and its size. The stroke centred at (0, 0) spans -6 to 6 on
    // both axes, leaving x and y below 6 on the map; the one centred at (30, 20) starts at x 24
    // and y 14.
    const VRect whole = VRect::image_rect(30, 20);
    m.add_brush(VCharCompressedArray(crop, VRect(VPoint2D(0, 0), 12, 12, 0), whole));
    m.add_brush(VCharCompressedArray(crop, VRect(VPoint2D(30, 20), 12, 12, 0), whole));
    m.add_brush(VCharCompressedArray(crop, VRect(VPoint2D(-100, 5), 12, 12, 0), whole));  // wholly outside
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 30; ++x) {
            // Two 6 x 6 corners remain of the three strokes. Other pixels, those beside the cut
            // edges included, must still be 64.
            const bool in = (x < 6 && y < 6) || (x >= 24 && y >= 14);
            EXPECT_EQ(brushed_at(m, x, y), in ? 150 : 64) << x << " " << y;
        }
    expect_pyramid_current(m.inq_p_skin_brushed_mip_map());
}

TEST(SkinMapBrushing, CutOutAndSetSubImageRestoreAnArea)
{
    // The order is what is tested here: cut out the area, draw over it, put the area back. This is
    // the pattern an undo would follow.
    SkinMap m(ramp_image(25, 33));
    cv::Mat add = cv::Mat::zeros(25, 33, CV_8UC1);
    cv::circle(add, cv::Point(16, 12), 8, cv::Scalar(120), cv::FILLED);
    const VRect area(VPoint2D(15, 11), 14, 10, 0);  // x 8 .. 22, y 6 .. 16
    // Taken before the stroke, so it holds only 64s. The cut keeps the area's place and the full
    // size of the map beside the bytes, which is how set_sub_image knows where to put them back.
    const VCharCompressedArray saved = m.inq_cut_out_rect(area);
    EXPECT_EQ(saved.inq_roi_bounding_box().inq_min_x(), 8);
    EXPECT_EQ(saved.inq_roi_bounding_box().inq_min_y(), 6);
    EXPECT_EQ(saved.inq_image_roi().inq_no_cols(), 14u);
    EXPECT_EQ(saved.inq_image_roi().inq_no_rows(), 10u);
    EXPECT_EQ(saved.inq_original_bounding_box().inq_max_x(), 33);
    EXPECT_EQ(saved.inq_original_bounding_box().inq_max_y(), 25);
    const cv::Mat before = brushed_mat(m);
    m.add_brush(VCharCompressedArray(to_vimage(add)));
    // Must overwrite and not merge: taking the larger value, as add_brush does, would leave the
    // stroke's 120 standing in the area.
    m.set_sub_image(saved);
    const cv::Mat after = brushed_mat(m);
    for (int y = 0; y < 25; ++y)
        for (int x = 0; x < 33; ++x) {
            // The maximum edges are excluded: x 21 and y 15 are the last pixels restored, and the
            // stroke shows again from x 22 and y 16.
            const bool in_area = x >= 8 && x < 22 && y >= 6 && y < 16;
            const int expect = in_area ? before.at<unsigned char>(y, x)
                                       : std::max<int>(64, add.at<unsigned char>(y, x));
            EXPECT_EQ(after.at<unsigned char>(y, x), expect) << x << " " << y;
        }
    expect_pyramid_current(m.inq_p_skin_brushed_mip_map());
}

TEST(SkinMapBrushing, BrushedRectAndPixelMapCopies)
{
    SkinMap m(ramp_image(16, 21));
    // Brushed means differing from 64, so a fresh layer has no brushed rectangle and returns a
    // null one.
    EXPECT_TRUE(m.find_brushed_rect().inq_is_null());
    // Pixel-map coordinates: bottom row first.
    ZGeneralPixelMap* b = m.inq_p_skin_brushed_mip_map()->inq_pixmap_non_const(0);
    // One value below 64 and one above it: both a removal and an addition have to widen the
    // rectangle.
    b->inq_row(3)[5] = 10;
    b->inq_row(9)[17] = 200;
    // The two bytes went directly into level 0; this brings the coarser levels into line.
    m.inq_p_skin_brushed_mip_map()->update(b->inq_irect());
    const ZIntRect r = m.find_brushed_rect();
    EXPECT_FALSE(r.inq_is_null());
    // The far edges lie one past the last brushed pixel: columns 5 to 17 and rows 3 to 9 give x1 =
    // 18 and y1 = 10.
    EXPECT_EQ(r.x0, 5);
    EXPECT_EQ(r.y0, 3);
    EXPECT_EQ(r.x1, 18);
    EXPECT_EQ(r.y1, 10);

    // The caller owns the returned pixel map, hence the unique_ptr. It is 18 - 5 = 13 wide and 10
    // - 3 = 7 high, and map pixel (17, 9) lands in it at column 12, row 6.
    std::unique_ptr<ZGeneralPixelMap> copy(m.inq_brushed_skin_map(r));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->inq_width(), 13);
    EXPECT_EQ(copy->inq_height(), 7);
    EXPECT_EQ(copy->inq_row(0)[0], 10);
    EXPECT_EQ(copy->inq_row(6)[12], 200);
    EXPECT_EQ(copy->inq_row(3)[4], 64);

    // Written back two pixels to the left and one up.
    b->fill(static_cast<unsigned char>(64));
    // After this fill the 10 and the 200 exist only in the copy, so finding them again below
    // proves that they were written back.
    m.inq_p_skin_brushed_mip_map()->update(b->inq_irect());
    // The corner moves from (5, 3) to (3, 4), so the 10 arrives at column 3 of row 4 and the 200
    // at column 15 of row 10. b is read again afterwards, so the call has to write into the
    // existing pixel map and not replace it.
    m.set_brushed_skin_map(copy.get(), ZIntRect(ZIntVector2(3, 4), 13, 7));
    EXPECT_EQ(b->inq_row(4)[3], 10);
    EXPECT_EQ(b->inq_row(10)[15], 200);
    EXPECT_EQ(b->inq_row(3)[5], 64);
    expect_pyramid_current(m.inq_p_skin_brushed_mip_map());
    // Placed partly off the map: cut, no write outside.
    m.set_brushed_skin_map(copy.get(), ZIntRect(ZIntVector2(15, 12), 13, 7));
    // The map is 21 x 16, so from corner (15, 12) only 6 columns and 4 rows of the copy fit; the
    // copy's own corner, the 10, is among them.
    EXPECT_EQ(b->inq_row(12)[15], 10);
    expect_pyramid_current(m.inq_p_skin_brushed_mip_map());

    visiontest::Messages msg;
    // A rectangle with no pixel on the map gives null and not an empty pixel map.
    EXPECT_EQ(m.inq_brushed_skin_map(ZIntRect(ZIntVector2(30, 30), 4, 4)), nullptr);
    SkinMap empty;
    EXPECT_TRUE(empty.find_brushed_rect().inq_is_null());
    EXPECT_EQ(empty.inq_brushed_skin_map(r), nullptr);
    // A stroke on a map without layers is dropped with a message. Together with the two null
    // results above that makes the three messages asked for; the test allows more.
    empty.add_brush(VCharCompressedArray(ramp_image(4, 4)));
    EXPECT_GE(msg.count(), 3u);
}

TEST(SkinMapValues, AverageOverAGridOfPoints)
{
    // Probability 200 in the left half and 0 in the right of an 8 x 8 map,
    // brushed 0 on pixel-map row 2, threshold 128: skin 255, 0 or 0.
    SkinMap m = map_of(
        8, 8, [](unsigned int x, unsigned int) { return x < 4 ? 200 : 0; },
        [](unsigned int, unsigned int y) { return y == 5 ? 0 : 64; });  // image row 5 = map row 2
    // Step 2 over the whole map: x 0, 2, 4, 6 and rows 0, 2, 4, 6: 16 points,
    // 6 of skin (left half, rows other than 2).
    EXPECT_DOUBLE_EQ(m.inq_average_skin_value(ZIntRect(ZIntVector2(0, 0), 8, 8), 2), 6 * 255.0 / 16);
    // Step 1 over the left half reads 4 x 8 = 32 points. The 4 on row 2 are brushed to 0, leaving
    // 28 of 255.
    EXPECT_DOUBLE_EQ(m.inq_average_skin_value(ZIntRect(ZIntVector2(0, 0), 4, 8), 1), 28 * 255.0 / 32);
    // A step larger than the rectangle still reads its corner, here the single point (1, 3).
    EXPECT_DOUBLE_EQ(m.inq_average_skin_value(ZIntRect(ZIntVector2(1, 3), 3, 1), 5), 255.0);
    // Cut to the map; the grid keeps the rectangle's corner.
    EXPECT_DOUBLE_EQ(m.inq_average_skin_value(ZIntRect(ZIntVector2(-3, 0), 6, 1), 2), 255.0);  // x -3 .. 1 by 2: x 1
    visiontest::Messages msg;
    // Four refusals follow: a step of 0, a rectangle off the map, an empty rectangle and a map
    // without layers. Each must give 0 and one message, with no division by a count of zero
    // points.
    EXPECT_EQ(m.inq_average_skin_value(ZIntRect(ZIntVector2(0, 0), 8, 8), 0), 0.0);
    EXPECT_EQ(m.inq_average_skin_value(ZIntRect(ZIntVector2(20, 20), 3, 3), 1), 0.0);
    EXPECT_EQ(m.inq_average_skin_value(ZIntRect(), 1), 0.0);
    EXPECT_EQ(SkinMap().inq_average_skin_value(ZIntRect(ZIntVector2(0, 0), 8, 8), 1), 0.0);
    EXPECT_EQ(msg.count(), 4u);
}

TEST(SkinMapDisplay, IndexedImagesAndTheDisplayImageHoldTheSkinValues)
{
    const unsigned int rows = 13, cols = 17;
    // The brushed bytes run from 0 up to 16 * 7 + 12 * 3 = 148, so the picture holds ceilings,
    // floors and fully brushed pixels side by side.
    SkinMap m = map_of(
        rows, cols, [](unsigned int x, unsigned int y) { return (x * 13 + y * 29) % 256; },
        [](unsigned int x, unsigned int y) { return (x * 7 + y * 3) % 256; });
    m.threshold = 100;
    const VImage shown = m.inq_skin_map_for_display();
    ASSERT_EQ(shown.inq_no_rows(), rows);
    ASSERT_EQ(shown.inq_no_cols(), cols);
    // Compares the image made in one go with inq_skin_value pixel by pixel, so both ways of
    // working out a skin value have to agree.
    for (unsigned int y = 0; y < rows; ++y)
        for (unsigned int x = 0; x < cols; ++x)
            EXPECT_EQ(*shown.inq_data_ptr(y, x),
                      m.inq_skin_value(probability_at(m, x, y), brushed_at(m, x, y)));

    QImage indexed(cols, rows, QImage::Format_Indexed8);
    // 7 marks the pixels the update has not written; the rectangle check further down depends on
    // it.
    indexed.fill(7);
    // Compared by cols bytes only: QImage pads its scan lines to 4 bytes, so a row of 17 pixels
    // occupies 20.
    m.update_skin_map_for_display(&indexed);
    for (unsigned int y = 0; y < rows; ++y)
        EXPECT_EQ(std::memcmp(indexed.constScanLine(y), shown.inq_data_ptr(y, 0u), cols), 0) << y;

    // Over a pixel-map rectangle only: map rows 2 .. 4 are scan lines 10 .. 8.
    indexed.fill(7);
    m.update_skin_map_for_display(&indexed, ZIntRect(ZIntVector2(3, 2), ZIntVector2(9, 5)));
    for (unsigned int y = 0; y < rows; ++y)
        for (unsigned int x = 0; x < cols; ++x) {
            const bool in = x >= 3 && x < 9 && y >= 8 && y <= 10;
            EXPECT_EQ(indexed.constScanLine(y)[x], in ? *shown.inq_data_ptr(y, x) : 7) << x << " " << y;
        }

    QImage rgb(cols, rows, QImage::Format_RGB32);
    rgb.fill(Qt::red);
    const QImage before = rgb.copy();
    // An image that is not indexed has to come back untouched. copy() took a deep copy, so the
    // comparison is against separate pixels.
    m.update_skin_map_for_display(&rgb);
    EXPECT_EQ(rgb, before);
    // Starts after the RGB call, so the single message counted below belongs to the image of the
    // wrong size alone.
    visiontest::Messages msg;
    QImage small(4, 4, QImage::Format_Indexed8);
    small.fill(9);
    m.update_skin_map_for_display(&small);
    EXPECT_EQ(small.constScanLine(0)[0], 9);
    EXPECT_EQ(msg.count(), 1u);
    EXPECT_EQ(SkinMap().inq_skin_map_for_display().inq_no_rows(), 0u);
}

TEST(SkinMapValues, KyProbabilityIsTwiceTheFirstChannel)
{
    SkinMap m(ramp_image(6, 9));
    // This map is filled by pixel-map row and compared by pixel-map row, so no flip enters.
    ZGeneralPixelMap bgra(9, 6, zpf_bgra8);
    for (int r = 0; r < 6; ++r)
        for (int x = 0; x < 9; ++x) {
            unsigned char* p = bgra.inq_pixel(x, r);
            p[0] = static_cast<unsigned char>(x * 20 + r * 9);
            // The other three channels get small constants, so a reader that took the wrong
            // channel would give 2, 4 or 6 everywhere.
            p[1] = 1;
            p[2] = 2;
            p[3] = 3;
        }
    m.set_face_ellipse();
    // Doubling goes past a byte and wraps: at x 8, row 5 the channel is 205, twice that is 410,
    // and the layer must hold 154.
    m.set_ky_skin_probability(&bgra);
    for (int r = 0; r < 6; ++r)
        for (int x = 0; x < 9; ++x)
            EXPECT_EQ(m.inq_p_skin_probability_map()->inq_row(r)[x], static_cast<unsigned char>(2 * (x * 20 + r * 9)));
    expect_pyramid_current(m.inq_p_skin_probability_mip_map());

    const ZGeneralPixelMap kept(*m.inq_p_skin_probability_map());
    visiontest::Messages msg;
    // One column narrower than the map. The sizes are compared before any pixel is written, so the
    // layer must equal the copy taken above.
    ZGeneralPixelMap other(8, 6, zpf_y8);
    m.set_ky_skin_probability(&other);
    EXPECT_TRUE(msg.has("Images have different sizes"));
    EXPECT_TRUE(same_bytes(&kept, m.inq_p_skin_probability_map()));
}

TEST(SkinMapValues, UpdateMipMapFlipsTheImageRectangle)
{
    SkinMap m(ramp_image(32, 24));
    ZGeneralPixelMap* p = m.inq_p_skin_probability_mip_map()->inq_pixmap_non_const(0);
    // Image rows 2 .. 5 are map rows 26 .. 29.
    for (int r = 26; r < 30; ++r)
        std::memset(p->inq_row(r) + 4, 255, 8);
    // The rectangle is in image coordinates: centre (8, 4) and size 8 x 4 cover x 4 to 11 and rows
    // 2 to 5. In a map 32 high these are map rows 31 - 5 = 26 to 31 - 2 = 29, the ones just
    // written. Without the flip the wrong rows would be rebuilt and the comparison below would
    // fail.
    m.update_mip_map(m.inq_p_skin_probability_mip_map(), VRect(VPoint2D(8, 4), 8, 4, 0));
    expect_pyramid_current(m.inq_p_skin_probability_mip_map());
}

TEST(SkinMapPersistence, XmlKeepsFlagAndThreshold)
{
    SkinMap m(ramp_image(5, 5));
    m.threshold = 77;
    VXmlDoc doc, read_doc;
    read_doc.set_root(m.write_to_xml(doc));
    SkinMap back;
    ASSERT_TRUE(back.read_from_xml(read_doc.inq_root()));
    EXPECT_TRUE(back.inq_initialised_flag());
    EXPECT_EQ(back.threshold, 77);
    // The XML carries no pixels, so after reading it the flag can be true while there is no
    // probability layer. Code that needs the layer has to test the pointer and not the flag.
    EXPECT_EQ(back.inq_p_skin_probability_map(), nullptr);

    // A node with a threshold and nothing else. The read must fail as a whole: the 5 it does find
    // may not replace the 9.
    VXmlNode bare(doc, "skin_map");
    bare.add_property("threshold", 5u);
    VXmlDoc bare_doc;
    bare_doc.set_root(bare);
    visiontest::Messages msg;
    SkinMap kept;
    kept.threshold = 9;
    EXPECT_FALSE(kept.read_from_xml(bare_doc.inq_root()));
    EXPECT_EQ(kept.threshold, 9);
    EXPECT_GT(msg.count(), 0u);
}

// --- The stream record --------------------------------------------------------

namespace {

// Must equal w and h in the script below, and the byte formulas in script_map must equal its br
// and pr; change them together. Width and height differ so that swapped fields would show.
const int kRecW = 7, kRecH = 5;

// Makes the records of versions 1, 2 and 3 from the record's table with
// Python's struct and zlib (level 9), one hex line each; with "parse" it
// reads a record in hex from stdin and prints its fields and whether it
// equals the version-3 record made here.
const char* kRecordScript = R"PY(
import struct, sys, zlib
w, h = 7, 5
br = bytes((x * 3 + r * 11 + 5) % 256 for r in range(h) for x in range(w))
pr = bytes((x * 17 + r * 5 + 1) % 256 for r in range(h) for x in range(w))
def rec(v):
    out = struct.pack('>iii', 99, w, h)
    cb = zlib.compress(br, 9)
    out += struct.pack('>i', len(cb)) + cb
    if v >= 2:
        out += struct.pack('>5f', 3.5, 2.25, 4.0, 2.5, 0.3)
    if v >= 3:
        cp = zlib.compress(pr, 9)
        out += struct.pack('>i', len(cp)) + cp
    return out
if len(sys.argv) > 1 and sys.argv[1] == 'parse':
    data = bytes.fromhex(sys.stdin.read().strip())
    t, ww, hh, n = struct.unpack_from('>iiii', data, 0)
    pos = 16
    b = zlib.decompress(data[pos:pos + n]); pos += n
    e = struct.unpack_from('>5f', data, pos); pos += 20
    (m,) = struct.unpack_from('>i', data, pos); pos += 4
    p = zlib.decompress(data[pos:pos + m]); pos += m
    print(t, ww, hh, int(b == br), ' '.join('%g' % v for v in e), int(p == pr), int(pos == len(data)),
          int(data == rec(3)))
else:
    for v in (1, 2, 3):
        print(rec(v).hex())
)PY";

// Runs the script and returns its output line by line. Without a usable Python the result is
// empty, so callers have to check the number of lines before indexing.
std::vector<std::string> python_lines(const QStringList& args, const QByteArray& input = QByteArray())
{
    const QString python = visiontest::python_with_numpy();
    if (python.isEmpty())
        return {};
    const visiontest::ProcessResult r =
        visiontest::run_process(python, QStringList{"-c", kRecordScript} + args, input);
    // Not a fatal assertion, because those can only be used in functions that return void.
    EXPECT_EQ(r.code, 0) << r.err;
    std::vector<std::string> lines;
    std::string line;
    for (char c : r.out) {
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    // Keeps a last line that does not end in a newline.
    if (!line.empty())
        lines.push_back(line);
    return lines;
}

QByteArray record_of(const SkinMap& m)
{
    // The bytes are copied into the returned array, since data ends with this function. Most tests
    // below compare whole maps through this record, which holds the threshold, size, both layers
    // and the ellipse.
    ZData data;
    ZWMemory out(&data);
    m.write_to_stream(out);
    return QByteArray(reinterpret_cast<const char*>(data.inq_data()), data.inq_nbytes());
}

// The version is not part of the record; the caller has to know it and pass it in.
bool read_record(const QByteArray& bytes, int version, SkinMap* m)
{
    const ZData data(reinterpret_cast<const unsigned char*>(bytes.constData()), bytes.size());
    ZRMemory in(data);
    return m->read_from_stream(in, version);
}

// The map of the Python script: layers in pixel-map row order.
SkinMap script_map()
{
    // The image only gives the size; both layers are overwritten below. Writing them through the
    // pixel maps avoids the flip, so row r here is row r in the script and in the record.
    SkinMap m(VImage(kRecH, kRecW));
    ZGeneralPixelMap* b = m.inq_p_skin_brushed_mip_map()->inq_pixmap_non_const(0);
    ZGeneralPixelMap* p = m.inq_p_skin_probability_mip_map()->inq_pixmap_non_const(0);
    for (int r = 0; r < kRecH; ++r)
        for (int x = 0; x < kRecW; ++x) {
            b->inq_row(r)[x] = static_cast<unsigned char>((x * 3 + r * 11 + 5) % 256);
            p->inq_row(r)[x] = static_cast<unsigned char>((x * 17 + r * 5 + 1) % 256);
        }
    // Both layers were written directly, so both pyramids need an update before the map is used
    // for comparison.
    m.inq_p_skin_brushed_mip_map()->update(b->inq_irect());
    m.inq_p_skin_probability_mip_map()->update(p->inq_irect());
    m.threshold = 99;
    return m;
}

void put_int(QByteArray* out, int v)
{
    // High byte first, as Python's '>i' does: 99 becomes 00 00 00 63. Going through unsigned keeps
    // the shifts defined for negative values, and -5 becomes FF FF FF FB.
    const unsigned int u = static_cast<unsigned int>(v);
    for (int shift = 24; shift >= 0; shift -= 8)
        out->append(static_cast<char>((u >> shift) & 0xFF));
}

void put_float(QByteArray* out, float f)
{
    // Takes the bits of the float as they are and stores them in the same byte order, so 0.5
    // becomes 3F 00 00 00 and a NaN can be written too.
    unsigned int u;
    std::memcpy(&u, &f, 4);
    put_int(out, static_cast<int>(u));
}

QByteArray deflate(const QByteArray& raw)
{
    const ZData in(reinterpret_cast<const unsigned char*>(raw.constData()), raw.size());
    // The buffer is sized for the worst case, since deflate can make small input longer. After
    // compress its byte count is the packed length used below.
    ZData out(ZLibCompress::inq_safe_compressed_buffer_size(raw.size()));
    EXPECT_TRUE(ZLibCompress::compress(in, &out, ZLibCompress::zlc_best));
    return QByteArray(reinterpret_cast<const char*>(out.inq_data()), out.inq_nbytes());
}

// A record assembled field by field; the layer lengths may lie.
QByteArray record(int t, int w, int h, const QByteArray& brushed, int brushed_length, bool ellipse,
                  const QByteArray* probability = nullptr, int probability_length = 0)
{
    QByteArray out;
    put_int(&out, t);
    put_int(&out, w);
    put_int(&out, h);
    // With no bytes and a length of 0 the length field itself is left out, giving a record that
    // ends after its size. The case of a zero length therefore appends its own four zero bytes.
    if (brushed_length != 0 || !brushed.isEmpty()) {
        put_int(&out, brushed_length);
        out.append(brushed);
    }
    if (ellipse)
        for (float f : {3.f, 2.f, 4.f, 2.f, 0.5f})
            put_float(&out, f);
    // A null pointer writes neither length nor bytes, which is how records of versions 1 and 2 are
    // made, and version 3 records that stop after the ellipse.
    if (probability) {
        put_int(&out, probability_length);
        out.append(*probability);
    }
    return out;
}

}  // namespace

TEST(SkinMapRecord, AnEmptyMapWritesTwelveBytesAndReadsBackEmpty)
{
    SkinMap m;
    m.threshold = 201;
    const QByteArray bytes = record_of(m);
    // Three integers of four bytes: threshold, width and height. C9 is 201. With a size of 0 no
    // layer or ellipse follows, so the same bytes are valid in all three versions.
    ASSERT_EQ(bytes.size(), 12);
    EXPECT_EQ(bytes, QByteArray::fromHex("000000c90000000000000000"));
    for (int version : {1, 2, 3}) {
        SkinMap back;
        ASSERT_TRUE(read_record(bytes, version, &back));
        EXPECT_EQ(back.threshold, 201);
        EXPECT_FALSE(back.inq_initialised_flag());
        EXPECT_EQ(back.inq_p_skin_brushed_map(), nullptr);
    }
    // A zero size keeps the layers and the ellipse already there.
    SkinMap kept = script_map();
    kept.set_extended_face_ellipse(VEllipse(VPoint2D(2, 2), 1, 1, 0));
    // From byte 12 on the record holds the layers and the ellipse, so leaving out the head lets
    // the threshold change while the rest is compared.
    const QByteArray layers = record_of(kept).mid(12);
    ASSERT_TRUE(read_record(bytes, 3, &kept));
    EXPECT_EQ(kept.threshold, 201);
    EXPECT_EQ(record_of(kept).mid(12), layers);
    // A negative width counts as no size: the record is accepted and the layers stay.
    ASSERT_TRUE(read_record(record(7, -4, 9, QByteArray(), 0, false), 3, &kept));
    EXPECT_EQ(record_of(kept).mid(12), layers);
}

TEST(SkinMapRecord, VersionsOneToThreeFromPythonStructAndZlib)
{
    const std::vector<std::string> lines = python_lines({});
    // Also fails when no Python was found, since python_lines then returns nothing.
    ASSERT_EQ(lines.size(), 3u);
    const SkinMap expect = script_map();
    for (int version = 1; version <= 3; ++version) {
        const QByteArray bytes = QByteArray::fromHex(QByteArray::fromStdString(lines[version - 1]));
        SkinMap m;
        ASSERT_TRUE(read_record(bytes, version, &m)) << version;
        EXPECT_EQ(m.threshold, 99);
        ASSERT_NE(m.inq_p_skin_brushed_map(), nullptr);
        EXPECT_TRUE(same_bytes(m.inq_p_skin_brushed_map(), expect.inq_p_skin_brushed_map())) << version;
        expect_pyramid_current(m.inq_p_skin_brushed_mip_map());
        const VEllipse& e = m.inq_extended_face_ellipse();
        if (version >= 2) {
            EXPECT_DOUBLE_EQ(e.centre.x, 3.5);
            EXPECT_DOUBLE_EQ(e.centre.y, 2.25);
            EXPECT_DOUBLE_EQ(e.axis_a, 4.0);
            EXPECT_DOUBLE_EQ(e.axis_b, 2.5);
            // 0.3 has no exact float, so the expected value goes through float as well. The other
            // four numbers are exact in binary.
            EXPECT_DOUBLE_EQ(e.angle, static_cast<double>(0.3f));
            EXPECT_TRUE(e.centre.inq_is_set());
        } else {
            EXPECT_EQ(e.axis_a, 0.0);
        }
        // Being initialised depends on a probability layer, which only version 3 carries. After
        // versions 1 and 2 the strokes are present but the flag stays false.
        EXPECT_EQ(m.inq_initialised_flag(), version == 3);
        if (version == 3) {
            EXPECT_TRUE(same_bytes(m.inq_p_skin_probability_map(), expect.inq_p_skin_probability_map()));
            expect_pyramid_current(m.inq_p_skin_probability_mip_map());
        } else {
            EXPECT_EQ(m.inq_p_skin_probability_map(), nullptr);
        }
    }
}

TEST(SkinMapRecord, WrittenRecordParsesInPythonAndRoundTrips)
{
    // The script's layers with its face ellipse; a read ellipse is stored,
    // not applied, so the probability stays as the script has it.
    SkinMap m = script_map();
    QByteArray v3 = record_of(m);
    // Bytes 12 to 15 hold the length of the packed brushed layer. The ellipse therefore starts at
    // 16 + length and takes 20 bytes, five floats.
    const int length = static_cast<int>(v3.mid(12, 4).toHex().toUInt(nullptr, 16));
    QByteArray ellipse;
    for (float f : {3.5f, 2.25f, 4.0f, 2.5f, 0.3f})
        put_float(&ellipse, f);
    v3.replace(16 + length, 20, ellipse);
    SkinMap with_ellipse;
    ASSERT_TRUE(read_record(v3, 3, &with_ellipse));
    const QByteArray written = record_of(with_ellipse);
    // The ellipse is kept in doubles, but a float survives the way to double and back unchanged,
    // so the bytes can be compared exactly.
    EXPECT_EQ(written, v3);
    ASSERT_FALSE(visiontest::python_with_numpy().isEmpty());
    const std::vector<std::string> lines = python_lines({"parse"}, written.toHex());
    ASSERT_EQ(lines.size(), 1u);
    // Threshold, size, brushed bytes equal, the ellipse, probability bytes
    // equal, nothing after them, and the bytes equal Python's record.
    EXPECT_EQ(lines[0], "99 7 5 1 3.5 2.25 4 2.5 0.3 1 1 1");
    SkinMap back;
    ASSERT_TRUE(read_record(written, 3, &back));
    EXPECT_EQ(record_of(back), written);
    EXPECT_TRUE(back.inq_initialised_flag());
}

TEST(SkinMapRecord, BadRecordsWarnAndLeaveTheMapAsItWas)
{
    const QByteArray good = record_of(script_map());
    // 35 bytes are what a 7 x 5 layer must inflate to. The packed variants of 34 and 36 bytes are
    // sound streams of the wrong length.
    const int n = kRecW * kRecH;
    QByteArray raw(n, '\x40');
    const QByteArray packed = deflate(raw);
    const QByteArray short_packed = deflate(QByteArray(n - 1, '\x40'));
    const QByteArray long_packed = deflate(QByteArray(n + 1, '\x40'));
    QByteArray garbage = packed;
    // Byte 3 lies behind the two header bytes, so the damage falls into the stream's data.
    garbage[3] = static_cast<char>(garbage[3] ^ 0x5A);
    // Two million bytes offered below as a layer of 1999 x 1000, which is 1000 bytes too many.
    const QByteArray big_packed = deflate(QByteArray(2000 * 1000, '\0'));
    struct Case {
        const char* what;
        QByteArray bytes;
        int version;
        const char* warning;
    };
    // Each record is broken in one place, and the text beside it names the check that must stop
    // it. The eight-byte layer of 2000 x 1000 shows why the length is weighed against the size:
    // deflate yields at most about 1032 bytes for one, so 8 bytes can never make two million.
    std::vector<Case> cases = {
        {"version 0", good, 0, "version 0 is not 1, 2 or 3"},
        {"version 4", good, 4, "version 4"},
        {"version -1", good, -1, "version -1"},
        {"no size", good.left(8), 3, "ends before its threshold and size"},
        {"threshold", record(300, kRecW, kRecH, packed, packed.size(), true, &packed, packed.size()), 3,
         "threshold 300"},
        {"huge side", record(9, 70000, 2, packed, packed.size(), false), 1, "too large"},
        {"huge area", record(9, 40000, 40000, packed, packed.size(), false), 1, "too large"},
        {"negative length", record(9, kRecW, kRecH, packed, -5, false), 1, "not positive"},
        {"zero length", record(9, kRecW, kRecH, QByteArray(), 0, false) + QByteArray(4, '\0'), 1, "not positive"},
        {"length beyond the record", record(9, kRecW, kRecH, packed, packed.size() + 100, false), 1,
         "beyond the record"},
        {"inflation", record(9, 2000, 1000, QByteArray(8, 'x'), 8, false), 1, "cannot come from"},
        {"short inflation", record(9, kRecW, kRecH, short_packed, short_packed.size(), false), 1, "does not inflate"},
        {"long inflation", record(9, kRecW, kRecH, long_packed, long_packed.size(), false), 1, "does not inflate"},
        {"broken deflate", record(9, kRecW, kRecH, garbage, garbage.size(), false), 1, "does not inflate"},
        {"wrong size of a large layer", record(9, 1999, 1000, big_packed, big_packed.size(), false), 1,
         "does not inflate"},
        {"no ellipse", record(9, kRecW, kRecH, packed, packed.size(), false), 2, "inside the face ellipse"},
        {"no probability", record(9, kRecW, kRecH, packed, packed.size(), true), 3, "probability layer's length"},
        {"bad probability", record(9, kRecW, kRecH, packed, packed.size(), true, &short_packed, short_packed.size()),
         3, "probability layer does not inflate"},
    };
    {
        // The NaN takes the place of the centre's x, and four ordinary floats follow. The ellipse
        // is complete, so the refusal must come from its value and not from a short record.
        QByteArray nan_ellipse = record(9, kRecW, kRecH, packed, packed.size(), false);
        put_float(&nan_ellipse, std::nanf(""));
        for (int i = 0; i < 4; ++i)
            put_float(&nan_ellipse, 1.f);
        cases.push_back({"NaN ellipse", nan_ellipse, 2, "not finite"});
    }
    // Every cut of a good record.
    for (int cut = 0; cut < good.size(); ++cut)
        cases.push_back({"cut", good.left(cut), 3, "SkinMap::read_from_stream -- "});

    // The shortened records expect only the method's own prefix, because the reason given depends
    // on where the cut falls.
    for (const Case& c : cases) {
        // A map of another size than the records', with its own threshold, ellipse and stroke, so
        // a read that replaced just one of these before failing would change the record compared
        // below.
        SkinMap m(ramp_image(9, 11));
        m.threshold = 42;
        m.set_extended_face_ellipse(VEllipse(VPoint2D(4, 4), 3, 2, 0.1));
        set_brushed(m, 3, 3, 200);
        m.inq_p_skin_brushed_mip_map()->update(m.inq_p_skin_brushed_map()->inq_irect());
        const QByteArray before = record_of(m);
        // A new collector for each case, so a warning left by an earlier record cannot satisfy
        // this one.
        visiontest::Messages msg;
        EXPECT_FALSE(read_record(c.bytes, c.version, &m)) << c.what << " " << c.bytes.size();
        EXPECT_TRUE(has_part(msg, c.warning)) << c.what << " " << c.bytes.size();
        EXPECT_EQ(record_of(m), before) << c.what;
        EXPECT_TRUE(m.inq_initialised_flag()) << c.what;
    }
}

namespace {

// A layer of a real record's kind: long runs of zeros and of 255, a ramp and
// noisy patches, rows bottom first.
QByteArray layer_bytes(int w, int h, unsigned seed)
{
    QByteArray raw(w * h, '\0');
    // A fixed generator in unsigned arithmetic, where overflow wraps, so a seed gives the same
    // bytes on every run with a 32-bit unsigned. It advances only at noisy pixels.
    unsigned state = seed;
    for (int r = 0; r < h; ++r)
        for (int x = 0; x < w; ++x) {
            char b = '\0';
            if (x > w / 2 && r < h / 3)
                b = '\xff';
            else if (r > h / 2 && x < w / 3)
                b = static_cast<char>((x + 2 * r) & 0xFF);
            else if (r % 97 < 20 && x % 89 < 30) {
                state = state * 1103515245u + 12345u;
                // Takes the top byte, because the low bits of such a generator repeat after short
                // periods.
                b = static_cast<char>(state >> 24);
            }
            raw[r * w + x] = b;
        }
    return raw;
}

// zlib's own deflate of raw at a level and strategy, window and header of
// the default stream.
QByteArray zlib_deflate(const QByteArray& raw, int level, int strategy)
{
    // Zeroed members make zlib use its own memory functions.
    z_stream zs{};
    EXPECT_EQ(deflateInit2(&zs, level, Z_DEFLATED, 15, 8, strategy), Z_OK);
    // deflateBound has to be asked after the init, as it depends on the chosen settings. With that
    // much room a single call with Z_FINISH must reach the end of the stream.
    QByteArray out(static_cast<int>(deflateBound(&zs, static_cast<uLong>(raw.size()))), '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(raw.constData()));
    zs.avail_in = static_cast<uInt>(raw.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = static_cast<uInt>(out.size());
    // The helper deflate above hides zlib's function of that name from plain lookup; the call
    // still finds zlib's through the type of its argument.
    EXPECT_EQ(deflate(&zs, Z_FINISH), Z_STREAM_END);
    out.truncate(static_cast<int>(zs.total_out));
    deflateEnd(&zs);
    return out;
}

// zlib's inflate of a whole stream of n bytes (empty when it refuses it).
QByteArray zlib_inflate(const QByteArray& packed, int n)
{
    QByteArray out(n, '\0');
    uLongf len = static_cast<uLongf>(n);
    // A stream that is too long does not fit into n bytes and gives an error, but one that is too
    // short returns Z_OK with a smaller length. The length is therefore tested as well.
    const int rc = uncompress(reinterpret_cast<Bytef*>(out.data()), &len,
                              reinterpret_cast<const Bytef*>(packed.constData()), static_cast<uLong>(packed.size()));
    return rc == Z_OK && len == static_cast<uLongf>(n) ? out : QByteArray();
}

QByteArray rows_of(const ZGeneralPixelMap* m)
{
    // Rows are joined in map order, bottom first, which is the order of the bytes inside a
    // record's layer.
    QByteArray out;
    for (int r = 0; r < m->inq_height(); ++r)
        out.append(reinterpret_cast<const char*>(m->inq_row(r)), m->inq_row_bytes());
    return out;
}

}  // namespace

// Layers of a few megapixels deflated by zlib at several levels and
// strategies (stored blocks, Huffman only, runs, fixed codes, the best) read
// back as zlib inflates them, their pyramids current; bytes after a
// stream's end are ignored as before.
TEST(SkinMapRecord, LargeLayersReadBackAsZlibInflatesThem)
{
    // 964403 bytes per layer, with odd sides, so no row length or level size divides evenly.
    const int w = 1201, h = 803;
    const QByteArray brushed = layer_bytes(w, h, 7), probability = layer_bytes(w, h, 99);
    struct Case {
        int level, strategy;
    };
    const Case cases[] = {{0, Z_DEFAULT_STRATEGY}, {1, Z_HUFFMAN_ONLY}, {6, Z_RLE},
                          {6, Z_FIXED},            {9, Z_DEFAULT_STRATEGY}};
    for (const Case& c : cases)
        for (bool tail : {false, true}) {
            SCOPED_TRACE(testing::Message() << "level " << c.level << " strategy " << c.strategy << " tail " << tail);
            QByteArray b = zlib_deflate(brushed, c.level, c.strategy);
            QByteArray p = zlib_deflate(probability, c.level, c.strategy);
            // Confirms that the packed streams are sound before the reader is judged on them. This
            // is done before the tail is added.
            ASSERT_EQ(zlib_inflate(b, w * h), brushed);
            ASSERT_EQ(zlib_inflate(p, w * h), probability);
            if (tail) {
                b += QByteArray(5, '\x11');
                p += QByteArray(3, '\x7f');
            }
            SkinMap m;
            // The lengths passed on include the tail, so the ellipse and the probability begin
            // after the surplus bytes. The reader must step by the stored length, not by where the
            // stream ends.
            ASSERT_TRUE(read_record(record(77, w, h, b, b.size(), true, &p, p.size()), 3, &m));
            ASSERT_NE(m.inq_p_skin_brushed_map(), nullptr);
            ASSERT_NE(m.inq_p_skin_probability_map(), nullptr);
            // Compared as a truth value, so a failure does not print nearly a million bytes.
            EXPECT_TRUE(rows_of(m.inq_p_skin_brushed_map()) == brushed);
            EXPECT_TRUE(rows_of(m.inq_p_skin_probability_map()) == probability);
            expect_pyramid_current(m.inq_p_skin_brushed_mip_map());
            expect_pyramid_current(m.inq_p_skin_probability_mip_map());
        }
}

// A large layer's stream damaged anywhere is refused with the warning of a
// layer that does not inflate, and the map keeps what it had: a flipped bit
// in its data, a wrong check value, cuts (mid-stream and inside the check
// value), a header asking for a preset dictionary, a stream of one byte too
// few or too many.
TEST(SkinMapRecord, DamagedLargeLayersAreRefused)
{
    const int w = 1201, h = 803;
    const QByteArray raw = layer_bytes(w, h, 3);
    const QByteArray good = zlib_deflate(raw, 9, Z_DEFAULT_STRATEGY);
    std::vector<std::pair<std::string, QByteArray>> bad;
    {
        QByteArray flipped = good;
        // The stream may still decode after such a flip; then the wrong bytes or the check value
        // must give it away.
        flipped[good.size() / 2] = static_cast<char>(flipped[good.size() / 2] ^ 0x10);
        bad.push_back({"flipped bit", flipped});
        QByteArray check = good;
        // A zlib stream ends with a four-byte check value over the inflated bytes. The data stays
        // intact here, so only a reader that compares this value can refuse the stream.
        check[good.size() - 1] = static_cast<char>(check[good.size() - 1] ^ 0x01);
        bad.push_back({"check value", check});
        bad.push_back({"cut in the middle", good.left(good.size() / 2)});
        bad.push_back({"cut in the check value", good.left(good.size() - 2)});
        // FDICT set, the header's check bits made right again.
        QByteArray dict = good;
        // Sets the dictionary bit and clears the low five check bits. The step below raises the
        // byte until cmf * 256 + flg divides by 31. With 78 DA this gives E0, then 30944 % 31 = 6,
        // so 25 is added and F9 results: 30969 = 31 * 999.
        unsigned flg = (static_cast<unsigned char>(good[1]) | 0x20u) & ~0x1Fu;
        const unsigned cmf = static_cast<unsigned char>(good[0]);
        flg += 31u - ((cmf * 256u + flg) % 31u);
        dict[1] = static_cast<char>(flg);
        // The dictionary's four-byte identifier belongs right behind the two header bytes.
        dict.insert(2, QByteArray(4, '\0'));
        bad.push_back({"preset dictionary", dict});
        // Both length cases are valid streams with correct check values, so only the count of
        // inflated bytes can refuse them.
        bad.push_back({"one byte short", zlib_deflate(raw.left(w * h - 1), 9, Z_DEFAULT_STRATEGY)});
        bad.push_back({"one byte long", zlib_deflate(raw + QByteArray(1, '\0'), 9, Z_DEFAULT_STRATEGY)});
    }
    for (const auto& c : bad) {
        SCOPED_TRACE(c.first);
        // zlib refuses it too.
        EXPECT_TRUE(zlib_inflate(c.second, w * h).isEmpty());
        // The damage goes into the brushed layer first and then into the probability. In the
        // second round a good brushed layer has been read before the failure comes, so nothing may
        // be put into the map until the whole record has proved sound.
        for (int layer = 0; layer < 2; ++layer) {
            const QByteArray& brushed = layer == 0 ? c.second : good;
            const QByteArray* probability = layer == 0 ? &good : &c.second;
            SkinMap m(ramp_image(9, 11));
            m.threshold = 42;
            const QByteArray before = record_of(m);
            visiontest::Messages msg;
            EXPECT_FALSE(read_record(record(9, w, h, brushed, brushed.size(), true, probability, probability->size()),
                                     3, &m));
            // The warning has to name the layer that was damaged, which also shows that the good
            // layer in front of it was accepted.
            EXPECT_TRUE(has_part(msg, layer == 0 ? "brushed layer does not inflate" : "probability layer does not inflate"))
                << layer;
            EXPECT_EQ(record_of(m), before) << layer;
        }
    }
}

TEST(SkinMapRecord, AnOlderRecordOfAnotherSizeDropsTheProbability)
{
    const QByteArray bytes = record_of(script_map());
    const int length = static_cast<int>(bytes.mid(12, 4).toHex().toUInt(nullptr, 16));
    // A version-2 record is a version-3 record cut after the ellipse: 16 bytes of head and length,
    // the packed strokes and five floats.
    const QByteArray v2 = bytes.left(16 + length + 20);
    // Same size: the probability stays.
    SkinMap same = script_map();
    ASSERT_TRUE(read_record(v2, 2, &same));
    // A version-2 record brings strokes but no probability. As the sizes agree, the probability
    // already in the map still fits and is kept along with the flag.
    EXPECT_TRUE(same.inq_initialised_flag());
    EXPECT_NE(same.inq_p_skin_probability_map(), nullptr);
    // Another size: the probability goes, so the reader computes a new one.
    SkinMap other(ramp_image(20, 30));
    // Strokes of 7 x 5 replace those of 30 x 20. A probability of the old size beside them would
    // break the rule that both layers have the same size.
    ASSERT_TRUE(read_record(v2, 2, &other));
    EXPECT_FALSE(other.inq_initialised_flag());
    EXPECT_EQ(other.inq_p_skin_probability_map(), nullptr);
    EXPECT_EQ(other.inq_p_skin_brushed_map()->inq_width(), kRecW);
    // Written again, the strokes keep a zero probability beside them.
    SkinMap back;
    // A version-3 record always holds both layers once it has a size, so the writer puts zeros
    // where this map has no probability. Reading it back gives a probability layer of zeros and
    // not a null one.
    ASSERT_TRUE(read_record(record_of(other), 3, &back));
    EXPECT_TRUE(same_bytes(back.inq_p_skin_brushed_map(), script_map().inq_p_skin_brushed_map()));
    for (int r = 0; r < kRecH; ++r)
        for (int x = 0; x < kRecW; ++x)
            EXPECT_EQ(back.inq_p_skin_probability_map()->inq_row(r)[x], 0);
}
