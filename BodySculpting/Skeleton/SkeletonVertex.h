// SkeletonVertex: a joint of a person's skeleton: a named planar graph
// vertex whose position is in image pixels (y downwards). A pinned joint's
// position is an observation (the user, the face markup or the pose
// detector placed it) that the positioner keeps; the moveable flag marks
// the twelve limb joints of the standard skeleton.
#pragma once

#include "HLXVisionLib/Base/VString.h"
#include "HLXVisionLib/Graphs/VGraph2DVertex.h"

#include <vector>

class ZRStream;
class ZWStream;

namespace HLXVisionLib {
class VFile;
class VXmlDoc;
class VXmlNode;
}  // namespace HLXVisionLib

namespace BodySculpting {

class SkeletonEdge;

class SkeletonVertex : public HLXVisionLib::VGraph2DVertex
{
public:
    // Name "", not pinned, moveable, at (0, 0) not set.
    SkeletonVertex() = default;
    // Pinned exactly when the position is set; moveable.
    SkeletonVertex(const HLXVisionLib::VString& name, const HLXVisionLib::VPoint2D& position);
    // Name, both flags and the position of other; no bones.
    explicit SkeletonVertex(const SkeletonVertex* other);
    // One joint record read from the stream, the file or the element (see
    // read_from_stream, read_binary, read_from_xml).
    explicit SkeletonVertex(ZRStream& stream);
    explicit SkeletonVertex(HLXVisionLib::VFile& file);
    explicit SkeletonVertex(const HLXVisionLib::VXmlNode& node);
    ~SkeletonVertex() override;

    const HLXVisionLib::VString& inq_name() const { return name; }
    void set_name(const HLXVisionLib::VString& n) { name = n; }

    // Bone i of the joint's own list; out of range warns and gives null.
    SkeletonEdge* inq_skeleton_edge(unsigned int i) const;
    // The joint's bones in the order they were attached.
    std::vector<SkeletonEdge*> inq_skeleton_edges() const;
    bool inq_at_least_one_edge_valid() const;

    // Records: name (string), pinned flag, moveable flag (bools), position.
    // The stream form narrows x and y to single precision (float, float,
    // then the set flag as a bool); the file form keeps doubles.
    void write_to_stream(ZWStream& stream) const;
    void write_binary(HLXVisionLib::VFile& file) const;
    // Element "skeleton_vertex": "name", "pinned_flag", "moveable_flag" and
    // the point "position".
    HLXVisionLib::VXmlNode write_to_xml(HLXVisionLib::VXmlDoc& doc) const;
    // Replace the joint's fields by one record. On a failed read the
    // stream is left failed (the file reader returns false) and the joint
    // keeps what it had. An element lacking "pinned_flag" or
    // "moveable_flag" keeps that flag as it was; one lacking "position_x"
    // or "position_y" refuses the record (false). A missing
    // "position_set_flag" reads as set.
    void read_from_stream(ZRStream& stream);
    bool read_binary(HLXVisionLib::VFile& file);
    bool read_from_xml(const HLXVisionLib::VXmlNode& node);

    HLXVisionLib::VString name;
    bool pinned_flag = false;
    bool moveable_flag = true;
};

}  // namespace BodySculpting
