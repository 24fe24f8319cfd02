// BodyCurveTransform: the monotone map between a body curve's spline index
// u (0 .. no_splines) and its position along the bone in the same units,
// held as the positions of the n + 1 knots. Knot i lies at positions[i]; its
// offset is positions[i] - i, and all offsets 0 is the identity.
//
// The forward map is piecewise linear through the table and continues the
// first and last pieces beyond it; the inverse assumes an increasing table
// and extrapolates the same way. Its piece comes from a uniform grid over
// the table, built with the table, whose cells are at most half as wide as
// the shortest piece (up to a cap of 16 cells a piece): a lookup reads x's
// cell, which carries the pieces on both sides of the one entry in it, and
// compares x with that entry. Cells that hold more than one entry, and
// tables that are not finite and non-decreasing, are searched by bisection.
// A value equal to an interior entry positions[k] is placed in the piece
// that ends at k, and comes back as exactly k.
//
// A table of fewer than two entries maps nothing: both maps warn and return
// their argument. A piece of zero length (two equal neighbouring entries)
// inverts to its start. Tables given as row vectors print "problem" and are
// stored all the same; anything that is not a vector is refused.
#pragma once

#include "HLXVisionLib/Arrays/VArray.h"

#include <cmath>
#include <vector>

class ZRStream;
class ZWStream;

namespace BodySculpting {

class BodyCurveTransform
{
public:
    // An empty table.
    BodyCurveTransform() = default;

    // The absolute positions, stored as they are.
    void set(const HLXVisionLib::VArray& positions);
    // positions[i] = offsets[i] + i.
    void set_offsets(const HLXVisionLib::VArray& offsets);
    // positions[i] = i + offset; an index outside the table warns.
    void set_offset(int i, double offset);
    // positions[i] - i, as a column.
    HLXVisionLib::VArray inq_offsets() const;
    const HLXVisionLib::VArray& inq_positions() const { return positions; }
    unsigned int inq_no_entries() const { return positions.inq_no_elements(); }
    // The identity for the current number of entries.
    void reset();
    // The identity of n entries.
    void reset(unsigned int n);

    // Position along the bone of spline index u.
    double apply_function(double u) const
    {
        const unsigned int n = positions.inq_no_elements();
        if (n < 2)
            return too_short("BodyCurveTransform::apply_function", u);
        const double* p = positions.inq_data_ptr();
        // The piece floor(u) within 0 .. n - 2 (a NaN, which stays NaN, taking
        // the last); from 0 on truncation is the floor.
        const double c = at_least(at_most(u, static_cast<double>(n - 2)), 0.0);
        const int i = static_cast<int>(c);
        return p[i] + (u - i) * (p[i + 1] - p[i]);
    }
    // apply_function(u) for a u that is not below 0 (or is NaN), without the
    // lower bound's test.
    double apply_function_from_zero(double u) const
    {
        if (positions.inq_no_elements() < 2)
            return too_short("BodyCurveTransform::apply_function", u);
        const double* p = positions.inq_data_ptr();
        const int i = static_cast<int>(at_most(u, top_piece));
        return p[i] + (u - i) * (p[i + 1] - p[i]);
    }
    // Spline index of position x.
    double apply_inverse_function(double x) const
    {
        if (positions.inq_no_elements() < 2)
            return too_short("BodyCurveTransform::apply_inverse_function", x);
        const double* p = positions.inq_data_ptr();
        const int lo = find_index_for_inversion(x);
        const double step = p[lo + 1] - p[lo];
        if (step == 0.0)
            return lo;
        return lo + (x - p[lo]) / step;
    }
    // One piece of the table for the inverse: its first entry, 1 / its
    // length (0 for a piece of length 0), its last entry (NaN for a piece of
    // length 0) and its place in the table, as a double.
    struct Piece {
        double start, inverse_length, end, index;

        // index + (x - start) / length through the stored reciprocal, exactly
        // index + 1 at the piece's end; a piece of length 0 gives its index
        // for every finite x.
        double invert(double x) const { return x == end ? index + 1.0 : index + (x - start) * inverse_length; }
    };
    // One cell of the lookup grid, one cache line: the two pieces a value in
    // it can fall in. The second starts at the cell's one interior entry and
    // takes the values above it; a cell without an entry has +infinity there.
    // A cell holding more than one entry is marked by an index of -1 in both.
    struct alignas(64) Cell {
        Piece piece[2];

        double entry() const { return piece[1].start; }
        // The piece of a value that falls in this cell.
        const Piece& piece_of(double x) const { return piece[x > piece[1].start ? 1 : 0]; }
        bool crowded() const { return piece[0].index < 0.0; }
    };
    // The inverse lookup's tables as plain pointers, for loops that keep them
    // in registers; valid until the table changes.
    struct InverseGrid {
        const BodyCurveTransform* table;
        const Cell* cells;
        const Piece* pieces;
        double first_entry, scale, top;

        const Cell& cell(double x) const { return cells[cell_index(x, first_entry, scale, top)]; }
        // find_index_for_inversion(x) for an x that is not NaN, values
        // beyond the table taking the first or the last piece; needs cells.
        int piece(double x) const
        {
            const Cell& c = cell(x);
            return c.crowded() ? table->bisect(x) : static_cast<int>(c.piece_of(x).index);
        }
        // apply_inverse_by_reciprocal(x) for a finite x; needs cells.
        double apply_finite(double x) const
        {
            const Cell& c = cell(x);
            if (c.crowded())
                return pieces[table->bisect(x)].invert(x);
            return c.piece_of(x).invert(x);
        }
        // apply_inverse_by_reciprocal(x).
        double apply(double x) const
        {
            if (cells == nullptr || !std::isfinite(x))
                return table->apply_inverse_function(x);
            return apply_finite(x);
        }
    };
    InverseGrid inq_inverse_grid() const
    {
        return InverseGrid{this, cells.empty() ? nullptr : cells.data(), pieces.data(), first_entry, grid_scale,
                           grid_top};
    }
    // apply_inverse_function with the piece's length applied as a stored
    // reciprocal: equal to it within rounding, exactly k at an interior
    // entry positions[k] and 0 at positions[0]. For the coordinate
    // conversions, which run it per point.
    double apply_inverse_by_reciprocal(double x) const { return inq_inverse_grid().apply(x); }
    // The piece (its first entry) that apply_inverse_function uses for x:
    // the first entry from 1 on that is not below x, less one, within
    // 0 .. n - 2.
    int find_index_for_inversion(double x) const
    {
        if (!cells.empty() && !std::isnan(x))
            return inq_inverse_grid().piece(x);
        return bisect(x);
    }
    // x's cell: (x - p[0]) scale clamped to [0, top], top the last cell. The
    // expression is non-decreasing in x, and the cells were filled by placing
    // every entry with it, so the entries in earlier cells are below x and
    // those in later cells above it. A NaN takes cell 0. The grid has fewer
    // than 2^30 cells.
    static size_t cell_index(double x, double first, double scale, double top)
    {
        return static_cast<size_t>(static_cast<int>(at_most(at_least((x - first) * scale, 0.0), top)));
    }
    // a > b ? a : b and a < b ? a : b (b when either is NaN): the choices
    // of the SIMD max and min.
    static double at_least(double a, double b) { return a > b ? a : b; }
    static double at_most(double a, double b) { return a < b ? a : b; }

    // Every offset clamped to [-3, 3].
    void moderate();

    // The positions in the array stream form.
    void write_to_stream(ZWStream& stream) const;
    // False, with the table unchanged, when the stream fails or holds
    // something other than a vector.
    bool read_from_stream(ZRStream& stream);

    // A random ten-entry table mapped forwards and back at ten random
    // places, printed as "x, y, x'" lines; a developer aid.
    void test() const;

private:
    // The warning of a table too short to map anything; returns value.
    static double too_short(const char* where, double value);
    // Stores a table after the shape checks of set.
    bool store(const HLXVisionLib::VArray& values, const char* where);
    // The bisection over the whole table, values beyond it taking the first
    // or the last piece; 0 for a table of fewer than two entries.
    int bisect(double x) const
    {
        const unsigned int n = positions.inq_no_elements();
        if (n < 2)
            return 0;
        const double* p = positions.inq_data_ptr();
        if (x < p[0])
            return 0;
        if (x > p[n - 1])
            return static_cast<int>(n - 2);
        unsigned int lo = 0, hi = n - 1;
        while (hi - lo >= 2) {
            const unsigned int mid = (lo + hi) / 2;
            if (x <= p[mid])
                hi = mid;
            else
                lo = mid;
        }
        return static_cast<int>(lo);
    }
    // Rebuilds the lookup grid and the reciprocal lengths when the table is
    // finite and non-decreasing (else clears them), after every change.
    void note_changed();

    HLXVisionLib::VArray positions;
    // The grid over [p[0], p[n - 1]] and the pieces, both empty when the
    // table is searched by bisection.
    std::vector<Cell> cells;
    std::vector<Piece> pieces;
    double first_entry = 0.0;
    double grid_scale = 0.0;
    double grid_top = 0.0;
    // The last piece's first entry, n - 2 (0 for fewer than two entries).
    double top_piece = 0.0;
};

}  // namespace BodySculpting
