// KYBodyModeEditFaceMarkup: the left-canvas companion of the face section
// ("EDIT_FACE_MARKUP"). It shows the 21 face points the face editor placed
// and lets the user drag them: while a point moves, the face editor follows
// and the face is rendered again each time the point has gone more than a
// hundredth of the face's width since the last render; the release pushes
// one CommandFaceMoveMarkupPoint, which recalculates the face for good.
// A drag starts only on a press over the selected, highlighted point.
// GUI thread only.
#pragma once

#include "HLXVisionLib/Geometry/VPoint2D.h"
#include "HLXVisionLib/Geometry/VPoint2DVec.h"
#include "Source/Modes/KYBodyModeBase.h"

class KYBodyDrawFaceFeatures;

namespace BodySculpting {
class FaceManipulator;
}

class KYBodyModeEditFaceMarkup : public KYBodyModeBase
{
    Q_OBJECT

public:
    explicit KYBodyModeEditFaceMarkup(KYBodyMain* main);

    QString inq_handle() const override { return QStringLiteral("EDIT_FACE_MARKUP"); }
    // Hides the face message box (keeping its text), then the base's.
    bool end_mode(const HLXVisionLib::VString& next_mode) override;
    void add_display_objects(KYBodyCanvasController* controller) override;
    void clear_display_objects() override;
    void mouse_move(QMouseEvent* event) override;
    void mouse_press(QMouseEvent* event) override;
    void mouse_release(QMouseEvent* event) override;
    void draw() override;
    // The base's, then the face message box with its hint.
    void initialise_mode(const HLXVisionLib::VString& handle) override;

    // Every overlay point from the face editor's current face.
    void update_all_points_position();
    void set_face_features_visibility(bool visible);

    KYBodyDrawFaceFeatures* inq_face_features() const { return face_features; }
    const HLXVisionLib::VPoint2D& inq_press_position() const { return press_position; }
    const HLXVisionLib::VPoint2DVec& inq_press_brush_offsets() const { return press_brush_offsets; }
    // The image manipulator's face manipulator, or null.
    BodySculpting::FaceManipulator* inq_face_manipulator() const;

signals:
    // The face section renders the face again.
    void render_face();

private:
    // The selected point while it is highlighted, else -1.
    int inq_dragged_point() const;

    KYBodyDrawFaceFeatures* face_features = nullptr;
    HLXVisionLib::VPoint2D press_position;
    HLXVisionLib::VPoint2D last_render_position;
    HLXVisionLib::VPoint2DVec press_brush_offsets;
};
