// KYBodyModeEditSkin: the skin section ("EDIT_SKIN", right canvas, the QML
// context property "skin_mode"). It shows the warped photograph with the
// skin retexturing applied, hosts the seven skin brushes of its
// SkinBrushController (add and remove skin paint the selection on the left
// canvas, the other five retouch the right one) and offers three sliders
// (select skin area, smooth skin, tummy tuck), the belly-button choice, the
// revert of every brush and the section switch, each an undo command.
//
// The left canvas belongs to KYBodyModeEditSkinMarkup ("EDIT_SKIN_MARKUP"),
// created once as the associated left mode; it borrows the controller and
// holds the section's on state (its red skin overlay is shown while on).
//
// The display: the four layers the retexturer composes (skin probability,
// brushed skin, smoothed and brushed photograph) are warped for the current
// view and blended over the warped photograph into retextured_display_map.
//
// The native side setting the QML controls holds the busy guard, so that
// their echoes (slider_changed, set_tool, set_section_on_from_qml) arrive
// while busy and are dropped: values sent to QML never come back as
// commands. GUI thread; the stamping of the stroke display runs its rows in
// OpenMP loops.
#pragma once

#include "HLXVisionLib/Processing/VLayeredMeshWarp.h"
#include "Source/EditModes/KYBodyModeEditBase.h"
#include "ZLibrary/Geometry/ZIntRect.h"

#include <QImage>

#include <memory>
#include <vector>

class KYBodyDrawCircleCursor;
class KYBodyModeEditSkinMarkup;
class SkinSectionSnapshot;
class SkinBrushController;
class VQImageDraw;
class ZGeneralPixelMap;
class ZMipMap;

namespace BodySculpting {
class BodyModel;
class ImageRetexturer;
class SkinMap;
}  // namespace BodySculpting

class KYBodyModeEditSkin : public KYBodyModeEditBase
{
    Q_OBJECT

public:
    explicit KYBodyModeEditSkin(KYBodyMain* main);
    ~KYBodyModeEditSkin() override;

    QString inq_handle() const override { return QStringLiteral("EDIT_SKIN"); }
    QString inq_section_handle() const override { return QStringLiteral("skin"); }
    bool end_mode(const HLXVisionLib::VString& next_mode) override;
    // "Skin selection" on the left, "After" on the right, on the section's
    // colour.
    void set_left_right_canvas_titles() override;
    void add_display_objects(KYBodyCanvasController* controller) override;
    void clear_display_objects() override;
    void mouse_move(QMouseEvent* event) override;
    void mouse_press(QMouseEvent* event) override;
    void mouse_release(QMouseEvent* event) override;
    void mouse_release_right(QMouseEvent* event) override;
    // Keys go to the left mode first, then to the base.
    void key_press(QKeyEvent* event) override;
    void key_release(QKeyEvent* event) override;
    void leave_event(QEvent* event) override;
    void enter_event(QEvent* event) override;
    void update_canvas_image() override;
    void draw() override;
    // Forgets the preparation, the controller and the view.
    void reset() override;
    // Prepares the skin maps and the retexturer once, makes the brush
    // controller when there is none and hands it to the left mode.
    bool init() override;
    bool reinitialise_if_necessary(bool face_changed, bool gender_changed, bool skeleton_changed,
                                   bool curves_changed, bool occlusions_changed) override;
    HLXVisionLib::VString inq_default_canvas_visibility() const override;
    HLXVisionLib::VRect inq_default_view_rect() const override;
    void initialise_mode(const HLXVisionLib::VString& handle) override;
    // Makes the skin markup mode once, with its connections.
    void initialise_associated_left_mode() override;
    void start_animation() override;

    // --- QML ----------------------------------------------------------------------
    Q_INVOKABLE void slider_changed(QString slider_name, double value);
    Q_INVOKABLE void set_section_on_from_qml(bool section_on);
    Q_INVOKABLE void set_tool_radius(QString tool_name, double radius);
    Q_INVOKABLE void set_tool_strength(QString tool_name, double strength);
    Q_INVOKABLE void set_tool_detector_size(QString tool_name, double detector_size);
    Q_INVOKABLE void set_tool(QString tool_name);
    Q_INVOKABLE void set_belly_button_combobox(int index);
    Q_INVOKABLE void revert_skin_brushes();

    // --- The value setters of the commands ------------------------------------------
    // Each changes the current person, updates the display and tells QML.
    void set_skin_value(int threshold);
    void set_smoothness_value(double value);
    void set_tuck_belly_value(double value);
    void set_belly_button_value(int choice);
    // The left mode's flag.
    bool inq_is_section_on() const;

    // --- Parts ------------------------------------------------------------------------
    // The session's current (original) person, the one whose skin map and
    // photometric settings the section edits; null without one.
    BodySculpting::BodyModel* inq_current_model() const;
    BodySculpting::SkinMap* inq_current_skin_map() const;
    BodySculpting::ImageRetexturer* inq_image_retexturer() const;
    SkinBrushController* inq_skin_brush_controller() const { return skin_brush_controller.get(); }
    KYBodyModeEditSkinMarkup* inq_skin_markup_mode() const;
    KYBodyDrawCircleCursor* inq_circle_cursor() const { return circle_cursor; }
    bool inq_initialised() const { return initialised_flag; }
    bool inq_brushing() const { return brushing_flag; }
    bool inq_tuck_belly_enabled() const { return tuck_belly_enabled_flag; }
    double inq_saved_tuck_belly_value() const { return saved_tuck_belly_value; }
    const QImage& inq_brush_map_image() const { return brush_map_image; }
    VQImageDraw* inq_brush_map_overlay() const { return brush_map_overlay; }
    const ZGeneralPixelMap* inq_retextured_display_map() const { return retextured_display_map.get(); }

    // Composes the four warped layers over the warped photograph and shows
    // the result.
    void update_warped_retextured();
    // Each layer's mip-map through the warp into a map of the warped display
    // image's size and the mip-map's format (the map the layer holds reused
    // when it fits), all in one pass of the mesh; a layer's map becomes null
    // without a mip-map, a warper or a display image.
    struct WarpedLayer
    {
        ZMipMap* mip_map;
        std::unique_ptr<ZGeneralPixelMap>* warped;
    };
    void update_warped(const std::vector<WarpedLayer>& layers);
    // update_warped and then update_warped_retextured, the same maps and
    // bytes, with each band of the display copied and blended as soon as
    // the pass has drawn the layers' rows there. With
    // base_without_probability a section whose skin probability gets no
    // warped map (no warper, no skin map) shows the picture as the base
    // renders it instead.
    void update_warped_and_retextured(const std::vector<WarpedLayer>& layers, bool base_without_probability = false);
    // What the last switch-off kept, for the switch-on after it.
    const std::shared_ptr<SkinSectionSnapshot>& inq_section_off_snapshot() const { return section_off_snapshot; }
    void set_section_off_snapshot(std::shared_ptr<SkinSectionSnapshot> snapshot);
    // The retexturer keeps the torso's untucked pixels apart and pastes
    // them back whenever the tuck comes off or is redone at opacity 0: a
    // brush written into the untucked layer over the torso has to be copied
    // into that keep at once, or the next reset of the tuck undoes it.
    void keep_untucked_belly();
    // The default name of the section's first tool.
    static QString inq_default_tool_name() { return QStringLiteral("add skin"); }

signals:
    void update_skin_map_display();
    void update_skin_map_display(ZIntRect roi);
    void setSlider(QString slider_name_from_core, double slider_value_from_core);
    void setCombobox(int index_from_core);
    void setCurrentToolRadius(double value_from_core);
    void setCurrentToolStrength(double value_from_core);
    void setCurrentTool(QString tool_name_from_core);
    void setToolRadius(QString tool_name_from_core, double radius_from_core);
    void setToolStrength(QString tool_name_from_core, double strength_from_core);
    void nextTool();

public slots:
    // Re-warps the brushed skin layer, then the composition.
    void update_after_skin_brush();
    // Re-warps the brushed skin layer, the brushed and the smoothed image,
    // then the composition.
    void update_after_retexture_brush();
    // Ends a right-canvas stroke: one brush command, the stroke display
    // cleared.
    void end_brush();
    // Tells QML (busy meanwhile), then writes the state into the left
    // mode's flag and its overlay and redraws the left canvas.
    void set_section_on(bool section_on) override;
    // Greys the tummy tuck out while the belly shows too little skin (an
    // average skin value below 100), setting its value to 0, and brings it
    // back with its remembered value; no undo command either way.
    void update_tuck_belly_slider_state();

private:
    void create_brush_map_for_display();
    void update_brush_map_for_display_color();
    void draw_brush_at_point(const HLXVisionLib::VPoint2D& point);
    void brush_press(QMouseEvent* event);
    // The face hint around the skin map's face ellipse, in warped
    // coordinates.
    void update_face_hint();
    // The pixel radius of a QML size in [-1, 1].
    double inq_pixel_radius(double size) const;
    void rewarp_retexture_layers();
    // The layers' maps sized for the display (see update_warped) and the
    // pass that draws them; empty when there is nothing to draw.
    std::vector<HLXVisionLib::VLayeredMeshWarp::Layer> sized_warp_layers(const std::vector<WarpedLayer>& layers);
    // The pass drawn through the warper's meshes for the current view.
    void draw_warp_pass(const std::vector<HLXVisionLib::VLayeredMeshWarp::Layer>& pass,
                        const HLXVisionLib::VLayeredMeshWarp::RowsDrawn& rows_drawn);
    // The display map of the warped photograph's size and format (made as
    // its copy when it does not fit), with the photograph and the model;
    // null when the section does not render now.
    ZGeneralPixelMap* prepared_display_map(ZGeneralPixelMap** warped, BodySculpting::BodyModel** model);
    // The composed display map finished (the global effects) and shown.
    void show_retextured_display();

    bool initialised_flag = false;
    std::unique_ptr<SkinBrushController> skin_brush_controller;
    KYBodyDrawCircleCursor* circle_cursor;
    bool brushing_flag = false;
    QImage brush_map_image;
    VQImageDraw* brush_map_overlay = nullptr;
    class KYBodyDrawFace* face_hint_overlay = nullptr;
    std::unique_ptr<ZGeneralPixelMap> warped_skin_probability;
    std::unique_ptr<ZGeneralPixelMap> warped_skin_brushed;
    std::unique_ptr<ZGeneralPixelMap> warped_smoothed_image;
    std::unique_ptr<ZGeneralPixelMap> warped_brushed_image;
    std::unique_ptr<ZGeneralPixelMap> retextured_display_map;
    bool tuck_belly_enabled_flag = true;
    double saved_tuck_belly_value = 0.0;
    bool photometric_dirty_flag = false;
    bool left_connected_flag = false;
    std::shared_ptr<SkinSectionSnapshot> section_off_snapshot;
};
