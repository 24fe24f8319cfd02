// BodyModelFace: the face of one body model: the face finder's result (the
// rotated face rectangle and, in its sixth stored real, the face yaw), the
// face feature points in original image coordinates, and whether the person
// is a woman, which selects the female curve statistics.
//
// Only the feature points are guarded, by a non-recursive read-write lock:
// readers (inq_feature_points, write_to_stream, write_to_xml,
// inq_face_boundary) take it for reading, writers (set_feature_points,
// assignment, the stream and XML readers, rescale, transform) for writing.
// The face result and the female flag are not guarded. Assignment copies the
// source's points before it locks its own, so two records may even be
// assigned to each other from two threads without a deadlock.
//
// Three forms: the stream form of the current face object (points, face
// result, female flag), the older stream form that is only read (points,
// yaw, rectangle, female flag) and the XML element "body_model_face". The
// legacy binary project has no face: its two operations do nothing.
#pragma once

#include "HLXFaceLib/Detection/VFaceResult.h"
#include "HLXVisionLib/Geometry/VContour.h"
#include "HLXVisionLib/Geometry/VPoint2DVec.h"
#include "HLXVisionLib/Geometry/VRect.h"

#include <QReadWriteLock>

class ZRStream;
class ZWStream;

namespace HLXVisionLib {
class VFile;
class VTransform2DSim;
class VXmlDoc;
class VXmlNode;
}  // namespace HLXVisionLib

namespace BodySculpting {

class BodyModel;
class Skeleton;

class BodyModelFace
{
public:
    // No feature points, the default face result, female.
    explicit BodyModelFace(BodyModel* owner = nullptr);
    // As above, then the face rectangle from the skeleton's forehead and
    // chin (set_face_rect_from_skeleton).
    BodyModelFace(const Skeleton* skeleton, BodyModel* owner);
    // As the first, then read_from_xml.
    BodyModelFace(const HLXVisionLib::VXmlNode& node, BodyModel* owner);
    // A copy with the source's owner.
    BodyModelFace(const BodyModelFace& other);
    // A copy with the given owner.
    BodyModelFace(const BodyModelFace& other, BodyModel* owner);
    // Points, female flag, owner and the whole face result; assigning a
    // record to itself changes nothing.
    BodyModelFace& operator=(const BodyModelFace& other);
    // The same operation; a null source warns and changes nothing.
    void set_face(const BodyModelFace* other);

    BodyModel* inq_owner() const { return owner; }
    void set_owner(BodyModel* model) { owner = model; }

    // A copy, taken under the read lock.
    HLXVisionLib::VPoint2DVec inq_feature_points() const;
    void set_feature_points(const HLXVisionLib::VPoint2DVec& points);

    const HLXVisionLib::VRect& inq_face_rect() const { return face_result.rect; }
    void set_face_rect(const HLXVisionLib::VRect& rect) { face_result.rect = rect; }
    // The square whose top edge is centred on joint 0 (forehead) and bottom
    // edge on joint 1 (chin), turned with the face bone. A skeleton without
    // both joints warns and leaves the rectangle.
    void set_face_rect_from_skeleton(const Skeleton* skeleton);

    // The face result's sixth stored real.
    double inq_face_yaw() const { return face_result.mean_yaw; }
    void set_face_yaw(const double& yaw) { face_result.mean_yaw = yaw; }

    const HLXFaceLib::VFaceResult& inq_face_result() const { return face_result; }
    // Replaces the whole face result; feature points and female flag stay.
    void set_face(const HLXFaceLib::VFaceResult& result) { face_result = result; }

    bool inq_female() const { return female; }
    void set_female(bool flag) { female = flag; }

    // Turns the rectangle half round: angle + pi brought into [-pi, pi];
    // returns the new angle.
    double flip_head();
    // Feature points and rectangle (size and centre) times s.
    void rescale(double s);
    // Feature points and rectangle mapped by the similarity.
    void transform(const HLXVisionLib::VTransform2DSim& sim);

    // The convex hull of the feature points dilated by a tenth of the face
    // rectangle's width; an empty closed contour without feature points.
    // Fewer than three points have no hull: then the empty open contour of
    // the hull itself.
    HLXVisionLib::VContour inq_face_boundary() const;

    // Points (count, then float x, float y, flag byte per point), the face
    // result's stream form, the female flag byte.
    void write_to_stream(ZWStream& stream) const;
    // A record cut short, or a point count that is negative or larger than
    // the bytes left can hold, leaves the stream failed, the record
    // unchanged and gives false.
    bool read_from_stream(ZRStream& stream);
    // The older form: points, the yaw as a float, the rectangle, the female
    // flag byte; the rest of the face result keeps its values. Failure as
    // read_from_stream.
    bool read_from_stream_rect(ZRStream& stream);

    // Element "body_model_face" with "feature_points", "face_yaw",
    // "face_rect" and "female".
    HLXVisionLib::VXmlNode write_to_xml(HLXVisionLib::VXmlDoc& doc) const;
    // Each of the four properties that is present and readable; the others
    // keep their values. True.
    bool read_from_xml(const HLXVisionLib::VXmlNode& node);

    // The legacy binary project holds no face: nothing is written or read.
    bool write_binary(HLXVisionLib::VFile& file) const;
    bool read_binary(HLXVisionLib::VFile& file);

private:
    BodyModel* owner = nullptr;
    HLXVisionLib::VPoint2DVec feature_points;
    bool female = true;
    HLXFaceLib::VFaceResult face_result;
    mutable QReadWriteLock lock{QReadWriteLock::NonRecursive};
};

}  // namespace BodySculpting
