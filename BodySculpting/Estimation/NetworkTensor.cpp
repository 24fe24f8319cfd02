/*
 * Holds a small dense array of floats or bytes with its shape, and allocates it zero-filled. The
 * constructor refuses other types, too many dimensions and oversized shapes with a warning. A
 * refusal returns before a member is assigned, so callers have to check the result. The element
 * type decides which of the two buffers is in use.
 */
#include "BodySculpting/Estimation/NetworkTensor.h"

#include "HLXVisionLib/Base/VWarn.h"

namespace BodySculpting {

NetworkTensor::NetworkTensor() = default;

NetworkTensor::NetworkTensor(tensorflow::DataType type, const std::vector<int64_t>& dims)
{
    if (type != tensorflow::DT_FLOAT && type != tensorflow::DT_UINT8) {
        VWarn("NetworkTensor -- element type %d not supported\n", int(type));
        return;
    }
    if (dims.size() > size_t(max_rank)) {
        VWarn("NetworkTensor -- rank %d above %d\n", int(dims.size()), max_rank);
        return;
    }
    // No dimensions give one element, a scalar; a dimension of 0 gives none.
    int64_t n = 1;
    for (int64_t d : dims) {
        // Dividing the limit tests the product before it is formed, so it cannot overflow. Were
        // the limit 1000, n = 300 and d = 4 would be refused, as 300 exceeds 1000 / 4 = 250.
        if (d < 0 || (d > 0 && n > max_elements / d)) {
            VWarn("NetworkTensor -- shape refused (negative or too many elements)\n");
            return;
        }
        n *= d;
    }
    dtype = type;
    shape = dims;
    count = n;
    if (type == tensorflow::DT_FLOAT)
        floats.assign(size_t(n), 0.0f);
    else
        bytes.assign(size_t(n), 0);
}

int64_t NetworkTensor::inq_dim(int i) const
{
    return i >= 0 && i < inq_rank() ? shape[size_t(i)] : 0;
}

float* NetworkTensor::inq_float_data()
{
    // Null for a byte tensor, which is how tensor_to_blob knows that it has to widen bytes.
    return dtype == tensorflow::DT_FLOAT ? floats.data() : nullptr;
}

const float* NetworkTensor::inq_float_data() const
{
    return dtype == tensorflow::DT_FLOAT ? floats.data() : nullptr;
}

uint8_t* NetworkTensor::inq_byte_data()
{
    return dtype == tensorflow::DT_UINT8 ? bytes.data() : nullptr;
}

const uint8_t* NetworkTensor::inq_byte_data() const
{
    return dtype == tensorflow::DT_UINT8 ? bytes.data() : nullptr;
}

float NetworkTensor::inq_value(int64_t i) const
{
    if (i < 0 || i >= count)
        return 0.0f;
    // A byte comes back as its plain value, 0 to 255, without scaling.
    return dtype == tensorflow::DT_FLOAT ? floats[size_t(i)] : float(bytes[size_t(i)]);
}

}  // namespace BodySculpting
