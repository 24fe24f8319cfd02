// PhotometricManipulator: the texture transfer of the skin section and its
// blurs. The belly tuck warps the torso exemplars of the installed maker
// file ("torso_female.bin" or "torso_male.bin") onto the person's torso,
// keeps their detail about a mid-grey of 127 with a weight per pixel (a
// 2 cm ramp inside the torso, limited by the exemplar's mask), blurs the
// person's belly inside the weights and adds the detail back. The Laplacian
// copy keeps the low frequencies of a source and takes the high ones of a
// target where the weights are positive: v = low_s + w high_t + (1 - w)
// high_s, clamped and truncated, the low parts the smart blur guided by the
// positive weights. Pixels are written only inside the output.
//
// smart_blur_filter runs the skin engine's edge-preserving smart blur (mode
// 0, sharpness 1, tolerance 0.2, radius at least 0.001) over vision images
// of one or three layers, guided by a mask when one is given, or over 8-
// and 16-bit BGRA pixel maps, in at most 64 OpenMP row bands or serially.
//
// blur_filter is the fast Gaussian of the face-retouch pixel processing on 8-bit vision images
// of one or three layers: the image is reduced by box means to one sample
// per cell of o x o pixels (o the rounded-up Gaussian width, radius / 2.05)
// and interpolated back with a 7-tap Gaussian whose integer weights depend
// on the pixel's phase in its cell, first down the columns, then along the
// rows. Windows shrink at the borders and the weights are renormalised by
// their sum, each pass rounding (sum + W / 2) / W. For a radius up to 2.05
// the cell is one pixel and each pass is a plain 7-tap filter with weights
// trunc(exp(-4 (j - 3)^2 / (3 radius / 2.05)^2) * 3,000,000).
//
// The masked blur_filter weights every sample of the column pass by
// max(reduced mask, 1) (table weight x that >> 8), carries the column-
// weighted mean of max(mask, 1) along as the mask of the row pass, whose
// weights are table x that mask >> 8, and blends each pixel with its source
// by its mask value m: (source (255 - m) + blurred m) >> 8, so a full mask
// gives blurred x 255 >> 8. Cells whose reduced row holds no mask within
// three cells either side are skipped, and a pixel of mask 0 with only
// skipped cells in its window keeps its value. Sums are 64-bit integers.
//
// The static operations may run on several threads at once; the belly
// state changes only in precompute_retextured_belly.
#pragma once

#include "BodySculpting/Estimation/PhotometricTargetMakerPart.h"
#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Base/VString.h"
#include "HLXVisionLib/Geometry/VRect.h"
#include "HLXVisionLib/Image/VImage.h"

#include <memory>

class ZGeneralPixelMap;

namespace BodySculpting {

class BodyModel;

class PhotometricManipulator
{
public:
    // Gaussian width radius / s_sample_factor.
    static constexpr double s_sample_factor = 2.05;

    // Reads the torso maker of the gender from the application folder; a
    // missing or damaged file throws VException.
    explicit PhotometricManipulator(bool female);
    // The same from folder.
    PhotometricManipulator(bool female, const HLXVisionLib::VString& folder);
    ~PhotometricManipulator();
    PhotometricManipulator(const PhotometricManipulator&) = delete;
    PhotometricManipulator& operator=(const PhotometricManipulator&) = delete;

    static const char* inq_torso_file_name(bool female) { return female ? "torso_female.bin" : "torso_male.bin"; }

    // Belly detail and weights over rect from the torso maker at angle 0;
    // priority (value 2 the torso) must have rect's size, else the weights
    // are zero (with a warning).
    void precompute_retextured_belly(BodyModel* model, const HLXVisionLib::VImage& priority,
                                     const HLXVisionLib::VRect& rect, double cm_to_pixels);
    // The region blurred inside the weights (b w + region (1 - w)). A region
    // of another size than the weights warns and comes back unchanged.
    HLXVisionLib::VImage inq_blurred_belly(const HLXVisionLib::VImage& region, double cm_to_pixels) const;
    // The region plus (detail - 127) w; unchanged before any preparation,
    // and with a warning for a region of another size or layer count.
    HLXVisionLib::VImage compute_retextured_belly(const HLXVisionLib::VImage& region) const;
    // The image with the part (2, 3 or 4) retextured from its maker by a
    // Laplacian copy; *weights the part's weights. Without a maker for the
    // part the image comes back unchanged.
    HLXVisionLib::VImage compute_retextured_part(const HLXVisionLib::VImage& image, BodyModel* model,
                                                 const HLXVisionLib::VImage& labels, int part, double angle,
                                                 const HLXVisionLib::VRect& rect, HLXVisionLib::VArray* weights) const;

    // The Laplacian copy into out at rect's first corner (truncated);
    // sizes that differ warn and leave out unchanged.
    static void copy_laplacian(const HLXVisionLib::VImage& source, const HLXVisionLib::VImage& target,
                               const HLXVisionLib::VArray& weights, double radius, const HLXVisionLib::VRect& rect,
                               HLXVisionLib::VImage* out);
    // Against the stored belly detail and weights times strength, at (0, 0).
    void copy_laplacian(const HLXVisionLib::VImage& source, double radius, HLXVisionLib::VImage* out,
                        double strength) const;

    static HLXVisionLib::VImage smart_blur_filter(const HLXVisionLib::VImage& image, const HLXVisionLib::VImage& mask,
                                                  double radius, bool parallel);
    static HLXVisionLib::VImage smart_blur_filter(const HLXVisionLib::VImage& image, double radius, bool parallel);
    // A new map owned by the caller: 8- and 16-bit BGRA maps blurred in
    // their three colours, other formats copied unblurred; null for null.
    static ZGeneralPixelMap* smart_blur_filter(const ZGeneralPixelMap* pixels, double radius, bool parallel);

    // The blurred image: radius max(radius, 0.001); the layers blurred
    // alike. An empty image gives an empty image; other layer counts than
    // 1 and 3 warn and give the image unchanged; a radius that is not
    // finite or a cell too large for the image's size warns and gives the
    // image unchanged.
    static HLXVisionLib::VImage blur_filter(const HLXVisionLib::VImage& image, double radius);
    // The blur steered by a mask of the image's size (its first layer): the
    // cells are weighted by the mask (at least 1) in both passes and each
    // pixel blends (source (255 - m) + blurred m) >> 8 by its mask value m;
    // pixels away from the mask keep their values. An empty mask is the
    // plain blur; a mask of another size warns and gives the image
    // unchanged; the other refusals as above.
    static HLXVisionLib::VImage blur_filter(const HLXVisionLib::VImage& image, const HLXVisionLib::VImage& mask,
                                            double radius);

    const HLXVisionLib::VImage& inq_belly_detail() const { return belly_detail; }
    const HLXVisionLib::VArray& inq_belly_weights() const { return belly_weights; }
    const PhotometricTargetMakerPart* inq_torso_maker() const { return torso_maker.get(); }

    double smoothing_radius_cm = 10.0;

private:
    std::unique_ptr<PhotometricTargetMakerPart> right_leg_maker;
    std::unique_ptr<PhotometricTargetMakerPart> left_leg_maker;
    std::unique_ptr<PhotometricTargetMakerPart> torso_maker;
    HLXVisionLib::VImage belly_detail;
    HLXVisionLib::VArray belly_weights;
};

}  // namespace BodySculpting
