// SkinMapEstimator: the classical skin estimators of the body engine and
// the limb label map of belly retouching.
//
// compute_skin_map_gaussian learns the person's skin colour from the inner
// face (the face rectangle at three quarters of its size): a Gaussian over
// the chromaticities (r, g) / (r + g + b) of the picture after the
// photometric blur of radius 1 (over the grey values for a one-layer
// picture, or when the colours of the face leave the Gaussian degenerate),
// whose density over every pixel, rescaled to 0-255, is the probability. The
// probability is spread over the body by the cross smart blur guided by the
// picture (radius 5 cm), cut to the body polygons and the face rectangle,
// and the colour model refitted on the pixels above 10 weighted by their
// probability; its density, rescaled, is the new probability. With
// restrict_to_body the probability is cut to 10 cm around the body and
// cleared over the face rectangle's bounds; the result is the cross smart
// blur of it once more.
//
// compute_skin_map_histograms back-projects the joint 16-bin colour
// histogram of the blurred inner face, rescaled to 0-255 and spread by the
// cross smart blur of radius 20.
//
// compute_priority_map labels every pixel with the index of the curve set
// whose bone (or area between bones) lies in front there by the bone
// priorities, 255 outside every polygon; the rectangle form samples a grid
// of at most 100 x 100 cells and enlarges it to the rectangle's size by
// nearest neighbours, so every value stays a label.
//
// compute_skin_map hands the picture and two eye points to the skin and
// hair finder of a data folder; without a loaded finder it warns and gives
// an all-zero map of the picture's size.
//
// Static operations keep no state; the body model is only read.
#pragma once

#include "HLXVisionLib/Base/VString.h"
#include "HLXVisionLib/Geometry/VPoint2DVec.h"
#include "HLXVisionLib/Geometry/VRect.h"
#include "HLXVisionLib/Image/VImage.h"

#include <memory>

class SkinHairFinder;

namespace HLXVisionLib {
class VArray;
class VPriority;
class VProbModelMVarGauss;
}

namespace BodySculpting {

class BodyModel;

class SkinMapEstimator
{
public:
    // The finder from the data folder's "shf".
    SkinMapEstimator();
    explicit SkinMapEstimator(const HLXVisionLib::VString& data_folder);
    // process_type and configuration clamped to 0 .. 2 (below 1 is 0, above
    // 1 is 2).
    SkinMapEstimator(const HLXVisionLib::VString& data_folder, int process_type, int configuration, bool);
    ~SkinMapEstimator();
    SkinMapEstimator(const SkinMapEstimator&) = delete;
    SkinMapEstimator& operator=(const SkinMapEstimator&) = delete;

    // A finder of the folder, the joint pipeline and "cfg_best2.xml"; false,
    // holding none, when it does not initialise.
    bool initialise(const HLXVisionLib::VString& data_folder);
    bool inq_has_finder() const { return finder != nullptr; }

    // The finder's 8-bit skin map of the picture for the eyes of the face
    // rectangle, or for the two eyes; all zero with a warning without a
    // finder, when the finder fails, or for fewer than two eyes.
    HLXVisionLib::VImage compute_skin_map(const HLXVisionLib::VImage& image, const HLXVisionLib::VRect& face) const;
    HLXVisionLib::VImage compute_skin_map(const HLXVisionLib::VImage& image,
                                          const HLXVisionLib::VPoint2DVec& eyes) const;

    // Two eye positions in a face rectangle (angle a): on the line 35% of
    // the face's height below the middle of its top edge, 0.15 of that
    // height either side along (cos a, sin a), the first towards -x.
    static HLXVisionLib::VPoint2DVec eye_points_from_face(const HLXVisionLib::VRect& face);

    // The 8-bit skin probability of an image of one or three layers, the
    // image's size, for the body model in the image's coordinates; model_out,
    // when not null, receives the colour model. Fewer than 10 inner-face
    // pixels give an all-zero image; another layer count warns and gives an
    // empty image; so does a null model. A colour model that stays
    // degenerate on the grey values too warns and gives an all-zero image.
    static HLXVisionLib::VImage compute_skin_map_gaussian(const HLXVisionLib::VImage& image, BodyModel* model,
                                                          bool restrict_to_body,
                                                          HLXVisionLib::VProbModelMVarGauss* model_out);

    // The feature columns of a blurred picture, one per pixel, row-major:
    // the grey values of one layer, or the chromaticities (r, g) / (r + g +
    // b) of three (the values themselves where the sum is 0); empty for
    // other layer counts.
    static HLXVisionLib::VArray skin_features(const HLXVisionLib::VImage& blurred);

    // The weighted refit of the colour model: the feature columns (one per
    // pixel, row-major) of the pixels whose probability exceeds 10, weighted
    // by it. False, out unchanged, when the fit is refused or degenerate.
    static bool fit_weighted_colour_model(const HLXVisionLib::VArray& features,
                                          const HLXVisionLib::VImage& probability,
                                          HLXVisionLib::VProbModelMVarGauss* out);

    // The 8-bit cross smart blur of source (one layer) guided by guide (one
    // or three layers, source's size) within radius, colour tolerance 0.2.
    // An empty source warns and gives an empty image; so does a guide of
    // another size or layer count.
    static HLXVisionLib::VImage cross_smart_blur(const HLXVisionLib::VImage& guide, const HLXVisionLib::VImage& source,
                                                 double radius);

    // The image's size; a null model warns and gives an empty image.
    static HLXVisionLib::VImage compute_priority_map(const HLXVisionLib::VImage& image, BodyModel* model,
                                                     const HLXVisionLib::VPriority& priorities);
    // rect's width and height (each truncated), the model's own priorities.
    // A rectangle that is empty, not finite or wider or higher than 65536
    // warns and gives an empty image.
    static HLXVisionLib::VImage compute_priority_map(const HLXVisionLib::VRect& rect, BodyModel* model);

    // The histogram skin probability of a three-layer picture, its size.
    // Fewer than 10 inner-face pixels give an all-zero image; another layer
    // count or a null model warns and gives an empty image.
    static HLXVisionLib::VImage compute_skin_map_histograms(const HLXVisionLib::VImage& image, BodyModel* model);

    // The cross smart blur radius of the histogram estimator.
    static constexpr double s_histogram_blur_radius = 20.0;

private:
    std::unique_ptr<SkinHairFinder> finder;
    int process_type = 1;
    int configuration = 2;
};

}  // namespace BodySculpting
