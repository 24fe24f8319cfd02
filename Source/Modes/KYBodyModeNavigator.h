// KYBodyModeNavigator: the mode of the navigator canvas ("NAVIGATOR"), the
// small view of the whole picture with the frame of the main view. Dragging
// the frame pans the main views and the wheel zooms them; clicks and keys
// do nothing here. It stays active beside the right and left modes.
#pragma once

#include "Source/Modes/KYBodyModeBase.h"

#include "HLXVisionLib/Geometry/VRect.h"

class KYBodyDrawNavigatorRect;

class KYBodyModeNavigator : public KYBodyModeBase
{
    Q_OBJECT

public:
    explicit KYBodyModeNavigator(KYBodyMain* main);

    QString inq_handle() const override { return QStringLiteral("NAVIGATOR"); }
    void initialise_mode(const HLXVisionLib::VString& handle) override;
    bool end_mode(const HLXVisionLib::VString& next_mode) override;
    void add_display_objects(KYBodyCanvasController* controller) override;
    void clear_display_objects() override;
    void mouse_press(QMouseEvent*) override {}
    void mouse_double_click(QMouseEvent*) override {}
    void mouse_release(QMouseEvent*) override {}
    // No zoom keys on the navigator.
    void key_press(QKeyEvent*) override {}
    // While the frame is dragged the main views follow it, one event behind.
    void mouse_move(QMouseEvent* event) override;
    // One notch forward zooms the main view in by 1/1.02 about its centre.
    void wheel_moved(QWheelEvent* event) override;
    void change_bounds(const HLXVisionLib::VRect& rect) override;
    HLXVisionLib::VRect inq_view_rect() const override { return view_rect; }
    void draw() override;

    KYBodyDrawNavigatorRect* inq_navigator_rect() const { return navigator_rect; }

private:
    HLXVisionLib::VRect view_rect;
    KYBodyDrawNavigatorRect* navigator_rect = nullptr;
};
