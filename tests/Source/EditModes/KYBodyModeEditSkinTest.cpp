// The skin section on the fixture project: entering prepares the skin map,
// the retexturer and the brush controller; the sliders' mapping, merging
// and echoes; the tummy tuck greyed out over a belly without skin; the
// brush radii; strokes on both canvases as commands of one step each; the
// revert marking the project modified; the section switched off and on;
// every command undone and redone over the project streams; a seeded run
// of random strokes, moves, switches, undo and redo; the display made band
// by band with the layers' warp against the warp and the blend apart.
#include "BodySculpting/Estimation/PhotometricParameters.h"
#include "BodySculpting/Model/BodyModelFace.h"
#include "BodySculpting/Project/ImageData.h"
#include "HLXVisionLib/Base/VProcessUtilities.h"
#include "Source/Application/KYBodySignals.h"
#include "Source/Canvas/KYBodyCanvas.h"
#include "Source/Canvas/KYBodyCanvasViewManager.h"
#include "Source/Canvas/KYBodyDrawMovablePoint.h"
#include "Source/Canvas/VQImageDraw.h"
#include "Source/EditModes/CommandSkinApplyRetextureBrush.h"
#include "Source/EditModes/CommandSkinChooseBellyButtonReplacement.h"
#include "Source/EditModes/CommandSkinMarkupApplyBrush.h"
#include "Source/EditModes/CommandSkinMarkupMoveBellyButton.h"
#include "Source/EditModes/CommandSkinMoveSelectSkinSlider.h"
#include "Source/EditModes/CommandSkinMoveSmoothSkinSlider.h"
#include "Source/EditModes/CommandSkinMoveTuckBellySlider.h"
#include "Source/EditModes/CommandSkinRevertSkinBrushes.h"
#include "Source/EditModes/CommandSkinSectionOnOff.h"
#include "Source/Session/KYBodySession.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "ZLibrary/Image/ZMipMap.h"
#include "tests/Source/EditModes/SkinEditTestSupport.h"

#include <gtest/gtest.h>

#include <opencv2/photo.hpp>

#include <QKeyEvent>
#include <QSignalSpy>
#include <QUndoStack>

#include <functional>
#include <cstring>
#include <random>

using BodySculpting::SkinMap;
using HLXVisionLib::VPoint2D;
using skintest::SkinFixture;

namespace {

// The objects of the document's stream that the skin section writes:
// persons (the belly button), skin maps, photometric settings with the
// retexturer's section.
std::vector<std::vector<unsigned char>> skin_objects(const SkinFixture& f)
{
    const auto s = f.stream(false);
    return {sessiontest::payload_of(s, 0x1300), sessiontest::payload_of(s, 0x1603),
            sessiontest::payload_of(s, 0x1701)};
}

// Brushed bytes of the skin layer at an image point.
int brushed_at(const SkinMap* skin, double x, double y)
{
    const ZGeneralPixelMap* layer = skin->inq_p_skin_brushed_map();
    return layer->inq_row(layer->inq_height() - 1 - static_cast<int>(y))[static_cast<int>(x)];
}

}  // namespace

TEST(KYBodyModeEditSkinTest, EnteringPreparesTheSectionWithAddSkinAndBothCanvases)
{
    SkinFixture f;
    ASSERT_NE(f.skin, nullptr);
    ASSERT_NE(f.left, nullptr);
    EXPECT_TRUE(f.skin->inq_initialised());
    ASSERT_NE(f.skin_map(), nullptr);
    ASSERT_NE(f.retexturer(), nullptr);
    ASSERT_NE(f.controller(), nullptr);
    EXPECT_EQ(f.controller()->inq_current_tool(), SKIN_TOOL_ADD_SKIN);
    EXPECT_EQ(f.left->inq_skin_brush_controller(), f.controller());
    EXPECT_FALSE(f.skin->inq_show_skeleton());
    EXPECT_FALSE(f.skin->inq_show_curves());
    EXPECT_EQ(f.skin->inq_default_canvas_visibility(), HLXVisionLib::VString("BOTH_CANVASES"));
    EXPECT_EQ(f.main()->inq_left_mode(), f.left);
    EXPECT_TRUE(f.person()->inq_belly_button().inq_is_set());
    // The left overlay shows the thresholded skin map.
    ASSERT_FALSE(f.left->inq_display_image().isNull());
    EXPECT_EQ(f.left->inq_display_image().width(), editmodestest::picture_width);
    EXPECT_EQ(f.left->inq_display_image().color(200), qRgba(255, 0, 0, 100));
    ASSERT_NE(f.skin->inq_retextured_display_map(), nullptr);
}

TEST(KYBodyModeEditSkinTest, SelectSkinSliderMapsToTheThresholdAndOneDragIsOneStep)
{
    SkinFixture f;
    ASSERT_NE(f.skin, nullptr);
    struct Case { double slider; int threshold; };
    for (const Case c : {Case{1.0, 0}, Case{0.0, 255}, Case{0.5, 127}}) {
        SCOPED_TRACE(c.slider);
        f.skin->slider_changed("skin_select_slider", c.slider);
        EXPECT_EQ(f.skin_map()->threshold, c.threshold);
    }
    // The three moves merged into one step, whose undo restores the start.
    EXPECT_EQ(f.stack()->count(), 1);
    f.stack()->undo();
    EXPECT_EQ(f.skin_map()->threshold, 128);
    f.stack()->redo();
    EXPECT_EQ(f.skin_map()->threshold, 127);
    // From 0.5 to 0.2 after another command: one more step, undone to 127.
    f.skin->slider_changed("smooth_skin", 0.4);
    f.skin->slider_changed("skin_select_slider", 0.3);
    f.skin->slider_changed("skin_select_slider", 0.2);
    EXPECT_EQ(f.stack()->count(), 3);
    EXPECT_EQ(f.skin_map()->threshold, 204);
    f.stack()->undo();
    EXPECT_EQ(f.skin_map()->threshold, 127);
    EXPECT_DOUBLE_EQ(f.person()->inq_photometric_parameters()->skin_smooth_weight, 0.4);
}

TEST(KYBodyModeEditSkinTest, ValuesSentToQmlNeverComeBackAsCommands)
{
    SkinFixture f;
    ASSERT_NE(f.skin, nullptr);
    // QML answering every value it is sent, as its controls do.
    QObject::connect(f.skin, &KYBodyModeEditSkin::setSlider, [&](QString name, double v) {
        f.skin->slider_changed(name, v);
    });
    QObject::connect(f.skin, &KYBodyModeEditSkin::setCurrentTool, [&](QString name) { f.skin->set_tool(name); });
    QObject::connect(f.main()->inq_signals(), &KYBodySignals::setSectionOn, [&](QString name, bool on) {
        if (name == "skin")
            f.skin->set_section_on_from_qml(on);
    });
    f.skin->slider_changed("smooth_skin", 0.7);
    f.skin->slider_changed("tuck_belly", 0.3);
    EXPECT_EQ(f.stack()->count(), 2);
    f.stack()->undo();
    f.stack()->undo();
    f.stack()->redo();
    EXPECT_EQ(f.stack()->count(), 2);
    EXPECT_EQ(f.stack()->index(), 1);
    f.skin->set_section_on_from_qml(false);
    EXPECT_EQ(f.stack()->count(), 2);  // the redo was dropped by the push
    EXPECT_FALSE(f.skin->inq_is_section_on());
    // Entering again sends every value: nothing is pushed.
    const int before = f.stack()->count();
    f.enter("EDIT_SHAPE");
    const int after_shape = f.stack()->count();
    f.enter("EDIT_SKIN");
    EXPECT_EQ(f.stack()->count(), after_shape);
    EXPECT_GE(after_shape, before);
}

TEST(KYBodyModeEditSkinTest, ABellyWithoutSkinGreysTheTummyTuckOutAndBringsItBackWithItsValue)
{
    SkinFixture f;
    ASSERT_NE(f.skin, nullptr);
    ASSERT_NE(f.retexturer(), nullptr);
    const ZGeneralPixelMap* layer = f.skin_map()->inq_p_skin_brushed_map();
    const ZIntRect belly = f.retexturer()->inq_intersection_with_belly(layer->inq_irect(), false);
    ASSERT_FALSE(belly.inq_is_null());
    auto paint_belly = [&](unsigned char brushed) {
        ZGeneralPixelMap value(belly.inq_width(), belly.inq_height(), zpf_y8);
        value.fill(brushed);
        f.skin_map()->set_brushed_skin_map(&value, belly);
        f.skin->update_tuck_belly_slider_state();
    };
    QSignalSpy enabled(f.main()->inq_signals(), &KYBodySignals::setSliderEnabled);
    paint_belly(127);  // skin everywhere
    f.skin->slider_changed("tuck_belly", 0.6);
    ASSERT_EQ(f.stack()->count(), 1);
    paint_belly(0);  // no skin
    EXPECT_FALSE(f.skin->inq_tuck_belly_enabled());
    EXPECT_EQ(f.person()->inq_photometric_parameters()->replace_belly_opacity, 0.0);
    EXPECT_EQ(f.stack()->count(), 1);
    ASSERT_GE(enabled.count(), 1);
    EXPECT_EQ(enabled.last().at(0).toString(), QString("tuck_belly"));
    EXPECT_FALSE(enabled.last().at(1).toBool());
    // 25 brushed is a skin value of 100: back, with the remembered 0.6.
    paint_belly(64 + 25);
    EXPECT_TRUE(f.skin->inq_tuck_belly_enabled());
    EXPECT_DOUBLE_EQ(f.person()->inq_photometric_parameters()->replace_belly_opacity, 0.6);
    EXPECT_TRUE(enabled.last().at(1).toBool());
    EXPECT_EQ(f.stack()->count(), 1);
}

TEST(KYBodyModeEditSkinTest, BrushRadiiFollowTheFaceWidthAndNeverFallBelowTwoPixels)
{
    SkinFixture f;
    ASSERT_NE(f.skin, nullptr);
    const double face = f.project()->inq_body_model(0)->inq_face()->inq_face_rect().width;
    ASSERT_GT(face, 0.0);
    struct Case { const char* tool; double size; };
    for (const Case c : {Case{"add skin", 0.0}, Case{"burn", 0.5}, Case{"restore", -1.0}, Case{"dodge", 1.0}}) {
        SCOPED_TRACE(c.tool);
        f.skin->set_tool(c.tool);
        f.skin->set_tool_radius(c.tool, c.size);
        EXPECT_DOUBLE_EQ(f.controller()->inq_current_radius(), std::max(2.0, face * 0.5 * (c.size + 1.0) * 0.5));
    }
    // Detector size and strength clamp to [0, 1]; the opposite button follows.
    QSignalSpy strength(f.skin, &KYBodyModeEditSkin::setToolStrength);
    f.skin->set_tool("add skin");
    f.skin->set_tool_detector_size("add skin", 1.7);
    EXPECT_EQ(f.controller()->inq_current_detector_size(), 1.0);
    ASSERT_EQ(strength.count(), 1);
    EXPECT_EQ(strength.at(0).at(0).toString(), QString("remove skin"));
    f.skin->set_tool("burn");
    f.skin->set_tool_strength("burn", -0.5);
    EXPECT_EQ(f.controller()->inq_current_strength(), 0.0);
    EXPECT_EQ(strength.last().at(0).toString(), QString("dodge"));
}

TEST(KYBodyModeEditSkinTest, StrokesOnBothCanvasesAreOneStepEachAndUndoExactly)
{
    SkinFixture f;
    ASSERT_NE(f.skin, nullptr);
    const auto start = skin_objects(f);
    // "add skin" on the left canvas, off the face.
    f.skin->set_tool("add skin");
    f.skin->set_tool_radius("add skin", -0.5);
    const int untouched = brushed_at(f.skin_map(), 200, 500);
    ASSERT_EQ(untouched, 64);
    SkinFixture::stroke(f.left, {VPoint2D(200, 500), VPoint2D(210, 505), VPoint2D(220, 510)});
    ASSERT_EQ(f.stack()->count(), 1);
    EXPECT_GT(brushed_at(f.skin_map(), 210, 505), 64);
    EXPECT_LE(brushed_at(f.skin_map(), 210, 505), 127);
    EXPECT_EQ(brushed_at(f.skin_map(), 600, 100), 64);
    // "burn" on the right canvas darkens the retexturer's picture there.
    f.skin->set_tool("burn");
    f.skin->set_tool_strength("burn", 1.0);
    const ZGeneralPixelMap before(*f.retexturer()->inq_p_brushed_image());
    SkinFixture::stroke(f.skin, {VPoint2D(300, 300), VPoint2D(305, 300)});
    ASSERT_EQ(f.stack()->count(), 2);
    const ZGeneralPixelMap* after = f.retexturer()->inq_p_brushed_image();
    int darker = 0, lighter = 0;
    for (int y = 0; y < after->inq_height(); ++y)
        for (int b = 0; b < after->inq_width() * 4; ++b) {
            const int d = after->inq_row(y)[b] - before.inq_row(y)[b];
            darker += d < 0;
            lighter += d > 0;
        }
    EXPECT_GT(darker, 0);
    EXPECT_EQ(lighter, 0);
    f.stack()->undo();
    f.stack()->undo();
    EXPECT_EQ(skin_objects(f), start);
}

TEST(KYBodyModeEditSkinTest, RevertMarksTheProjectModifiedAndUndoBringsTheBrushesBack)
{
    SkinFixture f;
    ASSERT_NE(f.skin, nullptr);
    f.skin->set_tool("dodge");
    SkinFixture::stroke(f.skin, {VPoint2D(400, 400), VPoint2D(410, 400)});
    const auto brushed = skin_objects(f);
    f.session()->set_modified(false);
    f.skin->revert_skin_brushes();
    EXPECT_TRUE(f.session()->inq_modified());
    EXPECT_TRUE(f.skin_map()->find_brushed_rect().inq_is_null());
    EXPECT_TRUE(f.retexturer()->find_brushed_rect().inq_is_null());
    f.stack()->undo();
    EXPECT_EQ(skin_objects(f), brushed);
    // Nothing to revert: the project stays as it was.
    f.stack()->undo();
    f.session()->set_modified(false);
    f.skin->revert_skin_brushes();
    EXPECT_FALSE(f.session()->inq_modified());
}

// Two strokes far apart: the revert's rectangle spans the skin between
// them, whose smoothed layer is still the first (half-size) smoothing. The
// revert smooths its rectangle again from the photograph; its undo gives
// the smoothed layer back byte for byte, not the old pixels smoothed again
// at full size.
TEST(KYBodyModeEditSkinTest, RevertUndoGivesBackTheSmoothedLayerOfBefore)
{
    SkinFixture f;
    ASSERT_NE(f.retexturer(), nullptr);
    f.skin->set_tool("dodge");
    f.skin->set_tool_strength("dodge", 1.0);
    SkinFixture::stroke(f.skin, {VPoint2D(300, 300), VPoint2D(310, 300)});
    SkinFixture::stroke(f.skin, {VPoint2D(700, 650), VPoint2D(710, 650)});
    ASSERT_NE(f.retexturer()->inq_p_smoothed_image(), nullptr);
    const ZGeneralPixelMap before(*f.retexturer()->inq_p_smoothed_image());
    const ZGeneralPixelMap brushed(*f.retexturer()->inq_p_brushed_image());
    f.skin->revert_skin_brushes();
    f.stack()->undo();
    const ZGeneralPixelMap* after = f.retexturer()->inq_p_smoothed_image();
    ASSERT_EQ(after->inq_width(), before.inq_width());
    ASSERT_EQ(after->inq_height(), before.inq_height());
    long differing = 0;
    for (int y = 0; y < before.inq_height(); ++y)
        differing += std::memcmp(after->inq_row(y), before.inq_row(y), size_t(before.inq_row_bytes())) != 0;
    EXPECT_EQ(differing, 0) << "rows of the smoothed layer differing after the undo";
    const ZGeneralPixelMap* now = f.retexturer()->inq_p_brushed_image();
    for (int y = 0; y < brushed.inq_height(); ++y)
        ASSERT_EQ(std::memcmp(now->inq_row(y), brushed.inq_row(y), size_t(brushed.inq_row_bytes())), 0) << y;
}

TEST(KYBodyModeEditSkinTest, OffAndOnAgainRestoresEveryBrushedPixelTheValuesAndTheBellyBlur)
{
    SkinFixture f;
    ASSERT_NE(f.skin, nullptr);
    f.skin->set_tool("remove blemish");
    SkinFixture::stroke(f.skin, {VPoint2D(300, 420), VPoint2D(320, 430)});
    f.skin->set_tool("add skin");
    SkinFixture::stroke(f.left, {VPoint2D(150, 550), VPoint2D(160, 560)});
    f.skin->slider_changed("smooth_skin", 0.8);
    f.skin->slider_changed("tuck_belly", 0.5);
    f.skin->set_belly_button_combobox(2);
    const auto edited = skin_objects(f);
    f.skin->set_section_on_from_qml(false);
    EXPECT_FALSE(f.skin->inq_is_section_on());
    EXPECT_FALSE(f.left->inq_skin_map_overlay()->m_visible);
    EXPECT_EQ(f.person()->inq_photometric_parameters()->skin_smooth_weight, 0.0);
    EXPECT_EQ(f.person()->inq_photometric_parameters()->belly_button_choice, 0);
    EXPECT_TRUE(f.skin_map()->find_brushed_rect().inq_is_null());
    EXPECT_NE(skin_objects(f), edited);
    f.skin->set_section_on_from_qml(true);
    EXPECT_TRUE(f.skin->inq_is_section_on());
    EXPECT_EQ(skin_objects(f), edited);
    // Undoing both switches goes through off back to the edits.
    f.stack()->undo();
    EXPECT_TRUE(f.skin_map()->find_brushed_rect().inq_is_null());
    f.stack()->undo();
    EXPECT_EQ(skin_objects(f), edited);
}

// Every command of the section: pushed, undone and redone, the project's
// skin objects equal the states before and after byte for byte.
TEST(KYBodyModeEditSkinTest, EveryCommandUndoesAndRedoesToTheSameProjectStreams)
{
    SkinFixture f;
    ASSERT_NE(f.skin, nullptr);
    struct Case
    {
        const char* name;
        std::function<void(SkinFixture&)> act;
    };
    const std::vector<Case> cases = {
        {"markup brush", [](SkinFixture& s) {
             s.skin->set_tool("remove skin");
             SkinFixture::stroke(s.left, {VPoint2D(250, 450), VPoint2D(260, 455)});
         }},
        {"retexture brush", [](SkinFixture& s) {
             s.skin->set_tool("restore");
             SkinFixture::stroke(s.skin, {VPoint2D(300, 300), VPoint2D(302, 310)});
         }},
        {"smooth brush", [](SkinFixture& s) {
             s.skin->set_tool("smooth skin");
             SkinFixture::stroke(s.skin, {VPoint2D(350, 450), VPoint2D(352, 460)});
         }},
        {"select slider", [](SkinFixture& s) { s.skin->slider_changed("skin_select_slider", 0.8); }},
        {"smooth slider", [](SkinFixture& s) { s.skin->slider_changed("smooth_skin", 0.3); }},
        {"tuck slider", [](SkinFixture& s) { s.skin->slider_changed("tuck_belly", 0.4); }},
        {"belly button", [](SkinFixture& s) { s.skin->set_belly_button_combobox(1); }},
        {"move belly button", [](SkinFixture& s) {
             s.stack()->push(new CommandSkinMarkupMoveBellyButton(s.left, s.person(), VPoint2D(205, 330)));
         }},
        {"section off", [](SkinFixture& s) { s.skin->set_section_on_from_qml(false); }},
        {"section on", [](SkinFixture& s) { s.skin->set_section_on_from_qml(true); }},
        {"revert", [](SkinFixture& s) { s.skin->revert_skin_brushes(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The stack keeps ten steps: each case starts on an empty one.
        f.stack()->clear();
        const auto before = skin_objects(f);
        c.act(f);
        ASSERT_EQ(f.stack()->count(), 1);
        const auto after = skin_objects(f);
        EXPECT_NE(after, before);
        f.stack()->undo();
        EXPECT_EQ(skin_objects(f), before);
        f.stack()->redo();
        EXPECT_EQ(skin_objects(f), after);
    }
}

TEST(KYBodyModeEditSkinTest, ASeededRunOfStrokesMovesSwitchesUndoAndRedoStaysInsideTheMaps)
{
    SkinFixture f;
    ASSERT_NE(f.skin, nullptr);
    // Every step kept, so that undoing all of them must reach the start.
    ASSERT_EQ(f.stack()->count(), 0);
    f.stack()->setUndoLimit(0);
    const auto start = skin_objects(f);
    std::mt19937 rng(77);
    std::uniform_real_distribution<double> x(-60.0, editmodestest::picture_width + 60.0);
    std::uniform_real_distribution<double> y(-60.0, editmodestest::picture_height + 60.0);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const char* tools[] = {"add skin", "remove skin", "smooth skin", "remove blemish", "restore", "dodge", "burn"};
    for (int step = 0; step < 40; ++step) {
        const int what = static_cast<int>(rng() % 7);
        if (what <= 2) {
            const char* tool = tools[rng() % 7];
            f.skin->set_tool(tool);
            f.skin->set_tool_radius(tool, unit(rng) * 2.0 - 1.0);
            f.skin->set_tool_strength(tool, unit(rng));
            // Corners and edges included: dabs are clipped to the maps.
            const VPoint2D a(x(rng), y(rng));
            KYBodyModeBase* canvas = SkinBrushController::tool_code(tool) <= SKIN_TOOL_REMOVE_SKIN
                                         ? static_cast<KYBodyModeBase*>(f.left)
                                         : static_cast<KYBodyModeBase*>(f.skin);
            SkinFixture::stroke(canvas, {a, VPoint2D(a.x + 15, a.y + 9), VPoint2D(a.x + 30, a.y + 3)});
        } else if (what == 3) {
            const char* sliders[] = {"skin_select_slider", "smooth_skin", "tuck_belly"};
            f.skin->slider_changed(sliders[rng() % 3], unit(rng));
        } else if (what == 4) {
            f.skin->set_section_on_from_qml(!f.skin->inq_is_section_on());
        } else if (what == 5) {
            f.stack()->undo();
        } else {
            f.stack()->redo();
        }
    }
    // Whatever is on the stack now is the end state; undone to the start
    // and redone, the streams come back each time.
    while (f.stack()->canRedo())
        f.stack()->redo();
    const auto end = skin_objects(f);
    EXPECT_GT(f.stack()->count(), 5);
    while (f.stack()->canUndo())
        f.stack()->undo();
    EXPECT_EQ(skin_objects(f), start);
    EXPECT_TRUE(f.skin->inq_is_section_on());
    while (f.stack()->canRedo())
        f.stack()->redo();
    EXPECT_EQ(skin_objects(f), end);
}

TEST(KYBodyModeEditSkinTest, TheBeforeAfterAnimationShowsTheRetouchedPicture)
{
    SkinFixture f;
    ASSERT_NE(f.skin, nullptr);
    f.skin->set_tool("burn");
    f.skin->set_tool_strength("burn", 1.0);
    SkinFixture::stroke(f.skin, {VPoint2D(700, 300), VPoint2D(720, 300)});
    const BodySculpting::ImageData* data = f.project()->inq_image_data();
    const ZGeneralPixelMap* original = data->inq_p_original_image_z();
    // Through the controller's action, as the toolbar starts it: the
    // animation's "after" is the picture with the skin retouching.
    f.main()->startOrStopAnimation();
    EXPECT_TRUE(f.skin->inq_animation_running());
    const ZGeneralPixelMap* retextured = data->inq_p_retextured_image();
    ASSERT_NE(retextured, nullptr);
    const int row = original->inq_height() - 1 - 300;
    int darker = 0;
    for (int x = 700; x <= 720; ++x)
        darker += retextured->inq_row(row)[4 * x + 1] < original->inq_row(row)[4 * x + 1];
    EXPECT_GT(darker, 15);
    f.main()->startOrStopAnimation();
    EXPECT_FALSE(f.skin->inq_animation_running());
}

// A synthetic skin patch with a dark dot in the retexturer's layer, away
// from the person: a "remove blemish" dab on the dot fills it to the
// surround, as cv::inpaint (Telea) fills the same brushed disc.
TEST(KYBodyModeEditSkinTest, RemovingABlemishFillsItAsOpenCvInpaintDoes)
{
    SkinFixture f;
    ASSERT_NE(f.retexturer(), nullptr);
    const int x0 = 760, y0 = 60, n = 96;  // image coordinates of the patch
    const int h = f.project()->inq_image_data()->inq_original_image_height();
    const ZIntRect rect(ZIntVector2(x0, h - y0 - n), n, n);
    ZGeneralPixelMap patch(n, n, zpf_bgra8);
    std::mt19937 rng(5);
    for (int r = 0; r < n; ++r)
        for (int x = 0; x < n; ++x) {
            unsigned char* p = patch.inq_row(r) + 4 * x;
            const int noise = static_cast<int>(rng() % 3) - 1;
            p[0] = static_cast<unsigned char>(120 + x / 12 + noise);
            p[1] = static_cast<unsigned char>(150 + r / 12 + noise);
            p[2] = static_cast<unsigned char>(205 + noise);
            p[3] = 255;
            const int dx = x - n / 2, dy = r - n / 2;
            if (dx * dx + dy * dy <= 9) {
                p[0] = 40;
                p[1] = 50;
                p[2] = 70;
            }
        }
    f.retexturer()->set_brushed_rect(&patch, rect);
    const VPoint2D dot(x0 + n / 2, y0 + n - 1 - n / 2);
    f.skin->set_tool("remove blemish");
    f.skin->set_tool_strength("remove blemish", 1.0);
    // A dab of radius 9: its filled disc (b >= 128) reaches 7.6 pixels, over
    // the dot even with the pointer's whole-pixel rounding, and its whole
    // reach stays inside the ring measured around the dot.
    const double face = f.project()->inq_body_model(0)->inq_face()->inq_face_rect().width;
    f.skin->set_tool_radius("remove blemish", 4.0 * 9.0 / face - 1.0);
    ASSERT_NEAR(f.controller()->inq_current_radius(), 9.0, 1e-9);
    SkinFixture::stroke(f.skin, {dot});
    ASSERT_EQ(f.stack()->count(), 1);
    const auto* command = dynamic_cast<const CommandSkinApplyRetextureBrush*>(f.stack()->command(0));
    ASSERT_NE(command, nullptr);

    // The stroke's mask over the patch and OpenCV's fill of it.
    const ZIntRect roi = command->inq_roi();
    cv::Mat mask(n, n, CV_8UC1, cv::Scalar(0));
    for (int r = 0; r < roi.inq_height(); ++r)
        for (int x = 0; x < roi.inq_width(); ++x) {
            const int pr = roi.y0 + r - rect.y0, px = roi.x0 + x - rect.x0;
            if (pr >= 0 && pr < n && px >= 0 && px < n && command->inq_brush()->inq_row(r)[x] >= 128)
                mask.at<unsigned char>(n - 1 - pr, px) = 255;
        }
    // The dab covers the dot.
    for (int y = -3; y <= 3; ++y)
        for (int x = -3; x <= 3; ++x)
            if (x * x + y * y <= 9) {
                ASSERT_EQ(mask.at<unsigned char>(n - 1 - n / 2 + y, n / 2 + x), 255) << x << "," << y;
            }
    cv::Mat before(n, n, CV_8UC4);
    for (int r = 0; r < n; ++r)
        std::memcpy(before.ptr(n - 1 - r), patch.inq_row(r), 4 * n);
    cv::Mat bgr, painted;
    cv::cvtColor(before, bgr, cv::COLOR_BGRA2BGR);
    cv::inpaint(bgr, mask, painted, 3, cv::INPAINT_TELEA);

    const ZGeneralPixelMap* layer = f.retexturer()->inq_p_brushed_image();
    auto grey_ours = [&](int x, int y) {
        const unsigned char* p = layer->inq_row(h - 1 - (y0 + y)) + 4 * (x0 + x);
        return (p[0] + p[1] + p[2]) / 3.0;
    };
    auto grey_cv = [&](int x, int y) {
        const cv::Vec3b p = painted.at<cv::Vec3b>(y, x);
        return (p[0] + p[1] + p[2]) / 3.0;
    };
    double ours = 0, reference = 0, ring = 0;
    int nd = 0, nr = 0;
    const int c = n / 2;
    for (int y = c - 20; y <= c + 20; ++y)
        for (int x = c - 20; x <= c + 20; ++x) {
            const int d2 = (x - c) * (x - c) + (y - (n - 1 - c)) * (y - (n - 1 - c));
            if (d2 <= 9) {
                ours += grey_ours(x, y);
                reference += grey_cv(x, y);
                ++nd;
            } else if (d2 >= 289 && d2 <= 400) {
                ring += grey_ours(x, y);
                ++nr;
            }
        }
    ours /= nd;
    reference /= nd;
    ring /= nr;
    EXPECT_NEAR(ours, ring, 3.0);
    EXPECT_NEAR(reference, ring, 3.0);
    f.stack()->undo();
    EXPECT_LT(grey_ours(c, n - 1 - c), 60.0);
}

// A 16-bit photograph: every tool on both canvases and the three sliders
// work on 16-bit layers, and undoing them all gives the first project
// streams back.
TEST(KYBodyModeEditSkinTest, SixteenBitPhotographsBrushAndUndoToTheSameStreams)
{
    editmodestest::EditModesFixture f(true);
    const std::string path = sessiontest::write_picture(f.dir, "deep.png", editmodestest::picture_width,
                                                        editmodestest::picture_height, true);
    auto project = std::make_unique<BodySculpting::BodyModelProject>(HLXVisionLib::VString(path.c_str()));
    ASSERT_EQ(project->inq_image_data()->inq_p_original_image_z()->inq_pixelformat(), zpf_bgra16);
    auto person = editmodestest::fixture_person(true);
    ASSERT_TRUE(project->add_new_body(person.get()));
    project->initialise_warped_body_models(false);
    f.session()->set_project(std::move(project));
    f.session()->set_current_body_index(0);
    auto* skin = qobject_cast<KYBodyModeEditSkin*>(f.enter("EDIT_SKIN"));
    ASSERT_NE(skin, nullptr);
    ASSERT_NE(skin->inq_image_retexturer(), nullptr);
    ASSERT_EQ(skin->inq_image_retexturer()->inq_p_brushed_image()->inq_pixelformat(), zpf_bgra16);
    auto objects = [&f]() {
        const auto s = f.stream(false);
        return std::vector<std::vector<unsigned char>>{sessiontest::payload_of(s, 0x1603),
                                                       sessiontest::payload_of(s, 0x1701)};
    };
    const auto start = objects();
    const char* tools[] = {"add skin", "remove skin", "smooth skin", "remove blemish", "restore", "dodge", "burn"};
    for (int i = 0; i < 7; ++i) {
        skin->set_tool(tools[i]);
        skin->set_tool_strength(tools[i], 0.7);
        KYBodyModeBase* canvas = i < 2 ? static_cast<KYBodyModeBase*>(skin->inq_skin_markup_mode())
                                       : static_cast<KYBodyModeBase*>(skin);
        const VPoint2D a(300 + 60 * i, 250 + 40 * i);
        SkinFixture::stroke(canvas, {a, VPoint2D(a.x + 12, a.y + 5)});
    }
    skin->slider_changed("smooth_skin", 0.6);
    ASSERT_EQ(f.stack()->count(), 8);
    const auto edited = objects();
    EXPECT_NE(edited, start);
    while (f.stack()->canUndo())
        f.stack()->undo();
    EXPECT_EQ(objects(), start);
    while (f.stack()->canRedo())
        f.stack()->redo();
    EXPECT_EQ(objects(), edited);
}

// Markup revisited: no change keeps everything; a changed skeleton resets
// the person's photometric settings and the retexturer's brushing, and the
// section is prepared again with a controller both canvases share.
TEST(KYBodyModeEditSkinTest, ReinitialisingAfterMarkupResetsTheSettingsAndMakesTheControllerAgain)
{
    SkinFixture f;
    ASSERT_NE(f.skin, nullptr);
    f.skin->slider_changed("smooth_skin", 0.6);
    f.skin->set_tool("dodge");
    SkinFixture::stroke(f.skin, {VPoint2D(500, 400), VPoint2D(510, 400)});
    ASSERT_FALSE(f.retexturer()->find_brushed_rect().inq_is_null());
    EXPECT_TRUE(f.skin->reinitialise_if_necessary(false, false, false, false, false));
    EXPECT_DOUBLE_EQ(f.person()->inq_photometric_parameters()->skin_smooth_weight, 0.6);
    EXPECT_EQ(f.controller()->inq_current_tool(), SKIN_TOOL_DODGE);

    EXPECT_TRUE(f.skin->reinitialise_if_necessary(false, false, true, false, false));
    EXPECT_TRUE(f.skin->inq_initialised());
    EXPECT_EQ(f.person()->inq_photometric_parameters()->skin_smooth_weight, 0.0);
    EXPECT_TRUE(f.retexturer()->find_brushed_rect().inq_is_null());
    ASSERT_NE(f.controller(), nullptr);
    EXPECT_EQ(f.controller()->inq_current_tool(), SKIN_TOOL_ADD_SKIN);
    EXPECT_EQ(f.left->inq_skin_brush_controller(), f.controller());
    // The new controller brushes.
    SkinFixture::stroke(f.left, {VPoint2D(600, 560), VPoint2D(610, 560)});
    EXPECT_FALSE(f.skin_map()->find_brushed_rect().inq_is_null());
}

// A picture without people: the section opens, shows the picture, and its
// controls and strokes change nothing and push nothing.
TEST(KYBodyModeEditSkinTest, APictureWithoutPeopleOpensAndIgnoresEveryControl)
{
    sessiontest::SessionFixture f;
    f.session()->set_project(std::make_unique<BodySculpting::BodyModelProject>(
        HLXVisionLib::VImage(editmodestest::fixture_picture(), false)));
    f.main()->goto_right_mode(QStringLiteral("EDIT_SKIN"), true);
    f.main()->new_canvas_image(f.items->right, HLXVisionLib::VRect());
    auto* skin = qobject_cast<KYBodyModeEditSkin*>(f.main()->inq_right_mode());
    ASSERT_NE(skin, nullptr);
    EXPECT_EQ(skin->inq_skin_brush_controller(), nullptr);
    skin->slider_changed("smooth_skin", 0.5);
    skin->slider_changed("skin_select_slider", 0.2);
    skin->set_belly_button_combobox(2);
    skin->set_tool("burn");
    skin->set_tool_radius("burn", 0.3);
    skin->revert_skin_brushes();
    SkinFixture::stroke(skin, {VPoint2D(100, 100), VPoint2D(120, 110)});
    SkinFixture::stroke(skin->inq_skin_markup_mode(), {VPoint2D(100, 100), VPoint2D(120, 110)});
    EXPECT_EQ(f.main()->inq_undo_stack()->count(), 0);
    skin->update_canvas_image();
    skin->draw();
}

// Retouched pixels without a brushed skin value (the tuck layer edited
// directly): the revert takes them back to the original and its undo
// restores them.
TEST(KYBodyModeEditSkinTest, RevertUndoRestoresRetouchedPixelsThatHaveNoBrushedSkinValue)
{
    SkinFixture f;
    ASSERT_NE(f.retexturer(), nullptr);
    ZGeneralPixelMap patch(20, 12, zpf_bgra8);
    patch.fill(static_cast<unsigned char>(90));
    f.retexturer()->set_brushed_rect(&patch, ZIntRect(ZIntVector2(820, 600), 20, 12));
    ASSERT_TRUE(f.skin_map()->find_brushed_rect().inq_is_null());
    const auto brushed = skin_objects(f);
    f.skin->revert_skin_brushes();
    EXPECT_TRUE(f.retexturer()->find_brushed_rect().inq_is_null());
    EXPECT_NE(skin_objects(f), brushed);
    f.stack()->undo();
    EXPECT_EQ(skin_objects(f), brushed);
}

// The zoom keys zoom the skin section's canvases once, as in any other
// section, though the left canvas's mode sees the keys first.
TEST(KYBodyModeEditSkinTest, AZoomKeyZoomsOnce)
{
    SkinFixture f;
    ASSERT_NE(f.skin, nullptr);
    KYBodyCanvasViewManager* views = f.main()->inq_view_manager();
    auto zoomed_width = [&](KYBodyModeBase* mode) {
        views->set_to_picture();
        f.items->right->inq_canvas()->animate_transform_end();
        const double before = f.items->right->inq_canvas()->inq_view_rect().width;
        QKeyEvent plus(QEvent::KeyPress, Qt::Key_Plus, Qt::NoModifier, QStringLiteral("+"));
        mode->key_press(&plus);
        f.items->right->inq_canvas()->animate_transform_end();
        return f.items->right->inq_canvas()->inq_view_rect().width / before;
    };
    const double skin = zoomed_width(f.skin);
    KYBodyModeBase* shape = f.enter("EDIT_SHAPE");
    ASSERT_NE(shape, nullptr);
    const double once = zoomed_width(shape);
    EXPECT_LT(once, 0.99);
    EXPECT_NEAR(skin, once, 1e-6);
}

// Asking for the state the section is in pushes nothing: an "on" while on
// would put an older switch-off's snapshot over the newer edits.
TEST(KYBodyModeEditSkinTest, ASwitchToTheStateTheSectionIsInPushesNothing)
{
    SkinFixture f;
    ASSERT_NE(f.skin, nullptr);
    f.skin->set_section_on_from_qml(false);
    f.skin->set_section_on_from_qml(true);
    ASSERT_EQ(f.stack()->count(), 2);
    f.skin->slider_changed("smooth_skin", 0.5);
    const auto edited = skin_objects(f);
    f.skin->set_section_on_from_qml(true);
    EXPECT_EQ(f.stack()->count(), 3);
    EXPECT_EQ(skin_objects(f), edited);
    f.skin->set_section_on_from_qml(false);
    f.skin->set_section_on_from_qml(false);
    EXPECT_EQ(f.stack()->count(), 4);
}

// The display after a canvas change and after brushes on both canvases is
// made band by band as the layers' one pass draws them; it must be the
// display the composition gives from the same warped layers after the
// pass (the photograph copied, the layers blended over it, the effects),
// whatever the display held before, at one thread and several. The blend
// must have changed the photograph.
TEST(KYBodyModeEditSkinTest, TheDisplayMadeBandByBandIsTheOneComposedAfterTheWarp)
{
    for (const int n : {1, 4}) {
        SCOPED_TRACE(testing::Message() << n << " threads");
        const int threads = HLXVisionLib::VInqMaxThreads();
        HLXVisionLib::VSetThreadNumber(static_cast<unsigned int>(n));
        SkinFixture f;
        ASSERT_NE(f.skin, nullptr);
        f.skin->slider_changed("smooth_skin", 0.8);
        auto bytes = [](const ZGeneralPixelMap* m) {
            std::vector<unsigned char> out;
            for (int y = 0; y < m->inq_height(); ++y)
                out.insert(out.end(), m->inq_row(y), m->inq_row(y) + m->inq_row_bytes());
            return out;
        };
        const std::vector<std::function<void(SkinFixture&)>> steps = {
            [](SkinFixture& s) { s.skin->update_canvas_image(); },
            [](SkinFixture& s) {
                s.skin->set_tool("smooth skin");
                SkinFixture::stroke(s.skin, {VPoint2D(350, 450), VPoint2D(352, 460)});
            },
            [](SkinFixture& s) {
                s.skin->set_tool("remove skin");
                SkinFixture::stroke(s.left, {VPoint2D(250, 450), VPoint2D(260, 455)});
            },
        };
        for (size_t k = 0; k < steps.size(); ++k) {
            SCOPED_TRACE(testing::Message() << "step " << k);
            // The display's old bytes must not show through.
            if (ZGeneralPixelMap* old = const_cast<ZGeneralPixelMap*>(f.skin->inq_retextured_display_map()))
                for (int y = 0; y < old->inq_height(); ++y)
                    std::memset(old->inq_row(y), 0x5A, static_cast<size_t>(old->inq_row_bytes()));
            steps[k](f);
            const ZGeneralPixelMap* display = f.skin->inq_retextured_display_map();
            ASSERT_NE(display, nullptr);
            const std::vector<unsigned char> banded = bytes(display);
            f.skin->update_warped_retextured();
            ASSERT_EQ(display, f.skin->inq_retextured_display_map());
            EXPECT_EQ(banded, bytes(display));
            const ZGeneralPixelMap* warped = f.project()->inq_image_data()->inq_p_warped_image();
            ASSERT_NE(warped, nullptr);
            EXPECT_NE(banded, bytes(warped));
        }
        HLXVisionLib::VSetThreadNumber(static_cast<unsigned int>(threads));
    }
}
