// The makeup set's share of a render's preparation: with the makeup
// section on, each render hands the set its light, colours, gains,
// lipstick coverage, sharpness and shading amounts (checked against a numpy
// reference of the formulas), the destination rectangle, level and hint;
// with the section off the set is left alone; a picture without a face
// gets no shade from the set.
//
// The pictures are small synthetic ramps and no face model is loaded (as in
// the engine's render tests); the real faces' eye shadows are checked in
// the real-face render tests.
#include "Beautifier/Beautifier3.h"

#include "Beautifier/Makeup/B4ShadingModel.h"
#include "Beautifier/Makeup/MakeupFaceGroup.h"
#include "Beautifier/PixelOps/PixelOperationBase.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "tests/Beautifier/EngineTestDataFolder.h"
#include "tests/ImagingCore/PixelMapTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int W = 64, H = 48;

std::shared_ptr<const ZGeneralPixelMap> ramp_picture()
{
    auto map = std::make_shared<ZGeneralPixelMap>(W, H, zpf_bgra8);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            // The largest samples are 50 + 2 * 63 = 176, 80 + 2 * 47 = 174 and 120 + 39 = 159, so
            // each fits a byte without wrapping, and alpha is full throughout.
            const int v[4] = {50 + 2 * x, 80 + 2 * y, 120 + (x + y) % 40, 255};
            for (int k = 0; k < 4; ++k)
                map->inq_row(y)[4 * x + k] = static_cast<unsigned char>(v[k]);
        }
    return map;
}

// Keeps the temporary makeup folder alive as long as the engine that was pointed at it;
// QTemporaryDir deletes the folder when it is destroyed.
struct Engine
{
    std::unique_ptr<Beautifier3> engine;
    QTemporaryDir makeup;
};

std::unique_ptr<Engine> make_engine()
{
    auto e = std::make_unique<Engine>();
    e->engine = std::make_unique<Beautifier3>(false, false);
    e->engine->init(ZFileLocation(enginetest::data_folder(), true));
    // The folder is newly made and empty, so no makeup files on the machine can influence the
    // result.
    e->engine->set_makeup_dir(ZFileLocation(e->makeup.path() + "/", true), false);
    e->engine->set_image_to_process(ramp_picture(), nullptr);
    return e;
}

// The rectangle is in level 0 pixels and the destination is scaled down from it: 48 x 40 becomes
// 12 x 10 at level 2. The picture is cleared first so that samples a render leaves alone are equal
// in two results compared byte by byte.
ZGeneralPixelMap render(Beautifier3& e, const ZIntRect& r, int level, B3RenderHints hints)
{
    ZGeneralPixelMap dst((r.x1 - r.x0) >> level, (r.y1 - r.y0) >> level, zpf_bgra8);
    dst.clear();
    e.invalidate_update_image();
    e.update_area(&dst, r, level, false, hints, true, 1.0);
    return dst;
}

}  // namespace

TEST(Beautifier3MakeupTest, PreparationHandsTheMakeupSetItsValues)
{
    struct Case
    {
        bool lighting;
        int level;
        B3RenderHints hints;
        // Each is named after its index in the engine's parameter array.
        double p125, p126, p127, p203, p204, p205, p206;
        double picture[12];  // P[165] .. P[176]
    };
    // The second case alone has lighting off and the fast hint. The third is zero but for P[127],
    // and the fourth takes P[204] up to 2. P[169] to P[171], P[174] and P[176] stay zero in every
    // case.
    const Case cases[] = {
        {true, 0, RENDER_FULL, 0.5, -0.25, 0.4, 0.3, 0.5, 0.2, 0.1, {1, -2, 0.3, 0.2, 0, 0, 0, 0.4, -0.6, 0, 0.5, 0}},
        {false, 1, RENDER_FULL_FAST, -1, 1, -0.5, 0.9, -0.5, -0.3, 0.7, {-3, 4, -0.2, -0.4, 0, 0, 0, -0.8, 0.9, 0, -1, 0}},
        {true, 2, RENDER_FULL, 0, 0, 1, 0, 0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {true, 0, RENDER_FULL, 0.1, 0.2, 0.3, 1, 2, 1, -1, {0.5, 0.5, 1, 1, 0, 0, 0, 1, 1, 0, 1, 0}},
    };
    std::vector<unsigned char> in;
    // The reference's input is this count followed by 24 doubles per case: 4 parameters and flags,
    // the 12 picture values, then 8 more ending in a 0.0 filler. The order has to match what the
    // script reads.
    imagingtest::append_i32(&in, int(sizeof cases / sizeof cases[0]));
    // Ten doubles in all (3 + 3 + 1 + 1 + 2), the number the reference returns for each case.
    struct Seen
    {
        std::array<double, 3> light, gains;
        double coverage, sharpness;
        std::array<double, 2> amounts;
    };
    std::vector<Seen> seen;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "level " << c.level);
        // A new engine for each case, so nothing prepared for one can pass for the result of the
        // next.
        auto e = make_engine();
        Beautifier3& engine = *e->engine;
        std::vector<double> p(Beautifier3::no_params, 0.0);
        p[25] = p[26] = p[27] = p[32] = -1.0;
        p[125] = c.p125;
        p[126] = c.p126;
        p[127] = c.p127;
        for (int k = 0; k < 12; ++k)
            p[std::size_t(165 + k)] = c.picture[k];
        p[203] = c.p203;
        p[204] = c.p204;
        p[205] = c.p205;
        p[206] = c.p206;
        // Each entry gets a different value (0.01, 0.02, ...), so a shifted or swapped colour
        // parameter shows up in the exact comparison below.
        for (int i = 0; i < MakeupFaceGroup::no_colour_params; ++i)
            p[std::size_t(Beautifier3::makeup_colour_params + i)] = 0.01 * (i + 1);
        engine.set_params(p.data());
        engine.set_section_enabled(6, c.lighting, false);
        engine.set_section_enabled(8, true, false);
        // Away from the origin, with every coordinate a multiple of 4, so it halves evenly down to
        // level 2.
        const ZIntRect r(ZIntVector2(8, 4), ZIntVector2(56, 44));
        // The returned picture is dropped; the render is run for what its preparation leaves in
        // the set.
        render(engine, r, c.level, c.hints);
        const MakeupFaceGroup* set = engine.inq_makeup_set();
        ASSERT_NE(nullptr, set);
        // The set keeps the rectangle in level 0 pixels at every level, not scaled like the
        // destination.
        EXPECT_EQ(r, set->inq_dst_rect());
        EXPECT_EQ(c.level, set->inq_level());
        EXPECT_EQ(c.hints == RENDER_FULL_FAST, set->inq_full_fast());
        for (int i = 0; i < MakeupFaceGroup::no_colour_params; ++i)
            ASSERT_EQ(p[std::size_t(Beautifier3::makeup_colour_params + i)],
                      set->inq_colour_params()[std::size_t(i)])
                << i;
        ASSERT_NE(nullptr, engine.inq_shading_model());
        EXPECT_EQ(engine.inq_shading_model()->inq_white_point(), set->inq_white_point());
        const B3ShapeModel& shape = engine.inq_shape_model();
        const ZVector2 axis = shape.inq_forehead_center() - shape.inq_chin_center();
        EXPECT_DOUBLE_EQ(axis.x / 100.0, set->inq_face_axis().x);
        EXPECT_DOUBLE_EQ(axis.y / 100.0, set->inq_face_axis().y);
        // Aggregate initialisation: the order must follow the fields of Seen.
        seen.push_back({set->inq_lighting(), set->inq_gains(), set->inq_lipstick_coverage(), set->inq_sharpness(),
                        set->inq_shading_amounts()});
        for (double v : {c.p125, c.p126, c.p127, c.lighting ? 1.0 : 0.0})
            imagingtest::append_f64(&in, v);
        for (double v : c.picture)
            imagingtest::append_f64(&in, v);
        // The measured sharpness, as the render's preparation leaves it for
        // the pixel operations (3 / 2^level of it).
        const double measured = PixelOperationBase::s_sharpness * std::ldexp(1.0, c.level) / 3.0;
        for (double v : {c.p203, c.p204, c.p205, c.p206, measured, shape.inq_one_cm_in_pixels(), double(c.level), 0.0})
            imagingtest::append_f64(&in, v);
    }
    std::string error;
    // Run once for all cases, after the loop has gathered their input.
    const std::vector<unsigned char> ref = imagingtest::run_reference("tests/Beautifier/makeup_prepare_reference.py", in, &error);
    if (ref.empty()) {
        // Only a missing Python with numpy is handled by this macro; any other error falls through
        // to the failure below.
        KYTEST_REQUIRE(error != "no Python with numpy", error);
        FAIL() << error;
    }
    // Four cases give 4 * 10 * 8 = 320 bytes; checked first because the copies below read that
    // many.
    ASSERT_EQ(seen.size() * 10 * sizeof(double), ref.size());
    for (std::size_t n = 0; n < seen.size(); ++n) {
        SCOPED_TRACE(n);
        double want[10];
        std::memcpy(want, ref.data() + n * sizeof want, sizeof want);
        const Seen& s = seen[n];
        const double got[10] = {s.light[0], s.light[1], s.light[2], s.gains[0], s.gains[1],
                                s.gains[2], s.coverage, s.sharpness, s.amounts[0], s.amounts[1]};
        // The tolerance is absolute near zero and relative for large values: 1e-12 for 0, 4e-12
        // for 3.
        for (int i = 0; i < 10; ++i)
            EXPECT_NEAR(want[i], got[i], 1e-12 * (1.0 + std::abs(want[i]))) << "value " << i;
    }
}

// With the makeup section off the set is not prepared; a picture without a
// face takes no shade from it, whatever its amounts.
TEST(Beautifier3MakeupTest, SectionOffOrNoFaceLeavesThePicture)
{
    auto e = make_engine();
    Beautifier3& engine = *e->engine;
    std::vector<double> p(Beautifier3::no_params, 0.0);
    p[25] = p[26] = p[27] = p[32] = -1.0;
    // Sets the first value of each layer's block to 1, stepping by the block length.
    for (int layer = 0; layer < MakeupFaceGroup::no_layers; ++layer)
        p[std::size_t(Beautifier3::makeup_colour_params + layer * MakeupFaceGroup::no_layer_values)] = 1.0;
    engine.set_params(p.data());
    engine.set_section_enabled(8, false, false);
    const ZIntRect r(ZIntVector2(0, 0), ZIntVector2(W, H));
    const ZGeneralPixelMap off = render(engine, r, 0, RENDER_FULL);
    ASSERT_NE(nullptr, engine.inq_makeup_set());
    // The set exists even with its section off; the null rectangle shows that no render has
    // prepared it.
    EXPECT_TRUE(engine.inq_makeup_set()->inq_dst_rect().inq_is_null());
    engine.set_section_enabled(8, true, false);
    const ZGeneralPixelMap on = render(engine, r, 0, RENDER_FULL);
    // Proves the second render did prepare the set, so the equal pictures below don't merely come
    // from it being skipped again.
    EXPECT_EQ(r, engine.inq_makeup_set()->inq_dst_rect());
    for (int y = 0; y < H; ++y)
        ASSERT_EQ(0, std::memcmp(off.inq_row(y), on.inq_row(y), std::size_t(off.inq_row_bytes()))) << "row " << y;
    // Samples every fourth pixel both ways, 16 x 12 points per layer.
    for (int layer : {int(MakeupFaceGroup::layer_upper_eyeshadow), int(MakeupFaceGroup::layer_lower_eyeshadow)})
        for (int y = 0; y < H; y += 4)
            for (int x = 0; x < W; x += 4)
                ASSERT_EQ(0.0, engine.inq_makeup_set()->inq_layer_weight(layer, x, y));
}
