#include "Beautifier/Beautifier3.h"

#include <utility>

void Beautifier3::set_image_to_process(std::shared_ptr<const ZGeneralPixelMap> new_image,
                                       const std::shared_ptr<const ZICC>& new_profile)
{
    image = std::move(new_image);
    profile = new_profile;
}
