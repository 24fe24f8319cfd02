/*
 * Picks an sRGB or Adobe RGB profile for a photograph and reads it into the caller's ZICC. The
 * first get_icc scans the default folder through set_color_profiles_path, which keeps the two file
 * locations in static members; later calls only choose between them. Another folder has to be set
 * before that first call or after reset.
 */
#include "ZLibrary/Image/ZExifICC.h"

#include "ZLibrary/Core/ZDataPath.h"
#include "ZLibrary/Core/ZDirectoryIterator.h"
#include "ZLibrary/Core/ZException.h"
#include "ZLibrary/Image/ZExifData.h"
#include "ZLibrary/Image/ZICC.h"

bool ZExifICC::m_init = false;
ZFileLocation ZExifICC::m_srgb;
ZFileLocation ZExifICC::m_adobe_rgb;

void ZExifICC::reset()
{
    m_init = false;
    m_srgb = ZFileLocation();
    m_adobe_rgb = ZFileLocation();
}

void ZExifICC::set_color_profiles_path(const ZFileLocation& folder)
{
    if (m_init)
        return;
    // Set before the scan, so a folder without usable profiles is not scanned again until reset.
    m_init = true;
    ZFileLocation pattern(folder);
    pattern.set_filename(ZUString(L"*.*"));
    for (ZDirectoryIterator it(pattern); !it.is_end(); ++it) {
        const ZFileLocation file = *it;
        const ZUString& name = file.inq_filename();
        if (name == ZUString(L".") || name == ZUString(L".."))
            continue;
        ZICC icc;
        bool ok = false;
        try {
            ok = icc.read(file);
        } catch (const ZException&) {
            ok = false;
        }
        if (!ok || !icc.is_rgb())
            continue;
        const ZString description = icc.product_description();
        // If several files match, the last one visited wins.
        if (description.strpos("Adobe RGB") >= 0)
            m_adobe_rgb = file;
        else if (description.strpos("sRGB") >= 0)
            m_srgb = file;
    }
}

bool ZExifICC::get_icc(const ZExifData* exif, ZICC* icc)
{
    if (exif == nullptr || icc == nullptr)
        return false;
    if (!m_init) {
        ZFileLocation folder = ZDataPath::inq_app_folder_path();
        folder.append_directory(ZUString(L"ColorProfiles"));
        set_color_profiles_path(folder);
    }
    const ZFileLocation* chosen = nullptr;
    const unsigned short space = exif->get_colorspace();
    if (space == 1) {
        chosen = &m_srgb;
    } else if (space == 2) {
        chosen = &m_adobe_rgb;
    } else {
        // The colour space tag did not decide, so the interoperability index does: R98 selects
        // sRGB, R03 Adobe RGB.
        const ZString index = exif->get_interop_index();
        if (index == "R98")
            chosen = &m_srgb;
        else if (index == "R03")
            chosen = &m_adobe_rgb;
        else
            return false;
    }
    // Still empty when the scan found no such profile.
    if (chosen->inq_is_empty())
        return false;
    try {
        return icc->read(*chosen);
    } catch (const ZException&) {
        return false;
    }
}
