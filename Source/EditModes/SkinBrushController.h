// SkinBrushController: the current brush of the skin section (tool, radius,
// strength, detector size). It draws dabs into an image-sized 8-bit stroke
// mask (the brush image) through a BrushMethodRenderer, keeps the brush out
// of the face, and turns a finished stroke into brushed values of the skin
// map.
//
// Every rectangle and position here is in pixel-map coordinates (row 0 at
// the bottom). The brush image is both the renderer's stroke mask and its
// base mask, so the dabs of one stroke add up, each pixel held to the tool's
// cap. One dab per pointer event, at the event position, without
// interpolation between events.
//
// GUI thread only; the preview and the renderer's stamping run their rows in
// OpenMP loops.
#pragma once

#include "HLXVisionLib/Geometry/VEllipse.h"
#include "ZLibrary/Geometry/ZIntRect.h"

#include <QString>

#include <memory>

class BrushMethodRenderer;
class QImage;
class ZGeneralPixelMap;
class ZMipMap;

namespace BodySculpting {
class SkinMap;
}

enum SKIN_TOOL_TYPE : int {
    SKIN_TOOL_NONE = 0,
    SKIN_TOOL_ADD_SKIN = 1,
    SKIN_TOOL_REMOVE_SKIN = 2,
    SKIN_TOOL_SMOOTH_SKIN = 3,
    SKIN_TOOL_REMOVE_BLEMISH = 4,
    SKIN_TOOL_RESTORE = 5,
    SKIN_TOOL_DODGE = 6,
    SKIN_TOOL_BURN = 7,
};

class SkinBrushController
{
public:
    // image: the 8-bit colour mip-map of the photograph (not owned); radius:
    // the starting brush radius in pixels; face_ellipse in image coordinates
    // (row 0 at the top).
    SkinBrushController(ZMipMap* image, double radius, const HLXVisionLib::VEllipse& face_ellipse);
    ~SkinBrushController();
    SkinBrushController(const SkinBrushController&) = delete;
    SkinBrushController& operator=(const SkinBrushController&) = delete;

    // The tool of the name ("add skin", "remove skin", "smooth skin",
    // "remove blemish", "restore", "dodge", "burn"); any other name leaves
    // no tool.
    void set_tool(const QString& name);
    void set_tool_radius(const QString& name, double pixels);
    void set_detector_size(const QString& name, double size);
    void set_tool_strength(const QString& name, double strength);

    int inq_current_tool() const { return current_tool; }
    double inq_current_radius() const { return current_tool == SKIN_TOOL_NONE ? 0.0 : radius; }
    double inq_current_strength() const { return current_tool == SKIN_TOOL_NONE ? 0.0 : strength; }
    double inq_current_detector_size() const { return current_tool == SKIN_TOOL_NONE ? 0.0 : detector_size; }
    QString inq_opposite_tool_name() const;
    bool inq_is_current_tool_markup() const;
    bool inq_is_current_tool_edit() const;
    double inq_cursor_size_markup_canvas() const { return inq_is_current_tool_markup() ? radius : 0.0; }
    double inq_cursor_size_edit_canvas() const { return inq_is_current_tool_edit() ? radius : 0.0; }

    static QString tool_name(int tool);
    static int tool_code(const QString& name);

    void start_brush();
    ZIntRect draw_at_point(int x, int y);
    ZIntRect draw_at_point_temporary(int x, int y);
    ZIntRect remove_last_temporary_brush();
    ZIntRect inq_total_brush_roi() const;

    ZGeneralPixelMap* inq_current_brush_image() { return brush_image.get(); }
    const ZGeneralPixelMap* inq_current_brush_image() const { return brush_image.get(); }
    // A new map (the caller's) copying the brush image over r.
    std::unique_ptr<ZGeneralPixelMap> inq_current_brush_image(const ZIntRect& r) const;
    void reset_brush_image();

    const ZIntRect& inq_face_rect() const { return face_rect; }
    const ZGeneralPixelMap* inq_face_mask() const { return face_mask.get(); }
    const BrushMethodRenderer* inq_renderer() const { return renderer.get(); }

    // Writes a recorded stroke (brush, roi-relative) into the skin map's
    // brushed layer over roi; the caller updates the brushed mip-map.
    void set_brushed_skin_map(BodySculpting::SkinMap* skin_map, const ZGeneralPixelMap* brush, const ZIntRect& roi,
                              SKIN_TOOL_TYPE tool);
    // Preview of a selection stroke (tools 1 and 2) into an 8-bit indexed
    // image of the skin map's size.
    void update_skin_map_for_display_from_temporary(QImage* image, const BodySculpting::SkinMap* skin_map,
                                                    const ZIntRect& rect) const;
    // Holds the brush image (map null) or the given brushed layer out of the
    // face over rect.
    void set_to_zero_in_face(const ZIntRect& rect, SKIN_TOOL_TYPE tool, ZGeneralPixelMap* map);

private:
    void set_brush_parameters();
    void initialise_face_rect(const HLXVisionLib::VEllipse& face_ellipse);

    ZIntRect face_rect;
    ZIntRect temporary_rect;
    double radius = 0;
    double strength = 1.0;
    double detector_size = 0.3;
    std::unique_ptr<ZGeneralPixelMap> brush_image;
    unsigned char default_brushed_value = 64;
    int current_tool = SKIN_TOOL_ADD_SKIN;
    std::unique_ptr<BrushMethodRenderer> renderer;
    std::unique_ptr<ZGeneralPixelMap> face_mask;
};
