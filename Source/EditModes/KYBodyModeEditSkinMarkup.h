// KYBodyModeEditSkinMarkup: the left-canvas companion of the skin section
// ("EDIT_SKIN_MARKUP", the QML context property "skin_markup_mode"). It
// shows the thresholded skin map as a red overlay over the photograph, lets
// the user paint the selection with "add skin" and "remove skin" (the right
// button or Shift paints with the opposite tool) and drag the belly-button
// handle. The skin edit mode creates it, hands it the brush controller
// after its init and connects to its signals; the mode holds the section's
// on state, which shows and hides the overlay.
//
// Pointer positions are picture pixels; brush calls take x truncated and
// y' = (int)(height - 1 - y), the rows of the pixel maps counted from the
// bottom. One dab per pointer event. GUI thread.
#pragma once

#include "Source/Modes/KYBodyModeBase.h"
#include "ZLibrary/Geometry/ZIntRect.h"

#include <QImage>

class KYBodyDrawCircleCursor;
class KYBodyDrawFace;
class KYBodyDrawMovablePoint;
class KYBodyModeEditSkin;
class SkinBrushController;
class VQImageDraw;

namespace BodySculpting {
class BodyModelProject;
}

class KYBodyModeEditSkinMarkup : public KYBodyModeBase
{
    Q_OBJECT

public:
    explicit KYBodyModeEditSkinMarkup(KYBodyMain* main);
    ~KYBodyModeEditSkinMarkup() override;

    QString inq_handle() const override { return QStringLiteral("EDIT_SKIN_MARKUP"); }
    // Forgets the controller and hides the overlay.
    bool end_mode(const HLXVisionLib::VString& next_mode) override;
    void add_display_objects(KYBodyCanvasController* controller) override;
    void clear_display_objects() override;
    void mouse_move(QMouseEvent* event) override;
    void mouse_press(QMouseEvent* event) override;
    void mouse_release(QMouseEvent* event) override;
    void mouse_release_right(QMouseEvent* event) override;
    void key_press(QKeyEvent* event) override;
    // The brush keys alone (strength, size, Tab, Shift), without the base's
    // zoom keys: the skin mode passes its keys here before its own base
    // handles them, so that a zoom key zooms once.
    void brush_key_press(QKeyEvent* event);
    void brush_key_release(QKeyEvent* event);
    void key_release(QKeyEvent* event) override;
    void leave_event(QEvent* event) override;
    void enter_event(QEvent* event) override;
    void draw() override;
    void initialise_mode(const HLXVisionLib::VString& handle) override;

    void set_skin_brush_controller(SkinBrushController* controller) { skin_brush_controller = controller; }
    SkinBrushController* inq_skin_brush_controller() const { return skin_brush_controller; }
    // The skin mode that made this one (the main controller's "EDIT_SKIN").
    KYBodyModeEditSkin* inq_skin_mode() const;
    void change_to_opposite_tool();
    // Ends a stroke: one brush command and the stroke cleared; always asks
    // the right canvas to end its own stroke.
    void end_brush();
    // The display image made anew (red, alpha i / 2), filled with 0.
    void create_skin_map_for_display();
    // An 8-bit indexed image of the project's picture size whose entry i is
    // red with alpha i / 2, filled with 0; null without a picture.
    static QImage new_red_display_image(const BodySculpting::BodyModelProject* project);
    void set_circle_cursor_radius(double radius, bool in_pixels);
    void set_circle_cursor_inner_radius(double ratio);
    void set_circle_cursor_visible(bool visible);
    void move_circle_cursor(const HLXVisionLib::VPoint2D& point);
    double inq_circle_cursor_radius_in_pixels() const;
    KYBodyDrawCircleCursor* inq_circle_cursor() const { return circle_cursor; }
    KYBodyDrawMovablePoint* inq_belly_button_handle() const { return belly_button_handle; }
    KYBodyDrawFace* inq_face_overlay() const { return face_overlay; }
    VQImageDraw* inq_skin_map_overlay() const { return skin_map_overlay; }
    const QImage& inq_display_image() const { return display_image; }
    bool inq_brushing() const { return brushing_flag; }

    // The section's state: written by the skin mode, shown by the overlay.
    bool inq_section_on() const { return section_on_flag; }
    void set_section_on_flag(bool on);
    // Moves the belly-button handle (image coordinates) and redraws.
    void set_belly_button_handle_position(const HLXVisionLib::VPoint2D& point);

signals:
    void skin_brush_used();
    void touchup_brush_used();
    void setCurrentToolRadius(double value_from_core);
    void setCurrentToolStrength(double value_from_core);
    void setCurrentTool(const QString& tool_name_from_core);
    void end_brush_right_canvas();
    void nextTool();
    void set_section_on(bool section_on);
    void update_tuck_belly_slider_state();
    void skin_added();
    void skin_removed();
    void skin_smoothed();
    void skin_restored();
    void skin_dodged();
    void skin_burned();

public slots:
    // The whole skin map, or the part under the pixel-map rectangle, into
    // the display image; then a redraw.
    void update_thresholded_skin_map_display();
    void update_thresholded_skin_map_display(const ZIntRect& roi);
    // The stroke in progress previewed over the rectangle.
    void update_thresholded_skin_map_display_temporary(const ZIntRect& roi);

private:
    // Removes the hover dab and redraws the skin map under it.
    void remove_preview_dab();
    bool inq_markup_tool() const;
    double inq_face_width() const;
    int to_map_row(double y) const;

    SkinBrushController* skin_brush_controller = nullptr;
    QImage display_image;
    VQImageDraw* skin_map_overlay = nullptr;
    KYBodyDrawCircleCursor* circle_cursor;
    KYBodyDrawMovablePoint* belly_button_handle = nullptr;
    KYBodyDrawFace* face_overlay = nullptr;
    bool brushing_flag = false;
    bool handle_drag_flag = false;
    bool section_on_flag = true;
    // What the cursor keeps between the canvas's attachments.
    double cursor_radius_pixels = 0.0;
    double cursor_inner_radius = 0.0;
    bool cursor_visible = false;
};
