/*
 * Holds a profile as plain bytes and answers questions about it through short-lived LittleCMS
 * handles. The text queries share info_text, and the EXIF value is worked out from the description
 * text. Comparison looks at the stored data, so two different encodings of the same colour space
 * do not match.
 */
#include "ZLibrary/Image/ZICC.h"

#include "ZLibrary/Core/ZException.h"
#include "ZLibrary/Core/ZFile.h"
#include "ZLibrary/Core/ZFileLocation.h"
#include "ZLibrary/Core/ZRFile.h"
#include "ZLibrary/Image/ZDisplayProfile.h"

#include <lcms2.h>

ZICC::ZICC(const ZData& bytes) : m_data(bytes) {}

ZICC::ZICC(const ZICC& other) : m_data(other.m_data) {}

ZICC& ZICC::operator=(const ZICC& other)
{
    if (this != &other)
        m_data = other.m_data;
    return *this;
}

bool ZICC::operator==(const ZICC& other) const
{
    return m_data == other.m_data;
}

void* ZICC::open() const
{
    if (inq_is_null())
        return nullptr;
    // The caller must close this handle with cmsCloseProfile, as info_text and is_rgb do.
    return cmsOpenProfileFromMem(m_data.inq_data(), static_cast<cmsUInt32Number>(m_data.inq_nbytes()));
}

ZString ZICC::info_text(int info_type) const
{
    ZString result("");
    cmsHPROFILE h = static_cast<cmsHPROFILE>(open());
    if (!h)
        return result;
    char buffer[512] = {};
    cmsUInt32Number n = cmsGetProfileInfoASCII(h, static_cast<cmsInfoType>(info_type), cmsNoLanguage,
                                               cmsNoCountry, buffer, sizeof(buffer));
    if (n > 0) {
        // Guarantees a terminator even if the text fills the buffer, so at most 511 characters
        // come back.
        buffer[sizeof(buffer) - 1] = 0;
        result = ZString(buffer);
    }
    cmsCloseProfile(h);
    return result;
}

ZString ZICC::product_description() const
{
    return info_text(cmsInfoDescription);
}

ZString ZICC::manufacturer() const
{
    return info_text(cmsInfoManufacturer);
}

ZString ZICC::product_info() const
{
    return info_text(cmsInfoModel);
}

bool ZICC::is_rgb() const
{
    cmsHPROFILE h = static_cast<cmsHPROFILE>(open());
    if (!h)
        return false;
    const bool rgb = cmsGetColorSpace(h) == cmsSigRgbData;
    cmsCloseProfile(h);
    return rgb;
}

unsigned short ZICC::inq_exif_color_space() const
{
    ZString d = product_description();
    // Lower case makes the search independent of spelling: "sRGB IEC61966-2.1" contains "srgb" and
    // gives 1.
    d.to_lower();
    if (d.strpos("srgb", 0) >= 0)
        return 1;
    if (d.strpos("adobe rgb", 0) >= 0)
        return 2;
    return s_exif_uncalibrated;
}

bool ZICC::read(const ZFileLocation& location)
{
    // Cleared before anything can fail, so the old profile is gone even when false is returned.
    m_data.clear();
    if (!ZFile::inq_exists(location))
        return false;
    try {
        ZRFile in;
        in.open(location);
        in.get_to_eos(&m_data);
    } catch (const ZException&) {
        return false;
    }
    return m_data.inq_nbytes() > 0;
}

std::shared_ptr<ZICC> ZICC::get_srgb()
{
    // No bytes are stored: the default object is the null profile.
    return std::make_shared<ZICC>();
}

std::shared_ptr<ZICC> ZICC::get_default_monitor_profile()
{
    return std::make_shared<ZICC>(ZDisplayProfile::inq_main_display_profile());
}

bool ZICC::is_default_monitor_profile() const
{
    return m_data == ZDisplayProfile::inq_main_display_profile();
}

bool ZICC::inq_match(const std::shared_ptr<const ZICC>& a, const std::shared_ptr<const ZICC>& b)
{
    // Two empty pointers match, but an empty pointer does not match a null profile.
    if (!a || !b)
        return !a && !b;
    return *a == *b;
}
