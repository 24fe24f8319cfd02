// Conversions between arrays and OpenCV matrices, core matrices and Qt
// vectors. Matrix element (r, c) is array element (r, c); three layers (red,
// green, blue) become three channels in OpenCV's blue, green, red order.
#include "HLXVisionLib/Arrays/VArray.h"

#include "HLXVisionLib/Arrays/VArrayBase_internal.h"
#include "HLXVisionLib/Base/VString.h"
#include "HLXVisionLib/Base/VProcessUtilities.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "ZLibrary/Geometry/ZMatrix.h"

#include <opencv2/core.hpp>

#include <cstring>

namespace HLXVisionLib {

using array_detail::element_t;
using array_detail::with_elements;

// Works for every element type that with_elements dispatches, casting each value to float without
// scaling. One layer gives one channel; any other layer count gets a three-channel matrix.
cv::Mat VArrayBase::to_cv_mat_float() const
{
    cv::Mat mat;
    const int rows = static_cast<int>(inq_no_rows()), cols = static_cast<int>(inq_no_cols());
    const int layers = static_cast<int>(inq_no_layers());
    mat.create(rows, cols, layers == 1 ? CV_32FC1 : CV_32FC3);
    const size_t plane = static_cast<size_t>(rows) * cols;
    with_elements(*this, [&](const auto* p) {
        if (layers == 1) {
            for (int r = 0; r < rows; ++r) {
                float* out = mat.ptr<float>(r);
                const auto* in = p + static_cast<size_t>(r) * cols;
                for (int c = 0; c < cols; ++c)
                    out[c] = static_cast<float>(in[c]);
            }
        } else if (layers == 3) {
            // A matrix just allocated by create has no padding between rows, so one pointer to row
            // 0 reaches all pixels. In a 2 x 2 image pixel (1, 0) has k = 2 and fills floats 6 to
            // 8.
            float* out = mat.ptr<float>(0);
            const auto* l0 = p;
            const auto* l1 = p + plane;
            const auto* l2 = p + 2 * plane;
            for (size_t k = 0; k < plane; ++k) {
                // Layer 2 (blue) goes first and layer 0 (red) last, which is the order OpenCV
                // expects.
                out[3 * k] = static_cast<float>(l2[k]);
                out[3 * k + 1] = static_cast<float>(l1[k]);
                out[3 * k + 2] = static_cast<float>(l0[k]);
            }
        } else {
            // No three-channel form for this layer count: zeros.
            mat.setTo(0);
        }
    });
    return mat;
}

namespace {

// Accepts just the shapes that map directly to one or three channels. The integer conversions
// return an empty matrix for the rest, unlike the float conversion, which returns zeros.
bool cv_shape_ok(const VArray& a)
{
    return a.inq_no_dims() <= 3 && (a.inq_no_layers() == 1 || a.inq_no_layers() == 3);
}

// Shared body of the integer conversions. Out must be the channel type behind both type1 and
// type3, since rows are written through ptr<Out>. The value callback decides how a double becomes
// an Out, including what happens outside its range.
template <typename Out, typename F>
cv::Mat to_cv_integer(const VArray& a, int type1, int type3, F value)
{
    if (!cv_shape_ok(a)) {
        VWarn("VArray::to_cv_mat_uchar -- size of the image is not appropriate\n");
        return cv::Mat();
    }
    const int rows = static_cast<int>(a.inq_no_rows()), cols = static_cast<int>(a.inq_no_cols());
    const int layers = static_cast<int>(a.inq_no_layers());
    cv::Mat mat;
    mat.create(rows, cols, layers == 1 ? type1 : type3);
    const double* p = a.inq_data_ptr();
    const size_t plane = static_cast<size_t>(rows) * cols;
    for (int r = 0; r < rows; ++r) {
        Out* out = mat.ptr<Out>(r);
        for (int c = 0; c < cols; ++c) {
            const size_t i = static_cast<size_t>(r) * cols + c;
            if (layers == 1) {
                out[c] = value(p[i]);
            } else {
                // Channel k reads layer 2 - k, so k = 0 takes blue from the last plane. The pixel
                // in column 5 fills entries 15 to 17 of its row.
                for (int k = 0; k < 3; ++k)
                    out[3 * c + k] = value(p[i + static_cast<size_t>(2 - k) * plane]);
            }
        }
    }
    return mat;
}

}  // namespace

cv::Mat VArray::to_cv_mat_uchar() const
{
    // Truncated toward zero, low eight bits kept: 300.5 gives 44, -1 gives 255.
    return to_cv_integer<unsigned char>(*this, CV_8UC1, CV_8UC3, [](double v) {
        return static_cast<unsigned char>(static_cast<uint32_t>(array_detail::trunc_to_int(v)) & 0xffu);
    });
}

// Stretches 0..255 to 0..65535, a factor of 257: 100 gives 25700 and 255 gives 65535. Values
// beyond the range wrap instead of saturating: 256 becomes 65792, whose low sixteen bits are 256.
cv::Mat VArray::to_cv_mat_16bit() const
{
    return to_cv_integer<unsigned short>(*this, CV_16UC1, CV_16UC3, [](double v) {
        return static_cast<unsigned short>(static_cast<uint32_t>(array_detail::trunc_to_int(v * 65535 / 255)) & 0xffffu);
    });
}

namespace VArrayIOFunctions {

namespace {

// The channel of the matrix that feeds layer l.
inline int channel_for_layer(int l, int channels, bool swap)
{
    // The mapping 2 - l is its own inverse, so it undoes the reversal made when writing a matrix.
    // Other channel counts keep their order even with swap set.
    return swap && channels == 3 ? 2 - l : l;
}

// Splits interleaved pixels into separate planes. In must match the depth of the matrix, because
// ptr<In> reinterprets the row bytes. With swap set, pixel (1, 0) of a 2 x 2 colour matrix takes
// its layer 0 value from in[2] and stores it at out[2].
template <typename T, typename In, typename F>
void read_rows(const cv::Mat& mat, T* out, bool swap, F value)
{
    const int rows = mat.rows, cols = mat.cols, ch = mat.channels();
    const size_t plane = static_cast<size_t>(rows) * cols;
    for (int r = 0; r < rows; ++r) {
        const In* in = mat.ptr<In>(r);
        for (int c = 0; c < cols; ++c)
            for (int l = 0; l < ch; ++l)
                out[static_cast<size_t>(l) * plane + static_cast<size_t>(r) * cols + c] =
                    array_detail::convert_element<T>(value(in[c * ch + channel_for_layer(l, ch, swap)]));
    }
}

}  // namespace

// T must be the element type of dest, as its buffer is reached through an untyped pointer. The
// matrix type selects the reader, and dest gets one layer per channel.
template <typename T>
void convert_from_cv_mat(const cv::Mat& mat, VArrayBase* dest, bool swap)
{
    const int channels = mat.channels();
    dest->create(static_cast<unsigned int>(mat.rows), static_cast<unsigned int>(mat.cols),
                 static_cast<unsigned int>(channels));
    T* out = static_cast<T*>(dest->inq_void_ptr());
    // Brings 16-bit values down to the byte scale, so 65535 lands at about 255. Signed input uses
    // the same factor and keeps its sign: -257 becomes about -1.
    const double inv257 = 1.0 / 257.0;
    // Padded rows (a view into a larger matrix) are read by their step.
    switch (mat.type()) {
    case CV_8UC1:
    case CV_8UC3:
        read_rows<T, unsigned char>(mat, out, swap, [](unsigned char v) { return v; });
        break;
    case CV_16UC1:
    case CV_16UC3:
        VWarn("VArrayIOFunctions::convert_from_cv_mat_internal_ushort -- May provide inaccurate results!");
        read_rows<T, unsigned short>(mat, out, swap, [&](unsigned short v) { return v * inv257; });
        break;
    case CV_16SC1:
    case CV_16SC3:
    case CV_16SC(6):
        read_rows<T, short>(mat, out, swap, [&](short v) { return v * inv257; });
        break;
    case CV_32FC1:
    case CV_32FC2:
    case CV_32FC3:
        read_rows<T, float>(mat, out, swap, [](float v) { return v; });
        break;
    default: {
        VWarn(VString("VArrayIOFunctions:convert_from_cv_mat -- cannot interpret this type of opencv array:") +
              VOpenCVTypeToString(mat.type()) + VString("\n"));
        // The shape stays; the contents are zeros.
        const size_t n = dest->inq_no_elements();
        // The fill is needed because reshaping to the same element count keeps the old buffer and
        // its values. CV_64FC1 is one of the types that end up here.
        for (size_t i = 0; i < n; ++i)
            out[i] = T(0);
        break;
    }
    }
}

// The template body lives in this source file, so other sources can link only against the element
// types instantiated here.
template void convert_from_cv_mat<double>(const cv::Mat&, VArrayBase*, bool);
template void convert_from_cv_mat<float>(const cv::Mat&, VArrayBase*, bool);
template void convert_from_cv_mat<int>(const cv::Mat&, VArrayBase*, bool);

}  // namespace VArrayIOFunctions

// Swapping makes layer 0 red again, so a colour array written by the to_cv_mat conversions comes
// back with its layers in place.
void VArray::from_cv_mat(const cv::Mat& mat)
{
    VArrayIOFunctions::convert_from_cv_mat<double>(mat, this, true);
}

// Only a two-dimensional array is accepted; anything else warns and yields a default ZMatrix.
ZMatrix VArray::to_z_mat() const
{
    if (inq_no_dims() != 2) {
        VWarn("VArray::to_z_mat -- the matrix must be two dimensional\n");
        return ZMatrix();
    }
    return ZMatrix(static_cast<int>(inq_no_rows()), static_cast<int>(inq_no_cols()), data);
}

bool VArray::from_z_matrix(const ZMatrix& m)
{
    create(static_cast<unsigned int>(m.inq_rows()), static_cast<unsigned int>(m.inq_cols()), 1);
    // Both sides hold doubles in the same row order, so one block copy is enough. With no elements
    // the copy is skipped, as memcpy must not be given null pointers even for zero bytes.
    if (count > 0)
        std::memcpy(data, m.inq_data(), static_cast<size_t>(count) * sizeof(double));
    return true;
}

// Flattens in storage order, row by row and then layer by layer, so the shape is lost: in a 2 x 3
// array index 4 is element (1, 1).
QVector<double> VArray::to_q_vector_double() const
{
    QVector<double> v(count);
    for (int i = 0; i < count; ++i)
        v[i] = data[i];
    return v;
}

// Builds an n x 1 column. A 2 x 3 array sent through a vector and back therefore returns as 6 x 1
// and has to be reshaped by the caller.
void VArray::from_q_vector_double(QVector<double> values)
{
    create(static_cast<unsigned int>(values.size()), 1, 1);
    for (int i = 0; i < count; ++i)
        data[i] = values[i];
}

}  // namespace HLXVisionLib
