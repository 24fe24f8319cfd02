// KYBodyModeMarkupFace: the first markup stage ("MARKUP_FACE", right
// canvas): the user clicks the nose of the person to edit (the subject);
// the face detector looks for a face there, then the whole-picture search,
// then the body estimator's head finder (when the session has an
// estimator), and a face found adds a body model for it through an
// undoable CommandMarkupFaceNew. The face box may then be dragged
// (CommandMarkupFaceMove, one merged step per drag) while face_editable is
// set (QML stage 1, not stage 2), and the gender dialog (QML
// "maleFemaleDialog") leads to the automatic fit or the skeleton stage.
//
// No subject is chosen while the session's current body index equals the
// number of body models. The detector is made on first need from the
// application folder; one that cannot be made is reported once and clicks
// then find no face (the missed-face question follows). The overlays
// belong to the canvas; the stage forgets its pointers when the canvas is
// cleared. GUI thread only.
#pragma once

#include "Source/Modes/KYBodyModeBase.h"

#include "HLXFaceLib/Detection/VFaceResult.h"

#include <memory>

class KYBodyDrawFace;
class VQLabelHTMLDraw;

namespace HLXFaceLib {
class VMultiViewFaceDLib;
}

class KYBodyModeMarkupFace : public KYBodyModeBase
{
    Q_OBJECT

public:
    explicit KYBodyModeMarkupFace(KYBodyMain* main);
    ~KYBodyModeMarkupFace() override;

    QString inq_handle() const override { return QStringLiteral("MARKUP_FACE"); }
    void initialise_mode(const HLXVisionLib::VString& handle) override;
    bool end_mode(const HLXVisionLib::VString& next_mode) override;
    void add_display_objects(KYBodyCanvasController* controller) override;
    // The canvas has deleted the overlays: their pointers are forgotten.
    void clear_display_objects() override;
    void mouse_press(QMouseEvent* event) override;
    void mouse_double_click(QMouseEvent* event) override;
    void mouse_move(QMouseEvent* event) override;
    void mouse_release(QMouseEvent* event) override;
    void enter_event(QEvent* event) override;
    void leave_event(QEvent* event) override;
    void draw() override;

    void set_face_editable(bool editable) { face_editable = editable; }
    bool inq_face_editable() const { return face_editable; }

    // Makes the detector once; a failure is reported once and leaves none.
    void init_face_detector();
    HLXFaceLib::VMultiViewFaceDLib* inq_face_detector();
    // No subject has been chosen yet.
    bool inq_can_add_face() const;
    // The click of the event, in picture coordinates.
    void add_face(QMouseEvent* event);
    // The face search at a picture point (the body of add_face).
    void add_face_at(const HLXVisionLib::VPoint2D& picture_point);
    // A dragged face box that differs from the stored face becomes a
    // CommandMarkupFaceMove; final closes the drag's merged step.
    void update_face(bool final);
    // The square of side 2 |chin - centre| about the centre, its lower edge
    // towards the chin.
    HLXVisionLib::VRect inq_rect_from_center_and_chin(const HLXVisionLib::VPoint2D& centre,
                                                      const HLXVisionLib::VPoint2D& chin) const;
    // The search image's scale: picture points lie at p / s in it.
    double inq_search_scale() const;

    Q_INVOKABLE void update_and_show_mouse();
    Q_INVOKABLE void set_gender_and_goto_model_fitting();
    Q_INVOKABLE void missed_face_and_confirmed();

    KYBodyDrawFace* face_box = nullptr;
    VQLabelHTMLDraw* hint_label = nullptr;
    bool face_editable = false;
    HLXVisionLib::VPoint2D click_point;
    HLXVisionLib::VRect fallback_face_rect;

signals:
    void faceFound();

private:
    // The face rectangle of body model i; empty when there is none.
    HLXVisionLib::VRect inq_body_face_rect(int i) const;
    // Another body's face overlaps the rectangle by a measure above 0.2.
    bool inq_overlaps_a_subject(const HLXVisionLib::VRect& rect) const;
    void push_new_face(const HLXFaceLib::VFaceResult& face);
    // The face move on top of the undo stack takes no further drags.
    void close_face_move();

    std::unique_ptr<HLXFaceLib::VMultiViewFaceDLib> face_detector;
    bool face_detector_failed = false;
};
