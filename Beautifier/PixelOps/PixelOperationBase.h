// PixelOperationBase: the root of the per-pixel functors that the eye, lip
// and mouth effects run over a region between two landmark curves (see
// PixelOperation). It holds no data of its own; it carries the feather width
// shared by every functor and the few numeric rules the functors share.
#pragma once

#include "ZLibrary/Image/ZGeneralPixelMap.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

class PixelOperationBase
{
public:
    // The feather width in pixels: the region walk blends a functor's result
    // into the unmodified pixel over this distance from the region's border
    // and ends. 1.0 until the renderer sets it (three times the measured
    // image sharpness, divided by 2 to the power of the mip level). A value
    // that is not a positive number counts as an infinitely sharp border:
    // only pixels exactly on it keep their value.
    static double s_sharpness;

    // The 8-byte argument that apply_region hands to every process_pixel
    // unchanged: the value functors read the channel maximum (255 or 65535)
    // from it, others a pointer.
    typedef std::uintptr_t Extra;

    // Truncation of a floating blend of samples, with the guard that keeps
    // identities exact: a blend such as (1 - w) v + w v, or v / H * H, may
    // come out a few units in the last place below the integer v it stands
    // for, and plain truncation would then lose one level (a flat curve
    // interpolated between two points of row 10 would dip to row 9). 1e-9 lies far
    // below any step a blend of samples of at most 16 bits can make and far
    // above the rounding error of such a blend in doubles. Every truncation
    // of a blend in the walk and in the functors goes through here. The value
    // is clamped to 0 .. max first; a value that is not a number gives 0.
    static constexpr double s_truncation_guard = 1e-9;
    // Inline: the functors call it for every sample. Between 0 and max the
    // guarded value is positive and below 2^31, where the conversion to int
    // truncates exactly as std::trunc would.
    static int s_truncate_sample(double value, int max)
    {
        if (!(value > 0.0))  // negative, zero or not a number
            return 0;
        if (value >= double(max))
            return max;
        return int(value + s_truncation_guard);
    }
    // The same guard for a blend of any sign (a row interpolated between
    // two curve points, a hue shift): truncation toward zero of the value
    // moved 1e-9 away from zero. The caller keeps the value in range.
    static double s_truncate_blend(double value);

    // s_sharpness as the walk uses it: d / s, where a sharpness that is not
    // a positive finite number turns any positive distance into one beyond
    // the feather (and keeps 0 and negative distances as they are).
    static double s_feather_distance(double distance)
    {
        const double s = s_sharpness;
        if (s > 0.0 && std::isfinite(s))
            return distance / s;
        return distance > 0.0 ? std::numeric_limits<double>::infinity() : distance;
    }

    // The channel maximum a value functor reads from extra: extra itself
    // when it lies in 1 .. tag_max (255 or 65535), else tag_max.
    static int s_value_max(Extra extra, int tag_max)
    {
        return extra >= 1 && extra <= Extra(tag_max) ? int(extra) : tag_max;
    }

    // Sample 0 of pixel (x, y) of a reference map, read as T (one byte, or
    // one native 16-bit number); false, with nothing read, when there is no
    // map, the pixel lies outside it or its pixels are narrower than T.
    template <class T>
    static bool s_reference_sample(const ZGeneralPixelMap* reference, int x, int y, unsigned* sample);

protected:
    // Functors are plain objects destroyed as what they are; the functor
    // table has no destructor slot, so deletion through a base pointer is
    // not offered.
    PixelOperationBase() = default;
    ~PixelOperationBase() = default;
};

template <class T>
bool PixelOperationBase::s_reference_sample(const ZGeneralPixelMap* reference, int x, int y, unsigned* sample)
{
    if (!reference || reference->inq_is_empty() || x < 0 || y < 0 || x >= reference->inq_width() ||
        y >= reference->inq_height() || reference->inq_bytes_per_pixel() < int(sizeof(T)))
        return false;
    T v;
    std::memcpy(&v, reference->inq_pixel(x, y), sizeof(T));
    *sample = v;
    return true;
}
