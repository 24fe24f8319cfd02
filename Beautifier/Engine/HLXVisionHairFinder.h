// HLXVisionHairFinder: the face matte's deep hair finder, a wrapper of the
// face library's hair detector. The detector is built from the application
// folder's "bgmask/Hair" on the first request and kept; a folder whose
// files cannot be loaded leaves it absent, reports one internal error per
// process (the engine shows the user nothing) and is tried again on the next
// request.
//
//   HLXVisionHairFinder finder;
//   finder.find_hair(crop, nullptr, markup, 0.5, ZVector2(-x0, -y0), true, &hair);
#pragma once

#include <memory>

class MarkupData;
class ZGeneralPixelMap;
class ZICC;
class ZVector2;

namespace HLXFaceLib {
class VHairDetectionDeep;
}

class HLXVisionHairFinder
{
public:
    HLXVisionHairFinder();
    ~HLXVisionHairFinder();
    HLXVisionHairFinder(const HLXVisionHairFinder&) = delete;
    HLXVisionHairFinder& operator=(const HLXVisionHairFinder&) = delete;

    // True at once when the detector exists; otherwise builds it from
    // ZDataPath's application folder + "bgmask/Hair" and answers whether it
    // could.
    bool init();
    bool inq_initialised() const { return detector != nullptr; }

    // The hair probability of the image around the markup's face (points
    // scaled by scale, moved by offset) as one 8-bit sample per pixel of the
    // image's size, rows bottom-up like the image. Without a detector out is
    // left as it was.
    void find_hair(std::shared_ptr<ZGeneralPixelMap> image, std::shared_ptr<ZICC> profile, const MarkupData& markup,
                   double scale, const ZVector2& offset, bool not_male, ZGeneralPixelMap* out);

    // How many times a detector failed to load in this process.
    static int s_inq_no_failures();

private:
    std::unique_ptr<HLXFaceLib::VHairDetectionDeep> detector;
};
