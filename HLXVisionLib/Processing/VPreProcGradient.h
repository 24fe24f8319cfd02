// VPreProcGradient: gradient features of one-layer images. In this system
// the gradient kernels are not available: every operation answers with
// zeros of its documented shape and warns that it is not defined. Callers
// that weigh costs by the gradient therefore get zero costs. Histogram
// shapes are floor(rows / bin) x floor(columns / bin) x channels; a bin size
// or an orientation count below 1 warns and gives an empty array.
//
// acosTable and hogChannels are the two complete kernel helpers of the
// histogram family, on column-major float buffers (index y + rows x).
//
//   VArray orientation;
//   VArray magnitude = VPreProcGradient::inq_gradient_mag_or(image, &orientation, false);
#pragma once

namespace HLXVisionLib {

class VArray;

class VPreProcGradient
{
public:
    VPreProcGradient() = default;

    // Magnitude: rows x columns zeros (one layer); the orientation, when
    // given, becomes rows x columns x 1 zeros. The flag (orientations over
    // the full circle) is not used. Warns "VPreProcGradient::
    // inq_gradient_mag_or -- is not defined" on every call.
    static VArray inq_gradient_mag_or(const VArray& image, VArray* orientation, bool full_circle);
    // gx and gy (when given) become zeros of the image's shape.
    static void inq_gradient_x_y(const VArray& image, VArray* gx, VArray* gy);
    // ... x orientations zeros.
    static VArray inq_gradient_hist(const VArray& image, int bin_size, int orientations, bool soft_bin,
                                    bool or_in_zero_pi);
    // ... x 4 orientations zeros.
    static VArray inq_hog(const VArray& image, int bin_size, int orientations, bool soft_bin, bool or_in_zero_pi,
                          float clip);
    // ... x (3 orientations + 5) zeros.
    static VArray inq_fhog(const VArray& image, int bin_size, int orientations, float clip);
};

// The address of the value for 0 in a static table t with t[k] the float
// arccos(k / 10000) for k in -10000 ... 9999 (pi below, 0 above, up to 10
// entries beyond either end; values clamped to float pi - 1e-6). Filled on
// the first call, which must not race another first call.
float* acosTable();

// Normalised histogram channels: for orientation o and cell (y, x) the
// four products min(R[o nb + x hb + y] N1[y - d], clip), N1 = N + x (hb + 1)
// + hb + 2 and d = 0, 1, hb + 1, hb + 2, stored (type 0), accumulated with
// weight 0.5 into the orientation's channel (type 1) or with weight 0.2357
// into the four contrast channels (type 2); other types do nothing.
void hogChannels(float* H, const float* R, const float* N, int hb, int wb, int orientations, float clip, int type);

}  // namespace HLXVisionLib
