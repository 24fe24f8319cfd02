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
    double apply_function(double u) const;
    // Spline index of position x.
    double apply_inverse_function(double x) const;
    // The piece (its first entry) that apply_inverse_function uses for x.
    int find_index_for_inversion(double x) const;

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
    // Stores a table after the shape checks of set.
    bool store(const HLXVisionLib::VArray& values, const char* where);

    HLXVisionLib::VArray positions;
};

}  // namespace BodySculpting
