// B3Matte: one matte of a face over the whole source image: how much each
// pixel belongs to the face's skin (the skin matte) or its hair (the hair
// matte). The prior drawn in the face model's template space is warped
// onto the landmarks; where a segmentation finder is available its answer
// is combined with the prior, both smoothed along the photograph's edges
// (guided_smooth). The work is done on a reduced crop of the face and scaled
// up into the output. The skin matte's full value is 127 before its final
// contrast stretch, which then runs 0 .. 254 (65534 at 16 bits).
//
// With hair processing off (B3Config) no finder is ever made and the skin
// matte is the warped prior alone.
//
//   B3Matte matte;
//   matte.set_application_path(ZDataPath::inq_app_folder_path());
//   matte.set_priors(skin, &skin_pts, hair, &hair_pts, mouth, &mouth_pts);
//   matte.calc_mask_from(mip, shape, face, &mask, true, false);
//
// A matte serves one request; the finders are process-wide, made on first
// use under their own mutexes and kept until exit.
#pragma once

#include "ZLibrary/Core/ZFileLocation.h"
#include "ZLibrary/Geometry/ZVector.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"

#include <functional>
#include <memory>

class B3ShapeModel;
class FaceInfo;
class ZMipMap;

class B3Matte
{
public:
    // When set, the around-mouth prior raises the matte near the mouth. Set
    // by the face editor and never cleared.
    static bool s_extra_around_mouth_smoothing;

    // When set (tests), it answers in place of both finders while hair
    // processing is on: given the crop and the request, it fills the skin
    // map (skin) or the hair map with one 8-bit sample per crop pixel.
    static std::function<void(const ZGeneralPixelMap& crop, bool skin, ZGeneralPixelMap* skin_map,
                              ZGeneralPixelMap* hair_map)>
        s_finder_stand_in;

    B3Matte();
    ~B3Matte();
    B3Matte(const B3Matte&) = delete;
    B3Matte& operator=(const B3Matte&) = delete;

    // The segmentation data folder: the application folder's "shf".
    void set_application_path(const ZFileLocation& folder);
    const ZFileLocation& inq_application_path() const { return application_path; }
    // Not owned; they must outlive calc_mask_from. The mouth prior may be
    // null.
    void set_priors(ZGeneralPixelMap* skin_prior, const ZVector* skin_prior_points, ZGeneralPixelMap* hair_prior,
                    const ZVector* hair_prior_points, ZGeneralPixelMap* mouth_prior,
                    const ZVector* mouth_prior_points);

    // The skin matte (skin) or the hair matte into out, which has level 0's
    // size and one grey sample of the source's depth. quick takes the colour
    // rule instead of the finders and skips the final blur. A hair request
    // without a hair prior reports "Hair prior not set" and writes nothing;
    // an out of the wrong size or format warns and writes nothing.
    void calc_mask_from(ZMipMap* source, const B3ShapeModel& shape, const FaceInfo& face, ZGeneralPixelMap* out,
                        bool skin, bool quick);

    // The working level for one centimetre in pixels: -ceil(log2(450 / (25
    // cm)) - 0.5), at least 0 (calculate_mip) or unlimited (the scale).
    int calculate_mip(double one_cm_in_pixels) const;
    int calculate_mip_scale(double one_cm_in_pixels) const;

    // A 16-bit colour level 0 (zpf_bgra16): its 8-bit copy into holder and a
    // new pyramid of it into mip (owned by the caller); true. Any other
    // format: false, both untouched.
    static bool convert_to_8_bits(ZMipMap*& mip, std::unique_ptr<ZGeneralPixelMap>& holder);

    // The quick colour rule of one pixel: m = 0.8 max(blue, green) in fixed
    // point; 32 when red < m, else (red - m) 512 / max(red, 64) in 32 .. 255.
    static int s_quick_skin_value(int blue, int green, int red);

    bool inq_few_skin_found() const { return few_skin_found; }
    const ZGeneralPixelMap& inq_skin_map() const { return skin_map; }
    const ZGeneralPixelMap& inq_hair_map() const { return hair_map; }

    // Whether the process-wide finders exist; dropping them (tests, exit).
    static bool s_inq_skin_finder();
    static bool s_inq_hair_finder();
    static void s_free_finders();

private:
    ZVector last_points;
    ZGeneralPixelMap skin_map;
    ZGeneralPixelMap hair_map;
    bool few_skin_found = false;
    ZFileLocation application_path;
    ZGeneralPixelMap* skin_prior = nullptr;
    const ZVector* skin_prior_points = nullptr;
    ZGeneralPixelMap* hair_prior = nullptr;
    const ZVector* hair_prior_points = nullptr;
    ZGeneralPixelMap* mouth_prior = nullptr;
    const ZVector* mouth_prior_points = nullptr;
};
