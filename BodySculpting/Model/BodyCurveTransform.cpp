/*
 * Keeps a table of knot positions in which entry i equals i when the knot is unshifted, so an
 * offset is the entry minus its index. Setters and the stream reader replace or edit the table and
 * then call note_changed(), which refreshes the non_decreasing flag. Code that writes to positions
 * directly must do the same, or the flag describes the old values.
 */
#include "BodySculpting/Model/BodyCurveTransform.h"

#include "HLXVisionLib/Base/VRandom.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "ZLibrary/Core/ZRStream.h"
#include "ZLibrary/Core/ZWStream.h"

#include <cmath>
#include <cstdio>

using namespace HLXVisionLib;

namespace BodySculpting {

bool BodyCurveTransform::store(const VArray& values, const char* where)
{
    // An empty table is accepted; a refused one leaves the previous table and flag untouched.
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

// Equal neighbours count as ordered, and an empty table gives true. A NaN or infinite entry gives
// false, even as the only entry.
void BodyCurveTransform::note_changed()
{
    const double* p = positions.inq_data_ptr();
    non_decreasing = true;
    for (unsigned int i = 0; i < positions.inq_no_elements(); ++i)
        if (!std::isfinite(p[i]) || (i > 0 && !(p[i] >= p[i - 1]))) {
            non_decreasing = false;
            return;
        }
}

void BodyCurveTransform::set(const VArray& p)
{
    store(p, "BodyCurveTransform::set");
}

void BodyCurveTransform::set_offsets(const VArray& offsets)
{
    // Works on a copy because the indices are added in place: offsets 0.5, 0, -0.2 become
    // positions 0.5, 1, 1.8.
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
    // The offset is measured from the index, not from the current position, so repeated calls do
    // not accumulate.
    positions.inq_data_ptr()[i] = i + offset;
    note_changed();
}

VArray BodyCurveTransform::inq_offsets() const
{
    const unsigned int n = positions.inq_no_elements();
    if (n == 0)
        return VArray();
    // The result is a column whatever the orientation of the table.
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

// Hands back the caller's fallback value, so a caller can warn and return in one expression.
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
        // Entry 5 at 9.2 has offset 4.2 and becomes 8. A NaN fails this comparison and stays.
        // Clamping does not sort: entries 2 and 3 with offsets 3 and -3 end at 5 and 0, hence the
        // new scan below.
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
    // Reading into a local array keeps the current table when the read fails.
    VArray a;
    a.read_from_stream(stream);
    if (!stream.is_good())
        return false;
    if (!a.inq_is_empty() && !a.inq_is_vector()) {
        VWarn("BodyCurveTransform::read_from_stream -- the knot positions are not a vector\n");
        // Marks the stream as failed so that later checks of its state also see the refusal.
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
        // The range reaches beyond the indices 0 to 9 at both ends, so values outside the table
        // are exercised too; the third printed column is to be compared with the first.
        const double x = VRandUniform(-2.0, 12.0);
        const double y = t.apply_function(x);
        std::printf("%3.3f, %3.3f, %3.3f\n", x, y, t.apply_inverse_function(y));
    }
    std::fflush(stdout);
}

}  // namespace BodySculpting
