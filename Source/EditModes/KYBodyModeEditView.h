// KYBodyModeEditView: the passive left-canvas mode ("EDIT_VIEW") that the shape, tools and picture sections pair with the right canvas: it shows the picture and reacts to nothing.
#pragma once

#include "Source/Modes/KYBodyModeBase.h"

class KYBodyModeEditView : public KYBodyModeBase
{
    Q_OBJECT

public:
    explicit KYBodyModeEditView(KYBodyMain* main);

    QString inq_handle() const override { return QStringLiteral("EDIT_VIEW"); }
    // The base's, then always true.
    bool end_mode(const HLXVisionLib::VString& next_mode) override;
    // Renders the picture and draws.
    void add_display_objects(KYBodyCanvasController* controller) override;
    void clear_display_objects() override;
    void mouse_move(QMouseEvent* event) override;
    void mouse_press(QMouseEvent* event) override;
    void mouse_double_click(QMouseEvent* event) override;
    void mouse_release(QMouseEvent* event) override;
    void key_press(QKeyEvent* event) override;
    // Repaints the canvas item when ready.
    void draw() override;
};
