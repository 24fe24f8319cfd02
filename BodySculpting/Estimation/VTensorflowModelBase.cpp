/*
 * Owns the life of one network session and copies values between vision arrays and tensors. A
 * wrapper names a graph file, allocates the session and calls check_session() before each use;
 * session and allocated are set and cleared together here, so a failed allocation leaves neither.
 * The conversions are static and touch no session. Those to image tensors share to_tensor_3d(),
 * those back share array_of(), and both keep the layer as the fastest index.
 */
#include "BodySculpting/Estimation/VTensorflowModelBase.h"

#include "BodySculpting/Estimation/TFGraphLoader.h"
#include "BodySculpting/Estimation/network_graph.pb.h"
#include "HLXVisionLib/Base/VWarn.h"

#include <opencv2/core.hpp>

#include <algorithm>
#include <cstring>
#include <cmath>
#include <stdexcept>
#include <type_traits>

namespace BodySculpting {

using HLXVisionLib::VArray;
using HLXVisionLib::VArrayF;
using HLXVisionLib::VImage;
using HLXVisionLib::VString;

namespace {

// The cv::Mat element type of a vision array's elements.
template <class Element>
int cv_depth();
// The general template has no body, so an element type without a specialisation fails the build
// instead of being read as the wrong type.
template <>
int cv_depth<unsigned char>() { return CV_8U; }
template <>
int cv_depth<float>() { return CV_32F; }
template <>
int cv_depth<double>() { return CV_64F; }

// A vision array's layers (each a rows x columns plane) interleaved into a
// [1, rows, columns, layers] tensor of the given type.
template <class Array>
NetworkTensor to_tensor_3d(const Array& a, tensorflow::DataType type)
{
    using Element = std::remove_pointer_t<decltype(a.inq_data_ptr(0, 0, 0))>;
    const unsigned rows = a.inq_no_rows(), cols = a.inq_no_cols(), layers = a.inq_no_layers();
    NetworkTensor t(type, {1, int64_t(rows), int64_t(cols), int64_t(layers)});
    // The product is taken in 64 bits, as 70000 x 70000 alone passes the 32-bit range. A tensor
    // that does not hold that many elements is given up for a default one.
    if (t.inq_no_elements() != int64_t(rows) * cols * layers)
        return NetworkTensor();
    // An empty array keeps its dimensions in the tensor and stops before any data pointer is used.
    if (t.inq_no_elements() == 0)
        return t;
    // Any type but DT_FLOAT is written as bytes, so callers pass DT_FLOAT or DT_UINT8 only.
    const int depth = type == tensorflow::DT_FLOAT ? CV_32F : CV_8U;
    void* out = type == tensorflow::DT_FLOAT ? static_cast<void*>(t.inq_float_data())
                                             : static_cast<void*>(t.inq_byte_data());
    std::vector<cv::Mat> planes;
    for (unsigned l = 0; l < layers; ++l) {
        // The matrix borrows the layer's memory without a copy, which relies on its rows lying
        // back to back. The const_cast is there for the constructor; the plane is only read.
        cv::Mat plane(int(rows), int(cols), cv_depth<Element>(), const_cast<Element*>(a.inq_data_ptr(0, 0, l)));
        if (plane.depth() != depth) {
            cv::Mat converted;
            plane.convertTo(converted, depth);
            plane = converted;
        }
        planes.push_back(plane);
    }
    if (layers <= CV_CN_MAX) {
        // A header over the tensor's own buffer. Its size and type are already what merge
        // produces, so merge writes in place and allocates nothing.
        cv::Mat interleaved(int(rows), int(cols), CV_MAKETYPE(depth, int(layers)), out);
        cv::merge(planes, interleaved);
    } else {
        // Too many layers for one cv::Mat, so they are interleaved by hand: element i of layer l
        // goes to i * layers + l. With 600 layers, element 2 of layer 5 lands at 1205.
        const size_t size = depth == CV_32F ? sizeof(float) : 1;
        unsigned char* o = static_cast<unsigned char*>(out);
        for (unsigned l = 0; l < layers; ++l)
            for (size_t i = 0; i < size_t(rows) * cols; ++i)
                std::memcpy(o + (i * layers + l) * size, planes[l].data + i * size, size);
    }
    return t;
}

// Whether a dimension fits the vision arrays' sizes (a tensor of no
// elements may have any other dimension).
bool fits(int64_t d)
{
    // Tested before the casts to unsigned, where a dimension of 2^32 + 1 would wrap to 1.
    return d >= 0 && d <= 0x7fffffff;
}

// A rows x columns x layers array of the tensor's elements taken in order
// (the layer fastest), each through convert; empty for sizes the vision
// arrays cannot hold.
template <class Array, class Convert>
Array array_of(const NetworkTensor& t, int64_t rows, int64_t cols, int64_t layers, Convert convert)
{
    if (!fits(rows) || !fits(cols) || !fits(layers))
        return Array();
    Array a{static_cast<unsigned>(rows), static_cast<unsigned>(cols), static_cast<unsigned>(layers)};
    // Counts through the tensor in step with the loops. In a 2 x 3 x 4 array, row 1, column 2,
    // layer 3 takes element 1 * 12 + 2 * 4 + 3 = 23.
    int64_t i = 0;
    for (unsigned r = 0; r < a.inq_no_rows(); ++r)
        for (unsigned c = 0; c < a.inq_no_cols(); ++c)
            for (unsigned l = 0; l < a.inq_no_layers(); ++l, ++i)
                *a.inq_data_ptr(r, c, l) = convert(t.inq_value(i));
    return a;
}

float as_float(float v)
{
    return v;
}

double as_double(float v)
{
    return v;
}

// Bytes as they are; floats by value, rounded and saturated.
unsigned char as_byte(float v)
{
    // 254.6 gives 255, 300 gives 255 and -3 gives 0. NaN is replaced first because its conversion
    // to an integer type is undefined.
    return static_cast<unsigned char>(std::isnan(v) ? 0.0f : std::min(255.0f, std::max(0.0f, std::round(v))));
}

}  // namespace

VTensorflowModelBase::VTensorflowModelBase() = default;

// Only stores the name; the file is first read in allocate_session().
VTensorflowModelBase::VTensorflowModelBase(const VString& name) : graph_file_name(name) {}

VTensorflowModelBase::~VTensorflowModelBase()
{
    // An exception leaving a destructor would end the program, so an error while closing is
    // dropped.
    try {
        free_session();
    } catch (...) {
    }
}

void VTensorflowModelBase::set_graph_file_name(const VString& name)
{
    // A file rewritten under the same name is therefore read again only through
    // allocate_session().
    if (name.to_std_string() == graph_file_name.to_std_string())
        return;
    // Freed before the name changes, so a session never stands beside the name of another graph.
    free_session();
    graph_file_name = name;
}

void VTensorflowModelBase::free_session()
{
    if (session) {
        session->close();
        session.reset();
    }
    allocated = false;
}

void VTensorflowModelBase::allocate_session()
{
    // The old session goes first, so an exception while reading the graph leaves none rather than
    // a stale one.
    free_session();
    tensorflow::GraphDef graph;
    TFGraphLoader::read_binary_proto(graph_file_name, &graph);
    session = std::make_unique<NetworkSession>();
    const NetworkStatus status = session->create(graph);
    if (!status.ok()) {
        // Dropped without close(), since it was never created successfully.
        session.reset();
        VPrint("%s\n", status.error_message().c_str());
        throw std::runtime_error(status.error_message());
    }
    allocated = true;
}

void VTensorflowModelBase::check_session() const
{
    // Both are tested because a derived class can reach session but not the private flag.
    if (!allocated || !session)
        throw std::runtime_error("Must call allocate_session() before calling reconstruct or sample");
}

NetworkTensor VTensorflowModelBase::s_vimage_to_tensor(const VImage& image)
{
    return to_tensor_3d(image, tensorflow::DT_UINT8);
}

NetworkTensor VTensorflowModelBase::s_varrayf_to_tensor(const VArrayF& array)
{
    // The element count caps the column count: a 3 x 4 array gives its first 4 values, a 0 x 4
    // array gives none.
    const unsigned n = std::min(array.inq_no_cols(), array.inq_no_elements());
    NetworkTensor t(tensorflow::DT_FLOAT, {1, int64_t(n)});
    if (n > 0 && t.inq_float_data())
        std::copy(array.inq_data_ptr(), array.inq_data_ptr() + n, t.inq_float_data());
    return t;
}

NetworkTensor VTensorflowModelBase::s_varrayf_to_tensor_3d(const VArrayF& array)
{
    return to_tensor_3d(array, tensorflow::DT_FLOAT);
}

NetworkTensor VTensorflowModelBase::s_varray_to_tensor_3d(const VArray& array)
{
    return to_tensor_3d(array, tensorflow::DT_FLOAT);
}

VImage VTensorflowModelBase::s_tensor_to_vimage(const NetworkTensor& t)
{
    // The batch size is not restricted: from [2, 10, 10, 3] only the first 300 values are read,
    // which are batch element 0.
    if (t.inq_rank() != 4 || !fits(t.inq_dim(1)) || !fits(t.inq_dim(2)) || !fits(t.inq_dim(3))) {
        VWarn("VTensorflowModelBase::s_tensor_to_vimage -- not a rank-4 tensor\n");
        return VImage();
    }
    return array_of<VImage>(t, t.inq_dim(1), t.inq_dim(2), t.inq_dim(3), as_byte);
}

VArrayF VTensorflowModelBase::s_tensor_to_varrayf(const NetworkTensor& t)
{
    // [1, 98] becomes a 1 x 98 array, whereas [2, 49] matches no case and gives an empty one.
    if (t.inq_rank() == 2 && t.inq_dim(0) == 1)
        return array_of<VArrayF>(t, 1, t.inq_dim(1), 1, as_float);
    if (t.inq_rank() == 4 && t.inq_dim(0) == 1)
        return array_of<VArrayF>(t, t.inq_dim(1), t.inq_dim(2), t.inq_dim(3), as_float);
    return VArrayF();
}

VArray VTensorflowModelBase::s_tensor_to_varray(const NetworkTensor& t)
{
    // Unlike in s_tensor_to_varrayf(), dimension 0 counts as rows here, so [2, 49] gives a 2 x 49
    // array.
    if (t.inq_rank() == 2)
        return array_of<VArray>(t, t.inq_dim(0), t.inq_dim(1), 1, as_double);
    if (t.inq_rank() == 3)
        return array_of<VArray>(t, t.inq_dim(0), t.inq_dim(1), t.inq_dim(2), as_double);
    if (t.inq_rank() == 4 && t.inq_dim(0) == 1)
        return array_of<VArray>(t, t.inq_dim(1), t.inq_dim(2), t.inq_dim(3), as_double);
    return VArray();
}

}  // namespace BodySculpting
