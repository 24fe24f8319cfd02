#include "HLXVisionLib/Features/VSegmentDescriptorBase.h"

#include "HLXVisionLib/Base/VWarn.h"

#include <utility>

namespace HLXVisionLib {

VSegmentDescriptorBase::VSegmentDescriptorBase()
{
    init_base();
}

VSegmentDescriptorBase::~VSegmentDescriptorBase() = default;

VString VSegmentDescriptorBase::inq_component_name() const
{
    return VString("VSegmentDescriptorBase");
}

void VSegmentDescriptorBase::init_base()
{
    descriptor_length = 0;
    image_width = 0;
    image_height = 0;
    power_normalization_coefficient = 1.0;
    use_log_mapping = false;
    grid_step_size = 1;
}

bool VSegmentDescriptorBase::train(VStringVector files, bool use_precomputed)
{
    return use_precomputed ? load_precomputed_dictionaries(files) : learn_dictionaries(files);
}

bool VSegmentDescriptorBase::learn_dictionaries(const VStringVector&)
{
    return true;
}

bool VSegmentDescriptorBase::load_precomputed_dictionaries(const VStringVector&)
{
    return true;
}

bool VSegmentDescriptorBase::set_image_dimensions(const VArray& image)
{
    image_width = image.inq_no_cols();
    image_height = image.inq_no_rows();
    return true;
}

bool VSegmentDescriptorBase::is_valid_mask(const VSegmentation& mask) const
{
    if (mask.inq_width() != image_width || mask.inq_height() != image_height) {
        VWarn("VSegmentDescriptorBase::is_valid_mask -- mask size different from the image used to initialize the "
              "descriptor\n");
        return false;
    }
    const int top = mask.inq_max_label();
    if (top == 0) {
        VWarn("VSegmentDescriptorBase::is_valid_mask -- mask is empty\n");
        return false;
    }
    if (top > 1) {
        VWarn("VSegmentDescriptorBase::is_valid_mask -- mask is not binary\n");
        return false;
    }
    return top == 1;
}

VArray VSegmentDescriptorBase::compute_descriptor_superpixel_map(const VArray& image, const VSegmentation& superpixels)
{
    if (!precompute(image))
        return VArray();
    const int count = superpixels.inq_no_segments();
    const int length = inq_descriptor_length();
    if (count <= 0 || length <= 0)
        return VArray();
    VArray result(static_cast<unsigned int>(length), static_cast<unsigned int>(count));
    result.zeros(static_cast<unsigned int>(length), static_cast<unsigned int>(count), 1);
    const VArrayInt& labels = superpixels.inq_label_map();
    const size_t n = labels.inq_no_elements();
#pragma omp parallel for schedule(static)
    for (int i = 0; i < count; ++i) {
        VArrayInt own(labels.inq_no_rows(), labels.inq_no_cols());
        bool any = false;
        for (size_t k = 0; k < n; ++k) {
            own.inq_data_ptr()[k] = labels.inq_data_ptr()[k] == i ? 1 : 0;
            any = any || own.inq_data_ptr()[k];
        }
        if (!any)
            continue;
        const VArray column = inq_descriptor_binary_mask(VSegmentation(own));
        if (column.inq_no_elements() != static_cast<unsigned int>(length))
            continue;
        for (int r = 0; r < length; ++r)
            *result.inq_data_ptr(static_cast<unsigned int>(r), static_cast<unsigned int>(i)) = column.inq_data_ptr()[r];
    }
    return result;
}

}  // namespace HLXVisionLib
