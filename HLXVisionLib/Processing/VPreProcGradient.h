// VPreProcGradient: gradient features of images held in VArrays (rows x
// columns x layers, one plane per layer).
//
// The derivatives come from the 3 x 3 Sobel kernels ([-1 0 1] across,
// [1 2 1] along; the border replicated), unscaled: a ramp rising by 1 per
// pixel has the magnitude 8.
//
// The histogram family (inq_gradient_hist, inq_hog) works on
// cells of bin_size x bin_size pixels with centred differences ([-1 0 1],
// each zero where a neighbour it needs is outside the image) as Dalal and
// Triggs use them. Shapes are floor(rows / bin) x
// floor(columns / bin) x channels; pixels past the last whole cell are not
// counted. A bin size or an orientation count below 1 warns and gives an
// empty array; so does an empty image.
//
// acosTable and hogChannels are two kernel helpers on column-major float
// buffers (index y + rows x).
//
//   VArray gx, gy;
//   VPreProcGradient::inq_gradient_x_y(image, &gx, &gy);
//   VArray cells = VPreProcGradient::inq_hog(grey, 8, 9, false, true, 0.2f);
#pragma once

namespace HLXVisionLib {

class VArray;

class VPreProcGradient
{
public:
    VPreProcGradient() = default;

    // Magnitude sqrt(gx^2 + gy^2) of the Sobel derivatives, rows x columns
    // (one layer), each pixel taking the layer whose gradient is strongest
    // there. The orientation, when given, becomes rows x columns x 1:
    // atan2(gy, gx) (rows growing downwards) in [0, 2 pi) with full_circle,
    // else folded into [0, pi); 0 where the magnitude is 0. It may be the
    // image itself. An empty image gives empty arrays.
    static VArray inq_gradient_mag_or(const VArray& image, VArray* orientation, bool full_circle);
    // The Sobel derivatives of every layer: gx across the columns, gy down
    // the rows, each of the image's shape.
    static void inq_gradient_x_y(const VArray& image, VArray* gx, VArray* gy);
    // Per cell, the mean gradient magnitude falling into each of the
    // orientation bins, which split [0, pi) (or_in_zero_pi) or [0, 2 pi)
    // evenly, bin k starting at k times the bin width, the orientation being
    // atan2(gy, gx) with rows growing downwards. soft_bin shares a pixel
    // between its two nearest bin centres linearly. Each pixel uses the
    // layer whose gradient is strongest there.
    static VArray inq_gradient_hist(const VArray& image, int bin_size, int orientations, bool soft_bin,
                                    bool or_in_zero_pi);
    // Dalal-Triggs HOG: the histograms above normalised in blocks of 2 x 2
    // cells by L2-Hys (L2 norm with eps 1e-5, values clipped at clip, L2
    // again). Each cell carries its histogram once per block it belongs to:
    // channel c * orientations + o, c = 0 the block with the cell at its top
    // left, 1 at its bottom left, 2 at its top right, 3 at its bottom right.
    // Cells outside the grid count as empty.
    static VArray inq_hog(const VArray& image, int bin_size, int orientations, bool soft_bin, bool or_in_zero_pi,
                          float clip);
    // Felzenszwalb's features, floor(rows / bin) x floor(columns / bin) x
    // (3 orientations + 5): per cell 2 orientations contrast-sensitive bins
    // (bin j about the direction j pi / orientations), orientations
    // contrast-insensitive ones, four texture features and a zero layer.
    // Centred differences of the strongest layer (the last of equally strong
    // ones, as dlib's vectorised loop takes them); each pixel's magnitude is
    // shared bilinearly between the four nearest cell centres (the outermost
    // pixel rows and columns of the whole cells do not vote); every value is
    // normalised by the four 2 x 2 blocks holding its cell (their summed
    // squared insensitive histograms plus 1e-4, cells outside the grid
    // empty) and truncated at clip. For 9 orientations and clip 0.2 the
    // cells away from the border are dlib's extract_fhog_features.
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
