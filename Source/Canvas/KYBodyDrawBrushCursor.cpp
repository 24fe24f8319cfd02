/*
 * Keeps one outline drawable in step with the pointer, the brush size and a fade.
 * add_display_object has to run first: until then the handlers return at once and set_cursor_size
 * just stores the size. Pointer moves and set_position stop the fade and restore the follow alpha,
 * so the pointer wins over a fade in progress. A size or inner radius change on a hidden outline
 * starts the time line, whose ticks lower the alpha and whose end hides the outline again.
 */
#include "Source/Canvas/KYBodyDrawBrushCursor.h"

#include "BodySculpting/Model/BodyModel.h"
#include "BodySculpting/Model/BodyModelFace.h"
#include "BodySculpting/Project/BodyModelProject.h"
#include "Source/Canvas/VQCanvas.h"
#include "Source/Canvas/VQCursorDraw.h"
#include "Source/Modes/KYBodyModeBase.h"

#include <QMouseEvent>
#include <QEasingCurve>
#include <QTimeLine>

#include <cmath>

using HLXVisionLib::VPoint2D;

KYBodyDrawBrushCursor::KYBodyDrawBrushCursor(KYBodyModeBase* m)
    : QObject(nullptr), fade_timeline(new QTimeLine(1000, this)), mode(m)
{
    // The curve starts slowly, so the outline stays nearly opaque at first.
    fade_timeline->setEasingCurve(QEasingCurve::InCurve);
    fade_timeline->setUpdateInterval(20);
    connect(fade_timeline, &QTimeLine::valueChanged, this, &KYBodyDrawBrushCursor::fade_cursor_update);
    connect(fade_timeline, &QTimeLine::finished, this, &KYBodyDrawBrushCursor::set_invisible);
}

KYBodyDrawBrushCursor::~KYBodyDrawBrushCursor()
{
    // Deleting the time line here also takes it off this object's child list, so QObject's
    // destructor does not delete it a second time.
    fade_timeline->stop();
    delete fade_timeline;
}

double KYBodyDrawBrushCursor::inq_face_width() const
{
    const BodySculpting::BodyModelProject* project = mode ? mode->inq_project() : nullptr;
    if (!project || project->inq_no_body_models() < 1)
        return 0.0;
    const BodySculpting::BodyModel* model = project->inq_body_model(0);
    if (!model || !model->inq_face())
        return 0.0;
    return model->inq_face()->inq_face_rect().width;
}

double KYBodyDrawBrushCursor::inq_brush_size_in_pixels()
{
    const BodySculpting::BodyModelProject* project = mode ? mode->inq_project() : nullptr;
    if (!project || project->inq_no_body_models() < 1)
        return 1.0;
    // With cursor_size 0.5 and a face 200 pixels wide the radius is 100.
    return cursor_size * inq_face_width();
}

void KYBodyDrawBrushCursor::add_display_object()
{
    VQCanvas* canvas = mode ? mode->inq_drawing_canvas() : nullptr;
    // A second call while the drawable exists does nothing, so the canvas does not get two
    // outlines.
    if (!canvas || draw_object)
        return;
    draw_object = create_draw(inq_brush_size_in_pixels());
    draw_object->set_layer(10);
    canvas->add(draw_object);
}

void KYBodyDrawBrushCursor::clear_display_object()
{
    draw_object = nullptr;
    forget_draw();
}

VPoint2D KYBodyDrawBrushCursor::inq_cursor_position() const
{
    return draw_object ? draw_object->position : VPoint2D();
}

void KYBodyDrawBrushCursor::show_at_centre_if_hidden(bool was_visible)
{
    if (was_visible)
        return;
    const VQCanvas* canvas = mode->inq_drawing_canvas();
    const VPoint2D centre((canvas->width() - 1) / 2, (canvas->height() - 1) / 2);
    draw_object->position = canvas->inq_canvas_position(centre);
    // QTimeLine refuses to start while it is running, so it is stopped first; the fade then begins
    // again from full alpha.
    fade_timeline->stop();
    fade_timeline->start();
}

void KYBodyDrawBrushCursor::set_cursor_size(double size, bool pointer_in_canvas)
{
    cursor_size = size;
    if (!draw_object || !mode || !mode->inq_drawing_canvas())
        return;
    // Read before the flag is overwritten: an outline already on show stays where it is.
    const bool was_visible = draw_object->m_visible;
    draw_object->m_visible = true;
    draw_object->alpha = 255;
    draw_object->radius = inq_brush_size_in_pixels();
    if (!pointer_in_canvas)
        show_at_centre_if_hidden(was_visible);
}

// Inverse of inq_brush_size_in_pixels: 100 pixels on a face 200 wide are stored as 0.5.
void KYBodyDrawBrushCursor::set_cursor_size_in_pixels(double pixels, bool pointer_in_canvas)
{
    const double width = inq_face_width();
    const BodySculpting::BodyModelProject* project = mode ? mode->inq_project() : nullptr;
    const bool has_model = project && project->inq_no_body_models() >= 1;
    // A face without width would give no size at all; one pixel per unit then.
    set_cursor_size(pixels / (has_model && width > 0.0 ? width : 1.0), pointer_in_canvas);
}

void KYBodyDrawBrushCursor::set_inner_radius(double ratio)
{
    if (!draw_object || !mode || !mode->inq_drawing_canvas())
        return;
    set_draw_inner(ratio);
    const bool was_visible = draw_object->m_visible;
    draw_object->m_visible = true;
    draw_object->alpha = inq_follow_alpha();
    show_at_centre_if_hidden(was_visible);
}

void KYBodyDrawBrushCursor::set_position(const VPoint2D& point)
{
    if (!draw_object)
        return;
    draw_object->position = point;
    // A later tick would dim the outline under the pointer, and the fade's end would hide it.
    // Stopping does not emit finished.
    fade_timeline->stop();
    draw_object->alpha = inq_follow_alpha();
    draw_object->m_visible = true;
    mode->draw();
}

void KYBodyDrawBrushCursor::mouse_move(QMouseEvent* event)
{
    VQCanvas* canvas = mode ? mode->inq_drawing_canvas() : nullptr;
    if (!draw_object || !event || !canvas)
        return;
    draw_object->m_visible = true;
    draw_object->position = VPoint2D(canvas->inq_canvas_position(event));
    draw_object->radius = inq_brush_size_in_pixels();
    fade_timeline->stop();
    draw_object->alpha = inq_follow_alpha();
    mode->draw();
}

void KYBodyDrawBrushCursor::mouse_release(QMouseEvent*)
{
    fade_timeline->stop();
}

void KYBodyDrawBrushCursor::key_press(QKeyEvent*) {}

void KYBodyDrawBrushCursor::enter_event()
{
    if (!draw_object)
        return;
    draw_object->m_visible = true;
    // The face width may have changed while the pointer was away, so the radius is worked out
    // again.
    draw_object->radius = inq_brush_size_in_pixels();
}

void KYBodyDrawBrushCursor::leave_event()
{
    if (draw_object)
        draw_object->m_visible = false;
}

void KYBodyDrawBrushCursor::set_visible(bool visible)
{
    if (!draw_object)
        return;
    draw_object->m_visible = visible;
    if (!visible)
        fade_timeline->stop();
}

bool KYBodyDrawBrushCursor::inq_visible() const
{
    return draw_object && draw_object->m_visible;
}

void KYBodyDrawBrushCursor::fade_cursor_update(qreal value)
{
    if (!draw_object)
        return;
    // Value 0 gives 255, 0.5 gives 127 and 1 gives 0.
    draw_object->alpha = static_cast<int>((1.0 - value) * 255.0);
    mode->draw();
}

void KYBodyDrawBrushCursor::set_invisible()
{
    if (!draw_object)
        return;
    // Once hidden, the outline is brought back at the centre by the next size change made with the
    // pointer away.
    draw_object->m_visible = false;
    mode->draw();
}
