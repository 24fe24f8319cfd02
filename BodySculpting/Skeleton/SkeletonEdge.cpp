/*
 * Implements a bone as a thin link between two joints, with queries on them, a folded-limb test
 * and three record encodings. The bone itself holds a name and a valid flag; positions and the
 * pinned and moveable flags live in the joints, so a change made through one bone is seen at once
 * by its neighbours at a shared joint. The folded-limb tests find neighbouring bones through the
 * joints' edge lists, so those lists must be filled before the tests are asked. Records leave the
 * joints out, so whoever reads one supplies them.
 */
#include "BodySculpting/Skeleton/SkeletonEdge.h"

#include "BodySculpting/Skeleton/SkeletonVertex.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Geometry/VRect.h"
#include "HLXVisionLib/InputOutput/VFile.h"
#include "HLXVisionLib/InputOutput/VXmlDoc.h"
#include "HLXVisionLib/InputOutput/VXmlNode.h"
#include "ZLibrary/Core/ZRStream.h"
#include "ZLibrary/Core/ZWStream.h"

#include <algorithm>

using namespace HLXVisionLib;

namespace BodySculpting {

namespace {

// An elbow or knee counts as folded below this angle.
constexpr double acute_limit_degrees = 50.0;
constexpr double pi = 3.141592653589793;

// The largest of the angles, in degrees, is below the limit; false when
// there is none.
bool largest_below_limit(const std::vector<double>& radians)
{
    // max_element returns the end iterator for an empty list, which must not be dereferenced.
    if (radians.empty())
        return false;
    const double largest = *std::max_element(radians.begin(), radians.end());
    return largest * 180.0 / pi < acute_limit_degrees;
}

}  // namespace

SkeletonEdge::SkeletonEdge(const VString& n, SkeletonVertex* from, SkeletonVertex* to)
    : VGraph2DEdge(from, to, false), name(n)
{
}

SkeletonEdge::SkeletonEdge(const SkeletonEdge* other)
{
    if (other != nullptr)
        name = other->name;
}

SkeletonEdge::SkeletonEdge(ZRStream& stream, SkeletonVertex* from, SkeletonVertex* to)
    : VGraph2DEdge(from, to, false)
{
    read_from_stream(stream);
}

SkeletonEdge::SkeletonEdge(VFile& file, SkeletonVertex* from, SkeletonVertex* to) : VGraph2DEdge(from, to, false)
{
    // A constructor cannot pass on the result, so after a failed read the bone simply stays
    // unnamed and valid.
    read_binary(file);
}

SkeletonEdge::SkeletonEdge(const VXmlNode& node, SkeletonVertex* from, SkeletonVertex* to)
    : VGraph2DEdge(from, to, false)
{
    read_from_xml(node);
}

SkeletonEdge::~SkeletonEdge() = default;

SkeletonVertex* SkeletonEdge::inq_skeleton_vertex1() const
{
    return static_cast<SkeletonVertex*>(vertex1);
}

SkeletonVertex* SkeletonEdge::inq_skeleton_vertex2() const
{
    return static_cast<SkeletonVertex*>(vertex2);
}

VPoint2D SkeletonEdge::inq_vertex1_position() const
{
    return vertex1 != nullptr ? inq_skeleton_vertex1()->position : VPoint2D();
}

VPoint2D SkeletonEdge::inq_vertex2_position() const
{
    return vertex2 != nullptr ? inq_skeleton_vertex2()->position : VPoint2D();
}

VLineSegment2D SkeletonEdge::inq_line_segment() const
{
    return VLineSegment2D(inq_vertex1_position(), inq_vertex2_position());
}

bool SkeletonEdge::inq_in_image(const VRect& rect) const
{
    return inq_line_segment().inq_overlaps(rect);
}

// Bones A-B and B-C give A, B, C: the shared joint is kept at its first place. Null bones and
// missing joints are skipped, so the result holds no null pointers.
std::vector<SkeletonVertex*> SkeletonEdge::inq_vertices(const std::vector<SkeletonEdge*>& bones)
{
    std::vector<SkeletonVertex*> out;
    auto add = [&out](SkeletonVertex* v) {
        if (v != nullptr && std::find(out.begin(), out.end(), v) == out.end())
            out.push_back(v);
    };
    for (const SkeletonEdge* b : bones) {
        if (b == nullptr)
            continue;
        add(b->inq_skeleton_vertex1());
        add(b->inq_skeleton_vertex2());
    }
    return out;
}

std::vector<int> SkeletonEdge::inq_vertex_indices(const std::vector<SkeletonEdge*>& bones)
{
    std::vector<int> out;
    for (const SkeletonVertex* v : inq_vertices(bones))
        out.push_back(static_cast<int>(v->index));
    return out;
}

// Neighbours are affected too: pinning A-B and then C-D also makes a bone B-C answer true to
// inq_pinned.
void SkeletonEdge::set_pinned()
{
    if (vertex1 != nullptr)
        inq_skeleton_vertex1()->pinned_flag = true;
    if (vertex2 != nullptr)
        inq_skeleton_vertex2()->pinned_flag = true;
}

bool SkeletonEdge::inq_pinned() const
{
    return vertex1 != nullptr && vertex2 != nullptr && inq_skeleton_vertex1()->pinned_flag &&
           inq_skeleton_vertex2()->pinned_flag;
}

bool SkeletonEdge::inq_at_least_one_vertex_pinned() const
{
    return (vertex1 != nullptr && inq_skeleton_vertex1()->pinned_flag) ||
           (vertex2 != nullptr && inq_skeleton_vertex2()->pinned_flag);
}

bool SkeletonEdge::inq_moveable() const
{
    return vertex1 != nullptr && vertex2 != nullptr && inq_skeleton_vertex1()->moveable_flag &&
           inq_skeleton_vertex2()->moveable_flag;
}

// Not the negation of inq_moveable. With both joints present, exactly one of inq_moveable,
// inq_not_moveable and inq_one_vertex_moveable is true; with a joint missing, all three are false.
bool SkeletonEdge::inq_not_moveable() const
{
    return vertex1 != nullptr && vertex2 != nullptr && !inq_skeleton_vertex1()->moveable_flag &&
           !inq_skeleton_vertex2()->moveable_flag;
}

bool SkeletonEdge::inq_one_vertex_moveable() const
{
    return vertex1 != nullptr && vertex2 != nullptr &&
           inq_skeleton_vertex1()->moveable_flag != inq_skeleton_vertex2()->moveable_flag;
}

void SkeletonEdge::copy_vertex_positions(const SkeletonEdge* other)
{
    // All four joints are checked before the first write, so a bone never ends up with just one
    // end moved.
    if (other == nullptr || vertex1 == nullptr || vertex2 == nullptr || other->vertex1 == nullptr ||
        other->vertex2 == nullptr) {
        VWarn("SkeletonEdge::copy_vertex_positions -- a bone has no joints\n");
        return;
    }
    inq_skeleton_vertex1()->position = other->inq_skeleton_vertex1()->position;
    inq_skeleton_vertex2()->position = other->inq_skeleton_vertex2()->position;
}

bool SkeletonEdge::inq_acute_parent() const
{
    if (name == VString("spine") || vertex1 == nullptr || vertex2 == nullptr)
        return false;
    // The next bone is the first other one registered with the to joint, so the order of
    // registration decides when several meet there.
    const SkeletonEdge* next = nullptr;
    for (VGraphEdge* e : vertex2->edges)
        if (e != this) {
            next = static_cast<const SkeletonEdge*>(e);
            break;
        }
    // The next bone must end the limb: its to joint may carry no further bone.
    if (next == nullptr || next->vertex2 == nullptr || next->vertex2->edges.size() > 1)
        return false;
    // The two angle lists are judged separately and one folded list is enough. Largest angles of
    // 40 and 60 degrees give true, where a single maximum over both would give false.
    return largest_below_limit(inq_angles_to_next_vertices(true)) ||
           largest_below_limit(inq_angles_to_next_vertices(false));
}

bool SkeletonEdge::inq_acute_child() const
{
    // Only a bone whose to joint carries no other bone can be the lower part of a folded limb.
    if (vertex1 == nullptr || vertex2 == nullptr || vertex2->edges.size() > 1)
        return false;
    return largest_below_limit(inq_angles_to_prev_vertices(true)) ||
           largest_below_limit(inq_angles_to_prev_vertices(false));
}

void SkeletonEdge::write_to_stream(ZWStream& stream) const
{
    stream.put_utf8(name.to_q_string());
    stream.put(valid);
}

void SkeletonEdge::write_binary(VFile& file) const
{
    file.write(name);
    file.write(valid);
}

VXmlNode SkeletonEdge::write_to_xml(VXmlDoc& doc) const
{
    VXmlNode node(doc, "skeleton_edge");
    node.add_property("name", name);
    node.add_property("valid", valid);
    return node;
}

void SkeletonEdge::read_from_stream(ZRStream& stream)
{
    QString n;
    bool v = false;
    // Reads in the order write_to_stream puts the fields, into locals, so a record cut after the
    // name cannot pair a new name with the old flag.
    if (!stream.get_utf8(&n) || !stream.get(&v))
        return;
    name = VString(n);
    valid = v;
}

bool SkeletonEdge::read_binary(VFile& file)
{
    VString n;
    bool v = false;
    if (!file.read(&n) || !file.read(&v))
        return false;
    name = n;
    valid = v;
    return true;
}

bool SkeletonEdge::read_from_xml(const VXmlNode& node)
{
    VString n;
    node.inq_prop_val("name", &n);
    name = n;
    // This starting value is what an element without the property ends up with, hence true here,
    // while the false in the other two readers is never stored.
    bool v = true;
    node.inq_prop_val("valid", &v);
    valid = v;
    return true;
}

}  // namespace BodySculpting
