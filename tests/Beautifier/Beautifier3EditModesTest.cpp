// The engine's edit modes: entering the hair comb (level 0 back to the
// untouched picture, the normal result as the editor's starting image, the
// mask shown no more), leaving it (the editor's result baked into level 0
// only when it has effect or changes), other editors' changes baked before a
// normal render, running out of memory while the editor starts, and the hair
// colour taken again when a hair stroke ends.
//
// The pictures are small and synthetic; no face model is loaded, so the
// face warp is the identity.
#include "Beautifier/B3Config.h"
#include "Beautifier/Beautifier3.h"
#include "Beautifier/Engine/B3ModeEditor.h"
#include "Beautifier/Engine/HairPaletteList.h"
#include "Beautifier/HairComb/B3HairTexture.h"
#include "Beautifier/SkinHairFinderBase.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "ZLibrary/Image/ZMipMap.h"
#include "tests/Beautifier/EngineTestDataFolder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace {

constexpr int W = 64, H = 48;
constexpr int BAKED = 77;  // what the recording editor paints

// Ramps in each colour, opaque but for a stripe of alpha 100 (the engine
// makes level 0 opaque when it enters a mode).
std::shared_ptr<const ZGeneralPixelMap> picture()
{
    auto map = std::make_shared<ZGeneralPixelMap>(W, H, zpf_bgra8);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            unsigned char* p = map->inq_pixel(x, y);
            p[0] = static_cast<unsigned char>(60 + x);
            p[1] = static_cast<unsigned char>(90 + 2 * y);
            p[2] = static_cast<unsigned char>(130 + (x + y) / 2);
            p[3] = static_cast<unsigned char>(y < 4 ? 100 : 255);
        }
    return map;
}

std::vector<unsigned char> bytes(const ZGeneralPixelMap& m)
{
    std::vector<unsigned char> out;
    for (int y = 0; y < m.inq_height(); ++y)
        out.insert(out.end(), m.inq_row(y), m.inq_row(y) + m.inq_row_bytes());
    return out;
}

using enginetest::data_folder;

// What the engine asked of its editor.
struct Calls
{
    int intialise = 0, set_original = 0, clear_caches = 0, prepare = 0, bands = 0, force_update = 0;
    ZGeneralPixelMap* image = nullptr;
    ZGeneralPixelMap* mask = nullptr;
    std::vector<unsigned char> image_bytes, mask_bytes;
};

// An editor whose render paints BAKED into every colour sample of its rows
// (alpha kept); what it answers is set by the test.
class RecordingEditor : public B3ModeEditor
{
public:
    explicit RecordingEditor(Calls* calls) : calls(calls) {}
    bool effect = false;
    bool initialised = false;
    bool fail_to_start = false;

    void prepare_for_render(ZIntRect, ZGeneralPixelMap*, ZIntRect, int, B3RenderHints, double, bool&, int) override
    {
        ++calls->prepare;
    }
    void render_reentrant(ZIntRect band, ZGeneralPixelMap* dst, ZIntRect dst_rect, int level, B3RenderHints, double,
                          bool, int, int) override
    {
        ++calls->bands;
        ZIntRect rows = band;
        rows.set_intersection(dst_rect);
        if (rows.inq_is_null() || level != 0)
            return;
        for (int y = rows.y0; y < rows.y1; ++y)
            for (int x = rows.x0; x < rows.x1; ++x) {
                unsigned char* p = dst->inq_pixel(x - dst_rect.x0, y - dst_rect.y0);
                p[0] = p[1] = p[2] = BAKED;
            }
    }
    void rendering_finished(ZGeneralPixelMap*, ZIntRect, ZIntRect, int, B3RenderHints) override {}
    void clear_caches() override { ++calls->clear_caches; }
    void intialise(ZGeneralPixelMap* image, ZGeneralPixelMap* mask, double) override
    {
        ++calls->intialise;
        if (fail_to_start)
            throw std::bad_alloc();
        calls->image = image;
        calls->mask = mask;
        calls->image_bytes = image ? bytes(*image) : std::vector<unsigned char>();
        calls->mask_bytes = mask ? bytes(*mask) : std::vector<unsigned char>();
        initialised = true;
    }
    void set_original_image(ZGeneralPixelMap* image, ZGeneralPixelMap*) override
    {
        ++calls->set_original;
        calls->image = image;
    }
    void set_params(double*, bool) override {}
    void selection_changed(ZIntRect, ZGeneralPixelMap*) override {}
    void force_update() override { ++calls->force_update; }
    bool inq_is_initialised() const override { return initialised; }
    bool inq_params_have_effect() const override { return effect; }

private:
    Calls* calls;
};

// Fills the skin mask with 200 and the hair mask with 220.
class FlatFinder : public SkinHairFinderBase
{
public:
    void get_skin_mask(ZGeneralPixelMap* mask) override { fill(mask, 200); }
    void get_hair_mask(ZGeneralPixelMap* mask) override { fill(mask, 220); }
    static void fill(ZGeneralPixelMap* mask, int v)
    {
        for (int y = 0; y < mask->inq_height(); ++y)
            std::memset(mask->inq_row(y), v, std::size_t(mask->inq_row_bytes()));
    }
};

class Setting
{
public:
    explicit Setting(bool hair)
        : was_hair(B3Config::inq_hair_processing_enabled()), was_factory(Beautifier3::s_skin_hair_mask_creator)
    {
        B3Config::set_hair_processing_enabled(hair);
        Beautifier3::s_skin_hair_mask_creator = [](Beautifier3*) { return std::make_unique<FlatFinder>(); };
    }
    ~Setting()
    {
        B3Config::set_hair_processing_enabled(was_hair);
        Beautifier3::s_skin_hair_mask_creator = was_factory;
    }

private:
    bool was_hair;
    std::function<std::unique_ptr<SkinHairFinderBase>(Beautifier3*)> was_factory;
};

struct Scene
{
    std::shared_ptr<const ZGeneralPixelMap> photo;
    std::vector<unsigned char> photo_bytes;
    std::unique_ptr<Beautifier3> engine = std::make_unique<Beautifier3>(false, true);
    std::vector<double> params = std::vector<double>(Beautifier3::no_params, 0.0);
    explicit Scene(std::shared_ptr<const ZGeneralPixelMap> given = picture())
        : photo(std::move(given)), photo_bytes(bytes(*photo))
    {
        engine->init(ZFileLocation(data_folder(), true));
        engine->set_image_to_process(photo, nullptr);
        engine->reset_mask(true, 7);
        engine->set_params(params.data());
    }
    // The recording editor in place of the hair comb.
    RecordingEditor* record(Calls* calls)
    {
        auto editor = std::make_unique<RecordingEditor>(calls);
        RecordingEditor* raw = editor.get();
        std::unique_ptr<B3ModeEditor> old = engine->replace_mode_editor(Beautifier3::EDIT_HAIR_COMB, std::move(editor));
        EXPECT_NE(nullptr, old);
        return raw;
    }
    std::vector<unsigned char> level0() const { return bytes(*engine->inq_source_mip_map()->inq_pixmap(0)); }
    ZGeneralPixelMap render()
    {
        ZGeneralPixelMap dst(W, H, zpf_bgra8);
        engine->update_area(&dst, ZIntRect(ZIntVector2(0, 0), ZIntVector2(W, H)), 0, false, RENDER_FULL, true, 0.5);
        return dst;
    }
};

// The picture's colours all BAKED, alpha kept or made full.
std::shared_ptr<const ZGeneralPixelMap> painted_picture(bool opaque_alpha)
{
    auto map = std::make_shared<ZGeneralPixelMap>(*picture());
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            unsigned char* p = map->inq_pixel(x, y);
            p[0] = p[1] = p[2] = BAKED;
            if (opaque_alpha)
                p[3] = 255;
        }
    return map;
}

// What a fresh engine, set up alike, renders of a picture.
std::vector<unsigned char> fresh_render(std::shared_ptr<const ZGeneralPixelMap> given)
{
    Scene fresh(std::move(given));
    return bytes(fresh.render());
}

// The picture with every alpha sample full.
std::vector<unsigned char> opaque(std::vector<unsigned char> b)
{
    for (std::size_t i = 3; i < b.size(); i += 4)
        b[i] = 255;
    return b;
}


TEST(Beautifier3EditModesTest, EditorTable)
{
    Setting setting(false);
    Scene s;
    Beautifier3* engine = s.engine.get();
    EXPECT_EQ(static_cast<BaseB3ModeEditor*>(engine), engine->inq_editor(Beautifier3::EDIT_NORMAL));
    B3ModeEditor* comb = engine->inq_mode_editor(Beautifier3::EDIT_HAIR_COMB);
    ASSERT_NE(nullptr, dynamic_cast<B3HairTexture*>(comb));
    EXPECT_EQ(static_cast<BaseB3ModeEditor*>(comb), engine->inq_editor(Beautifier3::EDIT_HAIR_COMB));
    EXPECT_EQ(nullptr, engine->inq_editor(Beautifier3::EditMode(2)));
    EXPECT_EQ(nullptr, engine->inq_editor(Beautifier3::EditMode(-1)));
    EXPECT_EQ(Beautifier3::MASK_HAIR, Beautifier3::inq_mask_type_for_editor(Beautifier3::EDIT_HAIR_COMB));
    EXPECT_EQ(Beautifier3::MASK_SKIN, Beautifier3::inq_mask_type_for_editor(Beautifier3::EDIT_NORMAL));
    // A test editor replaces the comb in the table too; none while in the
    // mode, and never a null one.
    Calls calls;
    RecordingEditor* editor = s.record(&calls);
    EXPECT_EQ(static_cast<BaseB3ModeEditor*>(editor), engine->inq_editor(Beautifier3::EDIT_HAIR_COMB));
    EXPECT_EQ(nullptr, engine->replace_mode_editor(Beautifier3::EDIT_HAIR_COMB, nullptr));
    EXPECT_EQ(editor, engine->inq_mode_editor(Beautifier3::EDIT_HAIR_COMB));
    engine->set_hair_comb_mode(true);
    ASSERT_EQ(Beautifier3::EDIT_HAIR_COMB, engine->inq_edit_mode());
    auto refused = engine->replace_mode_editor(Beautifier3::EDIT_HAIR_COMB, std::make_unique<B3HairTexture>());
    EXPECT_NE(nullptr, refused) << "handed back";
    EXPECT_EQ(editor, engine->inq_mode_editor(Beautifier3::EDIT_HAIR_COMB));
    engine->set_normal_edit_mode();
    EXPECT_EQ(Beautifier3::EDIT_NORMAL, engine->inq_edit_mode());
}

TEST(Beautifier3EditModesTest, EnteringAndLeavingTheHairComb)
{
    Setting setting(false);
    Scene s;
    Beautifier3* engine = s.engine.get();
    // The normal result the comb must start from, rendered the same way.
    ZGeneralPixelMap expected(W, H, zpf_bgra8);
    const ZIntRect all(ZIntVector2(0, 0), ZIntVector2(W, H));
    engine->update_area_split_into_jobs(Beautifier3::EDIT_NORMAL, &expected, all, all, 0, true, RENDER_FULL, true,
                                        0.5, -1);
    ASSERT_TRUE(engine->show_mask(Beautifier3::MASK_SKIN));
    engine->commit_render_state(6);

    engine->set_hair_comb_mode(true);
    ASSERT_EQ(Beautifier3::EDIT_HAIR_COMB, engine->inq_edit_mode());
    EXPECT_FALSE(engine->inq_mask_shown());
    EXPECT_EQ(0, engine->inq_render_level());
    const ZGeneralPixelMap* base = engine->inq_edit_base_image();
    ASSERT_NE(nullptr, base);
    // (of the picture made opaque: the mode starts from an opaque level 0;
    // the render carries the source's alpha)
    EXPECT_EQ(opaque(bytes(expected)), bytes(*base)) << "the edit base is the normal result";
    auto* comb = dynamic_cast<B3HairTexture*>(engine->inq_mode_editor(Beautifier3::EDIT_HAIR_COMB));
    ASSERT_NE(nullptr, comb);
    ASSERT_TRUE(comb->inq_is_initialised());
    EXPECT_EQ(bytes(*base), bytes(*comb->inq_work_image())) << "the comb starts from the edit base";
    EXPECT_EQ(nullptr, engine->inq_warped_mask(Beautifier3::MASK_SKIN));
    EXPECT_EQ(nullptr, engine->inq_warped_mask(Beautifier3::MASK_HAIR));
    EXPECT_EQ(opaque(s.photo_bytes), s.level0()) << "level 0 is the untouched picture, opaque";
    EXPECT_EQ(s.photo_bytes, bytes(*s.photo)) << "the caller's picture is never written";
    // Entering again changes nothing.
    engine->enter_edit_mode(Beautifier3::EDIT_HAIR_COMB, Beautifier3::MASK_HAIR);
    EXPECT_EQ(base, engine->inq_edit_base_image());
    // In the mode the render shows the comb's copy of the normal result.
    EXPECT_EQ(opaque(bytes(expected)), bytes(s.render()));

    // With hair processing off the comb has no effect: leaving bakes
    // nothing and level 0 stays the picture.
    engine->commit_render_state(6);
    engine->set_hair_comb_mode(false);
    EXPECT_EQ(Beautifier3::EDIT_NORMAL, engine->inq_edit_mode());
    EXPECT_EQ(nullptr, engine->inq_edit_base_image());
    EXPECT_EQ(0, engine->inq_render_level());
    EXPECT_EQ(opaque(s.photo_bytes), s.level0());
    EXPECT_EQ(s.photo_bytes, bytes(*s.photo));
    // Leaving again does nothing.
    engine->commit_render_state(6);
    engine->exit_edit_mode(Beautifier3::MASK_HAIR);
    EXPECT_EQ(6, engine->inq_render_level());
}

TEST(Beautifier3EditModesTest, LeavingBakesOnlyAnEditorWithEffectOrChanges)
{
    Setting setting(false);
    const struct
    {
        bool effect, changes, baked;
    } cases[] = {{false, false, false}, {true, false, true}, {false, true, true}, {true, true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "effect " << c.effect << ", changes " << c.changes);
        Scene s;
        Beautifier3* engine = s.engine.get();
        Calls calls;
        RecordingEditor* editor = s.record(&calls);
        engine->enter_edit_mode(Beautifier3::EDIT_HAIR_COMB, Beautifier3::MASK_HAIR);
        ASSERT_EQ(Beautifier3::EDIT_HAIR_COMB, engine->inq_edit_mode());
        EXPECT_EQ(1, calls.intialise);
        EXPECT_EQ(engine->inq_edit_base_image(), calls.image);
        editor->effect = c.effect;
        editor->set_has_changes(c.changes);
        const int prepared = calls.prepare, cleared = calls.clear_caches;
        engine->commit_render_state(6);
        engine->exit_edit_mode(Beautifier3::MASK_HAIR);
        EXPECT_EQ(Beautifier3::EDIT_NORMAL, engine->inq_edit_mode());
        EXPECT_EQ(0, engine->inq_render_level()) << "the working result is invalidated";
        EXPECT_EQ(nullptr, engine->inq_edit_base_image());
        EXPECT_GT(calls.clear_caches, cleared);
        EXPECT_EQ(c.baked ? prepared + 1 : prepared, calls.prepare);
        if (c.baked) {
            // An initialised editor on an unreshaped face gets the untouched
            // picture as its new original.
            EXPECT_EQ(1, calls.set_original);
            EXPECT_EQ(engine->inq_working_image(), calls.image);
            std::vector<unsigned char> painted = opaque(s.photo_bytes);
            for (std::size_t i = 0; i < painted.size(); ++i)
                if (i % 4 != 3)
                    painted[i] = BAKED;
            EXPECT_EQ(painted, s.level0()) << "the editor's result is in level 0";
            // And the normal render retouches it as a fresh engine does
            // that picture.
            EXPECT_EQ(fresh_render(painted_picture(true)), bytes(s.render()));
        } else {
            EXPECT_EQ(0, calls.set_original);
            EXPECT_EQ(opaque(s.photo_bytes), s.level0());
        }
        EXPECT_EQ(s.photo_bytes, bytes(*s.photo)) << "the caller's picture is never written";
    }
}

TEST(Beautifier3EditModesTest, OtherEditorsChangesBakedBeforeANormalRender)
{
    Setting setting(false);
    Scene s;
    Beautifier3* engine = s.engine.get();
    Calls calls;
    RecordingEditor* editor = s.record(&calls);
    EXPECT_FALSE(engine->inq_mode_editors_need_update());
    const ZGeneralPixelMap plain = s.render();
    EXPECT_EQ(0, calls.prepare) << "nothing to apply";
    editor->set_has_changes(true);
    EXPECT_TRUE(engine->inq_mode_editors_need_update());
    const ZGeneralPixelMap shown = s.render();
    EXPECT_EQ(1, calls.intialise) << "started from the working image when not initialised";
    EXPECT_EQ(engine->inq_working_image(), calls.image);
    EXPECT_EQ(1, calls.prepare);
    EXPECT_FALSE(engine->inq_mode_editors_need_update()) << "applied once";
    // As a fresh engine renders the editor's result (level 0 keeps the
    // picture's alpha here).
    EXPECT_EQ(fresh_render(painted_picture(false)), bytes(shown));
    EXPECT_NE(bytes(plain), bytes(shown));
    EXPECT_EQ(s.photo_bytes, bytes(*s.photo));
    // A later render applies nothing again.
    s.render();
    EXPECT_EQ(1, calls.prepare);
}

TEST(Beautifier3EditModesTest, OutOfMemoryWhileTheEditorStarts)
{
    Setting setting(false);
    Scene s;
    Beautifier3* engine = s.engine.get();
    Calls calls;
    RecordingEditor* editor = s.record(&calls);
    editor->fail_to_start = true;
    ASSERT_NE(nullptr, engine->inq_mask(Beautifier3::MASK_SKIN));
    EXPECT_THROW(engine->enter_edit_mode(Beautifier3::EDIT_HAIR_COMB, Beautifier3::MASK_SKIN), std::bad_alloc);
    EXPECT_EQ(1, calls.intialise);
    EXPECT_EQ(1, calls.clear_caches) << "the editor's caches are cleared";
    EXPECT_EQ(Beautifier3::EDIT_NORMAL, engine->inq_edit_mode());
    EXPECT_EQ(nullptr, engine->inq_edit_base_image());
    EXPECT_EQ(nullptr, engine->inq_warped_mask(Beautifier3::MASK_SKIN));
    // Memory back: the mode starts, the editor given the skin mask as shown
    // (the identity warp here: the mask itself).
    editor->fail_to_start = false;
    engine->enter_edit_mode(Beautifier3::EDIT_HAIR_COMB, Beautifier3::MASK_SKIN);
    EXPECT_EQ(Beautifier3::EDIT_HAIR_COMB, engine->inq_edit_mode());
    ASSERT_NE(nullptr, calls.mask);
    EXPECT_EQ(bytes(*engine->inq_mask(Beautifier3::MASK_SKIN)), calls.mask_bytes);
    EXPECT_EQ(nullptr, engine->inq_warped_mask(Beautifier3::MASK_SKIN)) << "the warped mask is dropped after";
}

TEST(Beautifier3EditModesTest, NoPictureNoMode)
{
    Setting setting(false);
    auto engine = std::make_unique<Beautifier3>(false, true);
    engine->enter_edit_mode(Beautifier3::EDIT_HAIR_COMB, Beautifier3::MASK_HAIR);
    EXPECT_EQ(Beautifier3::EDIT_NORMAL, engine->inq_edit_mode());
    engine->exit_edit_mode(Beautifier3::MASK_HAIR);
    EXPECT_EQ(Beautifier3::EDIT_NORMAL, engine->inq_edit_mode());
}

TEST(Beautifier3EditModesTest, HairStrokeEndTakesTheHairColourOnlyAtParameter81Zero)
{
    Setting setting(true);
    // The palette of whichever data folder came first; at least two
    // distinct swatches are needed.
    auto loader = std::make_unique<Beautifier3>();
    loader->init(ZFileLocation(data_folder(), true));
    const HairPaletteList& palette = HairPaletteList::s_hair_palette_list;
    ASSERT_GE(palette.no_entries(), 2);
    const int last = palette.no_entries() - 1;
    const struct
    {
        double p81;
        bool taken;
    } cases[] = {{0.0, true}, {0.5, false}, {-1.0, false}, {-999.0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.p81);
        // Hair of the last swatch's colour: its nearest entry is the last.
        auto hair = std::make_shared<ZGeneralPixelMap>(*palette.inq_swatches()[std::size_t(last)]);
        auto engine = std::make_unique<Beautifier3>(false, true);
        engine->set_image_to_process(hair, nullptr);
        engine->reset_mask(true, 2);
        ASSERT_NE(nullptr, engine->inq_mask(Beautifier3::MASK_HAIR));
        ASSERT_EQ(Beautifier3::MASK_HAIR, engine->inq_current_mask_type());
        EXPECT_EQ(last, engine->inq_target_hair_color()) << "taken when the mask was built";
        std::vector<double> p(Beautifier3::no_params, 0.0);
        p[81] = c.p81;
        engine->set_params(p.data());
        engine->set_target_hair_color(0);
        engine->finish_brushing();
        EXPECT_TRUE(engine->inq_brushed());
        EXPECT_EQ(c.taken ? last : 0, engine->inq_target_hair_color());
    }
}

}  // namespace
