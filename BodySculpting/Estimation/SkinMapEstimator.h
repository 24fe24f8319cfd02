// SkinMapEstimator: the classical skin estimators of the body engine.
//
// compute_skin_map_gaussian learns the person's skin colour from the inner
// face (the face rectangle at three quarters of its size): a Gaussian over
// the chromaticities (r, g) / (r + g + b) of the picture after the
// photometric blur of radius 1 (over the grey values for a one-layer
// picture, or when the colours of the face leave the Gaussian degenerate),
// whose density over every pixel, rescaled to 0-255, is the probability. With
// restrict_to_body the probability is cut to 10 cm around the body polygons
// and the face rectangle, and cleared over the face rectangle's bounds.
//
// Static operations keep no state; the body model is only read.
#pragma once

#include "HLXVisionLib/Geometry/VPoint2DVec.h"
#include "HLXVisionLib/Geometry/VRect.h"
#include "HLXVisionLib/Image/VImage.h"

namespace HLXVisionLib {
class VProbModelMVarGauss;
}

namespace BodySculpting {

class BodyModel;

class SkinMapEstimator
{
public:
    SkinMapEstimator() = delete;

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
};

}  // namespace BodySculpting
