// The typed element operations of VArrayBase: one loop per pair of element
// types, the type switch taken once per call.
//
// Where a caller breaks a size precondition these operations never touch
// memory outside the buffers: a column or row index outside the array warns
// and writes nothing, an operand with too few elements warns and only the
// elements it holds are paired, and bilinear sampling outside the array (or
// at a NaN coordinate) warns and gives 0.0.
#include "HLXVisionLib/Arrays/VArrayBase.h"

#include "HLXVisionLib/Arrays/VArrayBase_internal.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Geometry/VPoint2D.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

namespace HLXVisionLib {

using array_detail::convert_element;
using array_detail::element_t;
using array_detail::with_element_pair;
using array_detail::with_elements;

// Writes down layer 0 with a stride of one whole row: with 4 columns and col 1, the values land at
// indices 1, 5, 9 and so on. The values are taken in storage order, so their own shape does not
// matter.
void VArrayBase::set_col(int col, const VArrayBase& values)
{
    const unsigned int rows = inq_no_rows(), cols = inq_no_cols();
    if (col < 0 || static_cast<unsigned int>(col) >= cols) {
        VWarn("VArrayBase::set_col -- column is outside the array\n");
        return;
    }
    unsigned int n = rows;
    if (values.inq_no_elements() < rows) {
        VWarn("VArrayBase::set_col -- fewer values than rows, only those given are written\n");
        n = values.inq_no_elements();
    }
    with_element_pair(*this, values, [&](auto* out, const auto* in) {
        using T = element_t<decltype(out)>;
        for (unsigned int r = 0; r < n; ++r)
            out[static_cast<size_t>(col) + static_cast<size_t>(cols) * r] = convert_element<T>(in[r]);
    });
}

bool VArrayBase::set_row(int row, const VArrayBase& values)
{
    const unsigned int rows = inq_no_rows(), cols = inq_no_cols();
    if (row < 0 || static_cast<unsigned int>(row) >= rows) {
        VWarn("VArrayBase::set_row -- row is outside the array\n");
        return true;
    }
    unsigned int n = cols;
    if (values.inq_no_elements() < cols) {
        VWarn("VArrayBase::set_row -- fewer values than columns, only those given are written\n");
        n = values.inq_no_elements();
    }
    with_element_pair(*this, values, [&](auto* out, const auto* in) {
        using T = element_t<decltype(out)>;
        // One row is contiguous in layer 0, so it starts at row * cols and needs no stride. The
        // product is formed in size_t.
        T* dst = out + static_cast<size_t>(row) * cols;
        for (unsigned int c = 0; c < n; ++c)
            dst[c] = convert_element<T>(in[c]);
    });
    return true;
}

void VArrayBase::set_col(int col, const VPoint2D& p)
{
    const unsigned int cols = inq_no_cols();
    // Byte arrays leave before the range test, so even a bad column gives no warning for them.
    if (inq_type() == 'c')
        return;
    if (col < 0 || static_cast<unsigned int>(col) >= cols || inq_no_rows() < 2) {
        VWarn("VArrayBase::set_col -- column is outside the array or fewer than two rows\n");
        return;
    }
    with_elements(*this, [&](auto* out) {
        using T = element_t<decltype(out)>;
        // The lambda is compiled for each element type, bytes included, although the test above
        // already keeps bytes from reaching it at run time.
        if constexpr (!std::is_same<T, unsigned char>::value) {
            out[col] = convert_element<T>(p.x);
            out[static_cast<size_t>(col) + cols] = convert_element<T>(p.y);
        }
    });
}

void VArrayBase::clip_below(double bound)
{
    const unsigned int n = inq_no_elements();
    with_elements(*this, [&](auto* p) {
        using T = element_t<decltype(p)>;
        // The bound is converted once into the element type, so the comparison and the stored
        // value agree exactly. A NaN element fails the comparison and stays as it is.
        const T b = convert_element<T>(bound);
        for (unsigned int i = 0; i < n; ++i)
            if (b > p[i])
                p[i] = b;
    });
}

void VArrayBase::clip_above(double bound)
{
    const unsigned int n = inq_no_elements();
    with_elements(*this, [&](auto* p) {
        using T = element_t<decltype(p)>;
        const T b = convert_element<T>(bound);
        for (unsigned int i = 0; i < n; ++i)
            if (b < p[i])
                p[i] = b;
    });
}

void VArrayBase::clip(double low, double high)
{
    // The upper bound is applied last and wins when the bounds cross: clip(10, 5) raises 3 to 10,
    // then lowers it to 5, so each ordinary element ends at 5.
    clip_below(low);
    clip_above(high);
}

void VArrayBase::clip_to_byte_range()
{
    // Only the values are limited, not the element type: 12.7 in a double array stays 12.7, while
    // 300 becomes 255.
    clip_below(0.0);
    clip_above(255.0);
}

void VArrayBase::pointwise_multiply(const VArrayBase& other)
{
    unsigned int n = inq_no_elements();
    if (other.inq_no_elements() < n) {
        VWarn("VArrayBase::pointwise_multiply -- the other array has fewer elements, only those are multiplied\n");
        n = other.inq_no_elements();
    }
    with_element_pair(*this, other, [&](auto* a, const auto* b) {
        using T = element_t<decltype(a)>;
        for (unsigned int i = 0; i < n; ++i) {
            // The factor takes this array's type before the product, so a fractional factor loses
            // its fraction in an int or byte array. Ints multiply as unsigned because signed
            // overflow is undefined; the product wraps modulo 2^32. Bytes keep the low eight bits:
            // 20 * 20 = 400 gives 144.
            const T f = convert_element<T>(b[i]);
            if constexpr (std::is_same<T, int>::value)
                a[i] = static_cast<int>(static_cast<uint32_t>(a[i]) * static_cast<uint32_t>(f));
            else if constexpr (std::is_same<T, unsigned char>::value)
                a[i] = static_cast<unsigned char>((static_cast<unsigned int>(a[i]) * f) & 0xffu);
            else
                a[i] = a[i] * f;
        }
    });
}

double VArrayBase::inq_bilin(double row, double col, int layer) const
{
    const unsigned int rows = inq_no_rows(), cols = inq_no_cols();
    // Ordered tests: a NaN coordinate fails them.
    const bool inside = row >= 0 && col >= 0 && row <= static_cast<double>(rows) - 1.0 &&
                        col <= static_cast<double>(cols) - 1.0 && layer >= 0 &&
                        static_cast<unsigned int>(layer) < inq_no_layers();
    // The limits are computed in double, so an array with no rows gives a limit of -1 and is
    // rejected instead of wrapping round as unsigned. Passing this test also makes the casts to
    // unsigned below well defined.
    if (!inside) {
        VWarn("VArrayBase::inq_bilin -- position is outside the array\n");
        return 0.0;
    }
    const unsigned int r0 = static_cast<unsigned int>(row), c0 = static_cast<unsigned int>(col);
    const double fr = row - r0, fc = col - c0;
    // A neighbour is needed only when its fraction is not zero. On the last row, row == rows - 1
    // gives fr = 0, so that position is valid without a row below it.
    if ((fr != 0 && r0 + 1 >= rows) || (fc != 0 && c0 + 1 >= cols)) {
        VWarn("VArrayBase::inq_bilin -- position is outside the array\n");
        return 0.0;
    }
    double result = 0.0;
    with_elements(*this, [&](const auto* p) {
        const auto* base = p + static_cast<size_t>(layer) * rows * cols;
        auto at = [&](unsigned int r, unsigned int c) { return static_cast<double>(base[static_cast<size_t>(r) * cols + c]); };
        const double e00 = at(r0, c0);
        // The cases avoid reading a neighbour that would have zero weight and might lie past the
        // edge. For row 1.25 and col 2.5, the weights are 0.375 for (1, 2), 0.375 for (1, 3),
        // 0.125 for (2, 2) and 0.125 for (2, 3), which add up to 1.
        if (fc == 0 && fr == 0)
            result = e00;
        else if (fc == 0)
            result = (1 - fr) * e00 + fr * at(r0 + 1, c0);
        else if (fr == 0)
            result = (1 - fc) * e00 + fc * at(r0, c0 + 1);
        else
            result = (1 - fr) * (1 - fc) * e00 + fc * (1 - fr) * at(r0, c0 + 1) + fr * (1 - fc) * at(r0 + 1, c0) +
                     fr * fc * at(r0 + 1, c0 + 1);
    });
    return result;
}

void VArrayBase::flip_x()
{
    const size_t cols = inq_no_cols(), rows = inq_no_rows(), layers = inq_no_layers();
    with_elements(*this, [&](auto* p) {
        // Layers follow each other in memory, so all their rows can be walked as one run of rows *
        // layers lines.
        for (size_t row = 0; row < rows * layers; ++row) {
            auto* line = p + row * cols;
            // Stopping at half the width keeps pairs from being swapped back. With 5 columns, 0
            // and 4 change places, then 1 and 3, and column 2 stays.
            for (size_t j = 0; j < cols / 2; ++j)
                std::swap(line[j], line[cols - 1 - j]);
        }
    });
}

void VArrayBase::flip_y()
{
    const size_t cols = inq_no_cols(), rows = inq_no_rows(), layers = inq_no_layers();
    with_elements(*this, [&](auto* p) {
        // Rows are mirrored within each plane separately; treating the buffer as one tall image
        // would also reverse the order of the layers.
        for (size_t l = 0; l < layers; ++l) {
            auto* plane = p + l * rows * cols;
            for (size_t i = 0; i < rows / 2; ++i)
                std::swap_ranges(plane + i * cols, plane + (i + 1) * cols, plane + (rows - 1 - i) * cols);
        }
    });
}

namespace {

// Starts from the first element, so arrays with only negative values get a true maximum. An empty
// array gives 0 for both.
template <typename T>
void min_max(const T* p, size_t n, T* lo, T* hi)
{
    *lo = n > 0 ? p[0] : T(0);
    *hi = *lo;
    for (size_t i = 1; i < n; ++i) {
        if (p[i] < *lo)
            *lo = p[i];
        if (p[i] > *hi)
            *hi = p[i];
    }
}

// (v - min) * k / divisor in the element type's arithmetic; integer types
// in 64 bits, so the product cannot overflow.
template <typename T>
long long scaled_value(T v, T lo, T k, T divisor)
{
    if constexpr (std::is_floating_point<T>::value) {
        return array_detail::trunc_to_int((v - lo) * k / divisor);
    } else {
        // An int difference is below 2^32 and k is at most 65535, so the product stays below 2^48.
        // The division drops the fraction: v = 100, lo = 0, k = 255, divisor = 200 gives 25500 /
        // 200 = 127.
        return (static_cast<long long>(v) - lo) * static_cast<long long>(k) / static_cast<long long>(divisor);
    }
}

}  // namespace

unsigned char* VArrayBase::convert_to_byte_data(bool scale) const
{
    const char type = inq_type();
    if (type != 'd' && type != 'f' && type != 'i' && type != 'c')
        return nullptr;
    const size_t cols = inq_no_cols(), rows = inq_no_rows(), layers = inq_no_layers();
    const size_t plane = cols * rows;
    unsigned char* out = new unsigned char[plane * layers];
    with_elements(*this, [&](const auto* p) {
        using T = element_t<decltype(p)>;
        T lo = 0, hi = 0, divisor = 1;
        if (scale) {
            // The extremes are taken over all layers together, so the colour channels share one
            // scale and keep their relation to each other.
            min_max(p, inq_no_elements(), &lo, &hi);
            // The divisor is never below 1, which rules out division by zero. Data running from 0
            // to 1 therefore maps 0 to 0 and 1 to 255.
            divisor = hi > T(1) ? hi : T(1);
        }
        for (size_t l = 0; l < layers; ++l) {
            // Only three-layer arrays supply a source plane for each output plane. For other layer
            // counts, each output plane is filled from layer 0.
            const T* src = p + (layers == 3 ? l : 0) * plane;
            unsigned char* dst = out + l * plane;
            for (size_t i = 0; i < plane; ++i) {
                const T v = src[i];
                if (scale) {
                    dst[i] = static_cast<unsigned char>(static_cast<unsigned long long>(scaled_value<T>(v, lo, T(255), divisor)) & 0xffu);
                } else if constexpr (std::is_same<T, unsigned char>::value) {
                    dst[i] = v;
                } else {
                    // The range is tested in the source type before converting, so values far
                    // outside 0 to 255 saturate instead of wrapping.
                    dst[i] = v > T(255) ? 255 : (v < T(0) ? 0 : convert_element<unsigned char>(v));
                }
            }
        }
    });
    return out;
}

unsigned short* VArrayBase::convert_to_ushort_data(bool scale) const
{
    const char type = inq_type();
    if (type == 'c') {
        VWarn("VArrayBase::convert_to_ushort_data - <unsigned char> not supported.\n");
        return nullptr;
    }
    if (type != 'd' && type != 'f' && type != 'i')
        return nullptr;
    // Covers all layers in storage order, so the second layer starts at sample columns * rows.
    // convert_to_zgpm_16_internal relies on this layout.
    const size_t n = inq_no_elements();
    unsigned short* out = new unsigned short[n];
    with_elements(*this, [&](const auto* p) {
        using T = element_t<decltype(p)>;
        if constexpr (!std::is_same<T, unsigned char>::value) {
            // Without scaling, lo = 0 and a divisor of 65535 cancel the factor of 65535, so 1000
            // stays 1000. The final mask keeps the low sixteen bits: an int 65536 becomes 0.
            T lo = 0, hi = 0, divisor = T(65535);
            if (scale) {
                min_max(p, n, &lo, &hi);
                // A maximum of zero or below would divide by zero or flip
                // the sign: such an array is scaled with divisor 1.
                divisor = hi > T(0) ? hi : T(1);
            }
            for (size_t i = 0; i < n; ++i)
                out[i] = static_cast<unsigned short>(static_cast<unsigned long long>(scaled_value<T>(p[i], lo, T(65535), divisor)) & 0xffffu);
        }
    });
    return out;
}

void convert_to_zgpm_16_internal(const VArrayBase& array, int rows, int cols, int layers, ZGeneralPixelMap* map,
                                 bool scale, bool flip)
{
    // Other element types leave the map untouched.
    if (array.inq_type() != 'd' && array.inq_type() != 'f')
        return;
    // Takes ownership of the new[] buffer, so it is released on each way out. The rows, cols and
    // layers passed in must match the array, because they alone decide how far the samples are
    // read.
    std::unique_ptr<unsigned short[]> samples(array.convert_to_ushort_data(scale));
    if (!samples)
        return;
    const size_t plane = static_cast<size_t>(rows) * cols;
    for (int i = 0; i < rows; ++i) {
        // The row address is asked from the map each time, so nothing here assumes that map rows
        // are adjacent in memory. With flip and 4 rows, array row 0 goes to map row 3.
        unsigned short* dst = reinterpret_cast<unsigned short*>(map->inq_row(flip ? rows - 1 - i : i));
        const unsigned short* src = samples.get() + static_cast<size_t>(i) * cols;
        if (layers == 3) {
            for (int k = 0; k < cols; ++k) {
                // Gathers one pixel from three planes, a plane apart in the samples, and reverses
                // red, green, blue into the map's order. The alpha sample at 4 * k + 3 is not
                // written here, so it keeps the value the map already holds.
                dst[4 * k + 2] = src[k];
                dst[4 * k + 1] = src[k + plane];
                dst[4 * k + 0] = src[k + 2 * plane];
            }
        } else {
            std::memcpy(dst, src, static_cast<size_t>(cols) * sizeof(unsigned short));
        }
    }
}

}  // namespace HLXVisionLib
