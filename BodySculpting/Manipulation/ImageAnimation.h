// ImageAnimation: the before/after animation of a project's photograph.
// In this system it works out the size of the frames; the frames
// themselves come from ImageManipulator::render_image_for_animation.
#pragma once

#include "HLXVisionLib/Base/VString.h"
#include "HLXVisionLib/Geometry/VRect.h"

namespace BodySculpting {

class ImageData;
class ImageManipulator;

class ImageAnimation
{
public:
    // The frame rectangle: the original image rectangle scaled by M / L
    // when its longer side L (truncated) exceeds M = max_side, else by 1.
    // Nothing is written; an empty rectangle without a photograph.
    static HLXVisionLib::VRect save_animation(const ImageData* data, ImageManipulator* manipulator,
                                              const HLXVisionLib::VString& path, int frames, int max_side);
};

}  // namespace BodySculpting
