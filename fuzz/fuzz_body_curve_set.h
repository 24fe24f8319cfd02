// Feeds arbitrary bytes to the curve-set readers of a right-arm set (four
// curves of 15 segments on a standing person, positioned under a smooth
// prior): the first byte picks the core stream, the vision file (through a
// temporary file) or the XML form, the rest is the input. A refused input
// leaves every curve as built; an accepted one keeps the set's layout (four
// curves on their bones and sides, 15 segments, splines of 15 segments or
// none, tables of 16 entries), survives the positioner rebuilding the curves
// and the set's queries, and reads back from its own written form. Shared by
// the libFuzzer harness and the regression test over its corpus; any
// inconsistency aborts.
#pragma once

#include "BodySculpting/Curves/BodyCurve.h"
#include "BodySculpting/Curves/BodyCurveParams.h"
#include "BodySculpting/Curves/BodyCurveSet.h"
#include "BodySculpting/Curves/BodyCurveSetPositioner.h"
#include "BodySculpting/Skeleton/Skeleton.h"
#include "BodySculpting/Skeleton/SkeletonEdge.h"
#include "BodySculpting/Skeleton/SkeletonInitialiser.h"
#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Geometry/VCircle.h"
#include "HLXVisionLib/Geometry/VPoint2D.h"
#include "HLXVisionLib/Geometry/VPoint2DVec.h"
#include "HLXVisionLib/InputOutput/VFile.h"
#include "HLXVisionLib/InputOutput/VXmlDoc.h"
#include "HLXVisionLib/InputOutput/VXmlNode.h"
#include "HLXVisionLib/Models/VProbModelMVarGauss.h"
#include "ZLibrary/Core/ZData.h"
#include "ZLibrary/Core/ZRMemory.h"
#include "ZLibrary/Core/ZWMemory.h"
#include "fuzz/fuzz_support.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace fuzz_body_curve_set_detail {

using namespace BodySculpting;
using namespace HLXVisionLib;
using fuzz_support::check;

// The standing person's skeleton and a right-arm set positioned on it.
struct Scene {
    // The set's curves are built on edges of this skeleton and refer to them by pointer. Members
    // are destroyed in reverse order, so declaring the skeleton first keeps it alive until the set
    // is gone.
    Skeleton skeleton;
    std::unique_ptr<BodyCurveSet> set;
};

inline BodyCurveParams row(const char* bone, bool left, BodyCurveType type, double start, double end)
{
    BodyCurveParams p;
    p.bone_name = bone;
    p.left_of_bone = left;
    p.type = type;
    p.start_parameter = start;
    p.end_parameter = end;
    return p;
}

inline std::unique_ptr<Scene> make_scene()
{
    auto scene = std::make_unique<Scene>();
    const std::vector<VPoint2D> points = {
        {200, 100}, {200, 160}, {200, 200}, {250, 205}, {265, 290}, {275, 370}, {150, 205}, {135, 290},
        {125, 370}, {200, 380}, {232, 390}, {238, 510}, {242, 630}, {168, 390}, {162, 510}, {158, 630},
    };
    scene->skeleton = SkeletonInitialiser::make_skeleton_from_points(VPoint2DVec(points));
    scene->set = std::make_unique<BodyCurveSet>();
    // Checks compare curves with the built set index by index, so the order of these rows is part
    // of the layout.
    const std::vector<BodyCurveParams> rows = {
        row("right_lower_arm", true, end_only_perp, 0.1, 1.0),
        row("right_lower_arm", false, end_only_perp, 0.1, 1.0),
        row("right_upper_arm", true, start_only_perp, 0.1, 0.9),
        row("right_upper_arm", false, start_only_perp, 0.0, 0.9),
    };
    for (const BodyCurveParams& r : rows)
        scene->set->inq_curve_positioner()->add_curve(scene->skeleton.inq_edge(r.bone_name), r);
    for (BodyCurve* c : scene->set->inq_curves())
        c->set_unit_distance_from_bone_by_bone_length(c->inq_bone()->inq_length());
    // One variable per knot: 4 curves times the 16 knots of 15 segments gives 64. Variable a is
    // knot a % 16 of curve a / 16, so variable 35 is knot 3 of curve 2.
    VArray mean(64, 1), cov(64, 64);
    for (unsigned int a = 0; a < 64; ++a) {
        mean.inq_data_ptr()[a] = 1.0 + 0.1 * std::sin(0.3 * a);
        for (unsigned int b = 0; b < 64; ++b) {
            // Both sides are cast before subtracting, because unsigned 0 - 1 would wrap instead of
            // giving -1.
            const double d = static_cast<double>(a % 16) - static_cast<double>(b % 16);
            // Covariance falls off with knot distance and is halved between curves. A knot's
            // variance is 0.04 + 0.004 = 0.044, its neighbour on the same curve gets 0.04 *
            // exp(-1/18), about 0.038, and the same knot of another curve gets 0.022. The extra
            // 0.004 at equal knots keeps the matrix positive definite.
            cov.inq_data_ptr()[a * 64 + b] =
                (a / 16 == b / 16 ? 1.0 : 0.5) * (0.04 * std::exp(-d * d / 18.0) + (d == 0 ? 0.004 : 0.0));
        }
    }
    BodyCurveSetPositioner* p = scene->set->inq_curve_positioner();
    p->set_gaussian(VProbModelMVarGauss(mean, cov));
    // Copied before the constraint is placed below, so the original is taken from the
    // unconstrained prior.
    p->copy_gaussian_to_original();
    p->update_curve_set();
    // One constraint, so that the stored forms carry constrained points.
    p->set_image_point(scene->set->inq_curve(1)->inq_image_coords(VPoint2D(6.5, 1.4)), 1, 1, 2, nullptr);
    return scene;
}

inline const Scene& scene()
{
    // Built on the first call and shared by every later input. The const does not reach through
    // the unique_ptr to the set, so callers must copy the set before changing it.
    static const std::unique_ptr<Scene> s = make_scene();
    return *s;
}

// Every knot of every curve, and the curves' tables and bones.
inline void same_as_built(const BodyCurveSet& s)
{
    const BodyCurveSet& built = *scene().set;
    // Checked first, since the loop uses the same index on both sets.
    check(s.inq_no_curves() == built.inq_no_curves());
    for (unsigned int i = 0; i < s.inq_no_curves(); ++i) {
        const BodyCurve* a = s.inq_curve(i);
        const BodyCurve* b = built.inq_curve(i);
        // Bones are compared by address: copies of the set share the scene's skeleton, so a read
        // must leave each curve on the very same edge.
        check(a->inq_bone() == b->inq_bone() && a->params == b->params);
        check(a->spline.inq_no_segments() == b->spline.inq_no_segments());
        // The bound is inclusive because n segments have n + 1 knots: 15 segments are compared at
        // k = 0 to 15.
        for (unsigned int k = 0; k <= a->spline.inq_no_segments(); ++k) {
            const VPoint2D p = a->spline.inq_position(k), q = b->spline.inq_position(k);
            // Exact equality, with no tolerance, since a refused read must not have moved a curve
            // at all. A NaN coordinate fails too.
            check(p.x == q.x && p.y == q.y);
        }
        check(a->transform.inq_no_entries() == b->transform.inq_no_entries());
        check(a->constrained_points.inq_no_points() == b->constrained_points.inq_no_points());
    }
}

inline void keeps_layout(const BodyCurveSet& s)
{
    // Looser than same_as_built: an accepted input may bring its own knots, curve type and start
    // and end parameters, so just the structure is compared.
    const BodyCurveSet& built = *scene().set;
    check(s.inq_no_curves() == 4);
    for (unsigned int i = 0; i < 4; ++i) {
        const BodyCurve* a = s.inq_curve(i);
        const BodyCurve* b = built.inq_curve(i);
        check(a->inq_bone() == b->inq_bone());
        check(a->params.bone_name == b->params.bone_name && a->params.left_of_bone == b->params.left_of_bone);
        check(a->params.no_splines == 15);
        check(a->spline.inq_no_segments() == 0 || a->spline.inq_no_segments() == 15);
        check(a->transform.inq_no_entries() == 16);
    }
}

// What every accepted set must bear.
inline void query(BodyCurveSet& s)
{
    keeps_layout(s);
    // Everything that modifies works on this copy, so the caller can still write out the set
    // exactly as it was read.
    BodyCurveSet copy(s);
    keeps_layout(copy);
    // The results are dropped; these calls only have to get through whatever values the input put
    // into the curves.
    copy.inq_bezier_curve_points();
    copy.inq_constrained_positions();
    copy.inq_curve(VPoint2D(140, 300));
    copy.update_curves_from_splines(VCircle(VPoint2D(130, 300), 20.0));
    copy.update_curves_from_splines();
    BodyCurveSetPositioner* p = copy.inq_curve_positioner();
    p->initialise(1, false);
    p->update_curve_set();
    keeps_layout(copy);
    p->set_image_point(copy.inq_curve(2)->inq_image_coords(VPoint2D(7.5, 1.2)), 2, 1, 2, nullptr);
    p->set_image_point_local(copy.inq_curve(0)->inq_image_coords(VPoint2D(4.0, 1.5)), 0, nullptr, 10.0);
    copy.incorporate_curve_constraints();
    p->reset_curves();
    keeps_layout(copy);
}

inline void stream_form(const uint8_t* data, size_t size)
{
    BodyCurveSet s(*scene().set);
    const ZData bytes(data, static_cast<int>(size));
    ZRMemory in(bytes);
    const bool ok = s.read_from_stream(in);
    // The return value and the stream's state must tell the same story, for accepted and refused
    // input alike.
    check(ok == in.is_good());
    if (!ok) {
        same_as_built(s);
        return;
    }
    query(s);
    ZData again;
    {
        // The scope ends the writer before its buffer is read back.
        ZWMemory out(&again);
        s.write_to_stream(out);
    }
    BodyCurveSet t(*scene().set);
    ZRMemory back(again);
    check(t.read_from_stream(back));
    keeps_layout(t);
}

inline void file_form(const uint8_t* data, size_t size, const std::string& path)
{
    fuzz_support::write_file(path, data, size);
    BodyCurveSet s(*scene().set);
    bool ok = false;
    {
        // The scope closes the file before the same path is opened again for writing.
        VFile f(VString(path.c_str()), VFile::READ);
        // The flag follows the parity of the payload size, so inputs reach both settings without
        // spending a byte on it: 9 bytes pass true, 10 pass false.
        ok = s.read_binary(f, (size & 1) != 0);
    }
    if (!ok) {
        same_as_built(s);
        return;
    }
    query(s);
    {
        VFile f(VString(path.c_str()), VFile::WRITE);
        check(s.write_binary(f));
    }
    BodyCurveSet t(*scene().set);
    VFile f(VString(path.c_str()), VFile::READ);
    check(t.read_binary(f, true));
    keeps_layout(t);
}

inline void xml_form(const uint8_t* data, size_t size)
{
    VXmlDoc doc;
    // Bytes that do not parse as XML never reach the set's reader, so there is nothing to compare.
    if (!doc.load_data(data, size))
        return;
    BodyCurveSet s(*scene().set);
    if (!s.read_from_xml(doc.inq_root(), (size & 1) != 0)) {
        same_as_built(s);
        return;
    }
    query(s);
    VXmlDoc out;
    out.set_root(s.write_to_xml(out));
    BodyCurveSet t(*scene().set);
    check(t.read_from_xml(out.inq_root(), true));
    keeps_layout(t);
}

}  // namespace fuzz_body_curve_set_detail

inline void fuzz_body_curve_set_silence()
{
    qInstallMessageHandler(fuzz_support::quiet_messages);
}

inline void fuzz_body_curve_set_one(const uint8_t* data, size_t size, const std::string& path)
{
    // The selector byte must exist, and the cap of 1048576 bytes keeps the size within the int
    // that stream_form casts it to.
    if (size < 1 || size > (1u << 20))
        return;
    // A first byte of 7 gives 1 and so the file form. An input of one byte is valid and hands the
    // chosen form an empty payload.
    switch (data[0] % 3) {
    case 0:
        fuzz_body_curve_set_detail::stream_form(data + 1, size - 1);
        break;
    case 1:
        fuzz_body_curve_set_detail::file_form(data + 1, size - 1, path);
        break;
    default:
        fuzz_body_curve_set_detail::xml_form(data + 1, size - 1);
        break;
    }
}
