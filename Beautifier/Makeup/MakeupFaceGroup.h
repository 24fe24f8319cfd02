// MakeupFaceGroup: the makeup set of a face, as far as the engine's list
// parameters reach it: the textures of nine makeup groups and the upper and
// lower eyeshadow masks that the makeup folder offers, and the one chosen
// of each; and the render's makeup, of which it draws the two eye shadows.
//
// Group k's textures are the picture files (.png, .jpg, .jpeg, .tif, .tiff,
// any case) of the makeup folder's sub-folder named after the group
// ("Lipstick", "Lip Liner", "Lower Inner", "Upper Inner", "Lower Outer",
// "Upper Outer", "Upper Eyeliner", "Lower Eyeliner", "Mascara"); the masks
// those of "Upper Eyeshadow" and "Lower Eyeshadow". A list holds the files'
// base names in name order (a base name met twice counts once, its first
// file kept). A missing folder gives an empty list.
//
// A choice is only ever a listed name: unlisted, empty names and names with
// "/" or ".." are ignored (case counts), so that a name from a stored preset
// or project never leads outside the files listed. Only the controlling
// thread uses the set, but for the two render calls below.
//
// A render's makeup. Before the bands start the engine hands the set the
// light (set_lighting), the shape's eye region lines (set_markup_points),
// the face's points at full resolution with the destination rectangle and
// the render level (set_markup), the makeup colour parameters with the
// picture's white point and the picture controls' three channel gains
// (set_colours), the lipstick coverage, the feather in render pixels
// (set_sharpness) and two shading amounts with the face's axis
// (prepare_images). Then, with the bands met, band 0 alone draws the layer
// weights (recover_shading), and after a second meeting every band lays
// the layers on its rows of the destination (apply_makeup).
//
// The colour parameters are no_layers layers of no_layer_values values
// each: the amount (0 none to 1 full), then the colour's blue, green and
// red as fractions of white (0 to 1). Layers 0-8 are the nine groups, 9 the
// upper and 10 the lower eye shadow. Only the two eye shadows are drawn (the
// groups' textures are listed and chosen, not laid on):
// - the upper eye shadow covers each eye's lid up from the upper lid line
//   k_upper_reach of the way to the brow's underside (the eye region
//   lines' first pair: brow underside and upper lid, corner to corner);
// - the lower one covers from the lower lid line k_lower_reach of the way
//   to the cheek line (the second pair);
// each region filled with 1 and blurred with a Gaussian of sigma the
// larger of the feather, one pixel and k_feather of the region's mean
// height, so that the shade fades out towards its edges, and then kept to
// the eye's whole region (the brow's underside to the cheek line, corner
// to corner: the first pair's first line and the second pair's second).
// An eye with a point its lines lack draws no shadow.
// A pixel of weight w (less where the hair mask, a grey map over the
// destination, covers it: w (255 - hair) / 255) takes opacity
// o = k_max_opacity * amount * w and goes towards the layer's target:
// v + (t - v) o, rounded, with t = colour * white / 255 * gain * full per
// channel, held to 0..full (full 255 or 65535 for 8-bit and 16-bit BGRA).
// The fourth sample is kept. Non-finite inputs count as 0.
#pragma once

#include "ZLibrary/Core/ZFileLocation.h"
#include "ZLibrary/Geometry/ZIntRect.h"
#include "ZLibrary/Geometry/ZIntVector.h"
#include "ZLibrary/Geometry/ZVector.h"
#include "ZLibrary/Geometry/ZVector2.h"

#include <QString>
#include <QStringList>

#include <opencv2/core.hpp>

#include <array>
#include <vector>

class B3ShapeModel;
class ZGeneralPixelMap;
class ZMipMap;

class MakeupFaceGroup
{
public:
    enum { no_groups = 9 };
    enum { layer_upper_eyeshadow = 9, layer_lower_eyeshadow = 10, no_layers = 11 };
    enum { no_layer_values = 4, no_colour_params = no_layers * no_layer_values };
    static constexpr int no_lid_points = 5;
    static constexpr double k_upper_reach = 0.6;
    static constexpr double k_lower_reach = 0.25;
    static constexpr double k_feather = 0.4;
    static constexpr double k_max_opacity = 0.6;

    static const char* s_group_name(int group);
    static const char* s_eyeshadow_folder(bool upper);

    // Lists the makeup folder's groups; the flag (fast set-up) is accepted
    // and changes nothing here.
    MakeupFaceGroup(const ZFileLocation& folder, bool fast);
    // Lists another makeup folder; every choice is cleared.
    void setup(const ZFileLocation& folder, bool fast);

    // Group outside 0..8: an empty list or name, and set_texture ignores it.
    QStringList inq_textures(int group) const;
    QString inq_cur_texture(int group) const;
    void set_texture(int group, const QString& name);
    // The listed file of the current choice; empty when there is none.
    ZFileLocation inq_cur_texture_file(int group) const;

    QStringList inq_eyeshadow_masks(bool upper) const;
    QString inq_cur_eyeshadow_mask(bool upper) const;
    void set_eyeshadow_mask(bool upper, const QString& name);
    ZFileLocation inq_cur_eyeshadow_mask_file(bool upper) const;

    // The face image the makeup is laid on (not owned; null: none).
    void set_initial_image(ZMipMap* image) { m_initial_image = image; }
    ZMipMap* inq_initial_image() const { return m_initial_image; }

    // --- The render's makeup (see above) -------------------------------------
    void set_lighting(double x, double y, double strength);
    // The eye region lines of the shape (absent points as -1); the flag is
    // the render's full-fast hint.
    void set_markup_points(const B3ShapeModel& shape, bool full_fast);
    // The same from the lines themselves: [side][pair][line][k] point
    // indices (pair 0: brow underside, upper lid; pair 1: lower lid, cheek
    // line; each corner to corner).
    using RegionLines = std::array<std::array<std::array<std::array<int, 7>, 2>, 2>, 2>;
    void set_region_lines(const RegionLines& lines, bool full_fast);
    // Points x, y at full resolution; the triangles and the mouth flag are
    // kept for the texture layers; dst_rect at full resolution.
    void set_markup(const ZVector& points, const ZIntVector& triangles, bool mouth_flag, const ZIntRect& dst_rect,
                    int level);
    // colour_params: no_colour_params values (null: all 0); white_point:
    // blue, green, red 0-255 (null: white); the gains in the same order.
    void set_colours(const double* colour_params, const int* white_point, double gain0, double gain1, double gain2);
    void set_lipstick_coverage(double coverage);
    void set_sharpness(double sharpness);
    void prepare_images(double amount0, double amount1, ZVector2 face_axis, bool changed);
    // Band 0 alone, between two meetings of the bands: the layer weights
    // over the render's padded destination (render pixels).
    void recover_shading(ZGeneralPixelMap* warped_source, ZIntRect& padded_dest);
    // Every band: lays the layers on the band's rows. band and dest are in
    // render pixels; dst's pixel (0, 0) is dest's bottom-left corner.
    void apply_makeup(ZGeneralPixelMap* dst, ZGeneralPixelMap* hair_mask_or_null, ZIntRect& band, ZIntRect& dest);

    const std::array<double, 3>& inq_lighting() const { return m_lighting; }
    bool inq_full_fast() const { return m_full_fast; }
    int inq_level() const { return m_level; }
    const ZIntRect& inq_dst_rect() const { return m_dst_rect; }
    const std::array<double, no_colour_params>& inq_colour_params() const { return m_colour_params; }
    const std::array<int, 3>& inq_white_point() const { return m_white_point; }
    const std::array<double, 3>& inq_gains() const { return m_gains; }
    double inq_lipstick_coverage() const { return m_lipstick_coverage; }
    double inq_sharpness() const { return m_sharpness; }
    const std::array<double, 2>& inq_shading_amounts() const { return m_shading_amounts; }
    ZVector2 inq_face_axis() const { return m_face_axis; }
    // The layer's amount (0 for a layer outside 0..no_layers-1).
    double inq_layer_amount(int layer) const;
    // The weight of the layer at a render pixel after recover_shading (0
    // outside the drawn region).
    double inq_layer_weight(int layer, int x, int y) const;

private:
    struct Listing
    {
        QStringList names;
        QStringList files;  // the full path of each name's file
        QString current;
    };

    static Listing s_list(const ZFileLocation& folder, const char* sub_folder);
    static void choose(Listing* listing, const QString& name);
    static ZFileLocation s_file_of(const Listing& listing);

    std::array<Listing, no_groups> m_groups;
    std::array<Listing, 2> m_masks;  // lower, upper
    ZMipMap* m_initial_image = nullptr;

    // A drawn layer: weights over a rectangle of render pixels.
    struct LayerWeights
    {
        ZIntRect box;  // null: nothing drawn
        std::vector<float> weights;  // row by row over box
    };
    static bool finite(double v);
    // Each pixel's covered share of the polygons (render pixels) over box.
    static cv::Mat s_coverage(const std::vector<std::vector<cv::Point2d>>& polygons, const ZIntRect& box);
    void draw_eye_shadow(int layer, const ZIntRect& padded_dest);

    std::array<double, 3> m_lighting{};
    RegionLines m_region_lines{};
    bool m_lines_set = false;
    bool m_full_fast = false;
    ZVector m_points;
    ZIntVector m_triangles;
    bool m_mouth_flag = false;
    ZIntRect m_dst_rect;
    int m_level = 0;
    std::array<double, no_colour_params> m_colour_params{};
    std::array<int, 3> m_white_point{{255, 255, 255}};
    std::array<double, 3> m_gains{{1.0, 1.0, 1.0}};
    double m_lipstick_coverage = 0.0;
    double m_sharpness = 0.0;
    std::array<double, 2> m_shading_amounts{};
    ZVector2 m_face_axis;
    std::array<LayerWeights, no_layers> m_drawn;
};
