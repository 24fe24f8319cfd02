#include "HLXVisionLib/Processing/VDistanceTransform.h"

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Image/VImage.h"

#include <opencv2/imgproc.hpp>

namespace HLXVisionLib {

VDistanceTransform::VDistanceTransform() = default;

VDistanceTransform::VDistanceTransform(const VDistanceTransform& other)
{
    *this = other;
}

VDistanceTransform& VDistanceTransform::operator=(const VDistanceTransform& other)
{
    if (this == &other)
        return *this;
    shape_mask = other.shape_mask ? std::make_unique<VImage>(*other.shape_mask) : nullptr;
    distance_transform = other.distance_transform ? std::make_unique<VArray>(*other.distance_transform) : nullptr;
    return *this;
}

VDistanceTransform::~VDistanceTransform() = default;

void VDistanceTransform::set_shape_mask(const VArray& mask)
{
    shape_mask = std::make_unique<VImage>(mask);
}

void VDistanceTransform::set_shape_mask(const VImage& mask)
{
    shape_mask = std::make_unique<VImage>(mask);
}

void VDistanceTransform::calculate_distance_transform(const VArray& mask)
{
    set_shape_mask(mask);
    calculate_distance_transform();
}

void VDistanceTransform::calculate_distance_transform(const VImage& mask)
{
    set_shape_mask(mask);
    calculate_distance_transform();
}

void VDistanceTransform::calculate_distance_transform()
{
    distance_transform.reset();
    if (!shape_mask)
        return;
    const int rows = static_cast<int>(shape_mask->inq_no_rows());
    const int cols = static_cast<int>(shape_mask->inq_no_cols());
    auto result = std::make_unique<VArray>(static_cast<unsigned int>(rows), static_cast<unsigned int>(cols));
    if (rows > 0 && cols > 0 && shape_mask->inq_data_ptr()) {
        // Layer 0 is the first plane of the image's memory.
        const cv::Mat source(rows, cols, CV_8UC1, shape_mask->inq_data_ptr());
        cv::Mat distances;
        cv::distanceTransform(source, distances, cv::DIST_L2, cv::DIST_MASK_5, CV_32F);
        double* out = result->inq_data_ptr();
        for (int r = 0; r < rows; ++r) {
            const float* in = distances.ptr<float>(r);
            double* o = out + static_cast<size_t>(r) * cols;
            for (int c = 0; c < cols; ++c)
                o[c] = in[c];
        }
    }
    distance_transform = std::move(result);
}

VArray VDistanceTransform::inq_shape_mask() const
{
    if (!shape_mask)
        return VArray();
    VArray out;
    out = *shape_mask;
    return out;
}

VArray VDistanceTransform::inq_distance_transform() const
{
    return distance_transform ? *distance_transform : VArray();
}

}  // namespace HLXVisionLib
