// VLipFinderColorModel: the colours of the regions the lip outlines cut
// out of a canonical mouth image, through one contour colour model
// (VContourColorModelGlobal) with one colour model per region, trained
// from the image itself or installed from the lip finder's stored
// mixtures.
//
// Outlines (open contours through the lip points of VLipFinderFeatureFunctions):
//   closed mouth  0 top lip (59, 60-64, 65), 1 bottom lip (59, 76-72, 65);
//                 regions 0 skin above, 1 lips, 2 skin below;
//   open mouth    0 top lip, 1 bottom of the top lip (59, 68, 67, 66, 65),
//                 2 top of the bottom lip (59, 69, 70, 71, 65), 3 bottom
//                 lip; regions 0 skin above, 1 top lip, 2 mouth interior,
//                 3 bottom lip, 4 skin below.
// Region i lies between outlines i - 1 and i, softened over the margin.
//
// The contour searches take a unary cost map per outline (low where the
// colour changes from one region's model to the next; all zeros while
// either region has no model); the mouth-closed classifier takes region
// areas, a mouth-opening colour score and the regions' colour parameters.
//
//   VLipFinderColorModel m(canonical, open_points, 3, true, LIP_FINDER_LAB, 12, true);
//   VArray cost = m.inq_unary_top_lip_contour();
//
// Fewer than 77 points, or an empty image, warn and make a model without
// regions: its maps are zeros of the image's size, its measures 0 and its
// colour features empty. One instance is used by one thread.
#pragma once

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Features/VContourColorModelBase.h"
#include "HLXVisionLib/Geometry/VPoint2DVec.h"
#include "HLXVisionLib/Image/VImage.h"

#include <memory>

namespace HLXVisionLib {
class VContourVec;
class VProbModelMixGauss;
}  // namespace HLXVisionLib

namespace HLXFaceLib {

enum LIP_FINDER_COLOR_SPACE : int { LIP_FINDER_RGB = 0, LIP_FINDER_LAB = 1, LIP_FINDER_DISCRIMINATIVE = 2 };

class VLipFinderColorModel
{
public:
    // Trained from the image: region models fitted where a region's mask
    // holds at least min_region_pixels pixels; for_tracing computes the
    // log-likelihoods of regions 0 and 1 only (fitting them), else every
    // region is fitted and no likelihood is computed.
    VLipFinderColorModel(const HLXVisionLib::VImage& image, const HLXVisionLib::VPoint2DVec& points, int margin,
                         bool mouth_open, LIP_FINDER_COLOR_SPACE space, int min_region_pixels, bool for_tracing);
    // Stored mixtures (over CIE L*a*b*), margin 10: a closed mouth's lip and
    // skin, or an open mouth's lip, mouth interior and skin; log-likelihoods
    // of every region.
    VLipFinderColorModel(const HLXVisionLib::VImage& image, const HLXVisionLib::VPoint2DVec& points,
                         const HLXVisionLib::VProbModelMixGauss& lip, const HLXVisionLib::VProbModelMixGauss& skin);
    VLipFinderColorModel(const HLXVisionLib::VImage& image, const HLXVisionLib::VPoint2DVec& points,
                         const HLXVisionLib::VProbModelMixGauss& lip, const HLXVisionLib::VProbModelMixGauss& mouth,
                         const HLXVisionLib::VProbModelMixGauss& skin);
    VLipFinderColorModel(const VLipFinderColorModel& other);
    VLipFinderColorModel& operator=(const VLipFinderColorModel& other);
    ~VLipFinderColorModel();

    // The outlines of a mouth state (empty for fewer than 77 points).
    static HLXVisionLib::VContourVec s_outlines(const HLXVisionLib::VPoint2DVec& points, bool mouth_open);

    // Unary cost maps, rows x columns of the image: regions (0, 1), (1, 2),
    // (2, 3), and (3, 4) open or (1, 2) closed. The inner outlines of a
    // closed mouth give zeros.
    HLXVisionLib::VArray inq_unary_top_lip_contour() const;
    HLXVisionLib::VArray inq_unary_bottom_of_top_lip_contour() const;
    HLXVisionLib::VArray inq_unary_top_of_bottom_lip_contour() const;
    HLXVisionLib::VArray inq_unary_bottom_lip_contour() const;

    // Open: how much better the mouth interior's pixels fit their own model
    // than the lips' models; closed: 0. The image is not read.
    double calculate_mouth_open_color_factor(const HLXVisionLib::VImage& image);
    // Open: the mask sum of region 2; closed: 0.
    double inq_open_mouth_area() const;
    // Region 1's mask sum, plus region 3's when open.
    double inq_lips_area() const;
    // Open: the colour parameters of region 1, 2 or 3; closed: empty.
    HLXVisionLib::VArray inq_top_lip_color_features() const;
    HLXVisionLib::VArray inq_open_mouth_color_features() const;
    HLXVisionLib::VArray inq_bottom_lip_color_features() const;

    // Stored mixtures as region models: closed 0 skin, 1 lip, 2 skin; open
    // 0 skin, 1 lip, 2 mouth, 3 lip, 4 skin.
    void set_precomputed_color_models(const HLXVisionLib::VProbModelMixGauss& lip,
                                      const HLXVisionLib::VProbModelMixGauss& skin);
    void set_precomputed_color_models(const HLXVisionLib::VProbModelMixGauss& lip,
                                      const HLXVisionLib::VProbModelMixGauss& mouth,
                                      const HLXVisionLib::VProbModelMixGauss& skin);

    bool inq_mouth_open() const { return mouth_open; }
    int inq_margin() const { return margin; }
    // The contour model; null for a model made from bad input.
    const HLXVisionLib::VContourColorModelBase* inq_contour_model() const { return contour_model.get(); }

private:
    bool build(const HLXVisionLib::VPoint2DVec& points, double width, HLXVisionLib::VColorConvertType conversion,
               const char* who);
    HLXVisionLib::VArray cost(unsigned int a, unsigned int b) const;
    double mask_sum(int region) const;
    HLXVisionLib::VArray features_of(int region) const;

    bool mouth_open = false;
    std::unique_ptr<HLXVisionLib::VContourColorModelBase> contour_model;
    HLXVisionLib::VImage image;
    int margin = 0;
};

}  // namespace HLXFaceLib
