// The engine's processing of a face's data and its recalculation from the
// parameters: which masks are rebuilt through the finder factory, which are
// kept, the shading restart's render level, the mask height extension.
#include "Beautifier/Beautifier3.h"

#include "Beautifier/B3Config.h"
#include "Beautifier/SkinHairFinderBase.h"
#include "ZLibrary/Core/ZProgressTracker.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

// Kept outside the finder because the factory hands out a new finder on each call, so counts held
// in an object would be lost with it.
int skin_calls = 0, hair_calls = 0;
int skin_value = 200;

// Fills the skin mask with skin_value and the hair mask with 90, counting
// the calls.
class CountingFinder : public SkinHairFinderBase
{
public:
    void get_skin_mask(ZGeneralPixelMap* mask) override { ++skin_calls, mask->fill(static_cast<unsigned char>(skin_value)); }
    void get_hair_mask(ZGeneralPixelMap* mask) override { ++hair_calls, mask->fill(static_cast<unsigned char>(90)); }
};

// Installs the counting finder and the hair-processing switch for a test's
// life and puts the previous ones back.
class Setting
{
public:
    // The initialisers save the current factory and switch before the body overwrites them.
    // Declare a Setting before the engine: locals are destroyed in reverse, so the engine goes
    // while the counting factory is still installed.
    Setting(bool hair, int skin)
        : factory_before(Beautifier3::s_skin_hair_mask_creator), hair_before(B3Config::inq_hair_processing_enabled())
    {
        Beautifier3::s_skin_hair_mask_creator = [](Beautifier3*) { return std::make_unique<CountingFinder>(); };
        B3Config::set_hair_processing_enabled(hair);
        // Zeroed on construction, so each test or loop pass starts its own count.
        skin_calls = hair_calls = 0;
        skin_value = skin;
    }
    // Runs on a failed ASSERT too, since that returns from the test, so later tests get the
    // previous factory and switch.
    ~Setting()
    {
        Beautifier3::s_skin_hair_mask_creator = factory_before;
        B3Config::set_hair_processing_enabled(hair_before);
        skin_value = 200;
    }

private:
    std::function<std::unique_ptr<SkinHairFinderBase>(Beautifier3*)> factory_before;
    bool hair_before;
};

// A uniform, opaque picture: the channels are 120, 150 and 180 with alpha 255. Its content does
// not matter to the counting finder, which fills its masks with constants.
std::shared_ptr<const ZGeneralPixelMap> photo(int w, int h)
{
    auto map = std::make_shared<ZGeneralPixelMap>(w, h, zpf_bgra8);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 4; ++c)
                map->inq_pixel(x, y)[c] = static_cast<unsigned char>(c == 3 ? 255 : 120 + 30 * c);
    return map;
}

// Indexes the row by x directly, one byte per pixel, so it suits the masks but not the
// four-channel photo.
int sample(const ZGeneralPixelMap* m, int x, int y)
{
    return m->inq_row(y)[x];
}

// Both reporting paths append to one list, which keeps the order in which the values arrived.
class RecordingListener : public ZProgressTracker::IProgressListener
{
public:
    void on_progress(double p) override { values.push_back(p); }
    void on_progress_nothrow(double p) noexcept override { values.push_back(p); }
    std::vector<double> values;
};

}  // namespace

TEST(Beautifier3ClientDataTest, ProcessClientDataBuildsSkinAndHairOnly)
{
    Setting setting(true, 200);
    auto engine = std::make_unique<Beautifier3>();
    engine->process_client_data();
    EXPECT_EQ(skin_calls, 0) << "no image: nothing";
    EXPECT_EQ(engine->inq_mask(Beautifier3::MASK_SKIN), nullptr);

    engine->set_image_to_process(photo(40, 30), nullptr);
    // Raises the render level to 6, so that the low level expected below can only come from the
    // processing.
    engine->commit_render_state(6);
    engine->process_client_data();
    EXPECT_EQ(skin_calls, 1);
    EXPECT_EQ(hair_calls, 1);
    ASSERT_NE(engine->inq_mask(Beautifier3::MASK_SKIN), nullptr);
    ASSERT_NE(engine->inq_mask(Beautifier3::MASK_HAIR), nullptr);
    EXPECT_EQ(sample(engine->inq_mask(Beautifier3::MASK_SKIN), 7, 5), 200);
    EXPECT_EQ(sample(engine->inq_mask(Beautifier3::MASK_HAIR), 7, 5), 90);
    EXPECT_EQ(engine->inq_mask(Beautifier3::MASK_RESTORE), nullptr) << "the restore mask is not part of it";
    // An upper bound, because building new masks may lower the level further than the shading
    // restart does.
    EXPECT_LE(engine->inq_render_level(), 1);
    EXPECT_TRUE(engine->inq_shading_restart());
}

TEST(Beautifier3ClientDataTest, ProcessClientDataKeepsLoadedMasksAndRestartsShadingForSkin)
{
    struct Case
    {
        int skin_value;
        int level_after;  // masks kept: only the shading restart lowers the level
    };
    // A skin mask that is all black leaves the shading as it is.
    const Case cases[] = {{200, 1}, {0, 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "skin " << c.skin_value);
        Setting setting(true, c.skin_value);
        auto engine = std::make_unique<Beautifier3>();
        engine->set_image_to_process(photo(40, 30), nullptr);
        // The second argument is a set of mask bits: 1 for skin, 2 for hair, 4 for restore. Here 3
        // builds skin and hair.
        engine->reset_mask(true, 3);
        // Marks the masks as loaded, which is what makes the processing keep them instead of
        // asking the finder again.
        engine->set_masks_loaded();
        engine->commit_render_state(6);
        // Building the masks in reset_mask already went through the finder, so the counts are
        // cleared to show just what the processing does.
        skin_calls = hair_calls = 0;
        const ZGeneralPixelMap* skin = engine->inq_mask(Beautifier3::MASK_SKIN);
        engine->process_client_data();
        EXPECT_EQ(skin_calls, 0);
        EXPECT_EQ(hair_calls, 0);
        // The same pointer means the mask object itself was kept, not replaced by an equal one.
        EXPECT_EQ(engine->inq_mask(Beautifier3::MASK_SKIN), skin) << "the loaded mask kept";
        EXPECT_EQ(engine->inq_render_level(), c.level_after);
    }
}

TEST(Beautifier3ClientDataTest, ProcessClientDataReportsWithinTheCallersStep)
{
    Setting setting(true, 200);
    auto engine = std::make_unique<Beautifier3>();
    engine->set_image_to_process(photo(40, 30), nullptr);
    RecordingListener listener;
    {
        // The caller gives half of its range to this step, so nested reports must be scaled into 0
        // to 0.5 and must not go backwards.
        ZProgressTracker outer(0.5, &listener);
        // Drops anything recorded while the outer tracker was being set up.
        listener.values.clear();
        engine->process_client_data();
        EXPECT_FALSE(listener.values.empty()) << "its steps reach the caller's listener";
        for (std::size_t i = 0; i < listener.values.size(); ++i) {
            EXPECT_GE(listener.values[i], 0.0) << i;
            EXPECT_LE(listener.values[i], 0.5) << i;
            if (i > 0) {
                EXPECT_GE(listener.values[i], listener.values[i - 1]) << i;
            }
        }
        // The outer tracker alone is left on this thread, so the trackers opened during processing
        // have been closed again.
        EXPECT_EQ(ZProgressTracker::inq_thread_depth(), 1);
    }
}

TEST(Beautifier3ClientDataTest, RecalcFromParamsRebuildsMissingMasks)
{
    // What is done to the masks between the full build and the recalculation: a mask can stay
    // present but lose its loaded mark, or be freed altogether.
    enum Change { NOTHING, SKIN_NOT_LOADED, HAIR_NOT_LOADED, RESTORE_NOT_LOADED, SKIN_FREED, HAIR_FREED, RESTORE_FREED };
    struct Case
    {
        const char* name;
        Change change;
        bool hair_on;
        int skin_calls, hair_calls;
        // The restore mask does not come from the finder, so no call count can show its rebuilding
        // and it needs a field of its own.
        bool restore_rebuilt;
        bool hair_present;
    };
    // A skin or hair mask is rebuilt when it is either missing or not marked as loaded. The
    // restore mask is rebuilt only when missing. With hair processing off, a missing hair mask is
    // left missing and the finder is not asked for it.
    const Case cases[] = {
        {"all present and loaded", NOTHING, true, 0, 0, false, true},
        {"skin not loaded", SKIN_NOT_LOADED, true, 1, 0, false, true},
        {"hair not loaded", HAIR_NOT_LOADED, true, 0, 1, false, true},
        {"restore not loaded: kept", RESTORE_NOT_LOADED, true, 0, 0, false, true},
        {"skin freed", SKIN_FREED, true, 1, 0, false, true},
        {"hair freed", HAIR_FREED, true, 0, 1, false, true},
        {"restore freed", RESTORE_FREED, true, 0, 0, true, true},
        {"hair off: no hair mask built", NOTHING, false, 0, 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Setting setting(c.hair_on, 200);
        auto engine = std::make_unique<Beautifier3>();
        engine->set_image_to_process(photo(40, 30), nullptr);
        engine->reset_mask(true, 7);
        // A mark in the restore mask tells a rebuilt one (all full) apart.
        ZGeneralPixelMap* restore = engine->inq_mask(Beautifier3::MASK_RESTORE);
        ASSERT_NE(restore, nullptr);
        // Row 3, column 4, read back below as sample(after, 4, 3).
        restore->inq_row(3)[4] = 17;
        switch (c.change) {
        case SKIN_NOT_LOADED: engine->set_mask_loaded(Beautifier3::MASK_SKIN, false); break;
        case HAIR_NOT_LOADED: engine->set_mask_loaded(Beautifier3::MASK_HAIR, false); break;
        case RESTORE_NOT_LOADED: engine->set_mask_loaded(Beautifier3::MASK_RESTORE, false); break;
        // free_masks takes the same bits as reset_mask, so 1, 2 and 4 free one mask each.
        case SKIN_FREED: engine->free_masks(1); break;
        case HAIR_FREED: engine->free_masks(2); break;
        case RESTORE_FREED: engine->free_masks(4); break;
        case NOTHING: break;
        }
        // Cleared after the setup, because reset_mask has itself called the finder.
        skin_calls = hair_calls = 0;
        engine->recalc_from_params();
        EXPECT_EQ(skin_calls, c.skin_calls);
        EXPECT_EQ(hair_calls, c.hair_calls);
        EXPECT_NE(engine->inq_mask(Beautifier3::MASK_SKIN), nullptr);
        EXPECT_EQ(engine->inq_mask(Beautifier3::MASK_HAIR) != nullptr, c.hair_present);
        const ZGeneralPixelMap* after = engine->inq_mask(Beautifier3::MASK_RESTORE);
        ASSERT_NE(after, nullptr);
        EXPECT_EQ(sample(after, 4, 3), c.restore_rebuilt ? 255 : 17);
        // Unmarked pixels are full in a kept mask as well as a rebuilt one, so this holds for
        // every case.
        EXPECT_EQ(sample(after, 0, 0), 255);
    }
}

TEST(Beautifier3ClientDataTest, RecalcFromParamsLowersTheLevelOfChangedParameters)
{
    Setting setting(true, 200);
    auto engine = std::make_unique<Beautifier3>();
    engine->set_image_to_process(photo(40, 30), nullptr);
    engine->reset_mask(true, 7);
    engine->commit_render_state(6);
    // clear_params makes every parameter differ from the last rendered ones
    // without looking at them.
    engine->clear_params();
    // Clearing the parameters does not touch the level; the comparison that lowers it happens in
    // recalc_from_params.
    EXPECT_EQ(engine->inq_render_level(), 6);
    engine->recalc_from_params();
    EXPECT_EQ(engine->inq_render_level(), 0);
    EXPECT_TRUE(engine->inq_stage_changed(0));
    EXPECT_TRUE(engine->inq_mask_changed(Beautifier3::MASK_SKIN));
    // The counters are not cleared after reset_mask here, so the one call is its own. The
    // recalculation flags the skin mask as changed but does not ask the finder for it again.
    EXPECT_EQ(skin_calls, 1) << "only the first build";
}

TEST(Beautifier3ClientDataTest, MaskHeightExtensionIsStored)
{
    auto engine = std::make_unique<Beautifier3>();
    EXPECT_EQ(engine->inq_mask_height_extension(), 0);
    // Negative values are stored as given, without clamping. The closing 0 shows that an earlier
    // value can be set back to the default.
    for (int v : {12, -3, 0}) {
        engine->set_mask_height_extension(v);
        EXPECT_EQ(engine->inq_mask_height_extension(), v);
    }
}
