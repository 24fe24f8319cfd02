#include "Beautifier/Beautifier3.h"

#include "Beautifier/SkinHairFinderBase.h"

#include <utility>

std::function<std::unique_ptr<SkinHairFinderBase>(Beautifier3*)> Beautifier3::s_skin_hair_mask_creator;

void Beautifier3::set_image_to_process(std::shared_ptr<const ZGeneralPixelMap> new_image,
                                       const std::shared_ptr<const ZICC>& new_profile)
{
    image = std::move(new_image);
    profile = new_profile;
}
