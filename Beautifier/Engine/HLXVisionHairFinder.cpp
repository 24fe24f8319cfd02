/*
 * Turns an image and a face markup into an 8-bit hair map. find_hair gets its detector through
 * init, converts the pixels to sRGB, places the markup points in image coordinates, and copies the
 * detector's single-layer answer into the caller's map. Each finder owns its detector, while the
 * failure count is shared by the whole process.
 */
#include "Beautifier/Engine/HLXVisionHairFinder.h"

#include "Beautifier/MarkupData.h"
#include "Beautifier/Shape/VPointsFromMarkupData.h"
#include "HLXFaceLib/Hair/VHairDetectionDeep.h"
#include "HLXVisionLib/Image/VImage.h"
#include "ZLibrary/Core/ZDataPath.h"
#include "ZLibrary/Core/ZFileLocation.h"
#include "ZLibrary/Core/ZProgramErrorOutput.h"
#include "ZLibrary/Image/ZColorConvertor.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"

#include <atomic>
#include <exception>
#include <string>

namespace {

// Atomic because finders on several threads may fail together: fetch_add returns the count before
// the addition, so just one failure sees 0 and gives the warning.
std::atomic<int> failures{0};

}  // namespace

// Defined here, where VHairDetectionDeep is a complete type; the unique_ptr member could not
// destroy a type that the header only forward-declares.
HLXVisionHairFinder::HLXVisionHairFinder() = default;
HLXVisionHairFinder::~HLXVisionHairFinder() = default;

int HLXVisionHairFinder::s_inq_no_failures()
{
    return failures.load();
}

bool HLXVisionHairFinder::init()
{
    if (detector)
        return true;
    ZFileLocation folder = ZDataPath::inq_app_folder_path();
    folder.coerce_dir();
    folder.append_directory(ZUString("bgmask"));
    folder.append_directory(ZUString("Hair"));
    try {
        auto made = std::make_unique<HLXFaceLib::VHairDetectionDeep>(HLXVisionLib::VString(folder.inq_path()), 1);
        detector = std::move(made);
        return true;
    } catch (const std::exception& e) {
        // Reported once per process: the engine shows the user nothing.
        if (failures.fetch_add(1) == 0)
            ZProgramErrorOutput::do_warn(ZUString((std::string("Error initializing hair finder\n") + e.what()).c_str()),
                                         "HLXVisionHairFinder", 1);
        return false;
    }
}

void HLXVisionHairFinder::find_hair(std::shared_ptr<ZGeneralPixelMap> image, std::shared_ptr<ZICC> profile,
                                    const MarkupData& markup, double scale, const ZVector2& offset, bool not_male,
                                    ZGeneralPixelMap* out)
{
    // init comes last in the test, so a request with nothing to do does not load the detector.
    if (!out || !image || image->inq_is_empty() || !init())
        return;
    const std::shared_ptr<const ZGeneralPixelMap> srgb = ZColorConvertor::get_transformed_to_srgb(image, profile);
    if (!srgb)
        return;
    const HLXVisionLib::VImage picture(*srgb);
    const HLXVisionLib::VPoint2DVec points =
        VPointsFromMarkupData::get_vpoints(markup, image->inq_height(), scale, offset, nullptr);
    const HLXVisionLib::VImage hair = detector->compute_posterior(picture, points, not_male);
    const int w = int(hair.inq_no_cols()), h = int(hair.inq_no_rows());
    if (w <= 0 || h <= 0 || hair.inq_no_layers() != 1)
        return;
    // Filled locally and moved out at the end, so every early return above leaves out untouched.
    ZGeneralPixelMap result(w, h, zpf_y8);
    for (int y = 0; y < h; ++y) {
        // Detector rows run opposite to map rows: with h = 4, map row 0 takes detector row 3.
        unsigned char* row = result.inq_row(y);
        for (int x = 0; x < w; ++x)
            row[x] = *hair.inq_data_ptr(unsigned(h - 1 - y), unsigned(x));
    }
    *out = std::move(result);
}
