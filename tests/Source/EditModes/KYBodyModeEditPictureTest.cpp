// The picture section's mode and its two commands: the names both ways,
// what entering sends to QML, one merged command per drag, the section
// switched off and on with the kept adjustments, the canvas layout handed
// to the other sections on leaving, the rebuild after the before/after
// animation, the picture shown while open against the one baked in on
// leaving (scikit-image's astronaut.png), undo and redo over the project
// stream, and, under Xvfb, black & white over the right canvas of the
// edit sections' fixture project.
#include "Source/EditModes/KYBodyModeEditPicture.h"

#include "BodySculpting/Manipulation/ImageGlobalEffects.h"
#include "BodySculpting/Manipulation/ImageManipulator.h"
#include "BodySculpting/Project/BodyModelProject.h"
#include "BodySculpting/Project/ImageData.h"
#include "HLXVisionLib/Image/VImage.h"
#include "Source/Application/KYBodySignals.h"
#include "Source/Canvas/KYBodyCanvasViewManager.h"
#include "Source/Canvas/KYBodyImageCanvas.h"
#include "Source/Canvas/VQCanvas.h"
#include "Source/EditModes/CommandPictureMoveSlider.h"
#include "Source/EditModes/CommandPictureSectionOnOff.h"
#include "Source/EditModes/KYBodyEditCommandIds.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "tests/Source/EditModes/EditModesTestSupport.h"
#include "tests/Source/Modes/ModeTestSupport.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QKeyEvent>
#include <QQuickWindow>
#include <QTest>
#include <QUndoStack>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

using BodySculpting::AdjustmentType;
using BodySculpting::ImageGlobalEffects;
using BodySculpting::ImageGlobalEffectsParameters;
using HLXVisionLib::VPoint2D;
using HLXVisionLib::VRect;
using HLXVisionLib::VString;

namespace {

// The adjustment names by code, as the section's table gives them.
const char* const table_names[12] = {"temperature", "tint",      "exposure", "auto_levels",
                                     "contrast",    "vibrance",  "saturation", "grayscale",
                                     "sepia",       "exposure_recovery", "fill_light", "blacks"};

// The QML start value of each code: the centre, or the left end for auto
// levels, black & white and sepia.
double start_value(int code)
{
    return code == 3 || code == 7 || code == 8 ? 0.0 : 0.5;
}

AdjustmentType type(int code)
{
    return static_cast<AdjustmentType>(code);
}

// A controller with a picture (of people or not) in the picture section,
// its canvas attached.
struct PictureFixture
{
    modetest::MainFixture f;
    std::unique_ptr<modetest::CanvasItems> items = f.connect_items();
    KYBodyModeEditPicture* mode = nullptr;

    explicit PictureFixture(bool open = true, int w = 400, int h = 300)
    {
        mode = qobject_cast<KYBodyModeEditPicture*>(f.main->inq_mode(QStringLiteral("EDIT_PICTURE")));
        if (open) {
            f.open_picture(w, h);
            enter();
        }
    }
    void enter()
    {
        f.main->goto_right_mode(QStringLiteral("EDIT_PICTURE"), true);
        f.main->new_canvas_image(items->right, VRect());
    }
    QUndoStack* stack() const { return f.main->inq_undo_stack(); }
    ImageGlobalEffects* effects() const { return f.main->inq_image_manipulator()->inq_image_global_effects(); }
    BodySculpting::ImageData* data() const { return f.main->inq_session()->inq_project()->inq_image_data(); }
    QImage shown() const { return items->right_image->inq_pixmap().toImage(); }
};

// Largest difference of any channel between two pictures of one size; 256
// when the sizes differ.
int largest_difference(const QImage& a, const QImage& b)
{
    if (a.size() != b.size() || a.isNull())
        return 256;
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    int worst = 0;
    for (int r = 0; r < x.height(); ++r)
        for (int c = 0; c < x.width(); ++c) {
            const QRgb p = x.pixel(c, r), q = y.pixel(c, r);
            worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                              std::abs(qBlue(p) - qBlue(q))});
        }
    return worst;
}

}  // namespace

TEST(KYBodyModeEditPictureTest, NamesAndCodesBothWays)
{
    for (int code = 0; code < 12; ++code) {
        SCOPED_TRACE(code);
        EXPECT_EQ(KYBodyModeEditPicture::inq_slider_name(type(code)), QLatin1String(table_names[code]));
        EXPECT_EQ(KYBodyModeEditPicture::inq_adjustment_type(QLatin1String(table_names[code])), code);
        // The adjustments' own control names agree.
        EXPECT_STREQ(BodySculpting::EditableAdjustement::inq_control_name(type(code)), table_names[code]);
    }
    // Names are exact: anything else is auto levels.
    for (const char* other : {"Contrast", "", "blacks ", "black & white", "default"})
        EXPECT_EQ(KYBodyModeEditPicture::inq_adjustment_type(QLatin1String(other)),
                  BodySculpting::adjustment_auto_levels)
            << other;
    EXPECT_TRUE(KYBodyModeEditPicture::inq_slider_name(type(12)).isEmpty());
    EXPECT_TRUE(KYBodyModeEditPicture::inq_slider_name(type(-1)).isEmpty());
    EXPECT_EQ(CommandPictureMoveSlider(nullptr, type(2), 0.5, 0.6).id(), 13);
}

// Entering sends "EDIT_PICTURE" and the twelve positions in code order, for
// a project whose adjustments are not the defaults too, and QML's echo of
// them pushes nothing.
TEST(KYBodyModeEditPictureTest, EntrySendsTheSectionAndTheTwelvePositions)
{
    PictureFixture p(false);
    p.f.open_picture(400, 300);
    ImageGlobalEffects* effects = p.f.main->inq_image_manipulator()->inq_image_global_effects();
    ASSERT_NE(effects, nullptr);
    effects->set_parameter_slider(BodySculpting::adjustment_exposure, 0.7);
    effects->set_parameter_slider(BodySculpting::adjustment_grayscale, 0.3);
    auto goto_qml = modetest::spy(p.f.main->inq_signals(), &KYBodySignals::gotoQMLEditMode);
    auto sliders = modetest::spy(p.mode, &KYBodyModeEditPicture::setSlider);
    QObject::connect(p.mode, &KYBodyModeEditPicture::setSlider, p.mode,
                     [&](QString name, double value) { p.mode->slider_changed(name, value); });
    p.enter();
    ASSERT_EQ(p.f.main->inq_right_mode(), p.mode);
    ASSERT_EQ(goto_qml->count(), 1);
    EXPECT_EQ(std::get<0>(goto_qml->calls[0]), QStringLiteral("EDIT_PICTURE"));
    ASSERT_EQ(sliders->count(), 12);
    for (int code = 0; code < 12; ++code) {
        SCOPED_TRACE(code);
        EXPECT_EQ(std::get<0>(sliders->calls[code]), QLatin1String(table_names[code]));
        const double want = code == 2 ? 0.7 : code == 7 ? 0.3 : start_value(code);
        EXPECT_NEAR(std::get<1>(sliders->calls[code]), want, 1e-6);
    }
    EXPECT_EQ(p.stack()->count(), 0);
    EXPECT_FALSE(p.mode->inq_show_skeleton());
    EXPECT_FALSE(p.mode->inq_show_curves());
    EXPECT_TRUE(p.mode->inq_curve_overlays().empty());
    EXPECT_EQ(p.mode->inq_default_view_rect(), p.data()->inq_original_image_rect());
}

// One drag is one command; its undo puts the slider and the picture back;
// contrast then exposure are two.
TEST(KYBodyModeEditPictureTest, OneDragIsOneCommand)
{
    PictureFixture p;
    ASSERT_NE(p.mode, nullptr);
    const QImage before = p.shown();
    ASSERT_FALSE(before.isNull());
    auto sliders = modetest::spy(p.mode, &KYBodyModeEditPicture::setSlider);
    for (double v : {0.6, 0.7, 0.8})
        p.mode->slider_changed(QStringLiteral("contrast"), v);
    ASSERT_EQ(p.stack()->count(), 1);
    EXPECT_NEAR(p.effects()->inq_parameter_slider(BodySculpting::adjustment_contrast), 0.8, 1e-6);
    EXPECT_TRUE(p.f.main->inq_session()->inq_modified());
    EXPECT_GT(largest_difference(p.shown(), before), 10);
    const auto* command = dynamic_cast<const CommandPictureMoveSlider*>(p.stack()->command(0));
    ASSERT_NE(command, nullptr);
    EXPECT_NEAR(command->inq_old_position(), 0.5, 1e-6);
    EXPECT_NEAR(command->inq_new_position(), 0.8, 1e-6);

    p.stack()->undo();
    EXPECT_NEAR(p.effects()->inq_parameter_slider(BodySculpting::adjustment_contrast), 0.5, 1e-6);
    ASSERT_GT(sliders->count(), 0);
    EXPECT_EQ(std::get<0>(sliders->calls.back()), QStringLiteral("contrast"));
    EXPECT_NEAR(std::get<1>(sliders->calls.back()), 0.5, 1e-6);
    EXPECT_EQ(largest_difference(p.shown(), before), 0);

    p.mode->slider_changed(QStringLiteral("contrast"), 0.7);
    p.mode->slider_changed(QStringLiteral("exposure"), 0.6);
    p.mode->slider_changed(QStringLiteral("exposure"), 0.65);
    EXPECT_EQ(p.stack()->count(), 2);
    // A name outside the table moves auto levels.
    p.mode->slider_changed(QStringLiteral("brightness"), 0.4);
    EXPECT_EQ(p.stack()->count(), 3);
    EXPECT_NEAR(p.effects()->inq_parameter_slider(BodySculpting::adjustment_auto_levels), 0.4, 1e-6);
    // A value that is no number warns once and changes nothing.
    modetest::WarningRecorder warnings;
    p.mode->slider_changed(QStringLiteral("contrast"), std::nan(""));
    EXPECT_EQ(p.stack()->count(), 3);
    EXPECT_EQ(warnings.count(QStringLiteral("not a number")), 1);
    EXPECT_NEAR(p.effects()->inq_parameter_slider(BodySculpting::adjustment_contrast), 0.7, 1e-6);
}

// A move while the section is off switches it on; its undo switches it off
// again and puts the old position back.
TEST(KYBodyModeEditPictureTest, MoveWhileOffSwitchesTheSectionOn)
{
    PictureFixture p;
    auto section = modetest::spy(p.f.main->inq_signals(), &KYBodySignals::setSectionOn);
    p.mode->set_section_on_from_qml(false);
    ASSERT_EQ(p.stack()->count(), 1);
    EXPECT_FALSE(p.mode->inq_section_on());
    section->calls.clear();
    p.mode->slider_changed(QStringLiteral("tint"), 0.8);
    ASSERT_EQ(p.stack()->count(), 2);
    EXPECT_TRUE(p.mode->inq_section_on());
    ASSERT_EQ(section->count(), 1);
    EXPECT_EQ(std::get<0>(section->calls[0]), QStringLiteral("picture"));
    EXPECT_TRUE(std::get<1>(section->calls[0]));
    p.stack()->undo();
    EXPECT_FALSE(p.mode->inq_section_on());
    EXPECT_NEAR(p.effects()->inq_parameter_slider(BodySculpting::adjustment_tint), 0.5, 1e-6);
    ASSERT_EQ(section->count(), 2);
    EXPECT_FALSE(std::get<1>(section->calls[1]));
    // The section's echo of the state arrives while the mode is busy and
    // pushes nothing.
    QObject::connect(p.f.main->inq_signals(), &KYBodySignals::setSectionOn, p.mode,
                     [&](QString, bool on) { p.mode->set_section_on_from_qml(on); });
    p.stack()->redo();
    EXPECT_EQ(p.stack()->count(), 2);
    EXPECT_TRUE(p.mode->inq_section_on());
}

// Off shows the defaults and the plain picture and keeps the adjustments;
// on brings them back; undoing the off restores them and the set kept
// before it. An off while off changes nothing.
TEST(KYBodyModeEditPictureTest, OffAndOnWithTheKeptAdjustments)
{
    PictureFixture p;
    const QImage plain = p.shown();
    ImageGlobalEffectsParameters kept_before;
    kept_before.set_parameter_slider(BodySculpting::adjustment_blacks, 0.2);
    p.mode->set_kept_parameters(kept_before);
    p.mode->slider_changed(QStringLiteral("exposure"), 0.7);
    p.mode->slider_changed(QStringLiteral("sepia"), 0.4);
    const ImageGlobalEffectsParameters adjusted = p.effects()->inq_parameters();
    const QImage adjusted_picture = p.shown();
    ASSERT_GT(largest_difference(adjusted_picture, plain), 10);

    auto sliders = modetest::spy(p.mode, &KYBodyModeEditPicture::setSlider);
    p.mode->set_section_on_from_qml(false);
    ASSERT_EQ(p.stack()->count(), 3);
    EXPECT_TRUE(p.effects()->inq_parameters().inq_all_default());
    ASSERT_EQ(sliders->count(), 12);
    for (int code = 0; code < 12; ++code) {
        EXPECT_EQ(std::get<0>(sliders->calls[code]), QLatin1String(table_names[code]));
        EXPECT_NEAR(std::get<1>(sliders->calls[code]), start_value(code), 1e-6) << code;
    }
    EXPECT_EQ(largest_difference(p.shown(), plain), 0);
    EXPECT_TRUE(p.mode->inq_kept_parameters() == adjusted);

    // A second off (the header out of step) keeps what was kept.
    p.mode->set_section_on_from_qml(false);
    EXPECT_EQ(p.stack()->count(), 3);
    EXPECT_TRUE(p.mode->inq_kept_parameters() == adjusted);

    p.mode->set_section_on_from_qml(true);
    ASSERT_EQ(p.stack()->count(), 4);
    EXPECT_TRUE(p.effects()->inq_parameters() == adjusted);
    EXPECT_EQ(largest_difference(p.shown(), adjusted_picture), 0);

    p.stack()->undo();
    EXPECT_TRUE(p.effects()->inq_parameters().inq_all_default());
    EXPECT_FALSE(p.mode->inq_section_on());
    p.stack()->undo();
    EXPECT_TRUE(p.effects()->inq_parameters() == adjusted);
    EXPECT_TRUE(p.mode->inq_section_on());
    EXPECT_TRUE(p.mode->inq_kept_parameters() == kept_before);
    EXPECT_EQ(largest_difference(p.shown(), adjusted_picture), 0);
    p.stack()->redo();
    EXPECT_TRUE(p.mode->inq_kept_parameters() == adjusted);
    EXPECT_EQ(p.stack()->command(2)->id(), 14);
}

// Without a file, or before the mode has been entered, nothing is pushed;
// the section state is still recorded.
TEST(KYBodyModeEditPictureTest, NoFileOrNotEnteredPushesNothing)
{
    PictureFixture p(false);
    ASSERT_NE(p.mode, nullptr);
    EXPECT_FALSE(p.mode->init());
    p.mode->slider_changed(QStringLiteral("exposure"), 0.9);
    p.mode->set_section_on_from_qml(false);
    EXPECT_EQ(p.stack()->count(), 0);
    EXPECT_FALSE(p.mode->inq_section_on());
    p.mode->set_section_on_from_qml(true);
    p.mode->update_parameter_value(BodySculpting::adjustment_exposure, 0.9);
    p.mode->update_parameters_values(ImageGlobalEffectsParameters());

    p.f.open_picture(200, 150);
    p.mode->slider_changed(QStringLiteral("exposure"), 0.9);
    EXPECT_EQ(p.stack()->count(), 0);
    EXPECT_TRUE(p.mode->init());
    EXPECT_TRUE(p.f.main->inq_image_manipulator()->inq_has_image_global_effects());

    // Entered, then the project closed: the switches find no file.
    p.enter();
    p.f.main->inq_session()->set_project(nullptr);
    p.mode->slider_changed(QStringLiteral("exposure"), 0.9);
    p.mode->set_section_on_from_qml(false);
    EXPECT_EQ(p.stack()->count(), 0);
}

// Leaving hands the canvas layout to the tools and shape sections, and to
// the constraints and skin sections only when both canvases show.
TEST(KYBodyModeEditPictureTest, LeavingHandsTheCanvasLayoutOver)
{
    const struct {
        const char* shown;
        bool all_four;
    } cases[] = {{"BOTH_CANVASES", true}, {"RIGHT_CANVAS_ONLY", false}, {"LEFT_CANVAS_ONLY", false}};
    const char* others[] = {"EDIT_TOOLS", "EDIT_SHAPE", "EDIT_CONSTRAINTS", "EDIT_SKIN"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        PictureFixture p;
        for (const char* name : others) {
            auto* mode = qobject_cast<KYBodyModeBase*>(p.f.main->inq_mode(QLatin1String(name)));
            ASSERT_NE(mode, nullptr) << name;
            mode->set_canvas_visibility(VString("MARKER"));
        }
        p.f.main->inq_view_manager()->change_canvas_visibility(VString(c.shown));
        EXPECT_TRUE(p.mode->end_mode(VString("EDIT_SHAPE")));
        EXPECT_EQ(p.mode->inq_canvas_visibility(), VString(c.shown));
        for (int i = 0; i < 4; ++i) {
            auto* mode = qobject_cast<KYBodyModeBase*>(p.f.main->inq_mode(QLatin1String(others[i])));
            const VString want = i < 2 || c.all_four ? VString(c.shown) : VString("MARKER");
            EXPECT_EQ(mode->inq_canvas_visibility(), want) << others[i];
        }
    }
}

// Black & white at 1.0: the animation shows the picture with it baked in;
// the first canvas update after it rebuilds the picture without it, later
// ones do not rebuild it again.
TEST(KYBodyModeEditPictureTest, AfterTheAnimationThePictureIsRebuiltOnce)
{
    PictureFixture p;
    p.mode->slider_changed(QStringLiteral("grayscale"), 1.0);
    const ZGeneralPixelMap* original = p.data()->inq_p_original_image_z();
    auto pixel = [](const ZGeneralPixelMap* m, int x, int y) {
        const unsigned char* q = m->inq_pixel(x, y);
        return std::vector<int>{q[0], q[1], q[2]};
    };
    // The stripes are coloured.
    ASSERT_NE(pixel(original, 10, 10)[0], pixel(original, 10, 10)[2]);
    p.mode->start_animation();
    EXPECT_TRUE(p.mode->inq_effects_baked());
    ZGeneralPixelMap* retextured = p.data()->inq_p_retextured_image();
    ASSERT_NE(retextured, nullptr);
    const std::vector<int> grey = pixel(retextured, 10, 10);
    EXPECT_NEAR(grey[0], grey[1], 1);
    EXPECT_NEAR(grey[1], grey[2], 1);
    p.mode->stop_animation();
    p.mode->update_canvas_image();
    EXPECT_FALSE(p.mode->inq_effects_baked());
    retextured = p.data()->inq_p_retextured_image();
    EXPECT_EQ(pixel(retextured, 10, 10), pixel(original, 10, 10));
    // A mark in the retextured picture survives the next update.
    retextured->inq_pixel(10, 10)[0] = 1;
    p.mode->update_canvas_image();
    EXPECT_EQ(p.data()->inq_p_retextured_image()->inq_pixel(10, 10)[0], 1);
    // The right canvas still shows the adjusted view.
    const QImage shown = p.shown();
    const QRgb c = shown.pixel(shown.width() / 2, shown.height() / 2);
    EXPECT_NEAR(qRed(c), qGreen(c), 2);
    EXPECT_NEAR(qGreen(c), qBlue(c), 2);

    // The controller's before/after action reaches the section's own start.
    p.f.main->startOrStopAnimation();
    EXPECT_TRUE(p.mode->inq_animation_running());
    EXPECT_TRUE(p.mode->inq_effects_baked());
    p.f.main->startOrStopAnimation();
    EXPECT_FALSE(p.mode->inq_animation_running());
}

// "S" and "C" change nothing on the canvas; Return shows the unretouched
// picture while held.
TEST(KYBodyModeEditPictureTest, KeysOfTheOverlaysChangeNothing)
{
    PictureFixture p;
    p.mode->slider_changed(QStringLiteral("saturation"), 0.9);
    const QImage before = p.shown();
    auto enhanced = modetest::spy(p.f.main->inq_signals(), &KYBodySignals::setShowEnhanced);
    for (int key : {Qt::Key_S, Qt::Key_C}) {
        QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier);
        p.mode->key_press(&e);
    }
    EXPECT_EQ(largest_difference(p.shown(), before), 0);
    EXPECT_EQ(p.mode->inq_skeleton_overlay(), nullptr);
    EXPECT_EQ(p.mode->inq_face_overlay(), nullptr);
    QKeyEvent ret(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    p.mode->key_press(&ret);
    ASSERT_EQ(enhanced->count(), 1);
    EXPECT_FALSE(std::get<0>(enhanced->calls[0]));
}

// Coming back to the section shows the adjustments once, not over the
// picture they were baked into; the unwarped view shows none of them.
TEST(KYBodyModeEditPictureTest, ReenteringShowsTheAdjustmentsOnce)
{
    PictureFixture p;
    const QImage plain = p.shown();
    p.mode->slider_changed(QStringLiteral("exposure"), 0.75);
    p.mode->slider_changed(QStringLiteral("vibrance"), 0.8);
    const QImage adjusted = p.shown();
    ASSERT_GT(largest_difference(adjusted, plain), 10);
    ASSERT_TRUE(p.f.main->goto_right_mode(QStringLiteral("EDIT_SHAPE"), true));
    p.enter();
    p.mode->update_canvas_image();
    EXPECT_EQ(largest_difference(p.shown(), adjusted), 0);
    p.f.main->drawEditModeWarpedImage(false);
    EXPECT_EQ(largest_difference(p.shown(), plain), 0);
    p.f.main->drawEditModeWarpedImage(true);
    EXPECT_EQ(largest_difference(p.shown(), adjusted), 0);
}

// What the open section shows is what leaving bakes in: astronaut.png with
// seven adjustments, seen at one picture pixel a canvas pixel, against
// the retextured picture after leaving rendered for the same view.
TEST(KYBodyModeEditPictureTest, ShownWhileOpenEqualsBakedOnLeaving)
{
    const std::string path = std::string(KY_SKIMAGE_SAMPLES) + "/astronaut.png";
    HLXVisionLib::VImage astronaut{VString(path.c_str())};
    ASSERT_GT(astronaut.inq_width(), 0u) << path;
    PictureFixture p(false);
    p.f.main->inq_session()->set_project(std::make_unique<BodySculpting::BodyModelProject>(astronaut));
    p.enter();
    VQCanvas* canvas = p.items->right->inq_canvas();
    ASSERT_NE(canvas, nullptr);
    const int w = canvas->width(), h = canvas->height();
    // w x h picture pixels from (150, 100).
    p.f.main->inq_view_manager()->set_view_rect(CHANGED_BY_VIEW_MANAGER,
                                                VRect(VPoint2D(150 + w / 2.0, 100 + h / 2.0), w, h, 0.0));
    const VRect view = canvas->inq_view_rect();
    const struct {
        const char* name;
        double value;
    } moves[] = {{"exposure", 0.62}, {"contrast", 0.6},    {"saturation", 0.35}, {"temperature", 0.58},
                 {"auto_levels", 0.5}, {"sepia", 0.3},     {"blacks", 0.55}};
    for (const auto& m : moves)
        p.mode->slider_changed(QLatin1String(m.name), m.value);
    p.mode->update_canvas_image();
    const QImage shown = p.shown();
    ASSERT_EQ(shown.width(), w);

    ASSERT_TRUE(p.mode->end_mode(VString("EDIT_SHAPE")));
    BodySculpting::ImageManipulator* manipulator = p.f.main->inq_image_manipulator();
    manipulator->render_unwarped_image_for_display(VRect(VPoint2D(0, 0), VPoint2D(w, h)), 1.0, view, true);
    p.items->right_image->set_pixmap(p.data()->inq_p_unwarped_image(), 1.0);
    const QImage baked = p.items->right_image->inq_pixmap().toImage();
    EXPECT_LE(largest_difference(shown, baked), 1);
    // The adjustments did change the picture.
    manipulator->render_unwarped_image_for_display(VRect(VPoint2D(0, 0), VPoint2D(w, h)), 1.0, view, false);
    p.items->right_image->set_pixmap(p.data()->inq_p_unwarped_image(), 1.0);
    EXPECT_GT(largest_difference(p.items->right_image->inq_pixmap().toImage(), baked), 10);
}

// Each command's push, undo and redo give the project stream (without the
// image) of before and after, byte for byte, on the fixture project.
TEST(KYBodyModeEditPictureTest, UndoAndRedoOverTheProjectStream)
{
    editmodestest::EditModesFixture e;
    auto* mode = qobject_cast<KYBodyModeEditPicture*>(e.enter("EDIT_PICTURE"));
    ASSERT_NE(mode, nullptr);
    const struct {
        const char* what;
        std::function<void()> push;
    } steps[] = {
        {"exposure slider", [&] { mode->slider_changed(QStringLiteral("exposure"), 0.8); }},
        {"section off", [&] { mode->set_section_on_from_qml(false); }},
        {"sepia while off", [&] { mode->slider_changed(QStringLiteral("sepia"), 0.6); }},
        {"section off again", [&] { mode->set_section_on_from_qml(false); }},
        {"section on", [&] { mode->set_section_on_from_qml(true); }},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        const std::vector<unsigned char> before = e.stream(false);
        const int count = e.stack()->count();
        s.push();
        ASSERT_EQ(e.stack()->count(), count + 1);
        const std::vector<unsigned char> after = e.stream(false);
        EXPECT_NE(sessiontest::payload_of(after, 0x2000), sessiontest::payload_of(before, 0x2000));
        EXPECT_EQ(sessiontest::types_of(after), sessiontest::types_of(before));
        e.stack()->undo();
        EXPECT_EQ(e.stream(false), before);
        e.stack()->redo();
        EXPECT_EQ(e.stream(false), after);
    }
}

// Under Xvfb, on the fixture project with both canvases shown: black &
// white at 1.0 makes the right canvas grey over the view and leaves the
// left canvas as it was; undo gives back the window exactly.
TEST(KYBodyModeEditPictureWindow, BlackAndWhiteOverTheRightCanvas)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "paints through OpenGL: runs under Xvfb with the window test label";
    editmodestest::EditModesFixture e;
    QQuickWindow window;
    window.setColor(QColor(10, 20, 30));
    window.resize(640, 240);
    e.items->root.setParentItem(window.contentItem());
    for (QQuickItem* item : {static_cast<QQuickItem*>(e.items->right), static_cast<QQuickItem*>(e.items->right_image)})
        item->setPosition(QPointF(320, 0));
    auto* mode = qobject_cast<KYBodyModeEditPicture*>(e.enter("EDIT_PICTURE"));
    ASSERT_NE(mode, nullptr);
    e.main()->inq_view_manager()->change_canvas_visibility(VString("BOTH_CANVASES"));
    e.main()->inq_view_manager()->set_to_picture();
    mode->update_canvas_image();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    auto grab = [&] {
        QTest::qWait(100);
        return window.grabWindow().convertToFormat(QImage::Format_RGB32);
    };
    const QImage before = grab();
    mode->slider_changed(QStringLiteral("grayscale"), 1.0);
    const QImage grey = grab();
    const VRect drawn = e.project()->inq_image_data()->inq_drawn_image_rect(
        e.items->right->inq_canvas()->inq_view_rect(), true);
    int checked = 0, coloured_before = 0, left_shown = 0;
    for (int y = 4; y < 236; y += 3)
        for (int x = 4; x < 316; x += 3) {
            const QRgb l0 = before.pixel(x, y), l1 = grey.pixel(x, y);
            EXPECT_EQ(l0, l1) << x << "," << y;
            left_shown += l0 != qRgb(10, 20, 30);
            const QRgb r0 = before.pixel(320 + x, y), r1 = grey.pixel(320 + x, y);
            if (r0 == qRgb(10, 20, 30) || r1 == qRgb(10, 20, 30))
                continue;
            coloured_before += std::abs(qRed(r0) - qBlue(r0)) > 10;
            EXPECT_LE(std::abs(qRed(r1) - qGreen(r1)), 2) << x << "," << y;
            EXPECT_LE(std::abs(qGreen(r1) - qBlue(r1)), 2) << x << "," << y;
            ++checked;
        }
    EXPECT_GT(checked, 1000);
    EXPECT_GT(left_shown, 1000);
    EXPECT_GT(coloured_before, 100);
    EXPECT_FALSE(drawn.inq_is_empty());
    e.stack()->undo();
    EXPECT_EQ(grab(), before);
}
