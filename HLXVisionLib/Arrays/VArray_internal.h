// Helpers shared by the VArray sources: the ascending order the sorts use
// and reductions along one of the first three dimensions.
#pragma once

#include "HLXVisionLib/Arrays/VArray.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace HLXVisionLib {
namespace varray_detail {

// Ascending, not-a-numbers last: a strict weak order even with NaN, so the
// standard sorts stay inside their ranges.
inline bool ascending(double a, double b)
{
    return a < b || (!std::isnan(a) && std::isnan(b));
}

// All elements in ascending order.
inline std::vector<double> sorted_values(const VArray& a)
{
    std::vector<double> v(a.inq_data_ptr(), a.inq_data_ptr() + a.inq_no_elements());
    std::sort(v.begin(), v.end(), ascending);
    return v;
}

// The shape (rows, columns, layers) left by reducing dim (0 rows, 1
// columns, 2 layers), and the runs along dim: run k of the result starts at
// start(k) and steps by stride, n elements.
struct Reduction {
    unsigned int R, C, L;  // source rows, columns, layers
    unsigned int dim;
    unsigned int out_rows() const { return dim == 0 ? 1 : R; }
    unsigned int out_cols() const { return dim == 1 ? 1 : C; }
    unsigned int out_layers() const { return dim == 2 ? 1 : L; }
    size_t stride() const { return dim == 0 ? C : (dim == 1 ? 1 : static_cast<size_t>(R) * C); }
    size_t length() const { return dim == 0 ? R : (dim == 1 ? C : L); }
    size_t start(unsigned int r, unsigned int c, unsigned int l) const
    {
        return c + static_cast<size_t>(C) * (r + static_cast<size_t>(R) * l);
    }
};

inline Reduction reduction_of(const VArray& a, unsigned int dim)
{
    return Reduction{a.inq_no_rows(), a.inq_no_cols(), a.inq_no_layers(), dim};
}

// out(r, c, l) = f(pointer to the run's first element, stride, length) for
// every position of the reduced shape.
template <typename F>
VArray reduce_runs(const VArray& a, unsigned int dim, F f)
{
    const Reduction red = reduction_of(a, dim);
    VArray out = VArray::zeros_array(red.out_rows(), red.out_cols(), red.out_layers());
    double* o = out.inq_data_ptr();
    const double* in = a.inq_data_ptr();
    size_t k = 0;
    for (unsigned int l = 0; l < red.out_layers(); ++l)
        for (unsigned int r = 0; r < red.out_rows(); ++r)
            for (unsigned int c = 0; c < red.out_cols(); ++c, ++k)
                o[k] = f(in + red.start(r, c, l), red.stride(), red.length());
    return out;
}

}  // namespace varray_detail
}  // namespace HLXVisionLib
