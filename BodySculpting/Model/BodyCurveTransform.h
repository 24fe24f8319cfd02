// BodyCurveTransform: the monotone map between a body curve's spline index
// u (0 .. no_splines) and its position along the bone in the same units,
// held as the positions of the n + 1 knots. Knot i lies at positions[i]; its
// offset is positions[i] - i, and all offsets 0 is the identity.
//
// The forward map is piecewise linear through the table and continues the
// first and last pieces beyond it; the inverse assumes an increasing table,
// searches the piece by bisection and extrapolates the same way. A value
// equal to an interior entry positions[k] is placed in the piece that ends
// at k, and comes back as exactly k.
//
// A table of fewer than two entries maps nothing: both maps warn and return
// their argument. A piece of zero length (two equal neighbouring entries)
// inverts to its start. Tables given as row vectors print "problem" and are
// stored all the same; anything that is not a vector is refused.
#pragma once

#include "HLXVisionLib/Arrays/VArray.h"

#include <cmath>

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
        const double f = std::floor(u);
        int i = 0;
        if (f >= static_cast<double>(n - 2))
            i = static_cast<int>(n - 2);
        else if (f > 0)
            i = static_cast<int>(f);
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
    // The piece (its first entry) that apply_inverse_function uses for x.
    int find_index_for_inversion(double x) const
    {
        const unsigned int n = positions.inq_no_elements();
        if (n < 2)
            return 0;
        const double* p = positions.inq_data_ptr();
        if (x < p[0])
            return 0;
        if (x > p[n - 1])
            return static_cast<int>(n - 2);
        if (non_decreasing && !std::isnan(x)) {
            // The bisection finds the first entry from 1 on that is not below
            // x; in a non-decreasing table a walk from x's own place finds the
            // same entry in a step or two.
            const double f = std::floor(x) + 1.0;
            unsigned int k = f <= 1.0 ? 1u : (f >= static_cast<double>(n - 1) ? n - 1 : static_cast<unsigned int>(f));
            while (k > 1 && x <= p[k - 1])
                --k;
            while (x > p[k])
                ++k;
            return static_cast<int>(k - 1);
        }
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
    // Notes whether the table is non-decreasing, after every change.
    void note_changed();

    HLXVisionLib::VArray positions;
    bool non_decreasing = true;
};

}  // namespace BodySculpting
