// ZExifICC: chooses a colour profile for a photograph from its EXIF colour
// space, among the RGB profiles of the "ColorProfiles" folder of the
// application folder. The folder is scanned once per process.
#pragma once

#include "ZLibrary/Core/ZFileLocation.h"

class ZExifData;
class ZICC;

class ZExifICC
{
public:
    // Scans folder for the sRGB and Adobe RGB profiles, unless a folder was
    // scanned before.
    static void set_color_profiles_path(const ZFileLocation& folder);
    // True when a profile for exif's colour space was read into icc.
    static bool get_icc(const ZExifData* exif, ZICC* icc);

    static bool inq_init() { return m_init; }
    static const ZFileLocation& inq_srgb_location() { return m_srgb; }
    static const ZFileLocation& inq_adobe_rgb_location() { return m_adobe_rgb; }
    // Forgets the scan, so that the next use scans again.
    static void reset();

private:
    static bool m_init;
    static ZFileLocation m_srgb;
    static ZFileLocation m_adobe_rgb;
};
