/*
 * Holds the view on the plain picture while a one-shot QTimeLine runs, then hands over to the mode
 * named in target_mode. Control passes from set_timeline through add_display_objects and draw to
 * the timeline's finished signal, which the constructor ties to move_to_edit. The armed flag links
 * these steps, so set_timeline has to come before the mode is entered; otherwise the first draw
 * starts nothing.
 */
#include "Source/Modes/KYBodyModeMarkupView.h"

#include "HLXVisionLib/Base/VTimer.h"
#include "Source/Application/KYBodyAnalytics.h"
#include "Source/Application/KYBodyMain.h"
#include "Source/Canvas/KYBodyCanvas.h"
#include "Source/Canvas/KYBodyCanvasViewManager.h"
#include "Source/Modes/KYBodyModeMarkupViewMaybeAdjust.h"
#include "Source/Session/KYBodySessionInfo.h"

#include <algorithm>

using HLXVisionLib::VRect;
using HLXVisionLib::VString;

KYBodyModeMarkupView::KYBodyModeMarkupView(KYBodyMain* main) : KYBodyModeBase(main)
{
    image_type = RIGHT_IMAGE;
    greyscale = false;
    connect(&timeline, &QTimeLine::finished, this, &KYBodyModeMarkupView::move_to_edit);
}

void KYBodyModeMarkupView::set_timeline(int ms, const QString& target)
{
    // A time line of no length would never run.
    timeline.setDuration(std::max(ms, 1));
    armed = true;
    target_mode = target;
}

void KYBodyModeMarkupView::initialise_mode(const VString& handle)
{
    if (KYBodyCanvasViewManager* views = main ? main->inq_view_manager() : nullptr) {
        VRect bounds = views->inq_picture_bounds();
        bounds.add_border(0.01);
        views->animate_to_canvas_view(bounds, true, 250);
    }
    KYBodyModeBase::initialise_mode(handle);
}

bool KYBodyModeMarkupView::end_mode(const VString&)
{
    return true;
}

void KYBodyModeMarkupView::add_display_objects(KYBodyCanvasController*)
{
    update_canvas_image();
    // draw returns at once while this flag is false, so it is set before the call that may start
    // the timeline.
    ready_to_draw = true;
    draw();
}

void KYBodyModeMarkupView::draw()
{
    if (!ready_to_draw)
        return;
    if (canvas)
        canvas->update();
    if (armed && timeline.state() != QTimeLine::Running)
        timeline.start();
}

void KYBodyModeMarkupView::move_to_edit()
{
    if (!armed || !main)
        return;
    // Cleared before the mode switch: the timeline has stopped by now, so a draw that still found
    // armed set would start it again.
    armed = false;
    if (KYBodyModeMarkupViewMaybeAdjust::draw_session_record()) {
        ++session_records_requested;
        if (main->inq_session_info())
            main->inq_session_info()->maybe_write_info(main, false);
    }
    KYBodyModeMarkupViewMaybeAdjust::reset_edits_if_markup_changed(session);
    HLXVisionLib::VTimer timer;
    timer.start();
    main->init_modes();
    if (main->inq_analytics())
        main->inq_analytics()->send_loading_time(VString("InitModesAfterInitialMarkup"), timer.inq_time());
    main->goto_right_mode(target_mode, true);
    KYBodyModeBase* target = main->find_mode(target_mode, RIGHT_IMAGE);
    KYBodyCanvasViewManager* views = main->inq_view_manager();
    if (!target || !views)
        return;
    // The view moves to the rectangle the target reports as its previous one; only for EDIT_SHAPE
    // does it pass through moderate_bounds first.
    VRect rect = target->inq_previous_view_rect();
    if (target_mode == QLatin1String("EDIT_SHAPE"))
        rect = views->moderate_bounds(rect);
    views->animate_to_canvas_view(rect, views->inq_canvas_visibility_changed(), 250);
}
