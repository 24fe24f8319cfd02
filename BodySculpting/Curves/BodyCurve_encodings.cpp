// The body curve's three persistent forms. Each reader gathers the whole
// record first and checks it against the curve's layout (bone name, side,
// segment count, and the spline, partition and knot table that go with that
// count) before it changes anything, so that a curve built from the curve
// table keeps the layout that its set's Gaussian and the shape vector index.
#include "BodySculpting/Curves/BodyCurve.h"

#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/InputOutput/VFile.h"
#include "HLXVisionLib/InputOutput/VXmlDoc.h"
#include "HLXVisionLib/InputOutput/VXmlNode.h"
#include "ZLibrary/Core/ZRStream.h"
#include "ZLibrary/Core/ZWStream.h"

#include <cmath>

using namespace HLXVisionLib;

namespace BodySculpting {

// Holds one record while it is being read, so that a refusal leaves the curve as it was. The flags
// tell take_record which optional parts the form carried: the XML form has no visibility and the
// binary form no knot table. The other fields replace the curve's unconditionally, which is why
// readers first copy in the curve's own values for parts that may be absent.
struct BodyCurve::Record {
    VPoint2DVec constrained_points;
    double unit_distance = 0.0;
    bool curve_valid = false;
    VCubicSplineCurve2D spline;
    bool has_visibility = false;
    VPartition visibility;
    // Stored (possibly empty) table; without one the table stays, or becomes
    // the identity when it does not fit.
    bool has_table = false;
    VArray table;
    // The identity replaces the table (the XML form without "offsets_1D").
    bool identity_table = false;
    BodyCurveParams params;
};

bool BodyCurve::accept_record(const Record& r, const char* where) const
{
    // Checked before anything else, because the later checks use n as a bound and convert it to
    // unsigned, where a negative count would become a huge one.
    const int n = r.params.no_splines;
    if (n < 1 || n > BodyCurveParams::max_no_splines) {
        VWarn("%s -- the record's number of splines %d is out of range\n", where, n);
        return false;
    }
    // take_record sets layout_fixed, so a curve whose layout is still open accepts any bone, side
    // and valid count the first time, and from then on only records that agree with it.
    if (layout_fixed) {
        if (!(r.params.bone_name == params.bone_name)) {
            VWarn("%s -- the record belongs to bone %s, not to %s\n", where,
                  r.params.bone_name.to_std_string().c_str(), params.bone_name.to_std_string().c_str());
            return false;
        }
        if (r.params.left_of_bone != params.left_of_bone) {
            VWarn("%s -- the record lies on the other side of the bone\n", where);
            return false;
        }
        if (n != params.no_splines) {
            VWarn("%s -- the record has %d splines, the curve %d\n", where, n, params.no_splines);
            return false;
        }
    }
    // A spline with no segments passes whatever the count is; one that has segments must have
    // exactly one per spline of the curve.
    const unsigned int segments = r.spline.inq_no_segments();
    if (segments != 0 && segments != static_cast<unsigned int>(n)) {
        VWarn("%s -- the record's spline has %u segments, not %d\n", where, segments, n);
        return false;
    }
    // Change points are spline indices, and both ends are allowed: with 8 splines 0 and 8 pass
    // while 8.1 is refused. The negated test refuses a NaN as well.
    if (r.has_visibility)
        for (double c : r.visibility.inq_change_points())
            if (!(c >= 0.0 && c <= n)) {
                VWarn("%s -- the record's visibility reaches beyond the curve\n", where);
                return false;
            }
    // A curve of 8 splines needs 9 knots. An empty table is not an error, since take_record then
    // decides what the transform becomes. Only size, shape and finiteness are checked, not the
    // order of the entries.
    if (r.has_table && !r.table.inq_is_empty()) {
        if (r.table.inq_no_elements() != static_cast<unsigned int>(n) + 1 || !r.table.inq_is_vector()) {
            VWarn("%s -- the record's knot table has %u entries, not %d\n", where, r.table.inq_no_elements(),
                  n + 1);
            return false;
        }
        const double* t = r.table.inq_data_ptr();
        for (unsigned int i = 0; i < r.table.inq_no_elements(); ++i)
            if (!std::isfinite(t[i])) {
                VWarn("%s -- the record's knot table is not finite\n", where);
                return false;
            }
    }
    if (!std::isfinite(r.unit_distance)) {
        VWarn("%s -- the record's unit distance is not finite\n", where);
        return false;
    }
    return true;
}

// Expects a record that accept_record has passed, as nothing is checked again here.
void BodyCurve::take_record(Record& r)
{
    constrained_points = r.constrained_points;
    unit_distance_from_bone = r.unit_distance;
    curve_valid = r.curve_valid;
    spline = r.spline;
    if (r.has_visibility)
        visibility = r.visibility;
    params = r.params;
    // Read after params has been replaced, so that it is the new record's knot count.
    const unsigned int entries = static_cast<unsigned int>(params.no_splines) + 1;
    // A stored table wins. Otherwise the present one survives if its size fits, unless the record
    // asks for the identity. With 8 splines, a binary record keeps an existing table of 9 entries
    // but turns an empty one into the identity of 9.
    if (r.has_table && !r.table.inq_is_empty())
        transform.set(r.table);
    else if (r.identity_table || transform.inq_no_entries() != entries)
        transform.reset(entries);
    layout_fixed = true;
    mark_stale();
}

// --- XML --------------------------------------------------------------------------

VXmlNode BodyCurve::write_to_xml(VXmlDoc& doc) const
{
    VXmlNode node(doc, "body_curve");
    node.add_property("constrained_points", constrained_points, doc);
    node.add_property("unit_distance_from_bone", unit_distance_from_bone);
    node.add_property("curve_valid", curve_valid);
    node.add_child(spline.write_to_xml(doc));
    node.add_child(params.write_to_xml(doc));
    // Despite the property's name these are the absolute knot positions, not the offsets: an
    // identity curve of 8 splines writes 0 to 8, not zeros. The reader hands them to transform.set
    // accordingly, so both sides must change together.
    node.add_property("offsets_1D", transform.inq_positions(), doc);
    return node;
}

bool BodyCurve::read_from_xml(const VXmlNode& node)
{
    Record r;
    // The record is taken whole, so the values that the node may lack start out as the curve's
    // own.
    r.unit_distance = unit_distance_from_bone;
    r.curve_valid = curve_valid;
    r.params = params;
    if (node.inq_child_exists("constrained_points") &&
        !node.inq_prop_val("constrained_points", &r.constrained_points)) {
        VWarn("BodyCurve::read_from_xml -- the constrained points cannot be read\n");
        return false;
    }
    // The results of these two reads are not tested, so a node without them is not refused. The
    // points, the spline and the knot table are stricter: when present they must be readable.
    node.inq_prop_val("unit_distance_from_bone", &r.unit_distance);
    node.inq_prop_val("curve_valid", &r.curve_valid);
    if (node.inq_child_exists("CubicSplineCurve2D")) {
        VXmlNode s = node.inq_child("CubicSplineCurve2D");
        if (!r.spline.read_from_xml(s)) {
            VWarn("BodyCurve::read_from_xml -- the spline cannot be read\n");
            return false;
        }
    }
    if (node.inq_child_exists("BodyCurveParams"))
        r.params.read_from_xml(node.inq_child("BodyCurveParams"));
    if (node.inq_child_exists("offsets_1D")) {
        r.has_table = true;
        if (!node.inq_prop_val("offsets_1D", &r.table)) {
            VWarn("BodyCurve::read_from_xml -- the knot table cannot be read\n");
            return false;
        }
    } else {
        // Without a stored table the XML form resets the transform even when the present one has
        // the right size, unlike the binary form.
        r.identity_table = true;
    }
    if (!accept_record(r, "BodyCurve::read_from_xml"))
        return false;
    take_record(r);
    return true;
}

// --- Vision file ------------------------------------------------------------------

bool BodyCurve::write_binary(VFile& file) const
{
    bool ok = file.write(constrained_points);
    // The write stands to the left of ok so that it runs even after an earlier one has failed; the
    // result is true only if all succeeded.
    ok = file.write(unit_distance_from_bone) && ok;
    ok = file.write(curve_valid) && ok;
    ok = spline.write(&file) && ok;
    ok = file.write(visibility) && ok;
    return params.write_binary(file) && ok;
}

bool BodyCurve::read_binary(VFile& file)
{
    Record r;
    r.params = params;
    r.has_visibility = true;
    // The reads must follow the order of write_binary, and the first failure stops the rest. That
    // form stores no knot table, so has_table stays false and the curve's transform is kept where
    // it fits.
    if (!file.read(&r.constrained_points) || !file.read(&r.unit_distance) || !file.read(&r.curve_valid) ||
        !r.spline.read(&file) || !file.read(&r.visibility) || !r.params.read_binary(file)) {
        VWarn("BodyCurve::read_binary -- the curve record is incomplete\n");
        return false;
    }
    if (!accept_record(r, "BodyCurve::read_binary"))
        return false;
    take_record(r);
    return true;
}

// --- Core stream ------------------------------------------------------------------

void BodyCurve::write_to_stream(ZWStream& stream) const
{
    constrained_points.write_to_stream(stream);
    // Stored in single precision, so a distance of 0.1 comes back as about 0.100000001. The reader
    // must also take a float here, or everything after it would be read from the wrong place.
    stream.put(static_cast<float>(unit_distance_from_bone));
    stream.put(curve_valid);
    spline.write_to_stream(stream);
    visibility.write_to_stream(stream);
    transform.write_to_stream(stream);
    params.write_to_stream(stream);
}

bool BodyCurve::read_from_stream(ZRStream& stream)
{
    Record r;
    r.params = params;
    r.has_visibility = true;
    r.has_table = true;
    // Every refusal leaves the stream failed, so that a reader of the set
    // around the curve stops too.
    auto fail = [&stream]() {
        stream.set_state(rstreamerr_bad_int);
        return false;
    };
    float unit = 0;
    if (!r.constrained_points.read_from_stream(stream) || !stream.get(&unit) || !stream.get(&r.curve_valid) ||
        !r.spline.read_from_stream(stream))
        return fail();
    // The outcome of this read is judged by the stream's state rather than by a return value.
    r.visibility.read_from_stream(stream);
    if (!stream.is_good())
        return fail();
    // Reading into a separate transform applies its vector check and leaves the curve's own table
    // alone until the whole record has been accepted.
    BodyCurveTransform table;
    if (!table.read_from_stream(stream) || !r.params.read_from_stream(stream))
        return fail();
    r.unit_distance = unit;
    r.table = table.inq_positions();
    if (!accept_record(r, "BodyCurve::read_from_stream"))
        return fail();
    take_record(r);
    return true;
}

}  // namespace BodySculpting
