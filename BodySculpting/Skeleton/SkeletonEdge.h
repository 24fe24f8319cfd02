// SkeletonEdge: a bone of a person's skeleton: a named, undirected planar
// graph edge from its from joint (vertex1) to its to joint (vertex2). An
// invalid bone is left out of bounds, bone lengths and skeleton matching.
// A bone made without joints answers its joint queries with null, unset
// points and false.
#pragma once

#include "HLXVisionLib/Base/VString.h"
#include "HLXVisionLib/Geometry/VLineSegment2D.h"
#include "HLXVisionLib/Graphs/VGraph2DEdge.h"

#include <vector>

class ZRStream;
class ZWStream;

namespace HLXVisionLib {
class VFile;
class VRect;
class VXmlDoc;
class VXmlNode;
}  // namespace HLXVisionLib

namespace BodySculpting {

class SkeletonVertex;

class SkeletonEdge : public HLXVisionLib::VGraph2DEdge
{
public:
    // No name, no joints, valid.
    SkeletonEdge() = default;
    // Valid, undirected, not processed.
    SkeletonEdge(const HLXVisionLib::VString& name, SkeletonVertex* from, SkeletonVertex* to);
    // The other bone's name only: no joints, valid.
    explicit SkeletonEdge(const SkeletonEdge* other);
    // One bone record (name, valid) between the two joints, read as
    // read_from_stream, read_binary and read_from_xml do.
    SkeletonEdge(ZRStream& stream, SkeletonVertex* from, SkeletonVertex* to);
    SkeletonEdge(HLXVisionLib::VFile& file, SkeletonVertex* from, SkeletonVertex* to);
    SkeletonEdge(const HLXVisionLib::VXmlNode& node, SkeletonVertex* from, SkeletonVertex* to);
    ~SkeletonEdge() override;

    void set_processed_flag(bool f) override { processed_flag = f; }
    bool inq_processed_flag() const override { return processed_flag; }

    const HLXVisionLib::VString& inq_name() const { return name; }
    void set_name(const HLXVisionLib::VString& n) { name = n; }

    SkeletonVertex* inq_skeleton_vertex1() const;
    SkeletonVertex* inq_skeleton_vertex2() const;
    HLXVisionLib::VPoint2D inq_vertex1_position() const;
    HLXVisionLib::VPoint2D inq_vertex2_position() const;
    // From the from joint to the to joint.
    HLXVisionLib::VLineSegment2D inq_line_segment() const;
    // The segment overlaps the rectangle.
    bool inq_in_image(const HLXVisionLib::VRect& rect) const;

    // The distinct joints of the bones in order of first appearance, each
    // bone's from joint before its to joint; and their indices.
    static std::vector<SkeletonVertex*> inq_vertices(const std::vector<SkeletonEdge*>& bones);
    static std::vector<int> inq_vertex_indices(const std::vector<SkeletonEdge*>& bones);

    // Predicates on the two joints' flags.
    void set_pinned();
    bool inq_pinned() const;
    bool inq_at_least_one_vertex_pinned() const;
    bool inq_moveable() const;
    bool inq_not_moveable() const;
    bool inq_one_vertex_moveable() const;
    // From joint from other's from joint, to joint from other's to joint.
    void copy_vertex_positions(const SkeletonEdge* other);

    // An elbow or knee folded below 50 degrees, seen from the upper bone
    // (the parent) or from the lower bone (the child).
    bool inq_acute_parent() const;
    bool inq_acute_child() const;

    // Records: name (string), valid (bool).
    void write_to_stream(ZWStream& stream) const;
    void write_binary(HLXVisionLib::VFile& file) const;
    // Element "skeleton_edge" with "name" and "valid".
    HLXVisionLib::VXmlNode write_to_xml(HLXVisionLib::VXmlDoc& doc) const;
    // Replace name and valid by one record; a failed stream read leaves the
    // stream failed, a failed file read gives false, and the bone keeps
    // what it had. An element without "valid" makes a valid bone.
    void read_from_stream(ZRStream& stream);
    bool read_binary(HLXVisionLib::VFile& file);
    bool read_from_xml(const HLXVisionLib::VXmlNode& node);

    HLXVisionLib::VString name;
    bool valid = true;
};

}  // namespace BodySculpting
