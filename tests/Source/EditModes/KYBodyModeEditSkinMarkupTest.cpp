// The skin section's left canvas: the hover preview that goes when the
// pointer leaves, the right-button stroke that paints with the opposite
// tool and comes back, the size and strength keys in their steps and
// bounds, Shift ending a stroke, and the belly-button handle whose drag is
// one undoable step that keeps the belly button placed.
#include "BodySculpting/Model/BodyModel.h"
#include "BodySculpting/Model/BodyModelFace.h"
#include "Source/Canvas/KYBodyDrawMovablePoint.h"
#include "Source/EditModes/CommandSkinMarkupMoveBellyButton.h"
#include "tests/Source/EditModes/SkinEditTestSupport.h"

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QSignalSpy>
#include <QUndoStack>

using HLXVisionLib::VPoint2D;
using skintest::SkinFixture;

namespace {

// The section's QML answering the mode's tool requests, as its brush group
// does: the tool, then its size and strength.
void answer_tools_as_qml(SkinFixture& f)
{
    // The lambda reads f.skin when the signal fires, not when it is connected, and holds the
    // fixture by reference, so the fixture must outlive the connection.
    QObject::connect(f.skin, &KYBodyModeEditSkin::setCurrentTool, [&f](QString name) {
        f.skin->set_tool(name);
    });
}

// Takes image coordinates, with y counted from the top, while the map's rows count from the
// bottom: y = 0 reads row height - 1 and y = 560 reads row height - 561. Fractions are cut off and
// nothing checks the bounds, so the point must lie inside the picture.
int brushed(const SkinFixture& f, double x, double y)
{
    const ZGeneralPixelMap* layer = f.skin_map()->inq_p_skin_brushed_map();
    return layer->inq_row(layer->inq_height() - 1 - static_cast<int>(y))[static_cast<int>(x)];
}

// The point is in image coordinates and goes through the canvas to a screen position, which is
// what mouse events carry. No button is held, so the mode sees a hover and not a drag.
void hover(KYBodyModeBase* mode, const VPoint2D& p)
{
    const VPoint2D w = mode->inq_drawing_canvas()->inq_screen_position(p);
    QMouseEvent move(QEvent::MouseMove, QPointF(w.x, w.y), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    mode->mouse_move(&move);
}

// The modifiers stay empty even for Shift itself, which also has no text, so a mode can tell that
// key by its code alone.
void key(KYBodyModeBase* mode, int k, const QString& text, bool press = true)
{
    QKeyEvent e(press ? QEvent::KeyPress : QEvent::KeyRelease, k, Qt::NoModifier, text);
    if (press)
        mode->key_press(&e);
    else
        mode->key_release(&e);
}

}  // namespace

TEST(KYBodyModeEditSkinMarkupTest, HoverPreviewGoesWhenThePointerLeaves)
{
    SkinFixture f;
    ASSERT_NE(f.left, nullptr);
    f.skin->set_tool("add skin");
    // A deep copy, so that redrawing the overlay cannot change the picture compared against;
    // QImage compares by pixels.
    const QImage before = f.left->inq_display_image().copy();
    hover(f.left, VPoint2D(600, 560));
    EXPECT_NE(f.left->inq_display_image(), before);
    EXPECT_EQ(f.stack()->count(), 0);
    QEvent leave(QEvent::Leave);
    f.left->leave_event(&leave);
    EXPECT_EQ(f.left->inq_display_image(), before);
    // The skin map itself never changed.
    EXPECT_TRUE(f.skin_map()->find_brushed_rect().inq_is_null());
}

TEST(KYBodyModeEditSkinMarkupTest, RightButtonStrokeRemovesSkinAndReturnsToAddSkin)
{
    SkinFixture f;
    ASSERT_NE(f.left, nullptr);
    answer_tools_as_qml(f);
    f.skin->set_tool("add skin");
    SkinFixture::stroke(f.left, {VPoint2D(600, 560), VPoint2D(610, 560)}, Qt::RightButton);
    ASSERT_EQ(f.stack()->count(), 1);
    // An unbrushed pixel holds 64; adding skin raises it and removing skin lowers it. The point
    // lies midway between the stroke's two ends.
    EXPECT_LT(brushed(f, 605, 560), 64);
    EXPECT_EQ(f.controller()->inq_current_tool(), SKIN_TOOL_ADD_SKIN);
    f.stack()->undo();
    EXPECT_EQ(brushed(f, 605, 560), 64);
}

TEST(KYBodyModeEditSkinMarkupTest, SizeAndStrengthKeysStepWithinTheirBounds)
{
    SkinFixture f;
    ASSERT_NE(f.left, nullptr);
    const double face = f.person()->inq_face()->inq_face_rect().width;
    ASSERT_GT(face, 0.0);
    QSignalSpy radius(f.skin, &KYBodyModeEditSkin::setCurrentToolRadius);
    QSignalSpy strength(f.skin, &KYBodyModeEditSkin::setCurrentToolStrength);
    QSignalSpy next(f.skin, &KYBodyModeEditSkin::nextTool);
    f.skin->set_tool("add skin");
    f.skin->set_tool_radius("add skin", 0.0);
    f.skin->set_tool_detector_size("add skin", 0.3);
    // Turns the radius back into the slider's -1 to 1 scale: size 0 gives a quarter of the face
    // width, and (face / 4) / (face / 2) * 2 - 1 is 0 again. Reading it from the controller also
    // allows for the two-pixel minimum radius, which a narrow face would reach.
    const double size = f.controller()->inq_current_radius() / (face * 0.5) * 2.0 - 1.0;
    key(f.left, Qt::Key_BracketRight, "]");
    key(f.left, Qt::Key_BracketLeft, "[");
    key(f.left, Qt::Key_ParenRight, ")");
    key(f.left, Qt::Key_ParenLeft, "(");
    // Nothing answers these signals here, so the controller keeps its values and both keys of a
    // pair step from the same start: 0.3 gives 0.35 and then 0.25, not 0.35 and then 0.3.
    ASSERT_EQ(radius.count(), 2);
    EXPECT_NEAR(radius.at(0).at(0).toDouble(), size + 0.1, 1e-9);
    EXPECT_NEAR(radius.at(1).at(0).toDouble(), size - 0.1, 1e-9);
    ASSERT_EQ(strength.count(), 2);
    EXPECT_NEAR(strength.at(0).at(0).toDouble(), 0.35, 1e-9);
    EXPECT_NEAR(strength.at(1).at(0).toDouble(), 0.25, 1e-9);
    // At the ends the steps stop at the bounds; keys on the right canvas
    // reach the same handling.
    f.skin->set_tool("burn");
    f.skin->set_tool_strength("burn", 1.0);
    f.skin->set_tool_radius("burn", 1.0);
    key(f.skin, Qt::Key_0, "0");
    key(f.skin, Qt::Key_BraceRight, "}");
    // Compared exactly, because a step past the end must report the bound itself and not a value
    // near it.
    EXPECT_EQ(strength.last().at(0).toDouble(), 1.0);
    EXPECT_EQ(radius.last().at(0).toDouble(), 1.0);
    f.skin->set_tool_strength("burn", 0.0);
    key(f.skin, Qt::Key_9, "9");
    EXPECT_EQ(strength.last().at(0).toDouble(), 0.0);
    key(f.left, Qt::Key_Tab, "\t");
    EXPECT_EQ(next.count(), 1);
    // Size, strength and tool requests are settings of the brush and leave no undo step.
    EXPECT_EQ(f.stack()->count(), 0);
}

TEST(KYBodyModeEditSkinMarkupTest, ShiftEndsTheStrokeAndSwitchesToTheOppositeTool)
{
    SkinFixture f;
    ASSERT_NE(f.left, nullptr);
    answer_tools_as_qml(f);
    f.skin->set_tool("remove skin");
    const VPoint2D w = f.left->inq_drawing_canvas()->inq_screen_position(VPoint2D(600, 560));
    // No release follows this press, so the stroke is still open when Shift arrives and only the
    // key can end it.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(w.x, w.y), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    f.left->mouse_press(&press);
    ASSERT_TRUE(f.left->inq_brushing());
    key(f.left, Qt::Key_Shift, QString());
    EXPECT_FALSE(f.left->inq_brushing());
    // The part painted before Shift is kept as a step of its own.
    EXPECT_EQ(f.stack()->count(), 1);
    EXPECT_EQ(f.controller()->inq_current_tool(), SKIN_TOOL_ADD_SKIN);
    key(f.left, Qt::Key_Shift, QString(), false);
    EXPECT_EQ(f.controller()->inq_current_tool(), SKIN_TOOL_REMOVE_SKIN);
    // Letting Shift go only brings the first tool back; with no stroke open there is nothing more
    // to push.
    EXPECT_EQ(f.stack()->count(), 1);
}

TEST(KYBodyModeEditSkinMarkupTest, DraggingTheBellyButtonIsOneStepThatKeepsItPlaced)
{
    SkinFixture f;
    ASSERT_NE(f.left, nullptr);
    KYBodyDrawMovablePoint* handle = f.left->inq_belly_button_handle();
    ASSERT_NE(handle, nullptr);
    const VPoint2D start = f.person()->inq_belly_button();
    ASSERT_TRUE(start.inq_is_set());
    EXPECT_EQ(handle->position, QPointF(start.x, start.y));
    // The canvas has found the handle under the pointer and drags it.
    handle->highlit = true;
    // The press falls on the highlit handle, which must take it before the brush does, or a stroke
    // would start under the handle.
    const VPoint2D w = f.left->inq_drawing_canvas()->inq_screen_position(start);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(w.x, w.y), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    f.left->mouse_press(&press);
    EXPECT_FALSE(f.left->inq_brushing());
    // The release below reuses the screen position of the press, so the new place can only come
    // from the handle's own position, not from the event.
    handle->position = QPointF(start.x + 12, start.y - 7);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(w.x, w.y), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    f.left->mouse_release(&release);
    ASSERT_EQ(f.stack()->count(), 1);
    EXPECT_EQ(f.person()->inq_belly_button().x, start.x + 12);
    EXPECT_EQ(f.person()->inq_belly_button().y, start.y - 7);
    EXPECT_TRUE(f.person()->inq_belly_button().inq_is_set());
    // Entering again keeps the user's belly button.
    f.enter("EDIT_SHAPE");
    // The fixture's pointer is renewed because later lines reach the section through it; f.left is
    // not renewed, which is why the handle is fetched through f.skin at the end.
    f.skin = qobject_cast<KYBodyModeEditSkin*>(f.enter("EDIT_SKIN"));
    ASSERT_NE(f.skin, nullptr);
    EXPECT_EQ(f.person()->inq_belly_button().x, start.x + 12);
    // One undo must reach the move, so entering the two sections may not leave a step above it.
    f.stack()->undo();
    EXPECT_EQ(f.person()->inq_belly_button().x, start.x);
    // The undo has to take the drawn handle back along with the person's value, or the two would
    // disagree on the canvas.
    EXPECT_EQ(f.skin->inq_skin_markup_mode()->inq_belly_button_handle()->position, QPointF(start.x, start.y));
    // Nothing was brushed by the drag.
    EXPECT_TRUE(f.skin_map()->find_brushed_rect().inq_is_null());
}
