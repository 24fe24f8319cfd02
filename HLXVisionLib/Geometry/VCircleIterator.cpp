/*
 * Turns a circle over a rows by columns grid into linear pixel indices, either one at a time or as
 * a sorted outline list. Every init() overload ends in the integer one, which fixes the row range
 * and the first column span; inq_next_index() then steps through that span and calls row_span()
 * for each later row. The outline query keeps no iterator state and solves the circle equation
 * once per row and once per column.
 */
#include "HLXVisionLib/Geometry/VCircleIterator.h"

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Base/VMathFunctions.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Geometry/VCircle.h"
#include "HLXVisionLib/Image/VImage.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

namespace HLXVisionLib {

namespace {

// Casting a double outside the int range is undefined, so such values are clamped, infinities
// included, and NaN gives 0. The cast itself drops the fraction towards zero: -0.5 becomes 0.
int trunc_int(double v)
{
    if (std::isnan(v))
        return 0;
    if (v >= 2147483647.0)
        return INT_MAX;
    if (v <= -2147483648.0)
        return INT_MIN;
    return static_cast<int>(v);
}

// Linear indices are ints: a grid beyond their range is refused.
bool grid_fits(int rows, int cols, const char* where)
{
    if (rows <= 0 || cols <= 0)
        return false;
    // The product is widened before it is compared: 50000 x 50000 is 2.5e9, above INT_MAX, and
    // would overflow as an int.
    if (static_cast<long long>(rows) * cols > INT_MAX) {
        VWarn("VCircleIterator::%s -- a grid of %d x %d pixels is beyond the index range\n", where, rows, cols);
        return false;
    }
    return true;
}

VArrayInt column_of(const std::vector<int>& v)
{
    VArrayInt out(static_cast<unsigned int>(v.size()), 1);
    std::copy(v.begin(), v.end(), out.inq_data_ptr());
    return out;
}

}  // namespace

VCircleIterator::VCircleIterator(const VImage& image, const VCircle& c)
{
    init(image, c);
}

VCircleIterator::VCircleIterator(const VArray& a, const VCircle& c)
{
    init(a, c);
}

VCircleIterator::VCircleIterator(const VArrayInt& a, const VCircle& c)
{
    init(a, c);
}

VCircleIterator::VCircleIterator(int rows, int cols, const VCircle& c)
{
    init(rows, cols, c);
}

void VCircleIterator::init(const VImage& image, const VCircle& c)
{
    init(static_cast<int>(image.inq_no_rows()), static_cast<int>(image.inq_no_cols()), c);
}

void VCircleIterator::init(const VArray& a, const VCircle& c)
{
    init(static_cast<int>(a.inq_no_rows()), static_cast<int>(a.inq_no_cols()), c);
}

void VCircleIterator::init(const VArrayInt& a, const VCircle& c)
{
    init(static_cast<int>(a.inq_no_rows()), static_cast<int>(a.inq_no_cols()), c);
}

void VCircleIterator::init(int rows, int cols, const VCircle& c)
{
    centre_x = c.center.x;
    centre_y = c.center.y;
    radius2 = c.radius * c.radius;
    no_cols = cols;
    first_col = end_col = 0;
    const bool finite = std::isfinite(c.radius) && std::isfinite(centre_x) && std::isfinite(centre_y);
    first_row = std::max(0, VCeil(centre_y - c.radius));
    // A non-finite circle or a refused grid gets an empty row range, so the test below ends the
    // set-up before any span is computed.
    end_row = finite && grid_fits(rows, cols, "init") ? std::min(rows, VFloor(centre_y + c.radius)) : first_row;
    current_row = first_row;
    if (first_row >= end_row) {
        current_col = -1;
        return;
    }
    row_span();
    // One before the span, because inq_next_index() increments before it returns.
    current_col = first_col - 1;
}

void VCircleIterator::row_span()
{
    // With centre (5, 5) and radius 2 on a large enough grid, row 4 has q = 3 and h = 1.73, so the
    // span is [4, 6): columns 4 and 5. Row 3 has h = 0 and the empty span [5, 5).
    const double dy = current_row - centre_y, q = radius2 - dy * dy;
    if (q < 0) {
        first_col = end_col = 0;
        return;
    }
    const double h = std::sqrt(q);
    first_col = std::max(0, VCeil(centre_x - h));
    end_col = std::min(no_cols, VFloor(centre_x + h));
}

int VCircleIterator::inq_next_index()
{
    if (current_row >= end_row)
        return -1;
    ++current_col;
    // A loop rather than a single step, since a row can have an empty span; such rows are passed
    // over until one has a column or the rows end.
    while (current_col >= end_col) {
        ++current_row;
        if (current_row >= end_row)
            return -1;
        row_span();
        current_col = first_col;
    }
    return current_col + current_row * no_cols;
}

int VCircleIterator::new_row()
{
    if (current_row >= end_row)
        return current_row;
    // The row does not advance here. The returned column counts as taken: a following
    // inq_next_index() goes on to the one after it.
    row_span();
    current_col = first_col;
    return current_col;
}

VArrayInt VCircleIterator::inq_all_indices(const VImage& image, const VCircle& c)
{
    return inq_all_indices(static_cast<int>(image.inq_no_rows()), static_cast<int>(image.inq_no_cols()), c);
}

VArrayInt VCircleIterator::inq_all_indices(int rows, int cols, const VCircle& c)
{
    VCircleIterator it(rows, cols, c);
    std::vector<int> v;
    for (int i = it.inq_next_index(); i >= 0; i = it.inq_next_index())
        v.push_back(i);
    return column_of(v);
}

VArrayInt VCircleIterator::inq_all_boundary_indices(int rows, int cols, const VCircle& c)
{
    std::vector<int> v;
    const double r = c.radius, cx = c.center.x, cy = c.center.y;
    if (!(std::isfinite(r) && std::isfinite(cx) && std::isfinite(cy)) || !grid_fits(rows, cols, "inq_all_boundary_indices"))
        return column_of(v);
    const double r2 = r * r;
    const int y1 = std::min(trunc_int(cy + r), rows);
    for (int y = std::max(0, trunc_int(cy - r)); y < y1; ++y) {
        const double dy = y - cy, q = r2 - dy * dy;
        if (q < 0)
            continue;
        const double h = std::sqrt(q);
        for (int x : {trunc_int(cx - h), trunc_int(cx + h)})
            if (x >= 0 && x < cols)
                v.push_back(y * cols + x);
    }
    // Where the outline runs nearly flat, the row pass leaves gaps that this column pass fills.
    // For centre (5, 5) and radius 2 the row pass stops before row 7; column 5 gives w = 2 and so
    // adds rows 3 and 7.
    const int x1 = std::min(trunc_int(cx + r), cols);
    for (int x = std::max(0, trunc_int(cx - r)); x < x1; ++x) {
        const double dx = x - cx, q = r2 - dx * dx;
        if (q < 0)
            continue;
        const double w = std::sqrt(q);
        for (int y : {trunc_int(cy - w), trunc_int(cy + w)})
            if (y >= 0 && y < rows)
                v.push_back(y * cols + x);
    }
    // Both passes can find the same pixel, and unique() removes only neighbouring duplicates, so
    // the sort must come first.
    std::sort(v.begin(), v.end());
    v.erase(std::unique(v.begin(), v.end()), v.end());
    return column_of(v);
}

}  // namespace HLXVisionLib
