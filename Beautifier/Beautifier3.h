// Beautifier3: the face-retouch engine's hold on the picture it retouches.
//
// This is the least engine: it keeps the image to process and its working
// colour profile, which the body editor hands over; the retouching itself is
// to come.
#pragma once

#include <functional>
#include <memory>

class SkinHairFinderBase;
class ZGeneralPixelMap;
class ZICC;

class Beautifier3
{
public:
    // Makes the skin and hair finder of an engine; empty until the
    // application installs its own (SkinHairFinderThirdParty::install).
    static std::function<std::unique_ptr<SkinHairFinderBase>(Beautifier3*)> s_skin_hair_mask_creator;

    void set_image_to_process(std::shared_ptr<const ZGeneralPixelMap> image, const std::shared_ptr<const ZICC>& profile);
    std::shared_ptr<const ZGeneralPixelMap> inq_image_to_process() const { return image; }
    std::shared_ptr<const ZICC> inq_profile() const { return profile; }

private:
    std::shared_ptr<const ZGeneralPixelMap> image;
    std::shared_ptr<const ZICC> profile;
};
