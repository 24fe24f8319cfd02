// KYBodyModeMarkupSkeleton: the skeleton markup stage ("MARKUP_SKELETON",
// right canvas, the picture dimmed in grey): the subject's skeleton is
// shown over the picture and the user drags its joints and the belly
// button into place. Every recorded move is a CommandSkeletonMoveVertex
// (successive moves of one joint merge into one step); moving a joint lets
// the project's skeleton positioner re-place the joints that are not
// pinned. Exposed to QML as "markup_skeleton_mode" and "skeleton_mode".
//
// The overlays belong to the canvas; the stage forgets its pointers when
// the canvas is cleared and when it ends (the next mode clears the canvas).
// GUI thread only.
#pragma once

#include "Source/Modes/KYBodyModeBase.h"

class KYBodyDrawFace;
class KYBodyDrawSkeleton;

class KYBodyModeMarkupSkeleton : public KYBodyModeBase
{
    Q_OBJECT

public:
    explicit KYBodyModeMarkupSkeleton(KYBodyMain* main);

    QString inq_handle() const override { return QStringLiteral("MARKUP_SKELETON"); }
    void initialise_mode(const HLXVisionLib::VString& handle) override;
    bool end_mode(const HLXVisionLib::VString& next_mode) override;
    void add_display_objects(KYBodyCanvasController* controller) override;
    // The canvas has deleted the overlays: their pointers are forgotten.
    void clear_display_objects() override;
    void mouse_press(QMouseEvent* event) override;
    void mouse_move(QMouseEvent* event) override;
    void mouse_release(QMouseEvent* event) override;
    void draw() override;

    // While the overlay drags: a joint moved more than one picture pixel
    // from the body model's position becomes a command.
    void update_skeleton(bool started_by_press);
    // Animates the view to the picture united with the skeleton (enlarged
    // 1.25 times) and the face box.
    void zoom_to_ensure_visible();

    KYBodyDrawSkeleton* skeleton_overlay = nullptr;
    KYBodyDrawFace* face_box = nullptr;

signals:
    void vertexEdited();
};
