// NetworkTensor: the values a network session takes and gives: floats or
// bytes in a dense row-major block of rank 0 to 4 (images as batch, rows,
// columns, channels; vectors as [1, n]).
#pragma once

#include "BodySculpting/Estimation/network_graph.pb.h"

#include <cstdint>
#include <vector>

namespace BodySculpting {

class NetworkTensor
{
public:
    static constexpr int max_rank = 4;
    // The most elements a tensor holds (2^31 - 1, the largest int index).
    static constexpr int64_t max_elements = 2147483647;

    // An empty float tensor of rank 0 and no elements.
    NetworkTensor();
    // Zeros of the shape. An element type other than DT_FLOAT or DT_UINT8, a
    // rank above 4, a negative dimension or more than max_elements warn and
    // give the empty tensor.
    NetworkTensor(tensorflow::DataType type, const std::vector<int64_t>& shape);

    tensorflow::DataType inq_dtype() const { return dtype; }
    int inq_rank() const { return static_cast<int>(shape.size()); }
    // Dimension i, or 0 outside the rank.
    int64_t inq_dim(int i) const;
    const std::vector<int64_t>& inq_shape() const { return shape; }
    int64_t inq_no_elements() const { return count; }
    bool inq_is_empty() const { return count == 0; }

    // The elements of the tensor's own type; null for the other type.
    float* inq_float_data();
    const float* inq_float_data() const;
    uint8_t* inq_byte_data();
    const uint8_t* inq_byte_data() const;

    // Element i by value whatever the type (bytes widened).
    float inq_value(int64_t i) const;

private:
    tensorflow::DataType dtype = tensorflow::DT_FLOAT;
    std::vector<int64_t> shape;
    int64_t count = 0;
    std::vector<float> floats;
    std::vector<uint8_t> bytes;
};

}  // namespace BodySculpting
