#include "BodySculpting/Manipulation/ImageAnimation.h"

#include "BodySculpting/Project/ImageData.h"

#include <algorithm>

namespace BodySculpting {

HLXVisionLib::VRect ImageAnimation::save_animation(const ImageData* data, ImageManipulator* manipulator,
                                                   const HLXVisionLib::VString& path, int frames, int max_side)
{
    (void)manipulator;
    (void)path;
    (void)frames;
    if (!data || !data->inq_original_image_exists())
        return HLXVisionLib::VRect();
    HLXVisionLib::VRect rect = data->inq_original_image_rect();
    const int longer = static_cast<int>(std::max(rect.width, rect.height));
    const double scale = longer > max_side && longer > 0 ? static_cast<double>(max_side) / longer : 1.0;
    return rect * scale;
}

}  // namespace BodySculpting
