/*
 * Keeps a face's feature points, face result and female flag, and copies, maps and stores them.
 * Operations that change both points and rectangle release the lock in between, so a reader in
 * another thread can see new points beside an old rectangle. The stream readers gather a record in
 * local variables and commit it only when it is complete, whereas the XML reader applies each
 * property as it finds it.
 */
#include "BodySculpting/Model/BodyModelFace.h"

#include "BodySculpting/Skeleton/Skeleton.h"
#include "HLXVisionLib/Base/VMathFunctions.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/InputOutput/VXmlDoc.h"
#include "HLXVisionLib/InputOutput/VXmlNode.h"
#include "HLXVisionLib/Transforms/VTransform2DSim.h"
#include "ZLibrary/Core/ZRStream.h"
#include "ZLibrary/Core/ZWStream.h"

#include <QReadLocker>
#include <QWriteLocker>

#include <cmath>

using namespace HLXVisionLib;

namespace BodySculpting {

namespace {

// A point count the bytes left cannot hold is refused without reading on;
// the stream is marked failed like one that ran out.
bool failed(ZRStream& stream)
{
    // An error already recorded on the stream is kept; only a stream still good gets this one. The
    // constant false lets callers return the call directly.
    if (stream.is_good())
        stream.set_state(rstreamerr_too_large);
    return false;
}

}  // namespace

BodyModelFace::BodyModelFace(BodyModel* model) : owner(model) {}

BodyModelFace::BodyModelFace(const Skeleton* skeleton, BodyModel* model) : owner(model)
{
    set_face_rect_from_skeleton(skeleton);
}

BodyModelFace::BodyModelFace(const VXmlNode& node, BodyModel* model) : owner(model)
{
    read_from_xml(node);
}

// The points come through the getter, which holds the source's read lock while copying them. The
// lock itself is not copied: the new record gets its own.
BodyModelFace::BodyModelFace(const BodyModelFace& other)
    : owner(other.owner), feature_points(other.inq_feature_points()), female(other.female),
      face_result(other.face_result)
{
}

BodyModelFace::BodyModelFace(const BodyModelFace& other, BodyModel* model) : BodyModelFace(other)
{
    owner = model;
}

BodyModelFace& BodyModelFace::operator=(const BodyModelFace& other)
{
    if (this == &other)
        return *this;
    // The source's points first, under its read lock alone: holding the own
    // write lock meanwhile could deadlock against the reverse assignment.
    VPoint2DVec points = other.inq_feature_points();
    {
        QWriteLocker guard(&lock);
        feature_points = std::move(points);
    }
    female = other.female;
    // The owner is taken over too, so a record that is to stay with its own model needs set_owner
    // afterwards.
    owner = other.owner;
    face_result = other.face_result;
    return *this;
}

void BodyModelFace::set_face(const BodyModelFace* other)
{
    if (!other) {
        VWarn("BodyModelFace::set_face -- no face record given\n");
        return;
    }
    *this = *other;
}

VPoint2DVec BodyModelFace::inq_feature_points() const
{
    QReadLocker guard(&lock);
    return feature_points;
}

void BodyModelFace::set_feature_points(const VPoint2DVec& points)
{
    if (&points == &feature_points)
        return;
    QWriteLocker guard(&lock);
    feature_points = points;
}

void BodyModelFace::set_face_rect_from_skeleton(const Skeleton* skeleton)
{
    if (!skeleton || skeleton->inq_no_vertices() < 2) {
        VWarn("BodyModelFace::set_face_rect_from_skeleton -- the skeleton has no forehead and chin\n");
        return;
    }
    // The similarity sends the middle of the unit square's top edge to joint 0 and the middle of
    // its bottom edge to joint 1. A forehead at (100, 50) and a chin at (100, 130) thus give a
    // square of side 80 centred on (100, 90).
    const VTransform2DSim sim(VPoint2D(0.5, 0.0), VPoint2D(0.5, 1.0), skeleton->inq_vertex_position(0),
                              skeleton->inq_vertex_position(1));
    face_result.rect = sim.apply(VRect::unit_square_rect());
}

double BodyModelFace::flip_head()
{
    // An angle of 0.5 becomes about 3.64 and is brought back to about -2.64. The feature points
    // are not turned with it.
    face_result.rect.angle = VAngleMinusPiPi(face_result.rect.angle + 3.141592653589793);
    return face_result.rect.angle;
}

void BodyModelFace::rescale(double s)
{
    {
        QWriteLocker guard(&lock);
        feature_points *= s;
    }
    face_result.rect *= s;
}

void BodyModelFace::transform(const VTransform2DSim& sim)
{
    {
        QWriteLocker guard(&lock);
        // Reading and storing share one write lock; going through the getter and setter instead
        // could overwrite points that another thread set in between.
        feature_points = sim.apply(feature_points);
    }
    face_result.rect = sim.apply(face_result.rect);
}

VContour BodyModelFace::inq_face_boundary() const
{
    VContour boundary(true);
    // Held until the hull is built. Calling inq_feature_points in here would take the
    // non-recursive lock a second time, which can deadlock while a writer is waiting.
    QReadLocker guard(&lock);
    if (feature_points.inq_no_points() == 0)
        return boundary;
    const VContour dilated = feature_points.inq_convex_hull().inq_dilate(0.1 * face_result.rect.width);
    boundary.points = dilated.points;
    boundary.closed = dilated.closed;
    return boundary;
}

// --- Core stream -------------------------------------------------------------------

void BodyModelFace::write_to_stream(ZWStream& stream) const
{
    {
        QReadLocker guard(&lock);
        feature_points.write_to_stream(stream);
    }
    // read_from_stream expects this same order, so the two must change together.
    face_result.write_to_stream(stream);
    stream.put(female);
}

bool BodyModelFace::read_from_stream(ZRStream& stream)
{
    VPoint2DVec points;
    HLXFaceLib::VFaceResult result = face_result;
    bool is_female = false;
    // Reading stops at the first failure, and since only locals have been filled, the record still
    // holds its old values.
    if (!points.read_from_stream(stream) || !result.read_from_stream(stream) || !stream.get(&is_female)) {
        return failed(stream);
    }
    {
        QWriteLocker guard(&lock);
        feature_points = std::move(points);
    }
    face_result = result;
    female = is_female;
    return true;
}

bool BodyModelFace::read_from_stream_rect(ZRStream& stream)
{
    VPoint2DVec points;
    float yaw = 0.0f;
    VRect rect;
    bool is_female = false;
    if (!points.read_from_stream(stream) || !stream.get(&yaw)) {
        return failed(stream);
    }
    rect.read_from_stream(stream);
    // The result of the rectangle's reader is not used, so the stream's state has to tell whether
    // it ran short.
    if (!stream.is_good() || !stream.get(&is_female)) {
        return failed(stream);
    }
    {
        QWriteLocker guard(&lock);
        feature_points = std::move(points);
    }
    face_result.mean_yaw = yaw;
    face_result.rect = rect;
    female = is_female;
    return true;
}

// --- XML ----------------------------------------------------------------------------

VXmlNode BodyModelFace::write_to_xml(VXmlDoc& doc) const
{
    VXmlNode node(doc, "body_model_face");
    node.add_property("feature_points", inq_feature_points(), doc);
    node.add_property("face_yaw", inq_face_yaw());
    node.add_property("face_rect", face_result.rect, doc);
    node.add_property("female", female);
    return node;
}

bool BodyModelFace::read_from_xml(const VXmlNode& node)
{
    VPoint2DVec points;
    if (node.inq_prop_val("feature_points", &points))
        set_feature_points(points);
    double yaw = face_result.mean_yaw;
    if (node.inq_prop_val("face_yaw", &yaw))
        face_result.mean_yaw = yaw;
    VRect rect = face_result.rect;
    if (node.inq_prop_val("face_rect", &rect))
        face_result.rect = rect;
    bool is_female = female;
    if (node.inq_prop_val("female", &is_female))
        female = is_female;
    // True even when no property was found, so the result does not show whether anything was read.
    return true;
}

// --- Legacy binary ------------------------------------------------------------------

bool BodyModelFace::write_binary(VFile&) const
{
    return true;
}

bool BodyModelFace::read_binary(VFile&)
{
    return true;
}

}  // namespace BodySculpting
