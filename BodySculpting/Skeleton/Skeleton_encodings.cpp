// The skeleton's three persistent forms: the big-endian core stream of the
// project files, the little-endian vision file and XML. All three write the
// joints, then per bone the names of its two joints and the bone record,
// then the scale estimate. The readers stop at the first record that fails
// and leave the skeleton empty; a bone naming a joint that was not read
// fails likewise. Storage grows with the records actually read, never with
// a count read from the input.
#include "BodySculpting/Skeleton/Skeleton.h"

#include "BodySculpting/Skeleton/SkeletonScaleEstimator.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/InputOutput/VFile.h"
#include "HLXVisionLib/InputOutput/VXmlDoc.h"
#include "HLXVisionLib/InputOutput/VXmlNode.h"
#include "ZLibrary/Core/ZRStream.h"
#include "ZLibrary/Core/ZWStream.h"

#include <QHash>
#include <QString>

using namespace HLXVisionLib;

namespace BodySculpting {

namespace {

// The first joint read under each name, as the name lookups find it.
class JointNames
{
public:
    void add(const VString& name, SkeletonVertex* v)
    {
        const QString key = name.to_q_string();
        // With joints read as "a", "b", "a", the third still joins the graph, but "a" keeps
        // meaning the first, so every bone naming "a" is attached there.
        if (!first.contains(key))
            first.insert(key, v);
    }
    // An unknown name gives null, which the readers treat as a failed record.
    SkeletonVertex* find(const VString& name) const { return first.value(name.to_q_string(), nullptr); }

private:
    // The pointers are borrowed: the map never deletes a joint, and it lives only as long as one
    // read.
    QHash<QString, SkeletonVertex*> first;
};

}  // namespace

// --- Core stream ------------------------------------------------------------------

void Skeleton::write_to_stream(ZWStream& stream) const
{
    // The count precedes the records because the stream has no end marker for a list; the reader
    // loops exactly this many times.
    stream.put(static_cast<int>(inq_no_vertices()));
    for (const SkeletonVertex* v : inq_vertices())
        v->write_to_stream(stream);
    stream.put(static_cast<int>(inq_no_edges()));
    for (const SkeletonEdge* e : inq_edges()) {
        // The ends are stored by name and ahead of the bone record, since the reader must find
        // both joints before it can construct the bone.
        stream.put_utf8(e->inq_skeleton_vertex1()->name.to_q_string());
        stream.put_utf8(e->inq_skeleton_vertex2()->name.to_q_string());
        e->write_to_stream(stream);
    }
    scale_estimate.write_to_stream(stream);
}

void Skeleton::read_from_stream(ZRStream& stream)
{
    clear();
    // The estimate is reset up front and assigned again only after everything has been read, so a
    // failure part way leaves the default one.
    scale_estimate = SkeletonScaleEstimate();
    JointNames names;
    int n = 0;
    if (!stream.get(&n)) {
        clear();
        return;
    }
    // A zero or negative count reads no joints and goes straight on to the bone count.
    for (int i = 0; i < n; ++i) {
        auto* v = new SkeletonVertex();
        v->read_from_stream(stream);
        // The joint's reader returns nothing, so the stream's state tells whether the record was
        // complete. The joint is not in the graph yet, so clear() cannot reach it and it is
        // deleted here.
        if (!stream.is_good()) {
            delete v;
            clear();
            return;
        }
        VGraph::add_vertex(v);
        // The name is registered after the read because the record supplies it.
        names.add(v->name, v);
    }
    int m = 0;
    if (!stream.get(&m)) {
        clear();
        return;
    }
    for (int i = 0; i < m; ++i) {
        QString from, to;
        if (!stream.get_utf8(&from) || !stream.get_utf8(&to)) {
            clear();
            return;
        }
        SkeletonVertex* a = names.find(VString(from));
        SkeletonVertex* b = names.find(VString(to));
        if (a == nullptr || b == nullptr) {
            VWarn("Skeleton::read_from_stream -- a bone names a joint that was not read\n");
            // The bytes themselves were read without error, so the stream is put into a failed
            // state by hand; this method returns nothing, and that state is how the caller learns
            // of the failure.
            stream.set_state(rstreamerr_bad_int);
            clear();
            return;
        }
        // The constructor consumes the bone record that follows the two names. The bone is
        // attached only once the stream is known to be good, so a failed one can simply be
        // deleted.
        auto* e = new SkeletonEdge(stream, a, b);
        if (!stream.is_good()) {
            delete e;
            clear();
            return;
        }
        attach_edge(e);
    }
    // Read into a local so that a partial estimate never reaches the skeleton.
    SkeletonScaleEstimate estimate;
    estimate.read_from_stream(stream);
    if (!stream.is_good()) {
        clear();
        return;
    }
    scale_estimate = estimate;
}

// --- Vision file ------------------------------------------------------------------

bool Skeleton::write_binary(VFile& file) const
{
    bool ok = file.write(static_cast<int>(inq_no_vertices()));
    for (const SkeletonVertex* v : inq_vertices())
        v->write_binary(file);
    // The write stands left of the && so that it runs even when an earlier one failed; the other
    // order would skip the count and shift everything after it.
    ok = file.write(static_cast<int>(inq_no_edges())) && ok;
    for (const SkeletonEdge* e : inq_edges()) {
        file.write(e->inq_skeleton_vertex1()->name);
        file.write(e->inq_skeleton_vertex2()->name);
        e->write_binary(file);
    }
    return scale_estimate.write_binary(file) && ok;
}

bool Skeleton::read_binary(VFile& file)
{
    clear();
    scale_estimate = SkeletonScaleEstimate();
    // Shared exit for every failure: it empties the skeleton and supplies the false to return.
    // Objects not yet in the graph must be deleted before it is called.
    auto fail = [this]() {
        clear();
        return false;
    };
    JointNames names;
    int n = 0;
    if (!file.read(&n))
        return fail();
    for (int i = 0; i < n; ++i) {
        auto* v = new SkeletonVertex();
        if (!v->read_binary(file)) {
            delete v;
            return fail();
        }
        VGraph::add_vertex(v);
        names.add(v->name, v);
    }
    int m = 0;
    if (!file.read(&m))
        return fail();
    for (int i = 0; i < m; ++i) {
        VString from, to;
        if (!file.read(&from) || !file.read(&to))
            return fail();
        SkeletonVertex* a = names.find(from);
        SkeletonVertex* b = names.find(to);
        if (a == nullptr || b == nullptr) {
            VWarn("Skeleton::read_binary -- a bone names a joint that was not read\n");
            return fail();
        }
        // Made with an empty name and then filled by read_binary, whose result can be tested,
        // which a reading constructor would not offer.
        auto* e = new SkeletonEdge(VString(), a, b);
        if (!e->read_binary(file)) {
            delete e;
            return fail();
        }
        attach_edge(e);
    }
    SkeletonScaleEstimate estimate;
    if (!estimate.read_binary(file))
        return fail();
    scale_estimate = estimate;
    return true;
}

// --- XML --------------------------------------------------------------------------

VXmlNode Skeleton::write_to_xml(VXmlDoc& doc) const
{
    VXmlNode node(doc, "skeleton");
    VXmlNode joints(doc, "skeleton_vertices");
    // The count is informative only: read_from_xml walks the child elements and does not consult
    // it.
    joints.add_property("no_vertices", static_cast<int>(inq_no_vertices()));
    for (const SkeletonVertex* v : inq_vertices())
        joints.add_child(v->write_to_xml(doc));
    VXmlNode bones(doc, "skeleton_edges");
    bones.add_property("no_edges", static_cast<int>(inq_no_edges()));
    for (const SkeletonEdge* e : inq_edges()) {
        VXmlNode b = e->write_to_xml(doc);
        // The joint names are added to the bone's own element, so one element holds both the
        // record and its ends.
        b.add_property("connect_from", e->inq_skeleton_vertex1()->name);
        b.add_property("connect_to", e->inq_skeleton_vertex2()->name);
        bones.add_child(b);
    }
    // The order of these three children matters, because the reader takes the first as the joints,
    // the second as the bones and the one after as the estimate, checking only the last by name.
    node.add_child(joints);
    node.add_child(bones);
    node.add_child(scale_estimate.write_to_xml(doc));
    return node;
}

bool Skeleton::read_from_xml(const VXmlNode& node)
{
    clear();
    scale_estimate = SkeletonScaleEstimate();
    auto fail = [this](const char* why) {
        VWarn("Skeleton::read_from_xml -- %s\n", why);
        clear();
        return false;
    };
    // Each step is taken only from a node that is not empty, so an empty or childless element ends
    // in the failure below.
    const VXmlNode joints = node.is_empty() ? VXmlNode() : node.inq_first_child();
    const VXmlNode bones = joints.is_empty() ? VXmlNode() : joints.inq_next_sibling();
    if (joints.is_empty() || bones.is_empty())
        return fail("the joint and bone lists are missing");
    JointNames names;
    for (VXmlNode c = joints.inq_first_child(); !c.is_empty(); c = c.inq_next_sibling()) {
        auto* v = new SkeletonVertex();
        if (!v->read_from_xml(c)) {
            delete v;
            return fail("a joint cannot be read");
        }
        VGraph::add_vertex(v);
        names.add(v->name, v);
    }
    // The joints must all be in the name map by now, since bones are resolved against it as they
    // are met.
    for (VXmlNode c = bones.inq_first_child(); !c.is_empty(); c = c.inq_next_sibling()) {
        VString from, to;
        c.inq_prop_val("connect_from", &from);
        c.inq_prop_val("connect_to", &to);
        SkeletonVertex* a = names.find(from);
        SkeletonVertex* b = names.find(to);
        if (a == nullptr || b == nullptr)
            return fail("a bone names a joint that was not read");
        attach_edge(new SkeletonEdge(c, a, b));
    }
    const VXmlNode stored = bones.inq_next_sibling();
    // The estimate is optional here, unlike in the other two forms. One that is present but
    // unreadable still fails the whole read.
    if (!stored.is_empty() && stored.inq_name() == VString("SkeletonScaleEstimate")) {
        SkeletonScaleEstimate estimate;
        if (!estimate.read_from_xml(stored))
            return fail("the scale estimate cannot be read");
        scale_estimate = estimate;
    } else {
        // Without a stored estimate one is fitted from the skeleton just read, so this has to come
        // after the last bone is attached. A temporary estimator serves, as each is made for one
        // fit.
        scale_estimate = SkeletonScaleEstimator().fit_scale(*this);
    }
    return true;
}

}  // namespace BodySculpting
