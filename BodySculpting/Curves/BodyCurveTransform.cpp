/*
 * Keeps a table of knot positions and, beside it, the grid that makes the inverse lookup quick.
 * Each method that changes the table ends in note_changed, directly or through store or reset,
 * because the inline lookups read the grid and top_piece without checking that they still match
 * the positions. The grid is filled with the same cell_index that lookups use, so rounding cannot
 * send a value and an entry to contradictory cells. A table that cannot be gridded is still kept,
 * and lookups then bisect it.
 */
#include "BodySculpting/Curves/BodyCurveTransform.h"

#include "HLXVisionLib/Base/VRandom.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "ZLibrary/Core/ZRStream.h"
#include "ZLibrary/Core/ZWStream.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

using namespace HLXVisionLib;

namespace BodySculpting {

bool BodyCurveTransform::store(const VArray& values, const char* where)
{
    if (!values.inq_is_empty() && !values.inq_is_vector()) {
        VWarn("%s -- the knot positions must be a vector\n", where);
        return false;
    }
    if (values.inq_no_elements() > 1 && values.inq_is_row_vector()) {
        std::printf("problem\n");
        std::fflush(stdout);
    }
    positions = values;
    note_changed();
    return true;
}

void BodyCurveTransform::note_changed()
{
    const double* p = positions.inq_data_ptr();
    const unsigned int n = positions.inq_no_elements();
    cells.clear();
    pieces.clear();
    first_entry = 0.0;
    grid_scale = 0.0;
    grid_top = 0.0;
    // Set ahead of the early returns, since apply_function_from_zero needs it even for a table
    // that gets no grid.
    top_piece = n < 2 ? 0.0 : static_cast<double>(n - 2);
    if (n < 2)
        return;
    for (unsigned int i = 0; i < n; ++i)
        if (!std::isfinite(p[i]) || (i > 0 && !(p[i] >= p[i - 1])))
            return;
    // Finite entries can still be too far apart: -1e308 and 1e308 differ by more than a double
    // holds. Returning here leaves the cells empty, which is what sends lookups to bisect.
    const double span = p[n - 1] - p[0];
    if (!std::isfinite(span))
        return;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    std::vector<Piece> ps(n - 1);
    double shortest = 0.0;
    for (unsigned int i = 0; i + 1 < n; ++i) {
        const double step = p[i + 1] - p[i];
        // A piece of length 0 gets the reciprocal 0, so invert yields its index. A subnormal step
        // such as 1e-310 has an infinite reciprocal, and the whole table then goes without a grid.
        const double inverse = step > 0.0 ? 1.0 / step : 0.0;
        if (!std::isfinite(inverse))
            return;
        ps[i] = Piece{p[i], inverse, step > 0.0 ? p[i + 1] : nan, static_cast<double>(i)};
        if (step > 0.0 && (shortest == 0.0 || step < shortest))
            shortest = step;
    }
    // Cells of half the shortest piece or less hold at most one entry each;
    // a table with far shorter pieces than its average gets the capped
    // count, and its crowded cells are searched.
    size_t count = 1;
    double scale = 0.0;
    if (span > 0.0) {
        const double max_cells = std::min(16.0 * (n - 1), 1073741824.0);
        // For the table 0, 1, 1.5, 4 the span is 4 and the shortest piece 0.5, so 16 cells are
        // wanted, under the cap of 48; scale becomes 4 and entry 1.5 falls in cell 6. When all
        // entries are equal the span is 0 and one cell with scale 0 remains.
        const double wanted = std::ceil(2.0 * span / shortest);
        count = static_cast<size_t>(wanted < max_cells ? std::max(wanted, 1.0) : max_cells);
        scale = static_cast<double>(count) / span;
        if (!std::isfinite(scale)) {
            count = 1;
            scale = 0.0;
        }
    }
    pieces.swap(ps);
    first_entry = p[0];
    grid_scale = scale;
    grid_top = static_cast<double>(count - 1);
    // Each interior entry goes into the cell that cell_index gives it; then
    // every cell takes the piece of the entries before it, and the one after
    // its own entry.
    std::vector<int> in_cell(count, 0);
    for (unsigned int k = 1; k + 1 < n; ++k)
        ++in_cell[cell_index(p[k], first_entry, grid_scale, grid_top)];
    const Piece crowded{infinity, 0.0, nan, -1.0};
    cells.assign(count, Cell{});
    // Counts the interior entries in the cells to the left, which is also the number of the piece
    // that reaches into this cell from the left. In the table 0, 1, 1.5, 4, cell 5 lies between
    // entries 1 and 1.5, so before is 1 and it takes piece 1.
    size_t before = 0;
    for (size_t j = 0; j < count; ++j) {
        Cell& c = cells[j];
        if (in_cell[j] > 1) {
            c.piece[0] = c.piece[1] = crowded;
        } else {
            c.piece[0] = pieces[before];
            c.piece[1] = in_cell[j] == 1 ? pieces[before + 1] : Piece{infinity, 0.0, nan, c.piece[0].index};
        }
        before += static_cast<size_t>(in_cell[j]);
    }
}

void BodyCurveTransform::set(const VArray& p)
{
    store(p, "BodyCurveTransform::set");
}

void BodyCurveTransform::set_offsets(const VArray& offsets)
{
    VArray p = offsets;
    double* d = p.inq_data_ptr();
    for (unsigned int i = 0; i < p.inq_no_elements(); ++i)
        d[i] += i;
    store(p, "BodyCurveTransform::set_offsets");
}

void BodyCurveTransform::set_offset(int i, double offset)
{
    if (i < 0 || static_cast<unsigned int>(i) >= positions.inq_no_elements()) {
        VWarn("BodyCurveTransform::set_offset -- index %d is out of range\n", i);
        return;
    }
    positions.inq_data_ptr()[i] = i + offset;
    // Rebuilds the whole grid for one knot; set_offsets changes many knots with a single rebuild.
    note_changed();
}

VArray BodyCurveTransform::inq_offsets() const
{
    const unsigned int n = positions.inq_no_elements();
    if (n == 0)
        return VArray();
    VArray out(n, 1);
    const double* p = positions.inq_data_ptr();
    double* o = out.inq_data_ptr();
    for (unsigned int i = 0; i < n; ++i)
        o[i] = p[i] - i;
    return out;
}

void BodyCurveTransform::reset()
{
    double* p = positions.inq_data_ptr();
    for (unsigned int i = 0; i < positions.inq_no_elements(); ++i)
        p[i] = i;
    note_changed();
}

void BodyCurveTransform::reset(unsigned int n)
{
    if (n == 0) {
        positions = VArray();
        note_changed();
        return;
    }
    positions = VArray(n, 1);
    reset();
}

double BodyCurveTransform::too_short(const char* where, double value)
{
    VWarn("%s -- the table has fewer than two entries\n", where);
    return value;
}

void BodyCurveTransform::moderate()
{
    double* p = positions.inq_data_ptr();
    for (unsigned int i = 0; i < positions.inq_no_elements(); ++i) {
        const double d = p[i] - i;
        // Knot 5 at 9.2 has offset 4.2 and moves to 8; at 1 it has offset -4 and moves to 2. A NaN
        // fails the comparison and stays.
        if (std::fabs(d) > 3.0)
            p[i] = i + (d > 0 ? 3.0 : -3.0);
    }
    note_changed();
}

void BodyCurveTransform::write_to_stream(ZWStream& stream) const
{
    positions.write_to_stream(stream);
}

bool BodyCurveTransform::read_from_stream(ZRStream& stream)
{
    VArray a;
    a.read_from_stream(stream);
    if (!stream.is_good())
        return false;
    if (!a.inq_is_empty() && !a.inq_is_vector()) {
        VWarn("BodyCurveTransform::read_from_stream -- the knot positions are not a vector\n");
        // The array itself was read without error, so the stream has to be marked failed by hand
        // for callers that look only at its state.
        stream.set_state(rstreamerr_bad_int);
        return false;
    }
    positions = a;
    note_changed();
    return true;
}

void BodyCurveTransform::test() const
{
    BodyCurveTransform t;
    VArray r = VArray::rand_array(10, 1);
    double* d = r.inq_data_ptr();
    for (unsigned int i = 0; i < 10; ++i)
        d[i] += i;
    t.set(r);
    for (int k = 0; k < 10; ++k) {
        // The range is wider than the indices 0 to 9, so the continued first and last pieces are
        // exercised too.
        const double x = VRandUniform(-2.0, 12.0);
        const double y = t.apply_function(x);
        std::printf("%3.3f, %3.3f, %3.3f\n", x, y, t.apply_inverse_function(y));
    }
    std::fflush(stdout);
}

}  // namespace BodySculpting
