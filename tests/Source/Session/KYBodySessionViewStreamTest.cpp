// The view a project file stores (object 0x2400, after the right mode's
// name): the view the canvases show, or, while they are still moving to a
// view, the view they are moving to, so that a file saved during the
// animation does not depend on how far it has got.
#include "Source/Canvas/KYBodyCanvasViewManager.h"
#include "Source/Modes/KYBodyModeBase.h"
#include "Source/Session/KYBodySession.h"
#include "ZLibrary/Core/ZWMemory.h"
#include "tests/Source/Session/SessionTestSupport.h"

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
