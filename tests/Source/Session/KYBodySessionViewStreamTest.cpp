// The view a project file stores (object 0x2400, after the right mode's
// name): the view the canvases show, or, while they are still moving to a
// view, the view they are moving to, so that a file saved during the
// animation does not depend on how far it has got.
#include "Source/Canvas/KYBodyCanvasViewManager.h"
#include "Source/Modes/KYBodyModeBase.h"
#include "Source/Session/KYBodySession.h"
#include "ZLibrary/Core/ZWMemory.h"
#include "tests/Source/Session/SessionTestSupport.h"

#include <QFileInfo>

#include <gtest/gtest.h>

using namespace sessiontest;
using HLXVisionLib::VPoint2D;
using HLXVisionLib::VRect;
using HLXVisionLib::VString;

namespace {

// The object's bytes for that mode name and view, as the stream writes them.
std::vector<unsigned char> mode_zoom_bytes(const QString& mode, const VRect& view)
{
    ZData data;
    {
        ZWMemory out(&data);
        VString(mode).write_to_stream(out);
        view.write_to_stream(out);
    }
    return bytes_of(data);
}

}  // namespace

TEST(KYBodySessionViewStream, MovingViewsStoreWhereTheyGo)
{
    SessionFixture s;
    s.make_document(write_picture(s.dir, "view.png", 420, 340, false));
    s.main()->goto_right_mode(QStringLiteral("EDIT_SHAPE"), true);
    KYBodyCanvasViewManager* views = s.main()->inq_view_manager();
    views->set_to_picture();
    const QString mode = s.main()->inq_right_mode()->inq_handle();
    const VRect still = views->inq_view_bounds();
    ASSERT_FALSE(still.inq_is_empty());
    EXPECT_EQ(payload_of(s.stream(false), 0x2400), mode_zoom_bytes(mode, still));

    // A long animation to a smaller view, just begun.
    views->animate_to_canvas_view(VRect(VPoint2D(150, 120), 120, 90, 0.0), false, 600000);
    ASSERT_TRUE(views->inq_view_rect_changing());
    const VRect target = views->inq_animation_target();
    ASSERT_FALSE(target == views->inq_view_bounds());
    EXPECT_EQ(payload_of(s.stream(false), 0x2400), mode_zoom_bytes(mode, target));

    // Deferred until the layout is done: the same.
    views->animate_to_canvas_view(VRect(VPoint2D(200, 160), 200, 150, 0.0), true, 600000);
    ASSERT_TRUE(views->inq_animation_pending());
    EXPECT_EQ(payload_of(s.stream(false), 0x2400), mode_zoom_bytes(mode, views->inq_animation_target()));
}

// The autosave written while a project opens, before the canvases have
// been given a view of its picture (the mode is entered first, the view
// comes after): it stores no view of theirs, but the empty one, which the
// opening takes as "the mode's previous view, else the whole picture". A
// canvas that has never shown a picture only has its own pixel rectangle
// for a view, which in the file puts the picture small in a corner.
TEST(KYBodySessionViewStream, AnAutosaveWhileOpeningStoresNoCanvasRectangle)
{
    SessionFixture saved;
    saved.make_document(write_picture(saved.dir, "tall.png", 342, 548, false));
    saved.main()->goto_right_mode(QStringLiteral("EDIT_SHAPE"), true);
    saved.main()->inq_view_manager()->set_to_picture();
    ASSERT_TRUE(saved.session()->save_project(saved.url("tall.kyw")));
    const std::vector<unsigned char> stored = payload_of(file_bytes(saved.path("tall.kyw")), 0x2400);
    ASSERT_FALSE(stored.empty());

    // A fresh controller whose canvases have shown nothing yet, with its
    // own autosave folder.
    ScratchHome home;
    SessionFixture opening;
    const QString autosave = opening.session()->inq_autosave_path(false);
    ASSERT_TRUE(autosave.startsWith(home.dir.path()));
    ASSERT_FALSE(QFileInfo::exists(autosave));
    const VRect canvas = opening.main()->inq_view_manager()->inq_view_bounds();
    ASSERT_FALSE(canvas.inq_is_empty());
    ASSERT_TRUE(opening.session()->open(saved.url("tall.kyw")));
    opening.session()->wait_for_autosave();
    ASSERT_TRUE(QFileInfo::exists(autosave));
    const std::vector<unsigned char> written = payload_of(file_bytes(autosave), 0x2400);
    EXPECT_NE(written, mode_zoom_bytes(QStringLiteral("EDIT_SHAPE"), canvas));
    EXPECT_EQ(written, mode_zoom_bytes(QStringLiteral("EDIT_SHAPE"), VRect()));

    // Once the canvases show the picture, the view is theirs again.
    KYBodyCanvasViewManager* views = opening.main()->inq_view_manager();
    views->end_animation();
    views->set_to_picture();
    const VRect shown = views->inq_view_bounds();
    ASSERT_FALSE(shown.inq_is_empty());
    EXPECT_EQ(payload_of(opening.stream(false), 0x2400), mode_zoom_bytes(QStringLiteral("EDIT_SHAPE"), shown));
}
