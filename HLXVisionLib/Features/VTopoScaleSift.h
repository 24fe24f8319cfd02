// VTopoScaleSift: eight orientation channels of gradient magnitude held as
// inclusive integral images, so that a SIFT-style descriptor of any square
// region (n x n cells of 8 bins, L1-normalised by the sum over all cells
// and bins) is read with four lookups per cell and bin whatever the
// region's size. Corners are sampled bilinearly, or truncated to whole
// pixels in the fast mode (bilinear_sampling false).
//
// Bin k of a gradient (gx to the right, gy downwards) is
// VRound((atan2(gy + 1e-10, gx + 1e-10) + pi) * 4 / pi), 8 wrapping to 0.
// Descriptors of 4 x 4 cells hold cell (i, j) (row i, column j) at
// 8 * (4i + j) + k.
//
// A mirrored copy (the copy constructor with flip) mirrors the integral
// images themselves: its box sums are the negated sums over the mirrored
// columns shifted by one column, which the normalisation turns positive
// again; its bins are not reordered. The landmark finder relies on this.
//
// The queries only read the map: several threads may query one computed
// map at once.
#pragma once

#include "HLXVisionLib/Features/VRegionDescriptorSIFT2Scale.h"
#include "HLXVisionLib/Features/VTopoScaleBase.h"

namespace HLXVisionLib {

class VXmlDoc;
class VXmlNode;

class VTopoScaleSift : public VTopoScaleBase
{
public:
    static constexpr int kChannels = 8;

    VTopoScaleSift();
    // A new component holding copies of other's channels, each mirrored
    // left to right when flip is set, its region descriptor and sampling
    // mode; the extent is left empty.
    VTopoScaleSift(const VTopoScaleSift& other, bool flip);
    ~VTopoScaleSift() override;

    // "VTopoScaleSift2Scale".
    VString inq_sub_component_name() const override;
    // "VTopoScaleSift" without properties.
    VXmlNode write_config_to_xml(VXmlDoc& doc) override;
    // Nothing to read: true.
    bool read_config_from_xml(const VXmlNode& node) override;

    // The channels from the first layer of image; false only for an empty
    // image.
    bool compute(const VArray& image) override;
    using VTopoScaleBase::inq_descriptor;
    using VTopoScaleBase::inq_measurement_rect;
    // Region side: the region descriptor's height (60 as constructed).
    VArray inq_descriptor(int x, int y) const override;
    VArray inq_descriptor(int x, int y, double size) const override;
    // 128 x 1: 4 x 4 cells, stride 1, no mask.
    VArray inq_descriptor(double x, double y, double size) const override;
    // As above, mirrored by permute_blocks when flip is set.
    VArray inq_descriptor(double x, double y, double size, bool flip) const;
    int inq_descriptor_length() const override { return 128; }
    // Centred on the extent's centre, the computed image's columns and rows
    // less the margin.
    VRect inq_measurement_rect(double margin) const override;

    // Writes the descriptor of the square of side size centred on column
    // x, row y: value t at out[stride * t], n x n cells of the bins the mask
    // keeps (8 bytes a cell, a zero byte drops that bin; null keeps all).
    // Returns the count written. A map not computed, or under 2 x 2, gives
    // zeros as a region outside the image does.
    int calculate_descriptor(double x, double y, double size, double* out, int cells, int stride,
                             const unsigned char* mask) const;
    // One cell's box sums with whole-pixel corners: each added to total,
    // the kept ones written at out[stride * w]; returns w.
    int calculate_block_values(double r_lo, double c_lo, double r_hi, double c_hi, double* total, double* out,
                               int stride, const unsigned char* mask) const;
    // The same with bilinearly sampled corners.
    int calculate_block_values_bilin(double r_lo, double c_lo, double r_hi, double c_hi, double* total, double* out,
                                     int stride, const unsigned char* mask) const;

    // The left-right mirror of a 4 x 4 x 8 descriptor, in place.
    bool permute_blocks(double* descriptor) const;
    // The mirror of one cell's 8 bins: position p takes bin (4 - p) mod 8.
    bool permute_orientations(double* bins) const;

    void set_region_scale(double s);
    // Forwarded to the region descriptor; only the height matters here.
    void set_parameters(int height, int width, bool fixed_size, int sub_blocks_x, int sub_blocks_y, bool flip);

    const VArray& inq_channel(int k) const { return channels[k]; }
    const VRegionDescriptorSIFT2Scale& inq_region_descriptor() const { return region_descriptor; }

private:
    bool channels_usable() const;

    VArray channels[kChannels];
    VArray extent;
    VRegionDescriptorSIFT2Scale region_descriptor;

public:
    // The landmark finder switches this off for its fast runs.
    bool bilinear_sampling = true;
};

}  // namespace HLXVisionLib
