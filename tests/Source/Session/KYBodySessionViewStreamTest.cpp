// The view a project file stores (object 0x2400, after the right mode's
// name): the view the canvases show, or, while they are still moving to a
// view, the view they are moving to, so that a file saved during the
// animation does not depend on how far it has got.
#include "Source/Application/KYBodySignals.h"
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

// The view's bytes alone, as they end the object.
std::vector<unsigned char> view_bytes(const VRect& view)
{
    ZData data;
    {
        ZWMemory out(&data);
        view.write_to_stream(out);
    }
    return bytes_of(data);
}

// The view an object stores (its mode name left out).
std::vector<unsigned char> stored_view(const std::vector<unsigned char>& payload, const VRect& like)
{
    const size_t n = view_bytes(like).size();
    if (payload.size() < n)
        return payload;
    return std::vector<unsigned char>(payload.end() - static_cast<std::ptrdiff_t>(n), payload.end());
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
// comes after): it stores no view of theirs, but the view the project
// opens to, the one its file holds. A canvas that has never shown a
// picture only has its own pixel rectangle for a view, which in the file
// puts the picture small in a corner.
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
    EXPECT_EQ(written, stored);

    // Once the canvases show the picture, the view is theirs again.
    KYBodyCanvasViewManager* views = opening.main()->inq_view_manager();
    views->end_animation();
    views->set_to_picture();
    const VRect shown = views->inq_view_bounds();
    ASSERT_FALSE(shown.inq_is_empty());
    EXPECT_EQ(payload_of(opening.stream(false), 0x2400), mode_zoom_bytes(QStringLiteral("EDIT_SHAPE"), shown));
}

// A second document opened in the same window, whose canvases still show
// the first one's view: what is stored while it opens (a save asked for
// from a signal of the opening, and the autosave the mode makes) is the
// view the new document is opening to, never the first one's, and after
// the opening the view its canvases show. The two pictures lie at the
// same origin and overlap, so the first one's view meets the second's
// picture.
TEST(KYBodySessionViewStream, ASecondDocumentInTheSameWindowStoresItsOwnView)
{
    // Project B, 342 x 548, saved zoomed on a part of it.
    SessionFixture saved;
    saved.make_document(write_picture(saved.dir, "b.png", 342, 548, false));
    saved.main()->goto_right_mode(QStringLiteral("EDIT_SHAPE"), true);
    KYBodyCanvasViewManager* saved_views = saved.main()->inq_view_manager();
    saved_views->set_to_picture();
    saved_views->animate_to_canvas_view(VRect(VPoint2D(60, 300), 160, 120, 0.0), false, 10);
    saved_views->end_animation();
    ASSERT_TRUE(saved.session()->save_project(saved.url("b.kyw")));
    const std::vector<unsigned char> stored_b = payload_of(file_bytes(saved.path("b.kyw")), 0x2400);
    const std::string photograph_c = write_picture(saved.dir, "c.png", 380, 300, false);

    ScratchHome home;
    SessionFixture window;
    KYBodyCanvasViewManager* views = window.main()->inq_view_manager();
    const QString autosave = window.session()->inq_autosave_path(false);
    ASSERT_TRUE(autosave.startsWith(home.dir.path()));

    // Document A, 420 x 340, zoomed on a part both pictures hold.
    const auto show_a = [&] {
        window.make_document(write_picture(window.dir, "a.png", 420, 340, false));
        window.main()->goto_right_mode(QStringLiteral("EDIT_SHAPE"), true);
        views->set_to_picture();
        views->animate_to_canvas_view(VRect(VPoint2D(30, 40), 200, 150, 0.0), false, 10);
        views->end_animation();
        return views->inq_view_bounds();
    };
    const VRect view_a = show_a();
    ASSERT_FALSE(view_a.inq_is_empty());
    ASSERT_TRUE(view_a.inq_intersects(VRect(VPoint2D(0, 0), 342, 548, 0.0)));
    ASSERT_NE(mode_zoom_bytes(QStringLiteral("EDIT_SHAPE"), view_a), stored_b);

    struct Row
    {
        const char* what;
        QString url;
        std::vector<unsigned char> opening_view;  // the view's bytes the opening stores
    };
    const Row rows[] = {
        {"project", saved.url("b.kyw"), stored_view(stored_b, VRect())},
        {"photograph", QUrl::fromLocalFile(QString::fromStdString(photograph_c)).toString(), view_bytes(VRect())},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        if (window.session()->inq_project())
            window.session()->close();
        show_a();
        ASSERT_TRUE(views->inq_view_bounds() == view_a);
        QFile::remove(autosave);

        // Saves asked for at two points of the opening: as the session
        // starts (the canvases still show A) and as the new document is
        // announced.
        std::vector<std::vector<unsigned char>> during;
        KYBodySignals* hub = window.main()->inq_signals();
        // (The closing of A announces itself too, with no document.)
        const auto store_now = [&] {
            if (window.session()->inq_project())
                during.push_back(stored_view(payload_of(window.stream(false), 0x2400), VRect()));
        };
        QMetaObject::Connection started = QObject::connect(hub, &KYBodySignals::sessionStarted, store_now);
        QMetaObject::Connection announced = QObject::connect(hub, &KYBodySignals::projectOpenedOrClosed, store_now);
        const bool opened = window.session()->open(row.url, false, QString());
        QObject::disconnect(started);
        QObject::disconnect(announced);
        ASSERT_TRUE(opened);
        ASSERT_EQ(during.size(), 2u);
        for (const auto& view : during) {
            EXPECT_NE(view, view_bytes(view_a));
            EXPECT_EQ(view, row.opening_view);
        }
        // The autosave the mode made while the project opened.
        window.session()->wait_for_autosave();
        if (QFileInfo::exists(autosave)) {
            EXPECT_EQ(stored_view(payload_of(file_bytes(autosave), 0x2400), VRect()), row.opening_view);
        }

        // Once opened, the stored view is the one the canvases show.
        views->end_animation();
        const VRect shown = views->inq_view_bounds();
        ASSERT_FALSE(shown.inq_is_empty());
        EXPECT_FALSE(shown == view_a);
        const QString mode = window.main()->inq_right_mode()->inq_handle();
        EXPECT_EQ(payload_of(window.stream(false), 0x2400), mode_zoom_bytes(mode, shown));
    }
}
