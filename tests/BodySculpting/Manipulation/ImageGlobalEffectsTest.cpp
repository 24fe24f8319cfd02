// Whole-picture adjustments: the slider mapping of the twelve values, the
// toning step against numpy, the swatch recolouring over rectangles and
// bands, and the project object's bytes and bad counts.
#include "BodySculpting/Manipulation/EditableAdjustement.h"
#include "BodySculpting/Manipulation/ImageGlobalEffects.h"
#include "BodySculpting/Manipulation/ImageGlobalEffectsParameters.h"
#include "HLXVisionLib/Base/VProcessUtilities.h"
#include "HLXVisionLib/Geometry/VRect.h"
#include "ZLibrary/Core/ZData.h"
#include "ZLibrary/Core/ZRMemory.h"
#include "ZLibrary/Core/ZWMemory.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/ImagingCore/PixelMapTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

using namespace BodySculpting;
using HLXVisionLib::VInqMaxThreads;
using HLXVisionLib::VRect;
using HLXVisionLib::VSetThreadNumber;

namespace {

// Averages the three colour samples of each pixel and skips the alpha at index 3. The rectangle is
// half-open, so x1 and y1 are not read. The result is in the map's own sample units, so only means
// of maps with the same format can be compared. An empty rectangle would divide zero by zero.
double mean_colour(const ZGeneralPixelMap& map, const ZIntRect& r)
{
    double sum = 0.0;
    const bool deep = map.inq_pixelformat() == zpf_bgra16;
    for (int y = r.y0; y < r.y1; ++y)
        for (int x = r.x0; x < r.x1; ++x)
            for (int c = 0; c < 3; ++c)
                sum += deep ? map.inq_row_as<std::uint16_t>(y)[4 * x + c] : map.inq_row(y)[4 * x + c];
    return sum / (3.0 * r.inq_width() * r.inq_height());
}

// Compares whole pixels, alpha included, row by row because a rectangle's rows need not be
// adjacent in memory. The byte count comes from the first map alone, so both maps must share a
// format and contain the rectangle.
bool same_pixels(const ZGeneralPixelMap& a, const ZGeneralPixelMap& b, const ZIntRect& r)
{
    const int n = r.inq_width() * a.inq_bytes_per_pixel();
    for (int y = r.y0; y < r.y1; ++y)
        if (std::memcmp(a.inq_pixel(r.x0, y), b.inq_pixel(r.x0, y), static_cast<size_t>(n)) != 0)
            return false;
    return true;
}

std::vector<unsigned char> stream_bytes(const ImageGlobalEffects& effects)
{
    // The inner block ends the writer's life before the buffer is read, so whatever the writer
    // does on destruction has already happened when the bytes are copied out.
    ZData data;
    {
        ZWMemory out(&data);
        effects.write_to_stream(out);
    }
    return std::vector<unsigned char>(data.inq_data(), data.inq_data() + data.inq_nbytes());
}

// Appends the highest byte first, whatever the byte order of the machine: 12 becomes 00 00 00 0c.
void put_be32(std::vector<unsigned char>* out, std::uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out->push_back(static_cast<unsigned char>(v >> shift));
}

// Copies the bit pattern instead of converting the number, so 1.0f goes out as 3f 80 00 00.
void put_be_float(std::vector<unsigned char>* out, float f)
{
    std::uint32_t v;
    std::memcpy(&v, &f, 4);
    put_be32(out, v);
}

}  // namespace

TEST(EditableAdjustement, RangesSliderMappingAndClipping)
{
    // One row per type. The default slider position is where the value 0 falls in the range, (0 -
    // smallest) / (largest - smallest): 0.5 for -2.5 .. 2.5, and 0 for 0 .. 1.
    struct Row
    {
        AdjustmentType type;
        const char* name;
        double smallest, largest, default_slider;
    };
    const Row rows[] = {
        {adjustment_temperature, "temperature", -0.2, 0.2, 0.5},   {adjustment_tint, "tint", -0.2, 0.2, 0.5},
        {adjustment_exposure, "exposure", -2.5, 2.5, 0.5},         {adjustment_auto_levels, "auto_levels", 0, 1, 0},
        {adjustment_contrast, "contrast", -1, 1, 0.5},             {adjustment_vibrance, "vibrance", -0.2, 0.2, 0.5},
        {adjustment_saturation, "saturation", -1, 1, 0.5},         {adjustment_grayscale, "grayscale", 0, 1, 0},
        {adjustment_sepia, "sepia", 0, 1, 0},                      {adjustment_exposure_recovery, "exposure_recovery", -1, 1, 0.5},
        {adjustment_fill_light, "fill_light", -1, 1, 0.5},         {adjustment_blacks, "blacks", -1, 1, 0.5},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EditableAdjustement e(row.type);
        EXPECT_EQ(e.inq_value(), 0.0);
        EXPECT_TRUE(e.inq_is_default());
        EXPECT_DOUBLE_EQ(e.inq_default_value_slider(), row.default_slider);
        EXPECT_DOUBLE_EQ(e.inq_value_slider(), row.default_slider);
        EXPECT_STREQ(EditableAdjustement::inq_control_name(row.type), row.name);
        EXPECT_EQ(EditableAdjustement::inq_type_for_control_name(row.name), row.type);
        // The slider runs linearly from 0 at the smallest value to 1 at the largest. For 0.75 on
        // -0.2 .. 0.2 that is -0.2 + 0.75 * 0.4 = 0.1.
        e.set_value_slider(0.75);
        EXPECT_DOUBLE_EQ(e.inq_value(), row.smallest + 0.75 * (row.largest - row.smallest));
        EXPECT_DOUBLE_EQ(e.inq_value_slider(), 0.75);
        // Positions outside 0 .. 1 stop at the ends of the range.
        e.set_value_slider(-3.0);
        EXPECT_DOUBLE_EQ(e.inq_value(), row.smallest);
        e.set_value_slider(7.0);
        EXPECT_DOUBLE_EQ(e.inq_value(), row.largest);
        // NaN compares false with both limits, so a clamp built on plain comparisons could let it
        // through into the value. The expected outcome is the low end of the range.
        e.set_value_slider(std::numeric_limits<double>::quiet_NaN());
        EXPECT_DOUBLE_EQ(e.inq_value(), row.smallest);
        // The value itself is not clipped.
        e.set_value(row.largest * 3 + 1);
        // Three times the largest plus one lies above the range in each row, for example 4 for 0
        // .. 1 and 1.6 for -0.2 .. 0.2.
        EXPECT_DOUBLE_EQ(e.inq_value(), row.largest * 3 + 1);
        EXPECT_FALSE(e.inq_is_default());
    }
    // The exposure example: 0.75 of -2.5 .. 2.5.
    EditableAdjustement exposure(adjustment_exposure);
    exposure.set_value_slider(0.75);
    EXPECT_DOUBLE_EQ(exposure.inq_value(), 1.25);
    // An unknown name and a null pointer both give adjustment_auto_levels, so a caller cannot tell
    // a failed lookup from the real name "auto_levels" by the result alone.
    EXPECT_EQ(EditableAdjustement::inq_type_for_control_name("no such control"), adjustment_auto_levels);
    EXPECT_EQ(EditableAdjustement::inq_type_for_control_name(nullptr), adjustment_auto_levels);
}

TEST(EditableAdjustement, AnotherTypeHasEveryDoubleZero)
{
    // The valid types are 0 .. 11, so -1 and 12 are the nearest values outside on either side.
    for (int t : {-1, 12, 1000}) {
        EditableAdjustement e(static_cast<AdjustmentType>(t));
        EXPECT_EQ(e.inq_type(), t);
        EXPECT_EQ(e.inq_min_value(), 0.0);
        EXPECT_EQ(e.inq_max_value(), 0.0);
        EXPECT_EQ(e.inq_value(), 0.0);
        EXPECT_EQ(e.inq_default_value(), 0.0);
        EXPECT_EQ(e.inq_value_slider(), 0.0);  // empty range: no division by zero
        EXPECT_STREQ(EditableAdjustement::inq_control_name(e.inq_type()), "");
    }
}

TEST(ImageGlobalEffectsParameters, DefaultsAndUnknownTypes)
{
    ImageGlobalEffectsParameters p;
    EXPECT_TRUE(p.inq_all_default());
    EXPECT_TRUE(p.inq_swatch_default());
    // Two default checks with different scope: sepia makes the first one false but leaves the
    // swatch one true. Blacks, set further down, belongs to the swatch model and turns that one
    // false as well.
    p.set_parameter_value(adjustment_sepia, 0.5);
    EXPECT_FALSE(p.inq_all_default());
    EXPECT_TRUE(p.inq_swatch_default());  // toning is not the swatch model's
    // A quarter of the way along -1 .. 1 is -1 + 0.25 * 2 = -0.5.
    p.set_parameter_slider(adjustment_blacks, 0.25);
    EXPECT_DOUBLE_EQ(p.inq_parameter_value(adjustment_blacks), -0.5);
    EXPECT_DOUBLE_EQ(p.inq_parameter_slider(adjustment_blacks), 0.25);
    EXPECT_DOUBLE_EQ(p.inq_default_parameter_slider(adjustment_blacks), 0.5);
    EXPECT_FALSE(p.inq_swatch_default());

    const ImageGlobalEffectsParameters before = p;
    // The collector has to exist before the four calls with bad types. Each of them, setter or
    // getter, must report once, which gives the count of 4.
    visiontest::Messages messages;
    p.set_parameter_value(static_cast<AdjustmentType>(12), 3.0);
    p.set_parameter_slider(static_cast<AdjustmentType>(-1), 0.3);
    EXPECT_EQ(p.inq_parameter_value(static_cast<AdjustmentType>(12)), 0.0);
    EXPECT_EQ(p.inq_parameter_slider(static_cast<AdjustmentType>(40)), 0.0);
    EXPECT_EQ(messages.count(), 4u);
    // The snapshot was taken after sepia and blacks were set, so equality shows that the rejected
    // setters did not disturb values already in place.
    EXPECT_TRUE(p == before);
}

TEST(ImageGlobalEffects, ToningCheckValues)
{
    struct Case
    {
        // The amounts of grayscale and sepia, followed by the expected samples in memory order:
        // blue, green, red.
        double g, s;
        int b, gr, r;
    };
    // Pixel (blue 10, green 20, red 30): t = 220, gray 22.
    const Case cases[] = {
        {1.0, 0.0, 22, 22, 22},
        {0.0, 1.0, 15, 15, 27},  // 90 * 22 / 127 and 160 * 22 / 127, truncated
        {1.0, 1.0, 22, 22, 22},
        {0.0, 0.0, 10, 20, 30},
        {-2.0, 5.0, 15, 15, 27},  // clipped to 0 and 1
    };
    // The sepia results depend on truncation: 1980 / 127 is 15.59 and 3520 / 127 is 27.72, which
    // rounding would turn into 16 and 28. With both amounts at 1 the result is plain gray, so full
    // grayscale leaves nothing of the sepia tint.
    for (const Case& c : cases) {
        ZGeneralPixelMap map(3, 2, zpf_bgra8);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x) {
                unsigned char* p = map.inq_pixel(x, y);
                p[0] = 10, p[1] = 20, p[2] = 30, p[3] = 77;
            }
        ImageGlobalEffects::tone(&map, map.inq_irect(), c.g, c.s);
        // All pixels start equal, so one is enough. It is taken from the second row, which a loop
        // stopping after the first would miss. Alpha must keep its 77.
        const unsigned char* p = map.inq_pixel(1, 1);
        EXPECT_EQ(p[0], c.b) << c.g << " " << c.s;
        EXPECT_EQ(p[1], c.gr);
        EXPECT_EQ(p[2], c.r);
        EXPECT_EQ(p[3], 77);
    }
}

TEST(ImageGlobalEffects, ToningMatchesNumpyAt8And16Bits)
{
    const double pairs[][2] = {{0.3, 0.0}, {0.0, 0.6}, {0.45, 0.8}, {1.0, 1.0}, {1.7, -0.2}};
    for (zpixelformat_t format : {zpf_bgra8, zpf_bgra16}) {
        for (const auto& gs : pairs) {
            SCOPED_TRACE(testing::Message() << format << " " << gs[0] << " " << gs[1]);
            ZGeneralPixelMap map(23, 17, format);
            imagingtest::draw_picture(&map, 91);
            // The script's input is width, height, a flag for 16 bits, the two amounts as doubles
            // and then the samples. This order is a contract with the script, so a change here
            // needs the same change there. The amounts go out unclipped, so for the pair 1.7 and
            // -0.2 both sides must arrive at the same limits.
            std::vector<unsigned char> input;
            imagingtest::append_i32(&input, map.inq_width());
            imagingtest::append_i32(&input, map.inq_height());
            imagingtest::append_i32(&input, format == zpf_bgra16 ? 1 : 0);
            imagingtest::append_f64(&input, gs[0]);
            imagingtest::append_f64(&input, gs[1]);
            // The samples are taken before tone runs, because it overwrites the map in place.
            const std::vector<unsigned char> samples = imagingtest::bytes_of(map);
            input.insert(input.end(), samples.begin(), samples.end());
            std::string error;
            const std::vector<unsigned char> expected =
                imagingtest::run_reference("tests/BodySculpting/Manipulation/toning_reference.py", input, &error);
            // An empty answer means there is nothing to compare with, so the test stops here and
            // shows the script's error.
            ASSERT_FALSE(expected.empty()) << error;
            ImageGlobalEffects::tone(&map, map.inq_irect(), gs[0], gs[1]);
            EXPECT_EQ(imagingtest::bytes_of(map), expected);
        }
    }
}

TEST(ImageGlobalEffects, DefaultValuesCopyOnlyTheRectangle)
{
    ZGeneralPixelMap source(40, 30, zpf_bgra8);
    imagingtest::draw_picture(&source, 5);
    ImageGlobalEffects effects(&source);
    ZGeneralPixelMap target(40, 30, zpf_bgra8);
    // A constant background makes a write outside the rectangle visible against the copy kept in
    // blank.
    target.fill(static_cast<unsigned char>(3));
    const ZGeneralPixelMap blank(target);
    // Image rows 4 .. 14 from the top are map rows 16 .. 26; columns 6 .. 20.
    VRect rect;
    // The rectangle counts rows from the top while the map counts them from the bottom, so with
    // height 30 the top edge 4 becomes 30 - 4 = 26 and the bottom edge 14 becomes 16.
    rect.set_by_top_left(HLXVisionLib::VPoint2D(6, 4), 14, 10, 0.0);
    effects.adjust_image(&source, &target, rect);
    const ZIntRect inside(ZIntVector2(6, 16), ZIntVector2(20, 26));
    EXPECT_TRUE(same_pixels(source, target, inside));
    // Column 20 and row 26 are the excluded ends of the half-open rectangle. Naming them
    // explicitly has them checked as outside even if inq_contains counts its upper edges as
    // inside.
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            if (!inside.inq_contains(ZIntVector2(x, y)) || x == 20 || y == 26) {
                ASSERT_EQ(std::memcmp(target.inq_pixel(x, y), blank.inq_pixel(x, y), 4), 0) << x << " " << y;
            }

    // The same map: nothing changes.
    const ZGeneralPixelMap untouched(source);
    effects.adjust_image(&source, &source, VRect(source));
    EXPECT_EQ(imagingtest::bytes_of(source), imagingtest::bytes_of(untouched));
}

TEST(ImageGlobalEffects, MapsOfDifferentSizesWarnAndChangeNothing)
{
    ZGeneralPixelMap source(20, 20, zpf_bgra8);
    imagingtest::draw_picture(&source, 8);
    ImageGlobalEffects effects(&source);
    // With a setting away from its default the call has real work to do, so an unchanged target
    // shows that the size check came first.
    effects.set_parameter_slider(adjustment_grayscale, 1.0);
    // One size is a row too tall and the other a column too narrow, so each dimension is tested
    // alone.
    for (const ZSize size : {ZSize(20, 21), ZSize(19, 20)}) {
        ZGeneralPixelMap target(size, zpf_bgra8);
        target.fill(static_cast<unsigned char>(9));
        const ZGeneralPixelMap before(target);
        // A new collector for each size, so the warning must come from this call and not from the
        // previous round.
        visiontest::Messages messages;
        effects.adjust_image(&source, &target, VRect(source));
        EXPECT_TRUE(messages.has("ImageAdjuster::adjust_image -- Input images should have the same size."));
        EXPECT_EQ(imagingtest::bytes_of(target), imagingtest::bytes_of(before));
    }
}

TEST(ImageGlobalEffects, ExposureBrightensAndBandsAgree)
{
    for (zpixelformat_t format : {zpf_bgra8, zpf_bgra16}) {
        SCOPED_TRACE(format);
        ZGeneralPixelMap source(64, 48, format);
        imagingtest::draw_picture(&source, 17);
        ImageGlobalEffects effects(&source);
        effects.inq_parameters().set_parameter_value(adjustment_exposure, 1.0);

        ZGeneralPixelMap whole(source);
        effects.adjust_image(&source, &whole, VRect(source));
        // The factor 1.2 asks for a clear change without tying the test to an exact exposure
        // curve.
        EXPECT_GT(mean_colour(whole, whole.inq_irect()), mean_colour(source, source.inq_irect()) * 1.2);
        // Alpha stays.
        for (int y = 0; y < 48; y += 7)
            for (int x = 0; x < 64; x += 5) {
                // Alpha is the fourth sample, so it starts at byte 3 with 8 bits and at byte 6
                // with 16.
                const int b = source.inq_bytes_per_sample();
                EXPECT_EQ(std::memcmp(whole.inq_pixel(x, y) + 3 * b, source.inq_pixel(x, y) + 3 * b, b), 0);
            }

        // Two rectangles make the whole picture; one thread or many.
        ZGeneralPixelMap halves(source);
        // Heights 19 and 29 add up to 48, so the two rectangles cover the picture without overlap.
        VRect top, bottom;
        top.set_by_top_left(HLXVisionLib::VPoint2D(0, 0), 64, 19, 0.0);
        bottom.set_by_top_left(HLXVisionLib::VPoint2D(0, 19), 64, 29, 0.0);
        // The thread count is saved here and put back after both calls, so later tests run with
        // the count they started with. The second rectangle uses at least three threads even where
        // the maximum is lower.
        const int threads = VInqMaxThreads();
        VSetThreadNumber(1);
        effects.adjust_image(&source, &halves, top);
        VSetThreadNumber(static_cast<unsigned>(std::max(3, threads)));
        effects.adjust_image(&source, &halves, bottom);
        VSetThreadNumber(static_cast<unsigned>(threads));
        // Exact equality means that a pixel's result may depend neither on the rectangle it was
        // computed in nor on the number of threads.
        EXPECT_EQ(imagingtest::bytes_of(halves), imagingtest::bytes_of(whole));

        // In place gives the same.
        ZGeneralPixelMap in_place(source);
        // Source and target are one map here, so a pixel must not be read again as input once it
        // has been overwritten.
        effects.adjust_image(&in_place, &in_place, VRect(in_place));
        EXPECT_EQ(imagingtest::bytes_of(in_place), imagingtest::bytes_of(whole));

        // And a negative exposure darkens.
        effects.inq_parameters().set_parameter_value(adjustment_exposure, -1.0);
        ZGeneralPixelMap darker(source);
        effects.adjust_image(&source, &darker, VRect(source));
        EXPECT_LT(mean_colour(darker, darker.inq_irect()), mean_colour(source, source.inq_irect()) * 0.8);
    }
}

TEST(ImageGlobalEffects, GrayscaleAfterTheSwatchStepTonesOnlyTheRectangle)
{
    ZGeneralPixelMap source(30, 30, zpf_bgra8);
    imagingtest::draw_picture(&source, 3);
    ImageGlobalEffects effects(&source);
    // Contrast is moved off its default, to -1 + 0.8 * 2 = 0.6, so that the swatch step really
    // runs before the toning.
    effects.set_parameter_slider(adjustment_contrast, 0.8);
    effects.set_parameter_slider(adjustment_grayscale, 1.0);
    // The target starts as a copy of the source, so rows below 20 must still match it byte for
    // byte.
    ZGeneralPixelMap target(source);
    VRect rect;
    rect.set_by_top_left(HLXVisionLib::VPoint2D(0, 0), 30, 10, 0.0);  // map rows 20 .. 29
    effects.adjust_image(&source, &target, rect);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 30; ++x) {
            const unsigned char* p = target.inq_pixel(x, y);
            if (y >= 20)
                ASSERT_TRUE(p[0] == p[1] && p[1] == p[2]) << x << " " << y;
            else
                ASSERT_EQ(std::memcmp(p, source.inq_pixel(x, y), 4), 0) << x << " " << y;
        }
}

TEST(ImageGlobalEffects, StreamObjectBytesAndRoundTrip)
{
    ZGeneralPixelMap image(16, 16, zpf_bgra8);
    imagingtest::draw_picture(&image, 1);
    ImageGlobalEffects effects(&image);
    // The values run from -0.375 to 1.0 in steps of 1/8, which a float holds exactly, so the round
    // trip loses nothing. Some lie outside their slider range, such as -0.375 for temperature, and
    // must come back unclipped.
    for (int i = 0; i < s_no_adjustment_types; ++i)
        effects.inq_parameters().set_parameter_value(static_cast<AdjustmentType>(i), 0.125 * (i + 1) - 0.5);
    std::vector<unsigned char> expected;
    // The object is a count followed by that many floats, all big-endian: 4 + 12 * 4 = 52 bytes.
    put_be32(&expected, 12);
    for (int i = 0; i < 12; ++i)
        put_be_float(&expected, static_cast<float>(0.125 * (i + 1) - 0.5));
    EXPECT_EQ(stream_bytes(effects), expected);

    ImageGlobalEffects copy(&image);
    ZData data(expected.data(), static_cast<int>(expected.size()));
    ZRMemory in(data);
    EXPECT_TRUE(copy.read_from_stream(in));
    EXPECT_TRUE(copy.inq_parameters() == effects.inq_parameters());
    // Reading must use up exactly the object's own bytes, since anything stored after it in the
    // same stream would otherwise be read from the wrong place.
    EXPECT_EQ(in.inq_nbytes_left(), 0);
}

TEST(ImageGlobalEffects, StreamObjectCounts)
{
    ZGeneralPixelMap image(16, 16, zpf_bgra8);
    imagingtest::draw_picture(&image, 2);
    struct Case
    {
        const char* what;
        // Wide enough for both 0x7fffffff and -4. The cast to 32 bits below turns -4 into ff ff ff
        // fc.
        std::int64_t count;
        int floats;
        bool ok;
        int set;       // values that must come from the stream
        int trailing;  // bytes left after the read
    };
    const Case cases[] = {
        {"fewer than twelve", 3, 3, true, 3, 0},
        {"more than twelve, extras ignored", 14, 14, true, 12, 0},
        {"count beyond the bytes", 0x7fffffff, 2, false, 2, 0},
        {"count beyond the bytes, odd tail", 5, 2, false, 2, 3},
        {"negative count", -4, 2, false, 0, 8},
        {"zero", 0, 0, true, 0, 0},
    };
    // A count larger than the data fails, yet the floats that were complete are kept, and a tail
    // shorter than four bytes stays unread. A negative count fails before any float is taken,
    // leaving 2 * 4 = 8 bytes. Extra floats past the twelfth are still consumed, so the stream
    // ends up behind the object.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<unsigned char> bytes;
        put_be32(&bytes, static_cast<std::uint32_t>(c.count));
        for (int i = 0; i < c.floats; ++i)
            put_be_float(&bytes, static_cast<float>(i + 1));
        if (c.trailing == 3)
            bytes.insert(bytes.end(), {1, 2, 3});
        ImageGlobalEffects effects(&image);
        // The stream holds only 1, 2, 3 and so on, so a value still at -7 was not touched by the
        // read.
        for (int i = 0; i < 12; ++i)
            effects.inq_parameters().set_parameter_value(static_cast<AdjustmentType>(i), -7.0);
        ZData data(bytes.data(), static_cast<int>(bytes.size()));
        ZRMemory in(data);
        EXPECT_EQ(effects.read_from_stream(in), c.ok);
        for (int i = 0; i < 12; ++i)
            EXPECT_EQ(effects.inq_parameters().inq_parameter_value(static_cast<AdjustmentType>(i)),
                      i < c.set ? i + 1.0 : -7.0)
                << i;
        EXPECT_EQ(in.inq_nbytes_left(), c.trailing);
    }
    // A truncated count reads nothing.
    ImageGlobalEffects effects(&image);
    // Two bytes are too few for the four-byte count, so the read must fail and leave the fresh
    // object at its defaults.
    const unsigned char two[] = {0, 0};
    ZData data(two, 2);
    ZRMemory in(data);
    EXPECT_FALSE(effects.read_from_stream(in));
    EXPECT_TRUE(effects.inq_parameters().inq_all_default());
}
