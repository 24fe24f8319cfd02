// KYBodyCanvasViewManager: keeps the three picture views in step. The left
// (before) and right (after) canvases show the same part of the picture; the
// navigator shows the whole picture with a rectangle marking that part.
// Every change of the shared view goes through set_view_rect, which hands
// the new canvas rectangle to the modes of the canvases that do not have it
// yet, lets them redraw and reports the zoom level to the navigator's zoom
// slider. On top of that: zooms to the picture, the body or the face, at
// once or animated, slider and wheel zoom, and the canvas visibility (left
// only, right only, both) that the QML layout follows.
//
// Animation: idle -> pending (a deferred request, waiting for
// trigger_animation) -> running -> idle. A visibility or pointer move asked
// for while an animation runs is applied when it ends; only the last one
// asked for survives.
//
// Without a subject (no face or skeleton in the session) the face and body
// bounds are the picture rectangle, as in lite mode. GUI thread only; one
// instance, the QML context property "view_manager".
#pragma once

#include "HLXVisionLib/Base/VString.h"
#include "HLXVisionLib/Geometry/VPoint2D.h"
#include "HLXVisionLib/Geometry/VRect.h"

#include <QObject>
#include <QString>
#include <QTimeLine>

class KYBodyCanvas;
class KYBodyMain;
class KYBodyModeBase;
class KYBodySession;

// Which canvas's view is already up to date when set_view_rect is called.
enum KYBoundsChanged {
    CHANGED_BY_LEFT_CANVAS = 0,   // update the navigator and the right canvas
    CHANGED_BY_RIGHT_CANVAS = 1,  // update the navigator and the left canvas
    CHANGED_BY_NAVIGATOR = 2,     // update the left and the right canvas
    CHANGED_BY_VIEW_MANAGER = 3   // update all three
};

class KYBodyCanvasViewManager : public QObject
{
    Q_OBJECT

public:
    explicit KYBodyCanvasViewManager(KYBodyMain* main);
    ~KYBodyCanvasViewManager() override;

    // --- Invoked from QML -------------------------------------------------------
    // The source names the canvas already showing new_bounds. Nothing
    // without an open picture.
    Q_INVOKABLE void set_view_rect(KYBoundsChanged change_source, HLXVisionLib::VRect new_bounds);
    Q_INVOKABLE void animate_view_tick(qreal t);
    Q_INVOKABLE void change_canvas_visibility_after_view_change();
    Q_INVOKABLE void move_mouse_after_view_change_internal();
    Q_INVOKABLE bool inq_canvas_visibility_changed() const { return visibility_changed; }
    // The slider position (0 to 100) as a zoom: the view's height becomes
    // 2^(8 scaling / 100) / 32 of the picture's, its centre kept.
    Q_INVOKABLE void zoom_canvases(double scaling);
    Q_INVOKABLE void zoom_to_picture();
    Q_INVOKABLE void zoom_to_face();
    Q_INVOKABLE void zoom_to_body();
    Q_INVOKABLE void trigger_animation();
    Q_INVOKABLE void set_canvas_visibility(QString visibility);

    // --- Native operations ------------------------------------------------------
    // The current view scaled about its centre by f (f > 1 zooms out).
    void zoom_canvases_by(double f);
    // The view rectangle of the visible canvas.
    HLXVisionLib::VRect inq_view_bounds() const;
    // The left canvas while the visibility is "LEFT_CANVAS_ONLY", else the
    // right one (null before the user interface is up).
    KYBodyCanvas* inq_visible_canvas() const;
    HLXVisionLib::VRect inq_picture_bounds() const;
    HLXVisionLib::VRect inq_face_bounds() const;
    HLXVisionLib::VRect inq_body_bounds() const;
    // The fitted view that shows r, slid towards the picture's centre as
    // far as r stays wholly in view.
    HLXVisionLib::VRect moderate_bounds(const HLXVisionLib::VRect& r) const;
    HLXVisionLib::VRect inq_body_bounds_moderated() const { return moderate_bounds(inq_body_bounds()); }
    // Immediate jumps; nothing before the user interface is up.
    void set_to_picture();
    void set_to_face();
    void set_to_body();
    // An animated view change over duration ms; with defer it waits for
    // trigger_animation().
    void animate_to_canvas_view(const HLXVisionLib::VRect& rect, bool defer, int duration);
    void update_animation_target(const HLXVisionLib::VRect& rect) { animation_target = rect; }
    bool inq_view_rect_changing() const { return time_line.state() == QTimeLine::Running; }
    // A running animation ends now: the view takes its target and what
    // waits for the end (visibility, pointer move) is applied. A deferred
    // one that has not started stays pending.
    void end_animation();
    // From the modes: applied at once, or at the end of a running animation.
    void change_canvas_visibility(const HLXVisionLib::VString& visibility);
    // Puts the pointer over a picture point of the main mode's canvas, now
    // or when the running animation ends.
    void move_mouse_after_view_change(const HLXVisionLib::VPoint2D& p);

    const HLXVisionLib::VString& inq_canvas_visibility() const { return canvas_visibility; }
    bool inq_animation_pending() const { return animation_pending; }
    const HLXVisionLib::VRect& inq_animation_start() const { return animation_start; }
    const HLXVisionLib::VRect& inq_animation_target() const { return animation_target; }
    QTimeLine& inq_time_line() { return time_line; }

signals:
    void setZoomSlider(double slider_value);
    void changeCanvasVisibility(QString canvasVisibility);

private:
    // R completed to the visible canvas's aspect (R itself without one).
    HLXVisionLib::VRect fitted(const HLXVisionLib::VRect& r) const;
    bool inq_picture_open() const;
    KYBodySession* inq_session() const;
    // The left canvas exists: the user interface is up.
    bool inq_interface_up() const;
    // The mode's change_bounds and draw, then a refresh of its canvas item.
    void follow(KYBodyModeBase* mode, KYBodyCanvas* item, const HLXVisionLib::VRect& r, bool draw);
    void refresh_canvas_image(KYBodyModeBase* mode, KYBodyCanvas* item);
    void start_animation_to_fitted_target();

    QTimeLine time_line{250};
    HLXVisionLib::VRect animation_start;
    HLXVisionLib::VRect animation_target;
    bool animation_pending = false;
    KYBodyMain* main;
    HLXVisionLib::VString canvas_visibility{"RIGHT_CANVAS_ONLY"};
    bool visibility_changed = false;
    HLXVisionLib::VString pending_visibility;
    HLXVisionLib::VPoint2D pending_mouse_position;
};
