/*
 * Links one bulge to its record: the constructor copies indices and pointers unchecked, and
 * inq_valid tells afterwards whether both indices differ from -1 and no pointer is null.
 */
#include "BodySculpting/Model/BulgeInfo.h"

namespace BodySculpting {

BulgeInfo::BulgeInfo(int model, int bulge, HLXVisionLib::VContour* estimated, HLXVisionLib::VContour* warp_target,
                     HLXVisionLib::VArray* proportion)
    : body_model_index(model),
      bulge_index(bulge),
      estimated_contour(estimated),
      warp_target_contour(warp_target),
      warp_proportion(proportion)
{
}

bool BulgeInfo::inq_valid() const
{
    return body_model_index != -1 && bulge_index != -1 && estimated_contour != nullptr &&
           warp_target_contour != nullptr && warp_proportion != nullptr;
}

}  // namespace BodySculpting
