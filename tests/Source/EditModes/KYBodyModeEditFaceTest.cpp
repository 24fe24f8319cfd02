// The face section on the edit sections' fixture project with one face in
// the face editor: the control table, the engine values of QML positions,
// one merged command per drag of one control, the section switch keeping
// and bringing back the subject's values, a photograph without a usable
// face, the canvas visibility in a tutorial, the "R" key, the face markup's
// drags, push, undo and redo of the three face commands giving the project
// streams before and after byte for byte, and the section's presets.
#include "Source/EditModes/KYBodyModeEditFace.h"

#include "Beautifier/FaceEditor/KYSimpleFaceEditor.h"
#include "Beautifier/FaceEditor/ZCheckboxNode.h"
#include "Beautifier/FaceEditor/ZIntegerComboNode.h"
#include "Beautifier/FaceEditor/ZSectionNode.h"
#include "Beautifier/FaceEditor/ZSliderNode.h"
#include "Beautifier/FaceEditor/ZStringComboNode.h"
#include "BodySculpting/Manipulation/FaceManipulator.h"
#include "BodySculpting/Manipulation/ImageManipulator.h"
#include "BodySculpting/Manipulation/ImageWarpConstraintManagerInterface.h"
#include "BodySculpting/Manipulation/ImageWarper.h"
#include "Source/Application/KYBodySignals.h"
#include "Source/Canvas/KYBodyCanvasController.h"
#include "Source/Canvas/KYBodyDrawFaceFeatures.h"
#include "Source/Canvas/KYBodyDrawWarpAndPhotometricAnimation.h"
#include "Source/EditModes/CommandFaceMoveMarkupPoint.h"
#include "Source/EditModes/CommandFaceMoveSlider.h"
#include "Source/EditModes/KYBodyEditCommandIds.h"
#include "Source/EditModes/KYBodyModeEditFaceMarkup.h"
#include "Source/Session/KYBodySessionInfo.h"
#include "Source/Session/KYBodySessionInfoCommand.h"
#include "tests/Source/EditModes/EditModesTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QUndoStack>

#include <cmath>
#include <map>
#include <functional>
#include <string>
#include <vector>

using BodySculpting::FaceManipulator;
using HLXVisionLib::VArrayInt;
using HLXVisionLib::VPoint2D;
using HLXVisionLib::VRect;

namespace {

// The engine's range of each control: id, default, smallest, largest, and
// the value the test face starts with.
struct Control
{
    const char* name;
    int id;
    int position;
    int default_value;
    int min;
    int max;
    int start;
};
const Control controls[] = {
    {"shape", 1961, 5, 0, 0, 100, 20},          {"jaw", 1257, 2, 0, -50, 50, -10},
    {"forehead", 1258, 1, 0, -50, 50, 15},      {"widen eyes", 1259, 9, 0, -100, 100, 30},
    {"smile", 1801, 6, 0, 0, 300, 40},          {"smooth skin", 1001, 8, 10, 0, 100, 60},
    {"around eyes", 1910, 0, 0, 0, 100, 5},     {"lighting contrast", 1967, 3, 0, -100, 100, -25},
    {"modeling light", 1968, 4, 0, 0, 100, 45}, {"smokey eyes", 1974, 7, 0, 0, 100, 70},
};

// One face in the face editor about the person's face rectangle, every
// control at its start value; the section entered with both canvases'
// overlays attached.
struct FaceScene : editmodestest::EditModesFixture
{
    KYBodyModeEditFace* mode = nullptr;
    KYBodyModeEditFaceMarkup* markup = nullptr;
    FaceManipulator* manipulator = nullptr;
    VRect face_rect;

    explicit FaceScene(bool with_face = true)
    {
        manipulator = main()->inq_image_manipulator()->inq_face_manipulator();
        if (!manipulator || !manipulator->inq_face_editor())
            return;
        KYSimpleFaceEditor* editor = manipulator->inq_face_editor();
        for (const Control& c : controls)
            editor->inq_session().inq_beauty_sliders()->add_node(ZSliderNode(c.id, c.default_value, c.min, c.max));
        face_rect = project()->inq_body_model(0)->inq_face()->inq_face_rect();
        if (with_face) {
            EXPECT_TRUE(editor->add_face(editor_face()));
        }
        mode = qobject_cast<KYBodyModeEditFace*>(main()->inq_mode(QStringLiteral("EDIT_FACE")));
        if (!mode)
            return;
        mode->init();
        enter("EDIT_FACE");
        // The warp protects the face the face editor found, as it does once
        // the markup has given the face its points.
        BodySculpting::ImageWarper* warper = main()->inq_image_manipulator()->inq_image_warper();
        if (warper && warper->inq_warp_constraint_manager_interface())
            warper->inq_warp_constraint_manager_interface()->update_face_constraint_region(
                project()->inq_body_model(0)->inq_face(), 0);
        if (warper)
            warper->apply_curve_transformation();
        main()->new_canvas_image(items->left, VRect());
        markup = qobject_cast<KYBodyModeEditFaceMarkup*>(main()->inq_left_mode());
        stack()->clear();
    }

    // The face in the face editor's coordinates (rows from the bottom).
    KYSimpleFaceEditor::Face editor_face() const
    {
        const double h = editmodestest::picture_height;
        const VPoint2D c = face_rect.center;
        KYSimpleFaceEditor::Face f;
        f.rect = ZIntRect(ZIntVector2(static_cast<int>(c.x - face_rect.width / 2), static_cast<int>(h - c.y - face_rect.height / 2)),
                          ZIntVector2(static_cast<int>(c.x + face_rect.width / 2), static_cast<int>(h - c.y + face_rect.height / 2)));
        for (int p = 0; p < KYSimpleFaceEditor::no_points; ++p)
            f.points[p] = ZVector2(c.x - 0.3 * face_rect.width + (p % 7) * 0.1 * face_rect.width,
                                   h - (c.y - 0.25 * face_rect.height + (p / 7) * 0.2 * face_rect.height));
        f.mesh_points = {ZVector2(c.x - 5, h - c.y), ZVector2(c.x + 5, h - c.y), ZVector2(c.x, h - c.y - 8),
                         ZVector2(c.x, h - c.y + 8)};
        f.nonrigid = {true, true, true, true};
        f.inner_mouth = {0, 1};
        f.outer_mouth = {2};
        for (const Control& ctl : controls)
            f.slider_values[ctl.id] = ctl.start;
        return f;
    }

    // The picture point of a face point where the user sees it.
    QPointF widget_point(int p) const
    {
        const VPoint2D at = manipulator->inq_point_position(static_cast<KYSimpleFaceEditor::point_t>(p));
        return items->left->inq_controller()->get_qtransform().map(QPointF(at.x, at.y));
    }
};

VArrayInt values_of(std::initializer_list<int> v)
{
    return VArrayInt(std::vector<int>(v));
}

std::vector<int> elements(const VArrayInt& a)
{
    return std::vector<int>(a.inq_data_ptr(), a.inq_data_ptr() + a.inq_no_elements());
}

std::vector<int> start_values()
{
    std::vector<int> v(10);
    for (const Control& c : controls)
        v[static_cast<size_t>(c.position)] = c.start;
    return v;
}

std::vector<int> default_values()
{
    std::vector<int> v(10);
    for (const Control& c : controls)
        v[static_cast<size_t>(c.position)] = c.default_value;
    return v;
}

void mouse(KYBodyCanvasController* controller, QEvent::Type type, const QPointF& at, Qt::MouseButtons buttons)
{
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, at, at, at, button, buttons, Qt::NoModifier);
    if (type == QEvent::MouseMove)
        controller->mouseMoveEvent(&e);
    else if (type == QEvent::MouseButtonPress)
        controller->mousePressEvent(&e);
    else
        controller->mouseReleaseEvent(&e);
}

}  // namespace

TEST(KYBodyModeEditFaceTest, ControlTableAndArrayPositions)
{
    FaceScene s;
    ASSERT_NE(s.mode, nullptr);
    ASSERT_TRUE(s.manipulator->inq_ky_face_editor_initialised());
    EXPECT_EQ(s.mode->inq_handle(), QStringLiteral("EDIT_FACE"));
    EXPECT_EQ(s.mode->inq_section_handle(), QStringLiteral("face"));
    for (const Control& c : controls)
        EXPECT_EQ(s.mode->inq_slider_id(QString::fromLatin1(c.name)), c.id) << c.name;
    // Every value array holds the controls in the table's array positions.
    EXPECT_EQ(elements(s.mode->inq_all_ky_control_values(false)), start_values());
    EXPECT_EQ(elements(s.mode->inq_all_ky_control_values(true)), default_values());

    modetest::WarningRecorder warnings;
    EXPECT_EQ(s.mode->inq_slider_id(QStringLiteral("Smile")), -1);
    EXPECT_EQ(s.mode->inq_checkbox_id(QStringLiteral("fix glasses")), -1);
    EXPECT_EQ(warnings.count("KYBodyModelEditFace::inq_slider_id- Invalid slider name"), 1);
    EXPECT_EQ(warnings.count("KYBodyModelEditFace::inq_checkbox_id - Invalid checkbox name"), 1);
    // A check box change only warns, every time, and pushes nothing.
    s.mode->checkbox_changed(QStringLiteral("anything"), true);
    s.mode->checkbox_changed(QStringLiteral("anything"), false);
    EXPECT_EQ(warnings.count("Invalid checkbox name"), 3);
    EXPECT_EQ(s.stack()->count(), 0);
    EXPECT_FALSE(s.mode->inq_busy());
}

TEST(KYBodyModeEditFaceTest, EngineValuesOfQmlPositions)
{
    FaceScene s;
    ASSERT_NE(s.mode, nullptr);
    for (const Control& c : controls) {
        const int top = c.id == 1801 ? 3 * c.max : c.max;
        for (double v : {0.0, 0.25, 0.37, 0.5, 1.0}) {
            const int expected = static_cast<int>(std::trunc((top - c.min) * v + c.min));
            EXPECT_EQ(s.mode->inq_transform_slider_value(c.id, v), expected) << c.name << " " << v;
        }
        EXPECT_EQ(s.mode->inq_transform_slider_value(c.id, 1.0), top) << c.name;
        EXPECT_EQ(s.mode->inq_transform_slider_value(c.id, 0.0), c.min) << c.name;
        // The display position of the start value.
        EXPECT_NEAR(s.mode->inq_normalised_slider_value(c.id), double(c.start - c.min) / (top - c.min), 1e-12)
            << c.name;
    }
    // Truncation toward zero below zero: -50 + 100 * 0.123 = -37.7.
    EXPECT_EQ(s.mode->inq_transform_slider_value(1257, 0.123), -37);
    modetest::WarningRecorder warnings;
    EXPECT_EQ(s.mode->inq_transform_slider_value(1961, std::nan("")), 20);
    EXPECT_EQ(warnings.count("position is not a number"), 1);
}

// A slider's position goes through the manipulator to the control and
// comes back as the position the handle shows, over the whole track: for
// smile, whose track ends at three times its largest value, too. An undo
// gives the value before the drag back.
TEST(KYBodyModeEditFaceTest, SliderPositionsComeBackOverTheWholeTrack)
{
    FaceScene s;
    ASSERT_NE(s.mode, nullptr);
    std::map<QString, double> shown;
    QObject::connect(s.mode, &KYBodyModeEditFace::setSlider, s.mode,
                     [&](QString name, double value) { shown[name] = value; });
    for (const Control& c : controls) {
        if (c.id == 1961)
            continue;  // the group header follows the sliders below it
        SCOPED_TRACE(c.name);
        const int top = c.id == 1801 ? 3 * c.max : c.max;
        for (double v : {1.0, 1.0 / 3.0, 0.9, 0.0}) {
            s.mode->slider_changed(QString::fromLatin1(c.name), v);
            const int asked = static_cast<int>(std::trunc((top - c.min) * v + c.min));
            EXPECT_EQ(s.manipulator->inq_slider_value(c.id), asked) << v;
            EXPECT_EQ(s.mode->inq_ky_slider_value(c.id), asked) << v;
            EXPECT_NEAR(s.mode->inq_normalised_slider_value(c.id), double(asked - c.min) / (top - c.min), 1e-12)
                << v;
            ASSERT_EQ(shown.count(QString::fromLatin1(c.name)), 1u);
            EXPECT_NEAR(shown[QString::fromLatin1(c.name)], double(asked - c.min) / (top - c.min), 1e-12) << v;
        }
    }
    s.mode->slider_changed(QStringLiteral("smile"), 1.0 / 3.0);
    s.stack()->clear();
    s.mode->slider_changed(QStringLiteral("smile"), 1.0);
    EXPECT_EQ(s.mode->inq_ky_slider_value(1801), 900);
    EXPECT_NEAR(s.mode->inq_normalised_slider_value(1801), 1.0, 1e-12);
    s.stack()->undo();
    EXPECT_EQ(s.mode->inq_ky_slider_value(1801), 300);
}

TEST(KYBodyModeEditFaceTest, SliderDragsMergeAndEchoesPushNothing)
{
    FaceScene s;
    ASSERT_NE(s.mode, nullptr);
    // The sliders' echoes of every value the native side announces.
    int echoes = 0;
    QObject::connect(s.mode, &KYBodyModeEditFace::setSlider, s.mode, [&](QString name, double value) {
        ++echoes;
        s.mode->slider_changed(name, value);
    });
    for (double v : {0.2, 0.3, 0.4})
        s.mode->slider_changed(QStringLiteral("shape"), v);
    ASSERT_EQ(s.stack()->count(), 1);
    EXPECT_EQ(s.stack()->command(0)->id(), kCommandFaceMoveSlider);
    EXPECT_EQ(s.mode->inq_ky_slider_value(1961), 40);
    EXPECT_GT(echoes, 0);
    // A second control, a second step; smile at 1.0 asks for three times
    // its largest value.
    s.mode->slider_changed(QStringLiteral("smile"), 1.0);
    ASSERT_EQ(s.stack()->count(), 2);
    const auto* smile = static_cast<const CommandFaceMoveSlider*>(s.stack()->command(1));
    EXPECT_EQ(smile->inq_new_value(), 900);
    EXPECT_EQ(smile->inq_old_value(), 40);
    // The session-data record holds the control id and the QML position.
    const KYBodySessionInfo* info = s.main()->inq_session_info();
    ASSERT_NE(info, nullptr);
    ASSERT_FALSE(info->inq_commands().empty());
    const KYBodySessionInfoCommand& record = info->inq_commands().back();
    EXPECT_EQ(info->inq_command_names()[static_cast<unsigned int>(record.command_index)],
              HLXVisionLib::VString("FaceSlider"));
    ASSERT_EQ(record.parameter_indices.size(), 2u);
    EXPECT_EQ(info->inq_param_names()[static_cast<unsigned int>(record.parameter_indices[0])],
              HLXVisionLib::VString("slider_id"));
    EXPECT_EQ(info->inq_param_names()[static_cast<unsigned int>(record.parameter_indices[1])],
              HLXVisionLib::VString("value"));
    ASSERT_EQ(record.values.size(), 2u);
    EXPECT_EQ(record.values[0], 1801.0);
    EXPECT_EQ(record.values[1], 1.0);
    // While busy, and for unknown names: nothing.
    {
        KYBodyModeEditBase::BusyGuard busy(s.mode);
        s.mode->slider_changed(QStringLiteral("jaw"), 0.9);
    }
    s.mode->slider_changed(QStringLiteral("chin"), 0.9);
    EXPECT_EQ(s.stack()->count(), 2);

    s.stack()->undo();
    s.stack()->undo();
    EXPECT_EQ(elements(s.mode->inq_all_ky_control_values(false)), start_values());
    s.stack()->redo();
    EXPECT_EQ(s.mode->inq_ky_slider_value(1961), 40);
    EXPECT_EQ(s.mode->inq_ky_slider_value(1801), 40);
    EXPECT_FALSE(s.mode->inq_busy());
}

TEST(KYBodyModeEditFaceTest, SectionOffKeepsTheValuesAndOnBringsThemBack)
{
    FaceScene s;
    ASSERT_NE(s.mode, nullptr);
    auto on = modetest::spy(s.main()->inq_signals(), &KYBodySignals::setSectionOn);
    // Switching on a section that was never switched off for the subject
    // leaves its values as they are.
    s.mode->set_section_on_from_qml(false);
    ASSERT_EQ(s.stack()->count(), 1);
    EXPECT_FALSE(s.mode->inq_section_on());
    EXPECT_EQ(elements(s.mode->inq_all_ky_control_values(false)), default_values());
    EXPECT_EQ(elements(s.mode->inq_saved_control_values(0)), start_values());
    ASSERT_GE(on->count(), 1);
    EXPECT_EQ(std::get<0>(on->calls.back()), QStringLiteral("face"));
    EXPECT_FALSE(std::get<1>(on->calls.back()));
    // A second "off" pushes nothing and keeps the saved values.
    s.mode->set_section_on_from_qml(false);
    EXPECT_EQ(s.stack()->count(), 1);
    EXPECT_EQ(elements(s.mode->inq_saved_control_values(0)), start_values());

    s.mode->set_section_on_from_qml(true);
    EXPECT_EQ(s.stack()->count(), 2);
    EXPECT_TRUE(s.mode->inq_section_on());
    EXPECT_EQ(elements(s.mode->inq_all_ky_control_values(false)), start_values());
    s.stack()->undo();
    EXPECT_FALSE(s.mode->inq_section_on());
    EXPECT_EQ(elements(s.mode->inq_all_ky_control_values(false)), default_values());
    s.stack()->undo();
    EXPECT_TRUE(s.mode->inq_section_on());
    EXPECT_EQ(elements(s.mode->inq_all_ky_control_values(false)), start_values());
    EXPECT_EQ(s.mode->inq_saved_control_values(0).inq_no_elements(), 0u);

    // A move while off switches the section on; its undo off again.
    s.stack()->redo();
    s.mode->slider_changed(QStringLiteral("jaw"), 1.0);
    EXPECT_TRUE(s.mode->inq_section_on());
    EXPECT_EQ(s.mode->inq_ky_slider_value(1257), 50);
    s.stack()->undo();
    EXPECT_FALSE(s.mode->inq_section_on());

    // With no entry for the subject, "on" changes no value.
    FaceScene t;
    ASSERT_NE(t.mode, nullptr);
    {
        KYBodyModeEditBase::BusyGuard busy(t.mode);
        t.mode->set_section_on_from_qml(false);
    }
    EXPECT_EQ(t.stack()->count(), 0);
    EXPECT_FALSE(t.mode->inq_section_on());
    t.mode->set_section_on_from_qml(true);
    ASSERT_EQ(t.stack()->count(), 1);
    EXPECT_EQ(elements(t.mode->inq_all_ky_control_values(false)), start_values());
}

TEST(KYBodyModeEditFaceTest, SavedValuesCoverEverySubject)
{
    FaceScene s;
    ASSERT_NE(s.mode, nullptr);
    EXPECT_EQ(s.mode->inq_saved_control_values(15).inq_no_elements(), 0u);
    s.mode->set_saved_control_values(15, values_of({1, 2, 3}));
    EXPECT_EQ(elements(s.mode->inq_saved_control_values(15)), std::vector<int>({1, 2, 3}));
    EXPECT_EQ(s.mode->inq_saved_control_values(14).inq_no_elements(), 0u);
    s.mode->set_saved_control_values(-1, values_of({4}));
    EXPECT_EQ(s.mode->inq_saved_control_values(-1).inq_no_elements(), 0u);
    // A short array (a damaged entry) changes nothing.
    s.mode->set_all_ky_control_values(values_of({1, 2, 3}));
    EXPECT_EQ(elements(s.mode->inq_all_ky_control_values(false)), start_values());
}

TEST(KYBodyModeEditFaceTest, NoUsableFaceDisablesTheSectionUntilReset)
{
    FaceScene s(false);
    ASSERT_NE(s.mode, nullptr);
    auto enabled = modetest::spy(s.main()->inq_signals(), &KYBodySignals::setSectionEnabled);
    EXPECT_TRUE(s.mode->init());
    ASSERT_EQ(enabled->count(), 1);
    EXPECT_EQ(std::get<0>(enabled->calls[0]), QStringLiteral("face"));
    EXPECT_FALSE(std::get<1>(enabled->calls[0]));
    s.mode->reset();
    ASSERT_EQ(enabled->count(), 2);
    EXPECT_TRUE(std::get<1>(enabled->calls[1]));
    // Without a file open a switch pushes nothing but the flag follows.
    s.session()->close();
    s.mode->set_section_on_from_qml(false);
    EXPECT_EQ(s.stack()->count(), 0);
    EXPECT_FALSE(s.mode->inq_section_on());
}

TEST(KYBodyModeEditFaceTest, EnteringAndLeavingTellTheInterface)
{
    FaceScene s;
    ASSERT_NE(s.mode, nullptr);
    EXPECT_FALSE(s.mode->inq_show_skeleton());
    EXPECT_FALSE(s.mode->inq_show_curves());
    EXPECT_FALSE(s.mode->inq_show_face());
    EXPECT_EQ(s.mode->inq_default_canvas_visibility(), HLXVisionLib::VString("BOTH_CANVASES"));
    ASSERT_NE(s.markup, nullptr);
    auto box = modetest::spy(s.main()->inq_signals(), &KYBodySignals::showFaceNotFrontalCheckbox);
    auto message = modetest::spy(s.main()->inq_signals(), &KYBodySignals::showFaceMessageDialog);
    auto titles = modetest::spy(s.main()->inq_signals(), &KYBodySignals::setLeftRightCanvasTitleText);
    s.main()->goto_right_mode(QStringLiteral("EDIT_SHAPE"), true);
    ASSERT_GE(box->count(), 1);
    EXPECT_FALSE(std::get<0>(box->calls.back()));
    ASSERT_GE(message->count(), 1);
    EXPECT_TRUE(std::get<0>(message->calls.back()).isEmpty());
    EXPECT_FALSE(std::get<1>(message->calls.back()));
    s.enter("EDIT_FACE");
    EXPECT_TRUE(std::get<0>(box->calls.back()));
    EXPECT_TRUE(std::get<1>(message->calls.back()));
    EXPECT_EQ(std::get<0>(message->calls.back()),
              QStringLiteral("Estimated face feature points\nAdjust these if they seem wrong for improved results"));
    ASSERT_GE(titles->count(), 1);
    EXPECT_EQ(std::get<0>(titles->calls.back()), QStringLiteral("Markup"));
    EXPECT_EQ(std::get<1>(titles->calls.back()), QStringLiteral("After"));

    // "R" redraws and is not passed on: the animation keeps running.
    s.mode->start_animation();
    QKeyEvent r(QEvent::KeyPress, Qt::Key_R, Qt::NoModifier, QStringLiteral("r"));
    s.mode->key_press(&r);
    EXPECT_TRUE(s.mode->inq_animation_running());
    QKeyEvent x(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
    s.mode->key_press(&x);
    EXPECT_FALSE(s.mode->inq_animation_running());
}

TEST(KYBodyModeEditFaceTest, TutorialOpensWithTheRightCanvasOnly)
{
    sessiontest::SessionFixture s;
    auto* mode = qobject_cast<KYBodyModeEditFace*>(s.main()->inq_mode(QStringLiteral("EDIT_FACE")));
    ASSERT_NE(mode, nullptr);
    s.make_document(sessiontest::write_picture(s.dir, "tutorial.png", 400, 320, false));
    EXPECT_EQ(mode->inq_default_canvas_visibility(), HLXVisionLib::VString("BOTH_CANVASES"));
    ASSERT_TRUE(s.session()->save_project(s.url("tutorial.kyw")));
    ASSERT_TRUE(s.session()->open(s.url("tutorial.kyw"), false, "face_tutorial"));
    ASSERT_TRUE(s.session()->using_tutorial());
    EXPECT_EQ(mode->inq_default_canvas_visibility(), HLXVisionLib::VString("RIGHT_CANVAS_ONLY"));
}

TEST(KYBodyModeEditFaceTest, MarkupDragsRenderPastOneHundredthOfTheFaceWidth)
{
    FaceScene s;
    ASSERT_NE(s.markup, nullptr);
    ASSERT_NE(s.markup->inq_face_features(), nullptr);
    KYBodyCanvasController* left = s.items->left->inq_controller();
    ASSERT_NE(left, nullptr);
    modetest::WarningRecorder warnings;
    int renders = 0;
    QObject::connect(s.markup, &KYBodyModeEditFaceMarkup::render_face, s.markup, [&] { ++renders; });
    const double width = s.face_rect.width;
    ASSERT_GT(width, 10.0);
    // The overlay shows the face editor's points.
    const VPoint2D start = s.manipulator->inq_point_position(KYSimpleFaceEditor::nose_tip);
    const VPoint2D shown = s.markup->inq_face_features()->inq_point_position(KYSimpleFaceEditor::nose_tip);
    EXPECT_NEAR(shown.x, start.x, 1e-9);
    EXPECT_NEAR(shown.y, start.y, 1e-9);

    // A press beside every point starts nothing; its release pushes nothing.
    const QPointF beside = left->get_qtransform().map(QPointF(s.face_rect.center.x + 3 * width, s.face_rect.center.y));
    mouse(left, QEvent::MouseMove, beside, Qt::NoButton);
    mouse(left, QEvent::MouseButtonPress, beside, Qt::LeftButton);
    EXPECT_FALSE(s.markup->inq_press_position().inq_is_set());
    mouse(left, QEvent::MouseMove, beside + QPointF(20, 0), Qt::LeftButton);
    mouse(left, QEvent::MouseButtonRelease, beside + QPointF(20, 0), Qt::NoButton);
    EXPECT_EQ(s.stack()->count(), 0);
    EXPECT_EQ(renders, 0);

    // A drag of the nose tip in steps under a hundredth of the face width
    // (in picture units) renders nothing while it moves. The view is
    // zoomed in so that such steps are whole pointer positions.
    s.markup->change_bounds(VRect(s.face_rect.center, 0.5 * width, 0.375 * width, 0.0));
    const QTransform to_widget = left->get_qtransform();
    const double scale = std::hypot(to_widget.m11(), to_widget.m12());
    ASSERT_GT(0.004 * width * scale, 2.0);
    const QPointF nose = s.widget_point(KYSimpleFaceEditor::nose_tip);
    mouse(left, QEvent::MouseMove, nose, Qt::NoButton);
    ASSERT_TRUE(s.markup->inq_face_features()->inq_is_highlit());
    ASSERT_EQ(s.markup->inq_face_features()->inq_selected_point(), int(KYSimpleFaceEditor::nose_tip));
    mouse(left, QEvent::MouseButtonPress, nose, Qt::LeftButton);
    ASSERT_TRUE(s.markup->inq_press_position().inq_is_set());
    const double small = 0.004 * width * scale;
    for (int i = 1; i <= 2; ++i)
        mouse(left, QEvent::MouseMove, nose + QPointF(i * small, 0), Qt::LeftButton);
    EXPECT_EQ(renders, 0);
    // Steps past it render.
    const double large = 0.03 * width * scale;
    mouse(left, QEvent::MouseMove, nose + QPointF(large, 0), Qt::LeftButton);
    mouse(left, QEvent::MouseMove, nose + QPointF(2 * large, 0), Qt::LeftButton);
    EXPECT_GE(renders, 1);
    const int during = renders;
    // The release over the point pushes one command, which recalculates.
    mouse(left, QEvent::MouseButtonRelease, nose + QPointF(2 * large, 0), Qt::NoButton);
    ASSERT_EQ(s.stack()->count(), 1);
    EXPECT_EQ(s.stack()->command(0)->id(), kCommandFaceMoveMarkupPoint);
    EXPECT_EQ(renders, during + 1);
    EXPECT_FALSE(s.markup->inq_press_position().inq_is_set());
    EXPECT_TRUE(s.markup->inq_face_features()->m_hit_enabled);
    const auto* move = static_cast<const CommandFaceMoveMarkupPoint*>(s.stack()->command(0));
    EXPECT_NEAR(move->inq_old_position().x, start.x, 1e-6);
    EXPECT_GT(move->inq_new_position().x, start.x + 0.02 * width);
    const VPoint2D moved = s.manipulator->inq_point_position(KYSimpleFaceEditor::nose_tip);
    EXPECT_NEAR(moved.x, move->inq_new_position().x, 1e-6);
    EXPECT_FALSE(s.manipulator->inq_final_points_flag());
    s.stack()->undo();
    const VPoint2D back = s.manipulator->inq_point_position(KYSimpleFaceEditor::nose_tip);
    EXPECT_NEAR(back.x, start.x, 1e-6);
    EXPECT_NEAR(back.y, start.y, 1e-6);
    EXPECT_EQ(warnings.count("Brush offset count wrong"), 0);
}

// Push, undo and redo of each face command: the project stream (without
// the picture) after undo is the one before, after redo the one after.
TEST(KYBodyModeEditFaceTest, UndoAndRedoGiveTheProjectStreams)
{
    struct Row
    {
        const char* name;
        std::function<void(FaceScene&)> prepare;
        std::function<void(FaceScene&)> act;
    };
    const std::vector<Row> rows = {
        {"slider", [](FaceScene&) {}, [](FaceScene& s) { s.mode->slider_changed(QStringLiteral("smile"), 0.4); }},
        {"section off", [](FaceScene&) {}, [](FaceScene& s) { s.mode->set_section_on_from_qml(false); }},
        {"section on",
         [](FaceScene& s) {
             s.mode->set_section_on_from_qml(false);
             s.stack()->clear();
         },
         [](FaceScene& s) { s.mode->set_section_on_from_qml(true); }},
        {"markup point", [](FaceScene&) {},
         [](FaceScene& s) {
             KYBodyCanvasController* left = s.items->left->inq_controller();
             const QPointF chin = s.widget_point(KYSimpleFaceEditor::chin);
             mouse(left, QEvent::MouseMove, chin, Qt::NoButton);
             mouse(left, QEvent::MouseButtonPress, chin, Qt::LeftButton);
             mouse(left, QEvent::MouseMove, chin + QPointF(3, -2), Qt::LeftButton);
             mouse(left, QEvent::MouseMove, chin + QPointF(6, -4), Qt::LeftButton);
             mouse(left, QEvent::MouseButtonRelease, chin + QPointF(6, -4), Qt::NoButton);
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FaceScene s;
        ASSERT_NE(s.mode, nullptr);
        ASSERT_NE(s.markup, nullptr);
        modetest::WarningRecorder warnings;
        row.prepare(s);
        const std::vector<unsigned char> before = s.stream(false);
        row.act(s);
        ASSERT_EQ(s.stack()->count(), 1);
        const std::vector<unsigned char> after = s.stream(false);
        EXPECT_NE(after, before);
        s.stack()->undo();
        EXPECT_EQ(s.stream(false), before);
        s.stack()->redo();
        EXPECT_EQ(s.stream(false), after);
        EXPECT_TRUE(s.session()->inq_modified());
        EXPECT_EQ(warnings.count("Brush offset count wrong"), 0);
    }
}

TEST(KYBodyModeEditFaceTest, BadInputWarnsOrChangesNothing)
{
    FaceScene s;
    ASSERT_NE(s.mode, nullptr);
    ASSERT_NE(s.markup, nullptr);
    // A subject beyond the persons: no command, the engine untouched.
    s.session()->set_current_body_index(5);
    {
        modetest::WarningRecorder warnings;
        s.mode->slider_changed(QStringLiteral("smile"), 0.9);
        s.mode->set_section_on_from_qml(false);
        EXPECT_EQ(warnings.count("subject 5 is not a person of the photograph"), 2);
    }
    EXPECT_EQ(s.stack()->count(), 0);
    EXPECT_FALSE(s.mode->inq_section_on());
    s.session()->set_current_body_index(0);
    EXPECT_EQ(elements(s.mode->inq_all_ky_control_values(false)), start_values());

    // A face point dragged far off the picture and back by undo.
    KYBodyCanvasController* left = s.items->left->inq_controller();
    const VPoint2D start = s.manipulator->inq_point_position(KYSimpleFaceEditor::forehead);
    const QPointF at = s.widget_point(KYSimpleFaceEditor::forehead);
    mouse(left, QEvent::MouseMove, at, Qt::NoButton);
    mouse(left, QEvent::MouseButtonPress, at, Qt::LeftButton);
    mouse(left, QEvent::MouseMove, QPointF(-4000, -3000), Qt::LeftButton);
    mouse(left, QEvent::MouseMove, QPointF(-4000, -3000), Qt::LeftButton);
    mouse(left, QEvent::MouseButtonRelease, QPointF(-4000, -3000), Qt::NoButton);
    ASSERT_EQ(s.stack()->count(), 1);
    EXPECT_LT(s.manipulator->inq_point_position(KYSimpleFaceEditor::forehead).x, 0.0);
    s.stack()->undo();
    const VPoint2D back = s.manipulator->inq_point_position(KYSimpleFaceEditor::forehead);
    EXPECT_NEAR(back.x, start.x, 1e-6);
    EXPECT_NEAR(back.y, start.y, 1e-6);
}

// Presets in the section with the built-in presets of the build's data
// folder: the subject's list (the fixture's face is a man's), one command
// per choice that never merges, its undo giving every control and the
// project stream back exactly, its redo the preset again, the QML sliders
// following; names not in the list push nothing.
TEST(KYBodyModeEditFaceTest, PresetsApplyAndUndoExactly)
{
    const QString builtin = QString::fromStdString(kytest::data_dir()) + "/Presets";
    KYTEST_REQUIRE(QFile::exists(builtin + "/index.txt"), "the built-in presets are not built (target face_presets_data)");
    FaceScene s;
    ASSERT_NE(s.mode, nullptr);
    KYSimpleFaceEditor* editor = s.manipulator->inq_face_editor();
    QTemporaryDir user;
    editor->set_presets_folders(ZFileLocation(builtin, true), ZFileLocation(user.path(), true));
    ASSERT_TRUE(editor->init(nullptr));
    EXPECT_EQ(s.mode->inq_preset_names(), (QStringList{QStringLiteral("Reset to Original"), QStringLiteral("Groomed")}));

    // Every control of the face's own tree: sliders, check boxes, combos
    // and section states, as text.
    auto tree_bytes = [&] {
        std::string out;
        const BeautySliders* tree = editor->inq_face(editor->inq_current_face())->project->inq_controls();
        std::vector<int> ids = {100, 101, 102, 103, 104, 105, 106, 110, 5000, 5001};
        for (const Control& c : controls)
            ids.push_back(c.id);
        for (int id = 6000; id <= 6005; ++id)
            ids.push_back(id);
        for (int id = 6100; id <= 6111; ++id)
            ids.push_back(id);
        for (int id : ids) {
            const ZBaseNode* n = tree->find_node_with_id(id);
            out += std::to_string(id) + "=";
            if (const auto* v = dynamic_cast<const ZSliderNode*>(n))
                out += std::to_string(v->inq_value());
            else if (const auto* c = dynamic_cast<const ZCheckboxNode*>(n))
                out += c->inq_is_checked() ? "on" : "off";
            else if (const auto* i = dynamic_cast<const ZIntegerComboNode*>(n))
                out += std::to_string(i->inq_item());
            else if (const auto* t = dynamic_cast<const ZStringComboNode*>(n))
                out += t->inq_string().toStdString();
            else if (const auto* e = dynamic_cast<const ZSectionNode*>(n))
                out += e->inq_is_enabled() ? "enabled" : "disabled";
            out += " ";
        }
        return out;
    };
    const std::vector<unsigned char> stream_before = s.stream(false);
    const std::string tree_before = tree_bytes();
    auto sliders = modetest::spy(s.mode, &KYBodyModeEditFace::setSlider);
    s.mode->preset_chosen(QStringLiteral("Groomed"));
    ASSERT_EQ(s.stack()->count(), 1);
    // "Groomed" of tools/face_presets.txt: smooth skin 15, around eyes 5,
    // modeling light 10, every other control 0 (in array positions).
    const std::vector<int> groomed = {5, 0, 0, 0, 10, 0, 0, 0, 15, 0};
    EXPECT_EQ(elements(s.mode->inq_all_ky_control_values(false)), groomed);
    EXPECT_GE(sliders->count(), 10);
    EXPECT_TRUE(s.mode->inq_section_on());
    EXPECT_TRUE(s.session()->inq_modified());
    const std::vector<unsigned char> stream_after = s.stream(false);
    EXPECT_NE(stream_after, stream_before);

    s.stack()->undo();
    EXPECT_EQ(elements(s.mode->inq_all_ky_control_values(false)), start_values());
    EXPECT_EQ(s.stream(false), stream_before);
    EXPECT_EQ(tree_bytes(), tree_before);
    s.stack()->redo();
    EXPECT_EQ(elements(s.mode->inq_all_ky_control_values(false)), groomed);
    EXPECT_EQ(s.stream(false), stream_after);

    // A second choice is a command of its own; "Reset to Original" takes
    // every control to its default.
    s.mode->preset_chosen(QStringLiteral("Reset to Original"));
    ASSERT_EQ(s.stack()->count(), 2);
    EXPECT_EQ(elements(s.mode->inq_all_ky_control_values(false)), default_values());
    s.stack()->undo();
    EXPECT_EQ(elements(s.mode->inq_all_ky_control_values(false)), groomed);

    // Names not in the subject's list, and a choice while busy, push
    // nothing.
    modetest::WarningRecorder warnings;
    for (const char* name : {"Natural", "No such preset", ""})
        s.mode->preset_chosen(QString::fromUtf8(name));
    EXPECT_EQ(warnings.count("is not among the subject's presets"), 3);
    {
        KYBodyModeEditBase::BusyGuard busy(s.mode);
        s.mode->preset_chosen(QStringLiteral("Groomed"));
    }
    EXPECT_EQ(s.stack()->count(), 2);
    EXPECT_EQ(s.stack()->index(), 1);
}
