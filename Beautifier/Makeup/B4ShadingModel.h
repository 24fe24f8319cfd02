// B4ShadingModel: the makeup and shading model of the face being retouched,
// in its least form.
//
// begin_processing measures the skin: its colour (blue, green, red) and the
// mean brightness of each channel, both means over the skin mask weighted
// by the mask, in 8-bit units (a 16-bit image's samples divided by 257); an
// image without skin leaves 127 in every channel. It also starts the
// modeled face: per mip level, on its first request, the source level's
// HSV map over the skin mask's bounding box (at that level) whose value is
// smoothed over the skin mask by B3PixelOps::blur with a radius of 0.6 cm,
// hue and saturation kept. The white point is the mean eye white the engine
// passes to prepare_for_render (255 each without one).
//
// One recolour style, "Natural"; a style outside the list is ignored. The
// lighting, colour-ratio, mirroring and parameter setters store their
// values and change nothing else. Used by the engine's controlling thread;
// modeled levels are made before the bands read them.
#pragma once

#include "Beautifier/Makeup/ZcData.h"
#include "ZLibrary/Core/ZFileLocation.h"
#include "ZLibrary/Geometry/ZIntRect.h"
#include "ZLibrary/Geometry/ZShortVectorN.h"

#include <QString>
#include <QStringList>

#include <array>
#include <map>
#include <memory>

class B3PixelOps;
class B3ShapeModel;
class ZGeneralPixelMap;
class ZICC;
class ZMipMap;

class B4ShadingModel
{
public:
    // The smoothing radius of the modeled face, in centimetres.
    static constexpr double modeled_radius_cm = 0.6;

    B4ShadingModel(const ZFileLocation& data_folder, bool fast);
    ~B4ShadingModel();
    B4ShadingModel(const B4ShadingModel&) = delete;
    B4ShadingModel& operator=(const B4ShadingModel&) = delete;

    const ZFileLocation& inq_data_folder() const { return data_folder; }
    bool inq_fast() const { return fast; }

    // The colour profile (kept; no colour model file is installed).
    void load_zd_data(const std::shared_ptr<const ZICC>& icc);
    const std::shared_ptr<const ZICC>& inq_icc() const { return icc; }
    void set_data(std::shared_ptr<const ZcData> data);
    const std::shared_ptr<const ZcData>& inq_data() const { return data; }
    void set_mirrored(bool mirrored, const ZShortVectorN& mirror_map);
    bool inq_mirrored() const { return mirrored; }
    const ZShortVectorN& inq_mirror_map() const { return mirror_map; }
    void set_auto_colour_ratios(double a, double b, double c);
    const std::array<double, 3>& inq_auto_colour_ratios() const { return colour_ratios; }

    QStringList inq_recolour_styles() const;
    QString inq_cur_recolour_style() const { return recolour_style; }
    // Only a listed style (case counts) is taken.
    void set_recolour_style(const QString& style);

    // Measures the skin and forgets the modeled levels of an earlier face.
    // A source or mask that is missing, of other sizes, or of a format the
    // pixel operations do not take warns and measures nothing.
    void begin_processing(B3PixelOps* ops, B3ShapeModel* shape, ZMipMap* source, ZGeneralPixelMap* skin_mask,
                          bool visible, double one_cm_in_pixels, ZGeneralPixelMap* hair_mask, double hair_amount,
                          bool fast_mode);
    bool inq_processing_begun() const { return begun; }
    // Forgets the measured face and the source it was measured on (the
    // engine's picture is about to go): no modeled face until the next
    // begin_processing.
    void end_processing();
    // The modeled face at a mip level (made on the first request); null
    // before begin_processing or when the mask holds no skin.
    const ZGeneralPixelMap* inq_modeled(int level);
    // The rectangle (at that level) the modeled map covers.
    ZIntRect inq_modeled_rect(int level) const;

    // Stores the parameters (360 values; null: all 0) and the flags.
    void set_params(const double* params, bool a, bool b, bool no_fast_relight);
    double inq_param(int i) const { return i >= 0 && i < 360 ? params[std::size_t(i)] : 0.0; }
    // The white point := mean_eye_white (blue, green, red), or 255 each
    // when null; makes the level's modeled face.
    void prepare_for_render(B3PixelOps* ops, ZGeneralPixelMap* dst, ZIntRect dest, int level, B3ShapeModel* shape,
                            int* mean_eye_white);

    // The level's modeled face carried into modeled_out over band: through
    // the face warp (the shape model's source to destination warp points
    // over its warp triangles, bilinear) when shape_flag is set, else
    // copied in place. Rectangles are in the level's pixels; modeled_out
    // covers dest and has the modeled face's format; what no modeled pixel
    // reaches is 0. The warped source is not read.
    void make_warped_modeled(B3ShapeModel* shape, B3PixelOps* ops, ZIntRect& dest, ZIntRect& band, int level,
                             bool shape_flag, ZGeneralPixelMap* modeled_out, ZGeneralPixelMap* warped_source);
    // The modeling light: parameter 127 (of set_params) deepens the face's
    // broad light and shade. Over band inside dest (the level's pixels; the
    // three maps cover dest), each colour channel of a skin pixel is scaled
    // by 1 + s m (v - b) / 255: s the parameter, m the skin mask (0 to 1), v
    // the modeled value (8-bit units; a 16-bit value / 257), b the skin's
    // brightness (the largest channel of the skin colour); rounded to
    // nearest (halves up) and held to the sample range. Strength 0, no
    // processing begun, or maps of other formats or sizes change nothing.
    // The quick relight image is left to the full model.
    void relight(ZGeneralPixelMap* modeled, ZGeneralPixelMap* skin_mask, ZGeneralPixelMap* rgb, B3ShapeModel* shape,
                 int level, ZIntRect dest, ZIntRect band);
    void make_quick_relight_image(ZIntRect dst_rect, int mip, ZGeneralPixelMap* normal_image, B3ShapeModel* shape);

    double inq_mean_brightness(int channel) const;
    // Blue, green, red.
    const std::array<double, 3>& inq_skin_colour() const { return skin_colour; }
    const std::array<int, 3>& inq_white_point() const { return white_point; }

    // Set by the engine's warp stage; cleared after a render with the
    // lighting section on.
    bool force_reshading = false;

private:
    ZFileLocation data_folder;
    bool fast;
    std::shared_ptr<const ZICC> icc;
    std::shared_ptr<const ZcData> data;
    bool mirrored = false;
    ZShortVectorN mirror_map;
    std::array<double, 3> colour_ratios{{1.0, 1.0, 1.0}};
    QString recolour_style;
    std::array<double, 360> params{};
    std::array<double, 3> mean_brightness{{127.0, 127.0, 127.0}};
    std::array<double, 3> skin_colour{{127.0, 127.0, 127.0}};
    std::array<int, 3> white_point{{255, 255, 255}};

    bool begun = false;
    B3PixelOps* ops = nullptr;
    ZMipMap* source = nullptr;
    std::unique_ptr<ZMipMap> mask_pyramid;
    std::unique_ptr<ZGeneralPixelMap> mask_copy;
    ZIntRect skin_box;  // full resolution
    double one_cm = 0.0;
    struct Level
    {
        ZIntRect rect;
        std::unique_ptr<ZGeneralPixelMap> map;
    };
    std::map<int, Level> modeled;
};
