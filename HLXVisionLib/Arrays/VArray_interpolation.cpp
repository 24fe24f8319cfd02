// VArray: values between elements, extreme values and their positions with
// sub-pixel refinement, and peak finding.
#include "HLXVisionLib/Arrays/VArray.h"

#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Geometry/VPoint2D.h"
#include "HLXVisionLib/Geometry/VPoint2DVec.h"

#include <cmath>

namespace HLXVisionLib {

double VArray::inq_bilin(const VPoint2D& p, int layer) const
{
    return VArrayBase::inq_bilin(p.y, p.x, layer);
}

double VArray::inq_bilin_clip(double y, double x, int layer) const
{
    const double ymax = static_cast<double>(inq_no_rows()) - 1, xmax = static_cast<double>(inq_no_cols()) - 1;
    if (y < 0)
        y = 0;
    else if (y > ymax)
        y = ymax;
    if (x < 0)
        x = 0;
    else if (x > xmax)
        x = xmax;
    // The clamped position is inside a non-empty array unless a coordinate
    // is not a number: then, and for a layer that does not exist, the
    // checked read warns. Otherwise the same weights and products as the
    // checked read, on the doubles directly.
    const unsigned int rows = inq_no_rows(), cols = inq_no_cols();
    if (rows == 0 || cols == 0 || std::isnan(y) || std::isnan(x) || layer < 0 ||
        static_cast<unsigned int>(layer) >= inq_no_layers())
        return VArrayBase::inq_bilin(y, x, layer);
    const unsigned int r0 = static_cast<unsigned int>(y), c0 = static_cast<unsigned int>(x);
    const double fr = y - r0, fc = x - c0;
    const double* base = data + static_cast<size_t>(layer) * rows * cols + static_cast<size_t>(r0) * cols + c0;
    const double e00 = base[0];
    if (fc == 0 && fr == 0)
        return e00;
    if (fc == 0)
        return (1 - fr) * e00 + fr * base[cols];
    if (fr == 0)
        return (1 - fc) * e00 + fc * base[1];
    return (1 - fr) * (1 - fc) * e00 + fc * (1 - fr) * base[1] + fr * (1 - fc) * base[cols] + fr * fc * base[cols + 1];
}

double VArray::inq_bilin_clip(const VPoint2D& p, int layer) const
{
    return inq_bilin_clip(p.y, p.x, layer);
}

double VArray::inq_lin(double position) const
{
    const double last = static_cast<double>(count) - 1;
    if (!(position >= 0 && position <= last)) {
        VWarn("VArray::inq_lin) - out of bounds\n");
        return 0;
    }
    const unsigned int i = static_cast<unsigned int>(position);
    const double f = position - i;
    if (f == 0)
        return data[i];
    return data[i] * (1 - f) + data[i + 1] * f;
}

double VArray::inq_lin_clip(double position) const
{
    const double last = static_cast<double>(count) - 1;
    if (position < 0)
        position = 0;
    if (position > last)
        position = last;
    return inq_lin(position);
}

double VArray::inq_max_val() const
{
    if (count == 0)
        return 0;
    double m = data[0];
    for (int i = 1; i < count; ++i)
        if (data[i] > m)
            m = data[i];
    return m;
}

double VArray::inq_min_val() const
{
    if (count == 0)
        return 0;
    double m = data[0];
    for (int i = 1; i < count; ++i)
        if (data[i] < m)
            m = data[i];
    return m;
}

VPoint2D VArray::inq_max_position() const
{
    if (count == 0) {
        VWarn("VArray::inq_max_position -- no data to take max of\n");
        return VPoint2D(0, 0, false);
    }
    int k = 0;
    for (int i = 1; i < count; ++i)
        if (data[i] > data[k])
            k = i;
    const unsigned int c = inq_no_cols();
    return VPoint2D(static_cast<unsigned int>(k) % c, static_cast<unsigned int>(k) / c, true);
}

VPoint2D VArray::inq_min_position() const
{
    if (count == 0) {
        VWarn("VArray::inq_min_position -- no data to take min of\n");
        return VPoint2D(0, 0, false);
    }
    int k = 0;
    for (int i = 1; i < count; ++i)
        if (data[i] < data[k])
            k = i;
    const unsigned int c = inq_no_cols();
    return VPoint2D(static_cast<unsigned int>(k) % c, static_cast<unsigned int>(k) / c, true);
}

namespace {

// Row y (which may count rows through the layers) and column x of the layer
// that row lies in.
VArray row_through_layers(const VArray& a, unsigned int y)
{
    return VArray(a.inq_data_ptr() + static_cast<size_t>(y) * a.inq_no_cols(), 1, a.inq_no_cols());
}

VArray column_in_layer(const VArray& a, unsigned int x, unsigned int layer)
{
    const unsigned int R = a.inq_no_rows(), C = a.inq_no_cols();
    VArray out(R, 1);
    const double* base = a.inq_data_ptr() + static_cast<size_t>(layer) * R * C;
    for (unsigned int r = 0; r < R; ++r)
        out.inq_data_ptr()[r] = base[static_cast<size_t>(r) * C + x];
    return out;
}

// The extreme position refined along its row and its column; for several
// layers the refinement stays in the layer of the extreme, and y keeps
// counting rows through the layers.
VPoint2D refine(const VArray& a, const VPoint2D& p, bool maximum)
{
    const unsigned int x = static_cast<unsigned int>(p.x), y = static_cast<unsigned int>(p.y);
    const unsigned int R = a.inq_no_rows();
    const unsigned int layer = y / R;
    const VArray along_row = row_through_layers(a, y);
    const VArray along_col = column_in_layer(a, x, layer);
    const double rx = maximum ? along_row.inq_arg_max_index_sub_pixel() : along_row.inq_arg_min_index_sub_pixel();
    const double ry = maximum ? along_col.inq_arg_max_index_sub_pixel() : along_col.inq_arg_min_index_sub_pixel();
    return VPoint2D(rx, ry + static_cast<double>(layer) * R, true);
}

}  // namespace

VPoint2D VArray::inq_max_position_subpixel() const
{
    const VPoint2D p = inq_max_position();
    if (!p.inq_is_set())
        return p;
    return refine(*this, p, true);
}

VPoint2D VArray::inq_min_position_subpixel() const
{
    const VPoint2D p = inq_min_position();
    if (!p.inq_is_set())
        return p;
    return refine(*this, p, false);
}

double VArray::inq_arg_max_index_sub_pixel() const
{
    if (!inq_is_vector()) {
        VWarn("VArray::inq_arg_max_index_sub_pixel -- only suitable for use on a vector\n");
        return -1;
    }
    const unsigned int k = inq_arg_max_index();
    if (k == 0)
        return 0;
    if (k + 1 == inq_no_elements())
        return k;
    return inq_local_max_subpixel(static_cast<int>(k));
}

double VArray::inq_arg_min_index_sub_pixel() const
{
    if (!inq_is_vector()) {
        VWarn("VArray::inq_arg_min_index_sub_pixel -- only suitable for use on a vector\n");
        return -1;
    }
    const unsigned int k = inq_arg_min_index();
    if (k == 0)
        return 0;
    if (k + 1 == inq_no_elements())
        return k;
    return inq_local_max_subpixel(static_cast<int>(k));
}

namespace {

// The three-point refinement at index of the values a, b, c at index - 1,
// index and index + 1.
double refine_three(double a, double b, double c, int index)
{
    if (a == b && b == c)
        return index;
    if (a == b)
        return index - 0.5;
    if (b == c)
        return index + 0.5;
    // The parabola A t^2 + B t + C through the three points.
    VArray m(3, 3);
    for (int k = 0; k < 3; ++k) {
        const double t = index - 1 + k;
        m.inq_data_ptr()[3 * k] = t * t;
        m.inq_data_ptr()[3 * k + 1] = t;
        m.inq_data_ptr()[3 * k + 2] = 1;
    }
    VArray v(3, 1);
    v.inq_data_ptr()[0] = a;
    v.inq_data_ptr()[1] = b;
    v.inq_data_ptr()[2] = c;
    const VArray coef = m.inq_inverse() * v;
    return -coef.inq_data_ptr()[1] / (2 * coef.inq_data_ptr()[0]);
}

}  // namespace

double VArray::inq_local_max_subpixel(int index) const
{
    // The ends, and indices outside the sequence, are returned as given.
    if (index <= 0 || index >= count - 1)
        return index;
    return refine_three(data[index - 1], data[index], data[index + 1], index);
}

VPoint2D VArray::inq_local_max_subpixel(int row, int col) const
{
    if (row < 0 || col < 0 || static_cast<unsigned int>(row) >= inq_no_rows() ||
        static_cast<unsigned int>(col) >= inq_no_cols()) {
        VWarn("VArray::inq_local_max_subpixel -- the element is outside the array\n");
        return VPoint2D(col, row, false);
    }
    const double x = inq_row(static_cast<unsigned int>(row)).inq_local_max_subpixel(col);
    const double y = inq_col(static_cast<unsigned int>(col)).inq_local_max_subpixel(row);
    return VPoint2D(x, y, true);
}

VPoint2DVec VArray::inq_maxima(double threshold) const
{
    VPoint2DVec out;
    if (inq_no_layers() > 1 || inq_no_dims() > 2) {
        VWarn("VArray::inq_maxima() -- only works with arrays of one dimension\n");
        return out;
    }
    const unsigned int R = inq_no_rows(), C = inq_no_cols();
    if (R < 3 || C < 3)
        return out;
    std::vector<VPoint2D> peaks;
    for (unsigned int r = 1; r + 1 < R; ++r) {
        const double* up = data + static_cast<size_t>(r - 1) * C;
        const double* mid = up + C;
        const double* down = mid + C;
        for (unsigned int c = 1; c + 1 < C; ++c) {
            // All nine comparisons without short cuts: on smooth maps the
            // outcome of each one alone is hard to predict, their
            // conjunction rarely true.
            const double v = mid[c];
            const bool peak = (v > threshold) & (v > mid[c - 1]) & (v > mid[c + 1]) & (v > up[c - 1]) & (v > up[c]) &
                              (v > up[c + 1]) & (v > down[c - 1]) & (v > down[c]) & (v > down[c + 1]);
            // The refinement along the row and along the column, as
            // inq_local_max_subpixel(r, c) gives it for an interior element
            // of a one-layer array, without copying the row and column.
            if (peak)
                peaks.push_back(VPoint2D(refine_three(mid[c - 1], v, mid[c + 1], static_cast<int>(c)),
                                         refine_three(up[c], v, down[c], static_cast<int>(r)), true));
        }
    }
    if (peaks.empty())
        return out;
    VArray values(static_cast<unsigned int>(peaks.size()), 1);
    for (size_t i = 0; i < peaks.size(); ++i)
        values.data[i] = inq_bilin_clip(peaks[i].y, peaks[i].x, 0);
    VArray order = values.inq_sort_index();
    order.flip_y();
    for (unsigned int i = 0; i < order.inq_no_elements(); ++i)
        out.push_back(peaks[static_cast<size_t>(order.data[i])]);
    return out;
}

}  // namespace HLXVisionLib
