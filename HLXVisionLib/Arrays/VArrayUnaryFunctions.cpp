/*
 * Reduces three-layer colour arrays to one grey layer, with integer weights for bytes and
 * floating-point weights for doubles. Both paths first deal with a null target and with sources
 * that are not colour, then walk the three planes with one index. The byte path writes straight
 * into its target, which must therefore be another array. The double path fills a local array and
 * moves it out last, so source and result may be the same object.
 */
#include "HLXVisionLib/Arrays/VArrayUnaryFunctions.h"

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Arrays/VArrayBase.h"
#include "HLXVisionLib/Base/VWarn.h"

#include <cmath>
#include <cstddef>

namespace HLXVisionLib {

void VArrayUnaryFunctions::rgb_to_gray_char(const VArrayBase& src, VArrayBase* dst, bool weights)
{
    if (dst == nullptr)
        return;
    if (!src.inq_is_rgb() || src.inq_type() != 'c') {
        if (src.inq_no_layers() == 1 && !src.inq_is_empty()) {
            if (dst != &src)
                *dst = src;
            return;
        }
        VWarn("VArrayUnaryFunctions::rgb_to_gray - can only convert arrays of three dimensions\n");
        return;
    }
    const unsigned a = weights ? 76 : 77, b = weights ? 150 : 154, c = weights ? 29 : 25;
    const unsigned int rows = src.inq_no_rows(), cols = src.inq_no_cols();
    const size_t plane = static_cast<size_t>(rows) * cols;
    if (dst == &src || dst->inq_type() != 'c') {
        VWarn("VArrayUnaryFunctions::rgb_to_gray - can only convert into another byte array\n");
        return;
    }
    // Pointers are fetched only after this call, because reshaping may replace the buffer.
    dst->create(rows, cols, 1);
    const unsigned char* s = static_cast<const unsigned char*>(src.inq_void_ptr());
    unsigned char* d = static_cast<unsigned char*>(dst->inq_void_ptr());
    // The shift drops the fraction: (10, 20, 30) without weights sums to 4600, and 4600 / 256
    // gives 17.
    for (size_t i = 0; i < plane; ++i)
        d[i] = static_cast<unsigned char>((a * s[i] + b * s[i + plane] + c * s[i + 2 * plane]) >> 8);
}

void VArrayUnaryFunctions::rgb_to_gray(const VArray& source, VArray* result, bool standard)
{
    if (result == nullptr)
        return;
    if (!source.inq_is_rgb()) {
        if (source.inq_no_layers() == 1) {
            if (result != &source)
                *result = source;
            return;
        }
        VWarn("VArrayUnaryFunctions::rgb_to_gray - can only convert arrays of three dimensions\n");
        return;
    }
    const double wr = standard ? 0.2989 : 0.3, wg = standard ? 0.587 : 0.6, wb = standard ? 0.114 : 0.1;
    const unsigned int rows = source.inq_no_rows(), cols = source.inq_no_cols();
    const size_t plane = static_cast<size_t>(rows) * cols;
    VArray grey;
    grey.create(rows, cols, 1);
    const double* s = source.inq_data_ptr();
    double* d = grey.inq_data_ptr();
    // Nothing is clipped here. With the standard weights (10, 20, 30) sums to 18.149 and gives 18.
    for (size_t i = 0; i < plane; ++i)
        d[i] = std::floor((wr * s[i] + wg * s[i + plane]) + wb * s[i + 2 * plane]);
    *result = std::move(grey);
}

}  // namespace HLXVisionLib
