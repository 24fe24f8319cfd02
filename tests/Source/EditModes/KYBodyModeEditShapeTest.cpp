// The shape mode's canvas behaviour: the outlines and the skeleton shown
// only while the pointer is over the right canvas, and its section's name
// on the signal hub.
#include "Source/EditModes/KYBodyModeEditShape.h"

#include "Source/Application/KYBodySignals.h"
#include "Source/Canvas/KYBodyDrawCurveSpline.h"
#include "Source/Canvas/KYBodyDrawSkeletonEdit.h"
#include "tests/Source/EditModes/EditModesTestSupport.h"
#include "tests/Source/Modes/ModeTestSupport.h"

#include <gtest/gtest.h>

#include <QEvent>

using HLXVisionLib::VRect;
using modetest::MainFixture;

TEST(KYBodyModeEditShapeTest, OutlinesShowOnlyWhileThePointerIsOverTheCanvas)
{
    MainFixture f;
    auto items = f.connect_items();
    f.open_picture(400, 300);
    f.main->goto_right_mode(QStringLiteral("EDIT_SHAPE"), true);
    f.main->new_canvas_image(items->right, VRect());
    auto* shape = qobject_cast<KYBodyModeEditShape*>(f.main->inq_right_mode());
    ASSERT_NE(shape, nullptr);
    ASSERT_EQ(shape->inq_curve_overlays().size(), 18u);
    QEvent leave(QEvent::Leave);
    shape->leave_event(&leave);
    EXPECT_FALSE(shape->inq_show_skeleton());
    EXPECT_FALSE(shape->inq_show_curves());
    EXPECT_FALSE(shape->inq_skeleton_overlay()->m_visible);
    for (KYBodyDrawCurveSpline* o : shape->inq_curve_overlays())
        EXPECT_FALSE(o->m_visible);
    // A preview look is put back to the edit look on entry.
    shape->inq_curve_overlays()[3]->set_draw_mode(KYBodyDrawCurveSpline::SPLINE_DRAW_PREVIEW_SLIDER);
    QEvent enter(QEvent::Enter);
    shape->enter_event(&enter);
    EXPECT_TRUE(shape->inq_show_skeleton());
    EXPECT_TRUE(shape->inq_show_curves());
    for (KYBodyDrawCurveSpline* o : shape->inq_curve_overlays())
        EXPECT_EQ(o->inq_draw_mode(), KYBodyDrawCurveSpline::SPLINE_DRAW_EDIT_SHAPE);
    // A picture without people has no curves: every outline is hidden by
    // the drawing, however it was before.
    for (KYBodyDrawCurveSpline* o : shape->inq_curve_overlays())
        EXPECT_FALSE(o->m_visible);
}

TEST(KYBodyModeEditShapeTest, SectionNameOnTheHub)
{
    MainFixture f;
    auto* shape = qobject_cast<KYBodyModeEditShape*>(f.main->inq_mode(QStringLiteral("EDIT_SHAPE")));
    ASSERT_NE(shape, nullptr);
    auto on = modetest::spy(f.main->inq_signals(), &KYBodySignals::setSectionOn);
    shape->set_section_on(false);
    ASSERT_EQ(on->count(), 1);
    EXPECT_EQ(std::get<0>(on->calls[0]), QStringLiteral("shape sliders"));
    EXPECT_FALSE(std::get<1>(on->calls[0]));
}

// A project opened for the markup tutorial enters the shape section with
// the message that follows the first markup; any other opening without it.
TEST(KYBodyModeEditShapeTest, MarkupTutorialEntryShowsTheMessageAfterTheFirstMarkup)
{
    editmodestest::EditModesFixture s;
    ASSERT_TRUE(s.session()->save_project(s.url("tutorial.kyw")));
    for (const char* tutorial : {"markup1", "", "markup2"}) {
        SCOPED_TRACE(tutorial);
        auto message = modetest::spy(s.main()->inq_signals(), &KYBodySignals::showMessageAfterFirstMarkup);
        auto section = modetest::spy(s.main()->inq_signals(), &KYBodySignals::gotoQMLEditMode);
        ASSERT_TRUE(s.session()->open(s.url("tutorial.kyw"), false, QString::fromLatin1(tutorial)));
        ASSERT_NE(qobject_cast<KYBodyModeEditShape*>(s.main()->inq_right_mode()), nullptr);
        EXPECT_GE(section->count(), 1);
        EXPECT_EQ(message->count(), std::string(tutorial) == "markup1" ? 1 : 0);
    }
}
