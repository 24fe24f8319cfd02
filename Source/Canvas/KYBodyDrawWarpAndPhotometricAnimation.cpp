/*
 * Plays a looping animation of the edited picture on the mode's canvas. start_animation hides the
 * overlays and runs the timeline, whose value changes call draw_frame; that renders the picture
 * for the value and hands the result to the mode as a pixmap. stop_animation ends the loop, shows
 * the overlays and has the mode redraw, so the two calls belong in pairs.
 */
#include "Source/Canvas/KYBodyDrawWarpAndPhotometricAnimation.h"

#include "BodySculpting/Manipulation/ImageManipulator.h"
#include "BodySculpting/Project/BodyModelProject.h"
#include "BodySculpting/Project/ImageData.h"
#include "Source/Application/KYBodyMain.h"
#include "Source/Canvas/KYBodyCanvas.h"
#include "Source/Canvas/VQCanvas.h"
#include "Source/Canvas/VQDraw.h"
#include "Source/EditModes/KYBodyModeEditBase.h"

#include <QRect>
#include <QEasingCurve>
#include <QTimeLine>

#include <algorithm>

using HLXVisionLib::VPoint2D;
using HLXVisionLib::VRect;

namespace {

void show_overlays(VQCanvas* canvas, bool visible)
{
    if (!canvas)
        return;
    for (VQDraw* draw : canvas->inq_draws())
        draw->m_visible = visible;
}

}  // namespace

KYBodyDrawWarpAndPhotometricAnimation::KYBodyDrawWarpAndPhotometricAnimation(KYBodyModeEditBase* m)
    : QObject(nullptr), mode(m), timeline(new QTimeLine(3000, this))
{
    // The sine curve rises from 0 to 1 at half time and falls back to 0, so with 3000 ms the peak
    // comes at 1500 and the loops join without a jump.
    timeline->setEasingCurve(QEasingCurve::SineCurve);
    // A loop count of 0 makes QTimeLine repeat until it is stopped.
    timeline->setLoopCount(0);
    connect(timeline, &QTimeLine::valueChanged, this, &KYBodyDrawWarpAndPhotometricAnimation::draw_frame);
}

KYBodyDrawWarpAndPhotometricAnimation::~KYBodyDrawWarpAndPhotometricAnimation()
{
    timeline->stop();
    delete timeline;
}

void KYBodyDrawWarpAndPhotometricAnimation::start_animation()
{
    // A second call leaves the running cycle where it is instead of rewinding it.
    if (animation_running)
        return;
    animation_running = true;
    show_overlays(mode->inq_drawing_canvas(), false);
    timeline->setCurrentTime(0);
    timeline->start();
}

void KYBodyDrawWarpAndPhotometricAnimation::stop_animation()
{
    if (!animation_running)
        return;
    timeline->stop();
    show_overlays(mode->inq_drawing_canvas(), true);
    animation_running = false;
    if (mode->inq_project()) {
        mode->update_canvas_image();
        mode->draw();
    }
}

void KYBodyDrawWarpAndPhotometricAnimation::set_animation_length(int ms)
{
    // A cycle of no length would never advance.
    timeline->setDuration(std::max(ms, 1));
}

void KYBodyDrawWarpAndPhotometricAnimation::draw_frame(double value)
{
    VQCanvas* widget = mode->inq_drawing_canvas();
    KYBodyMain* main = mode->inq_main();
    BodySculpting::BodyModelProject* project = mode->inq_project();
    // A frame with something absent is skipped while the timeline keeps running, so drawing
    // resumes once everything is there.
    if (!widget || !main || !project || !project->inq_image_data())
        return;
    BodySculpting::ImageManipulator* manipulator = main->inq_image_manipulator();
    if (!manipulator)
        return;
    const VRect canvas_rect(VPoint2D(0.0, 0.0), VPoint2D(widget->width(), widget->height()));
    manipulator->render_image_for_animation(canvas_rect, widget->devicePixelRatioF(), widget->inq_view_rect(), value);
    // Read after rendering, so the pixmap and its pixel ratio are those the project holds for this
    // frame.
    BodySculpting::ImageData* data = project->inq_image_data();
    mode->set_pixmap(data->inq_p_warped_image(), data->inq_device_pixel_ratio());
    if (KYBodyCanvas* item = mode->inq_canvas())
        item->update(QRect());
}
