// ColourSamples<T>: the blue, green, red samples of a BGRA pixel of sample
// type T (unsigned char for zpf_bgra8, unsigned short for zpf_bgra16) as the
// eye and mouth functors read and write them, and the protect factor of
// their mask maps.
#pragma once

#include "Beautifier/PixelOps/PixelOperationBase.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"

#include <cstring>
#include <limits>

template <class T>
struct ColourSamples
{
    static constexpr int max = int(std::numeric_limits<T>::max());

    static int read(const unsigned char* p, int c)
    {
        T v;
        std::memcpy(&v, p + c * sizeof(T), sizeof(T));
        return int(v);
    }
    // v clamped to 0 .. max.
    static void write(unsigned char* p, int c, long long v)
    {
        const T t = static_cast<T>(v < 0 ? 0LL : (v > max ? (long long)max : v));
        std::memcpy(p + c * sizeof(T), &t, sizeof(T));
    }
    static void read3(const unsigned char* p, int out[3])
    {
        for (int c = 0; c < 3; ++c)
            out[c] = read(p, c);
    }

    // (max - m) / max for the mask's sample 0 at (x, y), m of type T; 1 when
    // there is no mask or the pixel lies outside it.
    static double mask_factor(const ZGeneralPixelMap* mask, int x, int y)
    {
        unsigned m = 0;
        if (!PixelOperationBase::s_reference_sample<T>(mask, x, y, &m))
            return 1.0;
        return double(int(max) - int(m)) / double(max);
    }
};
