#include "Source/EditModes/SkinBrushController.h"

#include "BodySculpting/Estimation/SkinMap.h"
#include "HLXVisionLib/Geometry/VRect.h"
#include "ImagingCore/BrushMethodRenderer.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "ZLibrary/Image/ZMipMap.h"

#include <QImage>

#include <algorithm>
#include <cstring>

using BodySculpting::SkinMap;
using HLXVisionLib::VEllipse;
using HLXVisionLib::VPoint2D;
using HLXVisionLib::VRect;

namespace {

const char* const tool_names[] = {"", "add skin", "remove skin", "smooth skin", "remove blemish",
                                  "restore", "dodge", "burn"};

// rect cut to a w x h map; null when nothing is left.
ZIntRect cut_to(const ZIntRect& rect, int w, int h)
{
    ZIntRect out;
    if (rect.inq_is_null())
        return out;
    const int x0 = std::max(0, std::min(rect.x0, rect.x1)), y0 = std::max(0, std::min(rect.y0, rect.y1));
    const int x1 = std::min(w, std::max(rect.x0, rect.x1)), y1 = std::min(h, std::max(rect.y0, rect.y1));
    if (x0 >= x1 || y0 >= y1)
        return out;
    return ZIntRect(ZIntVector2(x0, y0), ZIntVector2(x1, y1));
}

}  // namespace

SkinBrushController::SkinBrushController(ZMipMap* image, double start_radius, const VEllipse& face_ellipse)
    : radius(start_radius)
{
    const int w = image ? image->inq_width() : 0, h = image ? image->inq_height() : 0;
    brush_image = std::make_unique<ZGeneralPixelMap>(w, h, zpf_y8);
    if (!brush_image->inq_is_empty())
        brush_image->clear();
    default_brushed_value = SkinMap::inq_default_brushed_value();
    renderer = std::make_unique<BrushMethodRenderer>(brush_image.get(), brush_image.get(), image);
    initialise_face_rect(face_ellipse);
    set_brush_parameters();
}

SkinBrushController::~SkinBrushController() = default;

QString SkinBrushController::tool_name(int tool)
{
    if (tool < 0 || tool > SKIN_TOOL_BURN)
        return QString();
    return QString::fromLatin1(tool_names[tool]);
}

int SkinBrushController::tool_code(const QString& name)
{
    for (int t = SKIN_TOOL_ADD_SKIN; t <= SKIN_TOOL_BURN; ++t)
        if (name == QLatin1String(tool_names[t]))
            return t;
    return SKIN_TOOL_NONE;
}

void SkinBrushController::set_tool(const QString& name)
{
    current_tool = tool_code(name);
    if ((current_tool == SKIN_TOOL_ADD_SKIN || current_tool == SKIN_TOOL_REMOVE_SKIN) && !brush_image->inq_is_empty())
        brush_image->clear();
    set_brush_parameters();
}

void SkinBrushController::set_tool_radius(const QString&, double pixels)
{
    radius = pixels;
    set_brush_parameters();
}

void SkinBrushController::set_detector_size(const QString&, double size)
{
    detector_size = size;
    set_brush_parameters();
}

void SkinBrushController::set_tool_strength(const QString&, double value)
{
    strength = value;
    if (current_tool == SKIN_TOOL_SMOOTH_SKIN)
        renderer->value_limit = static_cast<int>(strength * 128);
}

QString SkinBrushController::inq_opposite_tool_name() const
{
    switch (current_tool) {
    case SKIN_TOOL_ADD_SKIN: return tool_name(SKIN_TOOL_REMOVE_SKIN);
    case SKIN_TOOL_REMOVE_SKIN: return tool_name(SKIN_TOOL_ADD_SKIN);
    case SKIN_TOOL_DODGE: return tool_name(SKIN_TOOL_BURN);
    case SKIN_TOOL_BURN: return tool_name(SKIN_TOOL_DODGE);
    default: return QString();
    }
}

bool SkinBrushController::inq_is_current_tool_markup() const
{
    return current_tool == SKIN_TOOL_ADD_SKIN || current_tool == SKIN_TOOL_REMOVE_SKIN;
}

bool SkinBrushController::inq_is_current_tool_edit() const
{
    return current_tool >= SKIN_TOOL_SMOOTH_SKIN && current_tool <= SKIN_TOOL_BURN;
}

void SkinBrushController::set_brush_parameters()
{
    double hardness = 0;
    bool smart = false;
    int cap = 255;
    switch (current_tool) {
    case SKIN_TOOL_ADD_SKIN:
        hardness = detector_size;
        smart = true;
        cap = 127 - default_brushed_value;
        break;
    case SKIN_TOOL_REMOVE_SKIN:
        hardness = detector_size;
        smart = true;
        cap = default_brushed_value;
        break;
    case SKIN_TOOL_SMOOTH_SKIN:
        hardness = 0.3;
        smart = true;
        cap = static_cast<int>(strength * 128);
        break;
    case SKIN_TOOL_REMOVE_BLEMISH: hardness = 1.0; break;
    case SKIN_TOOL_RESTORE:
    case SKIN_TOOL_DODGE:
    case SKIN_TOOL_BURN: hardness = 0.0; break;
    default: return;
    }
    ZIntRect dirty;
    renderer->set_params(radius, hardness, 1.0, smart, false, dirty);
    renderer->value_limit = cap;
    renderer->set_value(1);
}

void SkinBrushController::initialise_face_rect(const VEllipse& face_ellipse)
{
    const int image_height = brush_image->inq_height();
    VRect box = face_ellipse.inq_bounding_box().inq_external_aligned_rect();
    box.align_to_pixel_grid();
    face_rect = box.to_z_int_rect(image_height);
    face_rect.normalise();
    const int fw = std::max(0, face_rect.x1 - face_rect.x0), fh = std::max(0, face_rect.y1 - face_rect.y0);
    face_mask = std::make_unique<ZGeneralPixelMap>(fw, fh, zpf_y8);
    if (fw == 0 || fh == 0) {
        face_rect = ZIntRect();
        return;
    }
    const VPoint2D centre = face_ellipse.centre;
    for (int r = 0; r < fh; ++r) {
        unsigned char* row = face_mask->inq_row(r);
        for (int c = 0; c < fw; ++c) {
            const VPoint2D p(c - fw / 2 + centre.x, (fh - 1 - r) - fh / 2 + centre.y);
            const VPoint2D q = face_ellipse.inq_point_in_ellipse_coord(p);
            const double len = q.x * q.x + q.y * q.y;
            row[c] = len <= 0.25 ? static_cast<unsigned char>(len * 127 * 4) : 255;
        }
    }
}

void SkinBrushController::start_brush()
{
    if (current_tool == SKIN_TOOL_NONE)
        return;
    renderer->set_total_dirty_area(ZIntRect());
    if (!brush_image->inq_is_empty())
        brush_image->clear();
}

ZIntRect SkinBrushController::draw_at_point(int x, int y)
{
    ZIntRect rect;
    if (current_tool == SKIN_TOOL_NONE)
        return rect;
    renderer->draw_brush_stroke(x, y, rect, true, nullptr);
    if (current_tool == SKIN_TOOL_ADD_SKIN)
        set_to_zero_in_face(rect, SKIN_TOOL_ADD_SKIN, nullptr);
    renderer->add_to_total_dirty(rect);
    return rect;
}

ZIntRect SkinBrushController::draw_at_point_temporary(int x, int y)
{
    if (current_tool == SKIN_TOOL_NONE)
        return temporary_rect;
    renderer->draw_brush_stroke(x, y, temporary_rect, true, nullptr);
    set_to_zero_in_face(temporary_rect, static_cast<SKIN_TOOL_TYPE>(current_tool), nullptr);
    return temporary_rect;
}

ZIntRect SkinBrushController::remove_last_temporary_brush()
{
    const ZIntRect old = temporary_rect;
    const ZIntRect area = cut_to(old, brush_image->inq_width(), brush_image->inq_height());
    if (!area.inq_is_null())
        for (int y = area.y0; y < area.y1; ++y)
            std::memset(brush_image->inq_pixel(area.x0, y), 0, std::size_t(area.x1 - area.x0));
    temporary_rect = ZIntRect();
    return old;
}

ZIntRect SkinBrushController::inq_total_brush_roi() const { return renderer->inq_total_dirty_area(); }

std::unique_ptr<ZGeneralPixelMap> SkinBrushController::inq_current_brush_image(const ZIntRect& r) const
{
    return std::make_unique<ZGeneralPixelMap>(*brush_image, r);
}

void SkinBrushController::reset_brush_image()
{
    if (!brush_image->inq_is_empty())
        brush_image->clear();
}

void SkinBrushController::set_to_zero_in_face(const ZIntRect& rect, SKIN_TOOL_TYPE tool, ZGeneralPixelMap* map)
{
    if (tool == SKIN_TOOL_RESTORE || face_rect.inq_is_null() || rect.inq_is_null())
        return;
    ZGeneralPixelMap* target = map ? map : brush_image.get();
    if (!target || target->inq_is_empty() || target->inq_pixelformat() != zpf_y8)
        return;
    const ZIntRect both(ZIntVector2(std::max(rect.x0, face_rect.x0), std::max(rect.y0, face_rect.y0)),
                        ZIntVector2(std::min(rect.x1, face_rect.x1), std::min(rect.y1, face_rect.y1)));
    if (both.x0 >= both.x1 || both.y0 >= both.y1)
        return;
    const ZIntRect area = cut_to(both, target->inq_width(), target->inq_height());
    if (area.inq_is_null())
        return;
    for (int y = area.y0; y < area.y1; ++y) {
        const unsigned char* m = face_mask->inq_row(y - face_rect.y0) - face_rect.x0;
        unsigned char* out = target->inq_row(y);
        for (int x = area.x0; x < area.x1; ++x) {
            const int cap = map ? m[x] : std::clamp(m[x] - int(default_brushed_value), 0, 255);
            out[x] = static_cast<unsigned char>(std::min(int(out[x]), cap));
        }
    }
}

void SkinBrushController::set_brushed_skin_map(SkinMap* skin_map, const ZGeneralPixelMap* brush, const ZIntRect& roi,
                                               SKIN_TOOL_TYPE tool)
{
    if (!skin_map || !brush || !skin_map->inq_p_skin_brushed_mip_map() || brush->inq_pixelformat() != zpf_y8 ||
        roi.inq_is_null())
        return;
    ZGeneralPixelMap* brushed = skin_map->inq_p_skin_brushed_mip_map()->inq_pixmap_non_const(0);
    if (!brushed || brushed->inq_pixelformat() != zpf_y8)
        return;
    // The recorded stroke covers roi from its corner; what lies beyond the
    // brushed layer or beyond the recorded map is left alone.
    const ZIntRect area = cut_to(ZIntRect(ZIntVector2(roi.x0, roi.y0),
                                          ZIntVector2(std::min(roi.x1, roi.x0 + brush->inq_width()),
                                                      std::min(roi.y1, roi.y0 + brush->inq_height()))),
                                 brushed->inq_width(), brushed->inq_height());
    if (!area.inq_is_null()) {
        for (int y = area.y0; y < area.y1; ++y) {
            const unsigned char* b = brush->inq_row(y - roi.y0) - roi.x0;
            unsigned char* v = brushed->inq_row(y);
            for (int x = area.x0; x < area.x1; ++x) {
                const int bv = b[x], vv = v[x];
                int nv = vv;
                switch (tool) {
                case SKIN_TOOL_ADD_SKIN:
                    if (bv != 0)
                        nv = std::max(vv, (bv + 64) % 256);
                    break;
                case SKIN_TOOL_REMOVE_SKIN:
                    // A recorded value above 64 would go below zero: no skin.
                    if (bv != 0)
                        nv = std::min(vv, std::max(0, 64 - bv));
                    break;
                case SKIN_TOOL_SMOOTH_SKIN:
                    if (bv != 0)
                        nv = vv > 126 ? std::min(255, vv + bv) : std::min(255, bv + 127);
                    break;
                case SKIN_TOOL_REMOVE_BLEMISH:
                    if (bv >= 128 && vv <= 126)
                        nv = 127;
                    break;
                case SKIN_TOOL_DODGE:
                case SKIN_TOOL_BURN:
                    if (bv != 0)
                        nv = std::max(vv, std::min(127, 64 + bv));
                    break;
                case SKIN_TOOL_RESTORE:
                    if (bv != 0)
                        nv = std::max(0, vv - bv / 2);
                    break;
                default: break;
                }
                v[x] = static_cast<unsigned char>(nv);
            }
        }
        set_to_zero_in_face(area, tool, brushed);
    }
    renderer->set_total_dirty_area(ZIntRect());
}

void SkinBrushController::update_skin_map_for_display_from_temporary(QImage* image, const SkinMap* skin_map,
                                                                     const ZIntRect& rect) const
{
    if (!image || !skin_map || image->format() != QImage::Format_Indexed8 ||
        (current_tool != SKIN_TOOL_ADD_SKIN && current_tool != SKIN_TOOL_REMOVE_SKIN))
        return;
    const ZGeneralPixelMap* probability = skin_map->inq_p_skin_probability_map();
    const ZGeneralPixelMap* brushed = skin_map->inq_p_skin_brushed_map();
    if (!probability || !brushed)
        return;
    const int w = std::min({image->width(), probability->inq_width(), brushed->inq_width(), brush_image->inq_width()});
    const int h =
        std::min({image->height(), probability->inq_height(), brushed->inq_height(), brush_image->inq_height()});
    const ZIntRect area = cut_to(rect, w, h);
    if (area.inq_is_null())
        return;
    const bool adding = current_tool == SKIN_TOOL_ADD_SKIN;
    const int image_height = image->height();
    const ZGeneralPixelMap* stroke = brush_image.get();
    uchar* bits = image->bits();  // detaches once, before the threads write
    const qsizetype line = image->bytesPerLine();
#pragma omp parallel for schedule(static, 1)
    for (int y = area.y0; y < area.y1; ++y) {
        const unsigned char* b = stroke->inq_row(y);
        const unsigned char* p = probability->inq_row(y);
        const unsigned char* v = brushed->inq_row(y);
        uchar* out = bits + line * (image_height - 1 - y);
        for (int x = area.x0; x < area.x1; ++x) {
            if (b[x] == 0)
                continue;
            const int value = adding ? std::max(int(v[x]), (b[x] + 64) % 256) : std::min(int(v[x]), std::max(0, 64 - b[x]));
            out[x] = skin_map->inq_skin_value(p[x], static_cast<unsigned char>(value));
        }
    }
}
