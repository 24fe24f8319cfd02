/*
 * Owns two LittleCMS profile handles and one cached transform between them. set() opens the
 * profiles, and the first conversion builds the transform for its pixel layout. The typed convert
 * functions go through convert_buffer, while convert() handles a single colour through a 16-bit
 * triple. Two null profile handles without the failure flag mean that no conversion is needed.
 */
#include "ZLibrary/Image/ZICCColorConvert.h"

#include <cmath>

#include <lcms2.h>

#include "ZLibrary/Image/ZICC.h"
#include "ZLibrary/Image/ZRGBColour.h"

// These checks tie the literal values in the header to the LittleCMS macros, so the header can do
// without lcms2.h.
static_assert(ZICCColorConvert::s_format_rgb8 == TYPE_RGB_8, "format word");
static_assert(ZICCColorConvert::s_format_bgr8 == TYPE_BGR_8, "format word");
static_assert(ZICCColorConvert::s_format_rgba8 == TYPE_RGBA_8, "format word");
static_assert(ZICCColorConvert::s_format_bgra8 == TYPE_BGRA_8, "format word");
static_assert(ZICCColorConvert::s_format_rgb16 == TYPE_RGB_16, "format word");
static_assert(ZICCColorConvert::s_format_bgr16 == TYPE_BGR_16, "format word");
static_assert(ZICCColorConvert::s_format_rgb_dbl == TYPE_RGB_DBL, "format word");
static_assert(ZICCColorConvert::s_format_bgr_dbl == TYPE_BGR_DBL, "format word");

namespace {

// Unlike ZICC::open(), which returns null for a null profile, this yields a real sRGB handle that
// a transform can use.
cmsHPROFILE open_profile(const ZICC& icc)
{
    const ZData& d = icc.inq_data();
    if (d.inq_nbytes() <= 0)
        return cmsCreate_sRGBProfile();
    return cmsOpenProfileFromMem(d.inq_data(), cmsUInt32Number(d.inq_nbytes()));
}

unsigned short to_16(float component)
{
    // Rounds to nearest with halves going down: 0.5 gives 32767.5, less 0.5 is 32767, and ceil
    // leaves it there.
    double v = std::ceil(double(component) * 65535.0 - 0.5);
    // Comparisons with a NaN are false, so the negated form sends it to 0 instead of into the
    // cast.
    if (!(v > 0.0))  // also not a number
        return 0;
    if (v > 65535.0)
        return 65535;
    return static_cast<unsigned short>(v);
}

}  // namespace

ZICCColorConvert::ZICCColorConvert()
    : m_input(nullptr), m_output(nullptr), m_transform(nullptr), m_format(0), m_failed(false)
{
}

ZICCColorConvert::ZICCColorConvert(const ZICC& from, const ZICC& to) : ZICCColorConvert()
{
    set(from, to);
}

ZICCColorConvert::~ZICCColorConvert()
{
    release();
}

// Resetting the pointers makes a repeated call harmless, as when set() is followed by the
// destructor. m_failed is left for set() to manage.
void ZICCColorConvert::release()
{
    if (m_transform)
        cmsDeleteTransform(static_cast<cmsHTRANSFORM>(m_transform));
    if (m_input)
        cmsCloseProfile(static_cast<cmsHPROFILE>(m_input));
    if (m_output)
        cmsCloseProfile(static_cast<cmsHPROFILE>(m_output));
    m_transform = nullptr;
    m_input = nullptr;
    m_output = nullptr;
    m_format = 0;
}

bool ZICCColorConvert::set(const ZICC& from, const ZICC& to)
{
    release();
    m_failed = false;
    // Returning with both handles null is what later tells create_transform that the data can stay
    // as it is.
    if (from == to)
        return true;

    cmsSetAdaptationState(0);
    m_input = open_profile(from);
    if (!m_input) {
        m_failed = true;
        return false;
    }
    m_output = open_profile(to);
    if (!m_output) {
        // The input profile stays open here; the next set() or the destructor closes it.
        m_failed = true;
        return false;
    }
    return true;
}

bool ZICCColorConvert::set_convert_from_srgb(const ZICC& to)
{
    return set(ZICC(), to);
}

bool ZICCColorConvert::set_convert_to_srgb(const ZICC& from)
{
    return set(from, ZICC());
}

bool ZICCColorConvert::create_transform(unsigned int format)
{
    // Tested before the handles, because a set() that failed on the input leaves both null, which
    // would otherwise pass for "nothing to convert".
    if (m_failed)
        return false;
    if (m_transform) {
        if (m_format == format)
            return true;
        cmsDeleteTransform(static_cast<cmsHTRANSFORM>(m_transform));
        m_transform = nullptr;
        // With the format cleared too, a failed rebuild below leaves no stale format word behind.
        m_format = 0;
    }
    // Reached after set() with equal profiles, or on an object that was never given any. The
    // caller must still check m_transform before using it.
    if (!m_input && !m_output)
        return true;
    if (!m_input || !m_output)
        return false;
    // The same format on both sides lets the buffer be converted onto itself. Flags of 0 leave out
    // cmsFLAGS_COPY_ALPHA, so LittleCMS skips the alpha channel.
    cmsHTRANSFORM t = cmsCreateTransform(static_cast<cmsHPROFILE>(m_input), format,
                                         static_cast<cmsHPROFILE>(m_output), format,
                                         INTENT_PERCEPTUAL, 0);
    if (!t)
        return false;
    m_transform = t;
    m_format = format;
    return true;
}

bool ZICCColorConvert::convert_buffer(uint32_t format, void* pixels, int count)
{
    if (!create_transform(format))
        return false;
    // Checked after the transform is made, so an empty buffer still returns false when the
    // profiles are unusable.
    if (!m_transform || !pixels || count <= 0)
        return true;
    cmsDoTransform(static_cast<cmsHTRANSFORM>(m_transform), pixels, pixels,
                   cmsUInt32Number(count));
    return true;
}

bool ZICCColorConvert::convert_rgb8(unsigned char* pixels, int count)
{
    return convert_buffer(s_format_rgb8, pixels, count);
}

bool ZICCColorConvert::convert_bgr8(unsigned char* pixels, int count)
{
    return convert_buffer(s_format_bgr8, pixels, count);
}

bool ZICCColorConvert::convert_rgba8(unsigned char* pixels, int count)
{
    return convert_buffer(s_format_rgba8, pixels, count);
}

bool ZICCColorConvert::convert_bgra8(unsigned char* pixels, int count)
{
    return convert_buffer(s_format_bgra8, pixels, count);
}

bool ZICCColorConvert::convert_rgb16(unsigned short* pixels, int count)
{
    return convert_buffer(s_format_rgb16, pixels, count);
}

bool ZICCColorConvert::convert_bgr16(unsigned short* pixels, int count)
{
    return convert_buffer(s_format_bgr16, pixels, count);
}

bool ZICCColorConvert::convert_rgb_dbl(double* pixels, int count)
{
    return convert_buffer(s_format_rgb_dbl, pixels, count);
}

bool ZICCColorConvert::convert_bgr_dbl(double* pixels, int count)
{
    return convert_buffer(s_format_bgr_dbl, pixels, count);
}

bool ZICCColorConvert::convert(ZRGBColour& colour)
{
    if (!create_transform(s_format_rgb16))
        return false;
    // Leaving before the 16-bit step keeps the floats exact, including values outside 0 to 1.
    if (!m_transform)
        return true;
    // Out-of-range components are clamped on the way in: 1.2 becomes 65535 and -0.1 becomes 0.
    unsigned short px[3] = {to_16(colour.red), to_16(colour.green), to_16(colour.blue)};
    cmsDoTransform(static_cast<cmsHTRANSFORM>(m_transform), px, px, 1);
    colour.red = float(double(px[0]) / 65535.0);
    colour.green = float(double(px[1]) / 65535.0);
    colour.blue = float(double(px[2]) / 65535.0);
    return true;
}
