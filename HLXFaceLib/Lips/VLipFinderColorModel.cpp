/*
 * Lip points become outlines, the outlines cut the image into regions, and a contour colour model
 * holds one colour model per region. The constructors that take points run build first, then
 * either fit the region models or install the given mixtures. The cost, area and feature queries
 * address that contour model by region number. A number can mean different things for a closed and
 * an open mouth, so mouth_open selects it. A failed build leaves the contour model null, and these
 * queries test for that.
 */
#include "HLXFaceLib/Lips/VLipFinderColorModel.h"

#include "HLXFaceLib/Lips/VLipFinderFeatureFunctions.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Features/VColorModelGMM.h"
#include "HLXVisionLib/Features/VContourColorModelGlobal.h"
#include "HLXVisionLib/Geometry/VContour.h"
#include "HLXVisionLib/Geometry/VContourVec.h"
#include "HLXVisionLib/Models/VProbModelMixGauss.h"

using namespace HLXVisionLib;

namespace HLXFaceLib {

using F = VLipFinderFeatureFunctions;

// The push order fixes the region numbers from top to bottom: 2 outlines make 3 regions and 4 make
// 5, the counts that build insists on.
VContourVec VLipFinderColorModel::s_outlines(const VPoint2DVec& points, bool mouth_open)
{
    VContourVec out;
    if (points.inq_no_points() < F::s_no_points)
        return out;
    out.push_back(VContour(F::get_top_lip_features(points), false));
    if (mouth_open) {
        out.push_back(VContour(F::get_bottom_of_top_lip_features(points), false));
        out.push_back(VContour(F::get_top_of_bottom_lip_features(points), false));
    }
    out.push_back(VContour(F::get_bottom_lip_features(points), false));
    return out;
}

// Reads the members image and mouth_open, so a constructor must set both in its initialiser list
// before calling this.
bool VLipFinderColorModel::build(const VPoint2DVec& points, double width, VColorConvertType conversion,
                                 const char* who)
{
    if (points.inq_no_points() < F::s_no_points || image.inq_is_empty()) {
        VWarn("VLipFinderColorModel::%s -- an image and 77 points are needed\n", who);
        return false;
    }
    contour_model = std::make_unique<VContourColorModelGlobal>(image, s_outlines(points, mouth_open), width,
                                                               conversion);
    // Later region indices rely on this count, so a model with any other count is dropped and the
    // object behaves as one without regions.
    if (contour_model->inq_no_regions() != (mouth_open ? 5 : 3)) {
        VWarn("VLipFinderColorModel::%s -- the outlines give no regions\n", who);
        contour_model.reset();
        return false;
    }
    return true;
}

VLipFinderColorModel::VLipFinderColorModel(const VImage& image, const VPoint2DVec& points, int margin, bool mouth_open,
                                           LIP_FINDER_COLOR_SPACE space, int min_region_pixels, bool for_tracing)
    : mouth_open(mouth_open), image(image), margin(margin)
{
    // The discriminative space also starts from unconverted colours. Its own conversion follows
    // below and needs an interior region, so a closed mouth stays unconverted.
    const VColorConvertType conversion = space == LIP_FINDER_LAB ? V_COLOR_CONVERT_RGB2LAB : V_COLOR_CONVERT_NONE;
    if (!build(points, margin, conversion, "VLipFinderColorModel"))
        return;
    if (space == LIP_FINDER_DISCRIMINATIVE && mouth_open) {
        const double lips[2] = {1, 3}, interior[1] = {2};
        contour_model->convert_to_discriminative_colorspace(VArray(lips, 2), VArray(interior, 1));
    }
    // Set before either branch, because both fit region models and this threshold decides which
    // regions get one.
    contour_model->min_region_pixels = min_region_pixels;
    if (for_tracing)
        contour_model->calculate_log_likelihoods_for_contour_tracing(0);
    else
        contour_model->estimate_color_models();
}

VLipFinderColorModel::VLipFinderColorModel(const VImage& image, const VPoint2DVec& points,
                                           const VProbModelMixGauss& lip, const VProbModelMixGauss& skin)
    : mouth_open(false), image(image), margin(10)
{
    if (!build(points, margin, V_COLOR_CONVERT_RGB2LAB, "VLipFinderColorModel"))
        return;
    // Accepted because this constructor set mouth_open to false. The likelihoods come afterwards
    // since they are computed from the installed models.
    set_precomputed_color_models(lip, skin);
    contour_model->calculate_log_likelihoods_for_contour_tracing();
}

VLipFinderColorModel::VLipFinderColorModel(const VImage& image, const VPoint2DVec& points,
                                           const VProbModelMixGauss& lip, const VProbModelMixGauss& mouth,
                                           const VProbModelMixGauss& skin)
    : mouth_open(true), image(image), margin(10)
{
    if (!build(points, margin, V_COLOR_CONVERT_RGB2LAB, "VLipFinderColorModel"))
        return;
    set_precomputed_color_models(lip, mouth, skin);
    contour_model->calculate_log_likelihoods_for_contour_tracing();
}

// The contour model is uniquely owned, so a copy needs its own clone; a null model stays null.
VLipFinderColorModel::VLipFinderColorModel(const VLipFinderColorModel& other)
    : mouth_open(other.mouth_open),
      contour_model(other.contour_model ? other.contour_model->clone() : nullptr),
      image(other.image),
      margin(other.margin)
{
}

VLipFinderColorModel& VLipFinderColorModel::operator=(const VLipFinderColorModel& other)
{
    if (this != &other) {
        mouth_open = other.mouth_open;
        contour_model = other.contour_model ? other.contour_model->clone() : nullptr;
        image = other.image;
        margin = other.margin;
    }
    return *this;
}

VLipFinderColorModel::~VLipFinderColorModel() = default;

void VLipFinderColorModel::set_precomputed_color_models(const VProbModelMixGauss& lip, const VProbModelMixGauss& skin)
{
    // The cast gives null both for an absent model and for one of another type, so one test covers
    // both. The mouth state matters too: on an open mouth this overload would put skin on region
    // 2, the interior.
    auto* global = dynamic_cast<VContourColorModelGlobal*>(contour_model.get());
    if (!global || mouth_open) {
        VWarn("VLipFinderColorModel::set_precomputed_color_models -- a closed-mouth model takes lip and skin\n");
        return;
    }
    const VColorModelGMM l(lip), s(skin);
    global->set_color_model(0, &s);
    global->set_color_model(1, &l);
    global->set_color_model(2, &s);
}

void VLipFinderColorModel::set_precomputed_color_models(const VProbModelMixGauss& lip, const VProbModelMixGauss& mouth,
                                                        const VProbModelMixGauss& skin)
{
    auto* global = dynamic_cast<VContourColorModelGlobal*>(contour_model.get());
    if (!global || !mouth_open) {
        VWarn("VLipFinderColorModel::set_precomputed_color_models -- an open-mouth model takes lip, mouth and "
              "skin\n");
        return;
    }
    const VColorModelGMM l(lip), m(mouth), s(skin);
    global->set_color_model(0, &s);
    global->set_color_model(1, &l);
    global->set_color_model(2, &m);
    global->set_color_model(3, &l);
    global->set_color_model(4, &s);
}

// Only b is range-checked, which covers a because the callers pass a below b. The zero map has the
// image's size, so it can stand in for a real one.
VArray VLipFinderColorModel::cost(unsigned int a, unsigned int b) const
{
    if (!contour_model || static_cast<int>(b) >= contour_model->inq_no_regions())
        return VArray::zeros_array(image.inq_no_rows(), image.inq_no_cols());
    return contour_model->inq_cost_function(a, b, true);
}

VArray VLipFinderColorModel::inq_unary_top_lip_contour() const
{
    return cost(0, 1);
}

VArray VLipFinderColorModel::inq_unary_bottom_of_top_lip_contour() const
{
    // Region 99 is past the last region, so cost takes its zero-map path for the outline a closed
    // mouth does not have.
    return mouth_open ? cost(1, 2) : cost(0, 99);
}

VArray VLipFinderColorModel::inq_unary_top_of_bottom_lip_contour() const
{
    return mouth_open ? cost(2, 3) : cost(0, 99);
}

VArray VLipFinderColorModel::inq_unary_bottom_lip_contour() const
{
    return mouth_open ? cost(3, 4) : cost(1, 2);
}

double VLipFinderColorModel::calculate_mouth_open_color_factor(const VImage&)
{
    return (mouth_open && contour_model) ? contour_model->compare_region_models(2) : 0.0;
}

// Masks are soft near the outlines, so this is a weighted pixel count: a pixel with mask 0.5 adds
// half.
double VLipFinderColorModel::mask_sum(int region) const
{
    if (!contour_model || region >= contour_model->inq_no_regions())
        return 0.0;
    return contour_model->inq_region_mask(region).inq_sum_all();
}

double VLipFinderColorModel::inq_open_mouth_area() const
{
    return mouth_open ? mask_sum(2) : 0.0;
}

double VLipFinderColorModel::inq_lips_area() const
{
    // Region 2 is left out in both states: it is the interior when open and skin when closed.
    return mask_sum(1) + (mouth_open ? mask_sum(3) : 0.0);
}

VArray VLipFinderColorModel::features_of(int region) const
{
    // In a closed mouth region 2 would be skin and region 3 would not exist. In an open one build
    // has ensured five regions, so indices 1 to 3 need no range test.
    if (!mouth_open || !contour_model)
        return VArray();
    return contour_model->inq_color_features(region);
}

VArray VLipFinderColorModel::inq_top_lip_color_features() const
{
    return features_of(1);
}

VArray VLipFinderColorModel::inq_open_mouth_color_features() const
{
    return features_of(2);
}

VArray VLipFinderColorModel::inq_bottom_lip_color_features() const
{
    return features_of(3);
}

}  // namespace HLXFaceLib
