#include "HLXVisionLib/Features/VTopoScaleSift.h"

#include "HLXVisionLib/Base/VMathFunctions.h"
#include "HLXVisionLib/InputOutput/VXmlDoc.h"
#include "HLXVisionLib/InputOutput/VXmlNode.h"
#include "HLXVisionLib/Processing/VPreProcConvolver.h"

#include <cmath>
#include <cstring>

namespace HLXVisionLib {

namespace {

constexpr int kBins = VTopoScaleSift::kChannels;
constexpr double kFourOverPi = 1.2732395447351628;

bool keeps(const unsigned char* mask, int k)
{
    return mask == nullptr || mask[k] != 0;
}

}  // namespace

VTopoScaleSift::VTopoScaleSift() = default;

VTopoScaleSift::VTopoScaleSift(const VTopoScaleSift& other, bool flip)
    : VTopoScaleBase(), region_descriptor(other.region_descriptor), bilinear_sampling(other.bilinear_sampling)
{
    // The base part is that of a new component; the extent stays empty.
    for (int k = 0; k < kChannels; ++k)
        channels[k] = flip ? other.channels[k].inq_flip_x() : other.channels[k];
}

VTopoScaleSift::~VTopoScaleSift() = default;

VString VTopoScaleSift::inq_sub_component_name() const
{
    return VString("VTopoScaleSift2Scale");
}

VXmlNode VTopoScaleSift::write_config_to_xml(VXmlDoc& doc)
{
    return VXmlNode(doc, "VTopoScaleSift");
}

bool VTopoScaleSift::read_config_from_xml(const VXmlNode&)
{
    return true;
}

bool VTopoScaleSift::compute(const VArray& image)
{
    const unsigned int R = image.inq_no_rows(), C = image.inq_no_cols();
    const VArray grey = image.inq_no_layers() > 1 ? image.inq_layer(0) : image;
    for (VArray& channel : channels)
        channel = VArray(R, C);
    extent = VArray(R, C);
    if (image.inq_is_empty())
        return false;
    VArray gx(R, C), gy(R, C);
#pragma omp parallel sections
    {
#pragma omp section
        VPreProcConvolver::convolve_raw_kernel(grey, &gx, VPreProcConvolver::FILTER_SOBELX_3x3, 3, 3);
#pragma omp section
        VPreProcConvolver::convolve_raw_kernel(grey, &gy, VPreProcConvolver::FILTER_SOBELY_3x3, 3, 3);
    }
    const double* px = gx.inq_data_ptr();
    const double* py = gy.inq_data_ptr();
    double* out[kChannels];
    for (int k = 0; k < kChannels; ++k)
        out[k] = channels[k].inq_data_ptr();
    const long long n = static_cast<long long>(R) * C;
    // The one-pixel border carries no magnitude.
#pragma omp parallel for schedule(static)
    for (long long i = 0; i < n; ++i) {
        const long long r = i / C, c = i % C;
        if (r == 0 || c == 0 || r + 1 == R || c + 1 == C)
            continue;
        const double m = std::sqrt(px[i] * px[i] + py[i] * py[i]);
        int b = VRound((std::atan2(py[i] + 1e-10, px[i] + 1e-10) + M_PI) * kFourOverPi);
        if (b == kBins)
            b = 0;
        // A value that is not a number has no direction.
        if (b < 0 || b >= kBins || !std::isfinite(m))
            continue;
        out[b][i] = m;
    }
#pragma omp parallel for schedule(static)
    for (int k = 0; k < kChannels; ++k)
        channels[k].integral_image();
    return true;
}

bool VTopoScaleSift::channels_usable() const
{
    const VArray& first = channels[0];
    return first.inq_no_rows() >= 2 && first.inq_no_cols() >= 2;
}

int VTopoScaleSift::calculate_block_values(double r_lo, double c_lo, double r_hi, double c_hi, double* total,
                                           double* out, int stride, const unsigned char* mask) const
{
    const size_t C = channels[0].inq_no_cols();
    const size_t rl = static_cast<size_t>(r_lo), cl = static_cast<size_t>(c_lo);
    const size_t rh = static_cast<size_t>(r_hi), ch = static_cast<size_t>(c_hi);
    int w = 0;
    for (int k = 0; k < kBins; ++k) {
        const double* I = channels[k].inq_data_ptr();
        const double v = I[rh * C + ch] + I[rl * C + cl] - I[rh * C + cl] - I[rl * C + ch];
        *total += v;
        if (keeps(mask, k))
            out[static_cast<ptrdiff_t>(stride) * w++] = v;
    }
    return w;
}

int VTopoScaleSift::calculate_block_values_bilin(double r_lo, double c_lo, double r_hi, double c_hi, double* total,
                                                 double* out, int stride, const unsigned char* mask) const
{
    int w = 0;
    for (int k = 0; k < kBins; ++k) {
        const VArray& I = channels[k];
        const double v = I.inq_bilin(r_hi, c_hi, 0) + I.inq_bilin(r_lo, c_lo, 0) - I.inq_bilin(r_hi, c_lo, 0)
                         - I.inq_bilin(r_lo, c_hi, 0);
        *total += v;
        if (keeps(mask, k))
            out[static_cast<ptrdiff_t>(stride) * w++] = v;
    }
    return w;
}

int VTopoScaleSift::calculate_descriptor(double x, double y, double size, double* out, int cells, int stride,
                                         const unsigned char* mask) const
{
    if (cells <= 0)
        return 0;
    int count = 0;
    if (!channels_usable() || !std::isfinite(x) || !std::isfinite(y) || !std::isfinite(size)) {
        // Nothing to read, or no place to read it: the zeros of a region
        // outside the image.
        for (int cell = 0; cell < cells * cells; ++cell)
            for (int k = 0; k < kBins; ++k)
                if (keeps(mask ? mask + kBins * cell : nullptr, k))
                    out[static_cast<ptrdiff_t>(stride) * count++] = 0.0;
        return count;
    }
    const double R = channels[0].inq_no_rows(), C = channels[0].inq_no_cols();
    const double d = size / cells;
    const double y0 = y - size / 2 - 1, x0 = x - size / 2 - 1;
    double total = 0.0;
    for (int i = 0; i < cells; ++i) {
        const double r_lo = VClipDouble(y0 + i * d, 0, R - 2), r_hi = VClipDouble(y0 + (i + 1) * d, 0, R - 2);
        for (int j = 0; j < cells; ++j) {
            const double c_lo = VClipDouble(x0 + j * d, 0, C - 2), c_hi = VClipDouble(x0 + (j + 1) * d, 0, C - 2);
            const unsigned char* cell_mask = mask ? mask + kBins * (cells * i + j) : nullptr;
            double* start = out + static_cast<ptrdiff_t>(stride) * count;
            count += bilinear_sampling
                         ? calculate_block_values_bilin(r_lo, c_lo, r_hi, c_hi, &total, start, stride, cell_mask)
                         : calculate_block_values(r_lo, c_lo, r_hi, c_hi, &total, start, stride, cell_mask);
        }
    }
    if (total == 0.0)
        total = 1.0;
    for (int t = 0; t < count; ++t)
        out[static_cast<ptrdiff_t>(stride) * t] /= total;
    return count;
}

VArray VTopoScaleSift::inq_descriptor(double x, double y, double size) const
{
    VArray d(128, 1);
    calculate_descriptor(x, y, size, d.inq_data_ptr(), 4, 1, nullptr);
    return d;
}

VArray VTopoScaleSift::inq_descriptor(int x, int y, double size) const
{
    return inq_descriptor(static_cast<double>(x), static_cast<double>(y), size);
}

VArray VTopoScaleSift::inq_descriptor(int x, int y) const
{
    return inq_descriptor(x, y, static_cast<double>(region_descriptor.inq_region_height()));
}

VArray VTopoScaleSift::inq_descriptor(double x, double y, double size, bool flip) const
{
    VArray d = inq_descriptor(x, y, size);
    if (flip)
        permute_blocks(d.inq_data_ptr());
    return d;
}

bool VTopoScaleSift::permute_orientations(double* bins) const
{
    double source[kBins];
    std::memcpy(source, bins, sizeof source);
    for (int p = 0; p < kBins; ++p)
        bins[p] = source[(4 - p + kBins) % kBins];
    return true;
}

bool VTopoScaleSift::permute_blocks(double* descriptor) const
{
    double source[128];
    std::memcpy(source, descriptor, sizeof source);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            double* cell = descriptor + kBins * (4 * i + j);
            std::memcpy(cell, source + kBins * (4 * i + 3 - j), kBins * sizeof(double));
            permute_orientations(cell);
        }
    return true;
}

VRect VTopoScaleSift::inq_measurement_rect(double margin) const
{
    return VRect(extent.inq_center(), extent.inq_no_cols() - margin, extent.inq_no_rows() - margin, 0.0);
}

void VTopoScaleSift::set_region_scale(double s)
{
    const int side = math_detail::saturating_trunc(s);
    region_descriptor.set_height_width(side, side, true);
}

void VTopoScaleSift::set_parameters(int height, int width, bool fixed_size, int sub_blocks_x, int sub_blocks_y,
                                    bool flip)
{
    region_descriptor.set_parameters(height, width, fixed_size, sub_blocks_x, sub_blocks_y, flip);
}

}  // namespace HLXVisionLib
