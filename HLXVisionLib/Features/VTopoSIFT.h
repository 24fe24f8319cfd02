// VTopoSIFT: a dense SIFT descriptor around every pixel (by default 4 x 4
// blocks of 4 x 4 pixels, 8 orientations: 128 values) from gradient
// magnitudes and quantised orientations computed once per image. Block
// (o, f), o the block row and f the block column, holds its bins at
// (o * sub-blocks + f) * orientations + bin. Blocks that start left of or
// above the image are dropped whole (their start is compared unsigned);
// blocks that run past the right or bottom edge are cut there.
//
// The normalised descriptor is divided by its Euclidean norm, clipped at
// 0.2 and divided again; a descriptor without magnitude stays zero.
#pragma once

#include "HLXVisionLib/Features/VTopoBase.h"
#include "HLXVisionLib/Image/VImage.h"

namespace HLXVisionLib {

class VXmlDoc;
class VXmlNode;

enum VTopoSiftParam {
    V_TOPO_SIFT_PIXELS_PER_SUB_BLOCK = 0,
    V_TOPO_SIFT_SUB_BLOCKS = 1,
    V_TOPO_SIFT_ORIENTATIONS = 2
};

class VTopoSIFT : public VTopoBase
{
public:
    VTopoSIFT();
    ~VTopoSIFT() override;

    VString inq_sub_component_name() const override;
    // "VRegionDescriptionSIFTParams" with "no_pixels_per_sub_block",
    // "no_orientations" and "no_sub_blocks".
    VXmlNode write_config_to_xml(VXmlDoc& doc) override;
    // Absent properties keep their values, refused ones too (with a
    // warning); true.
    bool read_config_from_xml(const VXmlNode& node) override;

    // The grey picture's gradient step; true.
    bool compute(const VArray& image) override;
    using VTopoBase::inq_descriptor;
    VArray inq_descriptor(int x, int y) const override;
    // Empty, with a warning, outside the image.
    VArray inq_descriptor(int x, int y, bool normalise) const;
    // Column x + y * width holds inq_descriptor(x, y).
    VArray inq_descriptor_full() const;
    int inq_descriptor_length() const override { return descriptor_length; }

    // Values below 1, orientations beyond 255 (bins are bytes) and
    // settings whose descriptor would pass 2^20 values warn and store
    // nothing; another p stores nothing.
    void set_parameter(VTopoSiftParam p, int value);
    // The stored value, -1 for another p.
    int inq_parameter(VTopoSiftParam p) const;
    int inq_half_extent() const { return half_extent; }

    // Sobel gradients of grey: magnitude and orientation bin of every
    // interior pixel; the border and pictures under 3 x 3 stay zero.
    void get_quantised_gradient(const VArray& grey, VArray* magnitude, VImage* bins) const;

    const VArray& inq_magnitude() const { return magnitude; }
    const VImage& inq_bins() const { return bins; }

private:
    // Whether the three values make a descriptor this map can hold.
    static bool usable(int pixels, int sub_blocks, int orientations);
    void update_derived();

    int pixels_per_sub_block = 4;
    int sub_blocks = 4;
    int orientations = 8;
    int half_extent = 8;
    int descriptor_length = 128;
    int width = 0;
    int height = 0;
    VArray magnitude;
    VImage bins;
};

}  // namespace HLXVisionLib
