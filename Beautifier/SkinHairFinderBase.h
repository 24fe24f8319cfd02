// SkinHairFinderBase: how the face-retouch engine asks for a skin mask and a
// hair mask without knowing how they are found. The engine makes one finder
// through Beautifier3::s_skin_hair_mask_creator when it resets its masks,
// asks it for the skin mask (and the hair mask while hair processing is on)
// and deletes it.
#pragma once

class ZGeneralPixelMap;

class SkinHairFinderBase
{
public:
    virtual ~SkinHairFinderBase() = default;

    // Each fills the engine's new mask (the size of the source, one grey
    // sample per pixel).
    virtual void get_skin_mask(ZGeneralPixelMap* mask) = 0;
    virtual void get_hair_mask(ZGeneralPixelMap* mask) = 0;
};
