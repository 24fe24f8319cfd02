// KYBodyModeMarkupOcclusionLeft: the left-canvas companion of the overlap
// stage ("MARKUP_OCCLUSIONS_SINGLE_LEFT"). It shows the unwarped picture in
// grey with the current overlap drawn with its first part in front, and
// hands its clicks to the stage (KYBodyModeMarkupOcclusionSingle), which
// owns the logic and draws the question on both canvases. Created by the
// stage and owned by it as its left mode. GUI thread only.
#pragma once

#include "Source/Modes/KYBodyModeBase.h"

class KYBodyDrawOcclusionPolygon;
class KYBodyModeMarkupOcclusionSingle;
class VQLabelHTMLDraw;

class KYBodyModeMarkupOcclusionLeft : public KYBodyModeBase
{
    Q_OBJECT

public:
    KYBodyModeMarkupOcclusionLeft(KYBodyMain* main, KYBodyModeMarkupOcclusionSingle* single);

    QString inq_handle() const override { return QStringLiteral("MARKUP_OCCLUSIONS_SINGLE_LEFT"); }
    // The overlays, the picture, then the stage's question drawn with the
    // view moving to it.
    void add_display_objects(KYBodyCanvasController* controller) override;
    void clear_display_objects() override;
    // A right-button press undoes the last step; any other press tells the
    // stage the left picture is right.
    void mouse_press(QMouseEvent* event) override;
    void mouse_move(QMouseEvent* event) override;
    void draw() override;
    void enter_event(QEvent* event) override;
    void leave_event(QEvent* event) override;

    KYBodyModeMarkupOcclusionSingle* inq_single_mode() const { return single_mode; }
    KYBodyDrawOcclusionPolygon* inq_occlusion_polygon() const { return occlusion_polygon; }
    VQLabelHTMLDraw* inq_hover_label() const { return hover_label; }
    VQLabelHTMLDraw* inq_hint_label() const { return hint_label; }

private:
    KYBodyModeMarkupOcclusionSingle* single_mode;
    KYBodyDrawOcclusionPolygon* occlusion_polygon = nullptr;
    VQLabelHTMLDraw* hover_label = nullptr;
    VQLabelHTMLDraw* hint_label = nullptr;
};
