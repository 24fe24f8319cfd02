/*
 * Moves a joint's name, flags and position to and from three record forms, and hands out the base
 * vertex's edges as skeleton bones. The stream and file forms carry no field labels, so each
 * writer's order must match its reader's; the XML form looks fields up by property name. Those two
 * sequential readers gather a whole record in locals before assigning any field. The record
 * constructors run the same readers on a default joint and drop the result, so a failed read
 * leaves the defaults.
 */
#include "BodySculpting/Skeleton/SkeletonVertex.h"

#include "BodySculpting/Skeleton/SkeletonEdge.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/InputOutput/VFile.h"
#include "HLXVisionLib/InputOutput/VXmlDoc.h"
#include "HLXVisionLib/InputOutput/VXmlNode.h"
#include "ZLibrary/Core/ZRStream.h"
#include "ZLibrary/Core/ZWStream.h"

using namespace HLXVisionLib;

namespace BodySculpting {

SkeletonVertex::SkeletonVertex(const VString& n, const VPoint2D& p) : VGraph2DVertex(p), name(n)
{
    pinned_flag = p.set_flag;
}

SkeletonVertex::SkeletonVertex(const SkeletonVertex* other)
{
    // A null source leaves the default joint: unpinned, moveable and without a name.
    if (other == nullptr)
        return;
    name = other->name;
    pinned_flag = other->pinned_flag;
    moveable_flag = other->moveable_flag;
    position = other->position;
}

SkeletonVertex::SkeletonVertex(ZRStream& stream)
{
    read_from_stream(stream);
}

SkeletonVertex::SkeletonVertex(VFile& file)
{
    read_binary(file);
}

SkeletonVertex::SkeletonVertex(const VXmlNode& node)
{
    read_from_xml(node);
}

SkeletonVertex::~SkeletonVertex() = default;

SkeletonEdge* SkeletonVertex::inq_skeleton_edge(unsigned int i) const
{
    if (i >= edges.size()) {
        VWarn("SkeletonVertex::inq_skeleton_edge -- index is out of range\n");
        return nullptr;
    }
    // The cast is unchecked, so every edge attached to a joint has to be a SkeletonEdge.
    return static_cast<SkeletonEdge*>(edges[i]);
}

std::vector<SkeletonEdge*> SkeletonVertex::inq_skeleton_edges() const
{
    std::vector<SkeletonEdge*> out;
    out.reserve(edges.size());
    for (VGraphEdge* e : edges)
        out.push_back(static_cast<SkeletonEdge*>(e));
    return out;
}

bool SkeletonVertex::inq_at_least_one_edge_valid() const
{
    // A joint without bones gives false.
    for (VGraphEdge* e : edges)
        if (static_cast<SkeletonEdge*>(e)->valid)
            return true;
    return false;
}

void SkeletonVertex::write_to_stream(ZWStream& stream) const
{
    stream.put_utf8(name.to_q_string());
    stream.put(pinned_flag);
    stream.put(moveable_flag);
    // Floats between 1024 and 2048 lie about 0.00012 apart, so a coordinate in that range can
    // shift by up to half that over a round trip.
    stream.put(static_cast<float>(position.x));
    stream.put(static_cast<float>(position.y));
    stream.put(position.set_flag);
}

void SkeletonVertex::write_binary(VFile& file) const
{
    file.write(name);
    file.write(pinned_flag);
    file.write(moveable_flag);
    file.write(position);
}

VXmlNode SkeletonVertex::write_to_xml(VXmlDoc& doc) const
{
    VXmlNode node(doc, "skeleton_vertex");
    node.add_property("name", name);
    node.add_property("pinned_flag", pinned_flag);
    node.add_property("moveable_flag", moveable_flag);
    node.add_property("position", position);
    return node;
}

void SkeletonVertex::read_from_stream(ZRStream& stream)
{
    QString n;
    bool pinned = false, moveable = false, set = false;
    float x = 0.0f, y = 0.0f;
    // The chain stops at the first failed get, before any member is touched.
    if (!stream.get_utf8(&n) || !stream.get(&pinned) || !stream.get(&moveable) || !stream.get(&x) ||
        !stream.get(&y) || !stream.get(&set))
        return;
    name = VString(n);
    pinned_flag = pinned;
    moveable_flag = moveable;
    position = VPoint2D(x, y, set);
}

bool SkeletonVertex::read_binary(VFile& file)
{
    VString n;
    bool pinned = false, moveable = false;
    VPoint2D p;
    if (!file.read(&n) || !file.read(&pinned) || !file.read(&moveable) || !file.read(&p))
        return false;
    name = n;
    pinned_flag = pinned;
    moveable_flag = moveable;
    position = p;
    return true;
}

bool SkeletonVertex::read_from_xml(const VXmlNode& node)
{
    VPoint2D p;
    // The position is tested first because it alone can refuse the element, and nothing has been
    // changed by then.
    if (!node.inq_prop_val("position", &p)) {
        VWarn("SkeletonVertex::read_from_xml -- the joint has no position\n");
        return false;
    }
    VString n;
    node.inq_prop_val("name", &n);
    name = n;
    // The flags are read straight into the members, which is how an absent property keeps the old
    // value; the name goes through a local and is replaced regardless.
    node.inq_prop_val("pinned_flag", &pinned_flag);
    node.inq_prop_val("moveable_flag", &moveable_flag);
    position = p;
    return true;
}

}  // namespace BodySculpting
