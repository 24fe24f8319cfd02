#include "HLXVisionLib/Processing/VPreProcGradient.h"

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Base/VWarn.h"

#include <algorithm>
#include <cmath>

namespace HLXVisionLib {

VArray VPreProcGradient::inq_gradient_mag_or(const VArray& image, VArray* orientation, bool /*full_circle*/)
{
    const unsigned int rows = image.inq_no_rows();
    const unsigned int cols = image.inq_no_cols();
    VWarn("VPreProcGradient::inq_gradient_mag_or -- is not defined");
    if (orientation)
        orientation->zeros(rows, cols, 1);
    return VArray::zeros_array(rows, cols, 1);
}

void VPreProcGradient::inq_gradient_x_y(const VArray& image, VArray* gx, VArray* gy)
{
    VWarn("VPreProcGradient::inq_gradient_x_y -- is not defined");
    const unsigned int rows = image.inq_no_rows(), cols = image.inq_no_cols(), layers = image.inq_no_layers();
    if (gx)
        gx->zeros(rows, cols, layers);
    if (gy)
        gy->zeros(rows, cols, layers);
}

namespace {

// The zero histogram of floor(rows / bin) x floor(columns / bin) x channels,
// made transposed and turned back as the kernels lay it out; empty for a
// bin size or channel count below 1.
VArray zero_cells(const char* who, const VArray& image, int bin_size, int orientations, int channels)
{
    if (bin_size < 1 || orientations < 1 || channels < 1) {
        VWarn("VPreProcGradient::%s -- bin size %d and %d orientations must be at least 1\n", who, bin_size,
              orientations);
        return VArray();
    }
    const unsigned int b = static_cast<unsigned int>(bin_size);
    VArray cells = VArray::zeros_array(image.inq_no_cols() / b, image.inq_no_rows() / b,
                                       static_cast<unsigned int>(channels));
    cells.transpose();
    return cells;
}

}  // namespace

VArray VPreProcGradient::inq_gradient_hist(const VArray& image, int bin_size, int orientations, bool, bool)
{
    VWarn("VPreProcGradient::inq_gradient_hist -- is not defined");
    return zero_cells("inq_gradient_hist", image, bin_size, orientations, orientations);
}

VArray VPreProcGradient::inq_hog(const VArray& image, int bin_size, int orientations, bool, bool, float)
{
    VWarn("VPreProcGradient::inq_hog -- is not defined");
    return zero_cells("inq_hog", image, bin_size, orientations, 4 * orientations);
}

VArray VPreProcGradient::inq_fhog(const VArray& image, int bin_size, int orientations, float)
{
    VWarn("VPreProcGradient::inq_fhog -- is not defined");
    return zero_cells("inq_fhog", image, bin_size, orientations, 3 * orientations + 5);
}

float* acosTable()
{
    static float table[20020];
    static bool filled = false;
    if (!filled) {
        for (int k = 0; k < 10; ++k)
            table[k] = 3.1415927f;
        for (int k = 0; k < 20000; ++k)
            table[10 + k] = std::acos((k - 10000) / 10000.0f);
        for (int k = 20010; k < 20020; ++k)
            table[k] = 0.0f;
        for (int k = 0; k < 11010; ++k)
            if (table[k] > 3.1415918f)
                table[k] = 3.1415918f;
        filled = true;
    }
    return table + 10010;
}

void hogChannels(float* H, const float* R, const float* N, int hb, int wb, int orientations, float clip, int type)
{
    const int nb = hb * wb, hb1 = hb + 1;
    const int d[4] = {0, 1, hb1, hb1 + 1};
    for (int o = 0; o < orientations; ++o)
        for (int x = 0; x < wb; ++x) {
            const float* R1 = R + o * nb + x * hb;
            const float* N1 = N + x * hb1 + hb1 + 1;
            for (int y = 0; y < hb; ++y)
                for (int c = 0; c < 4; ++c) {
                    const float t = std::min(R1[y] * N1[y - d[c]], clip);
                    if (type == 0)
                        H[o * nb + x * hb + c * orientations * nb + y] = t;
                    else if (type == 1)
                        H[o * nb + x * hb + y] += 0.5f * t;
                    else if (type == 2)
                        H[x * hb + c * nb + y] += 0.2357f * t;
                }
        }
}

}  // namespace HLXVisionLib
