// VSegmentDescriptorBase: the base of the segment descriptors, which turn an
// image region into one fixed-length column of numbers. The region is a
// binary mask (a segmentation of labels 0 and 1, the region labelled 1) or
// every segment of a superpixel map (one column per segment).
//
// Images are VArrays of doubles with 8-bit channel values, colour kinds in
// three layers red, green, blue. Calling order for one image: precompute,
// then any number of inq_descriptor_binary_mask calls with masks of that
// image's size; or compute_descriptor_superpixel_map, which prepares the
// image itself. Failures warn and give an empty array or false.
//
// After precompute, inq_descriptor_binary_mask only reads the object, so it
// may run on several threads at once.
#pragma once

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Base/VStringVector.h"
#include "HLXVisionLib/Models/VPipelineComponentBase.h"
#include "HLXVisionLib/Processing/VSegmentation.h"

#include <memory>

namespace HLXVisionLib {

class VSegmentDescriptorBase : public VPipelineComponentBase
{
public:
    VSegmentDescriptorBase();
    ~VSegmentDescriptorBase() override;

    // "VSegmentDescriptorBase" for every kind.
    VString inq_component_name() const override;

    virtual int inq_descriptor_length() const { return descriptor_length; }
    // load_precomputed_dictionaries(files) when the flag is set, else
    // learn_dictionaries(files).
    virtual bool train(VStringVector files, bool use_precomputed);
    virtual bool precompute(const VArray& image) = 0;
    virtual VArray inq_descriptor_binary_mask(const VSegmentation& mask) const = 0;
    // One column per segment: precompute, then the binary-mask descriptor
    // of every segment in a parallel loop (a segment without pixels keeps a
    // zero column).
    virtual VArray compute_descriptor_superpixel_map(const VArray& image, const VSegmentation& superpixels);
    virtual bool inq_is_trained() const { return true; }
    virtual bool learn_dictionaries(const VStringVector& files);
    virtual bool load_precomputed_dictionaries(const VStringVector& files);

    // The image's columns and rows; true.
    bool set_image_dimensions(const VArray& image);
    // The mask has the stored width and height and its largest label is 1;
    // otherwise one warning and false.
    bool is_valid_mask(const VSegmentation& mask) const;

    // The defaults of every field.
    void init_base();

    // Pooling of per-pixel feature columns (d rows, one column per pixel)
    // into the d (d + 1) / 2 values of the upper triangle, diagonal included,
    // after the signed power normalisation sign(v) |v|^p.
    // Average: the mean outer product x x^T; with log mapping its singular
    // values are replaced by their logarithms (non-positive values by
    // -1000), raised to at least 0.0001.
    VArray second_order_average_pooling(const VArray& features) const;
    // Element-wise maximum of the outer products x x^T.
    VArray second_order_max_pooling(const VArray& features) const;
    // Visual-word counts per segment: one row per word, one column per
    // segment, unnormalised. The word map holds one word per pixel, row-major
    // with the stored image width; pixels are visited every grid step along
    // rows and columns, and a negative word warns and ends its row. Words at
    // or beyond no_words and labels outside the segments are not counted (one
    // warning).
    VArray histogram_over_BoW(const VSegmentation& superpixels, const VArray& words, int no_words) const;

    // A new descriptor of the named kind with its default preset; a name
    // outside inq_object_types (compared case-sensitively) warns and gives
    // an empty pointer.
    static std::shared_ptr<VSegmentDescriptorBase> new_instance(const VString& type);
    static VStringVector inq_object_types();

    // Refuse (warn, keep) a step below 1.
    bool set_grid_step_size(int step);
    int inq_grid_step_size() const { return grid_step_size; }
    // Refuse (warn, keep) a coefficient outside (0, 1].
    bool set_power_normalization_coefficient(double p);
    double inq_power_normalization_coefficient() const { return power_normalization_coefficient; }
    void set_use_log_mapping(bool on) { use_log_mapping = on; }
    bool inq_use_log_mapping() const { return use_log_mapping; }

    unsigned int inq_image_width() const { return image_width; }
    unsigned int inq_image_height() const { return image_height; }

protected:
    int descriptor_length = 0;
    unsigned int image_width = 0;
    unsigned int image_height = 0;
    double power_normalization_coefficient = 1.0;
    bool use_log_mapping = false;
    int grid_step_size = 1;
};

}  // namespace HLXVisionLib
