// ZICCColorConvert: converts pixel buffers and single colours in place from
// one ICC profile to another through LittleCMS.
//
// set() chooses the two profiles (a null ZICC stands for sRGB); each buffer
// operation then builds, or reuses, one transform for its memory layout and
// runs it over the buffer with the same layout on both sides. Only one
// transform is cached: switching layouts rebuilds it. Counts are pixels, not
// bytes; pixels are contiguous. Alpha bytes are neither converted nor
// written. Every operation returns false, leaving the data as it was, when
// no transform can be made: after a failed set(), with one profile missing,
// or when LittleCMS refuses the pair.
//
// set() changes the process-wide LittleCMS adaptation state (to 0). The
// object has no lock; use one per thread.
#pragma once

#include <cstdint>

class ZICC;
class ZRGBColour;

class ZICCColorConvert
{
public:
    // LittleCMS format words of the layouts (TYPE_..._8/16/DBL).
    static const uint32_t s_format_rgb8 = 0x40019;
    static const uint32_t s_format_bgr8 = 0x40419;
    static const uint32_t s_format_rgba8 = 0x40099;
    static const uint32_t s_format_bgra8 = 0x44499;
    static const uint32_t s_format_rgb16 = 0x4001a;
    static const uint32_t s_format_bgr16 = 0x4041a;
    static const uint32_t s_format_rgb_dbl = 0x440018;
    static const uint32_t s_format_bgr_dbl = 0x440418;

    ZICCColorConvert();
    ZICCColorConvert(const ZICC& from, const ZICC& to);
    ~ZICCColorConvert();
    ZICCColorConvert(const ZICCColorConvert&) = delete;
    ZICCColorConvert& operator=(const ZICCColorConvert&) = delete;

    // Drops what an earlier set() held. Equal profiles: true, and every
    // conversion afterwards succeeds without touching the data. Otherwise
    // opens both profiles; false when either cannot be opened, and then
    // every conversion fails until the next successful set().
    bool set(const ZICC& from, const ZICC& to);
    bool set_convert_from_srgb(const ZICC& to);
    bool set_convert_to_srgb(const ZICC& from);

    // Makes the transform for one format word ready (reusing the cached one
    // when the word matches). True also when there is nothing to convert.
    bool create_transform(unsigned int format);

    bool convert_rgb8(unsigned char* pixels, int count);
    bool convert_bgr8(unsigned char* pixels, int count);
    bool convert_rgba8(unsigned char* pixels, int count);
    bool convert_bgra8(unsigned char* pixels, int count);
    bool convert_rgb16(unsigned short* pixels, int count);
    bool convert_bgr16(unsigned short* pixels, int count);
    bool convert_rgb_dbl(double* pixels, int count);
    bool convert_bgr_dbl(double* pixels, int count);
    // Red, green and blue through 16 bits (nearest, halves down, clamped);
    // alpha untouched.
    bool convert(ZRGBColour& colour);

    // True when set() failed to open a profile.
    bool inq_failed() const { return m_failed; }
    // True while a transform is cached (for the format inq_format()).
    bool inq_has_transform() const { return m_transform != nullptr; }
    uint32_t inq_format() const { return m_format; }

private:
    void release();
    bool convert_buffer(uint32_t format, void* pixels, int count);

    void* m_input;      // cmsHPROFILE
    void* m_output;     // cmsHPROFILE
    void* m_transform;  // cmsHTRANSFORM
    uint32_t m_format;
    bool m_failed;
};
