/*
 * Keeps one back-to-front list of the bones of all persons and derives each body model's own bone
 * order from it. Changes go into the global list first; share then cuts out one person's range,
 * and set_individual_model_priorities hands the result to the models. After a step that alters the
 * list alone, such as flip_x or a stream read, the models keep their old shares until that
 * hand-out runs. A query on an empty list fills it and hands out the shares, so it can change the
 * models too. The readers load into a temporary order and replace the held one once it has passed
 * the check.
 */
#include "BodySculpting/Model/BodyModelsBonePriorities.h"

#include "BodySculpting/Model/BodyModel.h"
#include "BodySculpting/Model/BodyModels.h"
#include "BodySculpting/Project/BodyModelProject.h"
#include "BodySculpting/Skeleton/Skeleton.h"
#include "BodySculpting/Skeleton/SkeletonEdge.h"
#include "BodySculpting/Skeleton/SkeletonInitialiser.h"
#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Arrays/VArrayInt.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/InputOutput/VXmlNode.h"
#include "ZLibrary/Core/ZRStream.h"

#include <set>
#include <vector>

using HLXVisionLib::VArray;
using HLXVisionLib::VArrayInt;
using HLXVisionLib::VFile;
using HLXVisionLib::VPriority;
using HLXVisionLib::VXmlDoc;
using HLXVisionLib::VXmlNode;

namespace BodySculpting {

namespace {

// The limb pairs of the acute-joint moves: the upper bone, then the lower.
struct LimbPair {
    int upper;
    int lower;
};
// Indices within one person; force_acute adds the person's base to get global items.
const LimbPair k_limbs[] = {{4, 6}, {5, 7}, {11, 13}, {12, 14}};

// Rebuilds an order from a plain list, first entry back-most. The items pass through doubles
// because the order is built from a VArray; an empty list gives a default order instead.
VPriority order_of(const std::vector<int>& items)
{
    std::vector<double> values(items.begin(), items.end());
    return values.empty() ? VPriority() : VPriority(VArray(values));
}

unsigned int persons_of(const BodyModelProject* project)
{
    // A missing project counts as zero persons, so the loops bounded by this count never
    // dereference a null project.
    return project == nullptr ? 0u : project->inq_no_body_models();
}

}  // namespace

BodyModelsBonePriorities::BodyModelsBonePriorities(BodyModelProject* p) : project(p) {}

BodyModelsBonePriorities::BodyModelsBonePriorities(const BodyModelsBonePriorities& other, BodyModelProject* p)
    : order(other.order), project(p)
{
}

BodyModelsBonePriorities& BodyModelsBonePriorities::operator=(const BodyModelsBonePriorities& other)
{
    order = other.order;
    return *this;
}

void BodyModelsBonePriorities::initialise_spines_to_back(bool force)
{
    if (force || !inq_is_initialised())
        initialise_order();
    else
        add_missing_persons();
    set_individual_model_priorities();
}

void BodyModelsBonePriorities::add_missing_persons()
{
    // Bones per person, the stride of the item numbers: with 15 bones, person 2 owns items 30 to
    // 44.
    const int bones = static_cast<int>(SkeletonInitialiser::inq_no_bones());
    const unsigned int n = persons_of(project);
    std::vector<int> items = order.inq_order();
    const std::set<int> held(items.begin(), items.end());
    std::vector<unsigned int> added;
    for (unsigned int i = 0; i < n; ++i) {
        const int first = static_cast<int>(i) * bones;
        bool any = false;
        // One held bone is enough to count the person as present. A person with some bones missing
        // is therefore not completed here; share later gives that person an empty order.
        for (int b = 0; b < bones && !any; ++b)
            any = held.count(first + b) > 0;
        if (any)
            continue;
        for (int b = 0; b < bones; ++b)
            items.push_back(first + b);
        added.push_back(i);
    }
    if (added.empty())
        return;
    // The longer list has to be in place before the spines move, since send_to_back works on items
    // the order holds. With person 0 held and person 1 added, items 15 to 29 go in front, then a
    // spine of index 8 moves item 23 to position 0.
    order = order_of(items);
    for (unsigned int i : added) {
        const int spine = project->inq_body_model(i)->inq_skeleton()->inq_edge_index("spine");
        if (spine >= 0)
            order.send_to_back(spine + static_cast<int>(i) * bones);
    }
}

void BodyModelsBonePriorities::initialise_order()
{
    const int bones = static_cast<int>(SkeletonInitialiser::inq_no_bones());
    const unsigned int n = persons_of(project);
    // Without persons this leaves zero items, so the order still counts as uninitialised and a
    // later query tries again.
    order.initialise(static_cast<int>(n) * bones);
    for (unsigned int i = 0; i < n; ++i) {
        const int spine = project->inq_body_model(i)->inq_skeleton()->inq_edge_index("spine");
        // Each spine goes behind those sent before it, which is why the last person's ends up at
        // position 0. A skeleton without a spine edge gives a negative index and is skipped.
        if (spine >= 0)
            order.send_to_back(spine + static_cast<int>(i) * bones);
    }
}

void BodyModelsBonePriorities::set_individual_model_priorities()
{
    // Has to come before the hand-out: an empty order would give every model an empty share.
    if (!inq_is_initialised())
        initialise_order();
    if (project == nullptr)
        return;
    for (unsigned int i = 0; i < project->inq_no_body_models(); ++i)
        project->inq_body_model(i)->set_bone_priorities(share(static_cast<int>(i)));
    // Warped models have a count of their own, hence the second loop; warped model i gets the same
    // share as original i.
    for (unsigned int i = 0; i < project->inq_no_warped_body_models(); ++i)
        project->inq_warped_body_model(i)->set_bone_priorities(share(static_cast<int>(i)));
}

VPriority BodyModelsBonePriorities::share(int person) const
{
    const int bones = static_cast<int>(SkeletonInitialiser::inq_no_bones());
    // Both bounds are inclusive: person 1 with 15 bones asks for items 15 to 29, which come back
    // as 0 to 14.
    VPriority sub = order.inq_subset(person * bones, (person + 1) * bones - 1);
    if (sub.inq_no_items() == 0)
        return sub;
    // A stored or handed-in order may lack some of a person's bones; a
    // share that is not every bone once would leave a bone without a place.
    std::vector<bool> seen(static_cast<size_t>(bones), false);
    // The right count together with no repeat proves that each bone occurs once. Fifteen items
    // with bone 3 twice have the right count but fail on the second 3.
    bool whole = sub.inq_no_items() == bones;
    for (int b : sub.inq_order()) {
        whole = whole && !seen[static_cast<size_t>(b)];
        seen[static_cast<size_t>(b)] = true;
    }
    if (!whole) {
        VWarn("BodyModelsBonePriorities::inq -- the order does not hold every bone of person %d once\n", person);
        return VPriority();
    }
    return sub;
}

VPriority BodyModelsBonePriorities::inq()
{
    // Filling the order also sends every model its share, which is why this query is not const.
    if (!inq_is_initialised())
        initialise_spines_to_back(false);
    return order;
}

VPriority BodyModelsBonePriorities::inq(int person)
{
    // Tested first, because share turns the index straight into an item range: -1 would ask for
    // items -15 to -1.
    if (person < 0) {
        VWarn("BodyModelsBonePriorities::inq -- invalid person index %d\n", person);
        return VPriority();
    }
    if (!inq_is_initialised())
        initialise_spines_to_back(false);
    return share(person);
}

void BodyModelsBonePriorities::set(const VPriority& priorities, bool parents_to_children)
{
    order = priorities;
    // The acute moves work on the global order, so they must precede the hand-out below; otherwise
    // the models would receive places from before the moves.
    if (parents_to_children)
        force_acute_parents_same_priority_as_children();
    else
        force_acute_children_same_priority_as_parents();
    set_individual_model_priorities();
}

void BodyModelsBonePriorities::force_acute_parents_same_priority_as_children()
{
    force_acute(true);
}

void BodyModelsBonePriorities::force_acute_children_same_priority_as_parents()
{
    force_acute(false);
}

void BodyModelsBonePriorities::force_acute(bool parents)
{
    for (unsigned int i = 0; i < persons_of(project); ++i) {
        const std::vector<SkeletonEdge*> edges = project->inq_body_model(i)->inq_skeleton()->inq_edges();
        const int e = static_cast<int>(edges.size());
        // First global item of this person. With 15 edges, person 1 has base 15, so the pair 4 and
        // 6 becomes items 19 and 21.
        const int base = static_cast<int>(i) * e;
        // The tested bones (upper or lower) rise with the pairs: edge order.
        for (const LimbPair& limb : k_limbs) {
            if (limb.lower >= e)
                continue;
            const int moved = base + (parents ? limb.upper : limb.lower);
            const int target = base + (parents ? limb.lower : limb.upper);
            // The flag is read from the bone that would move: the upper one's parent joint or the
            // lower one's child joint.
            if (!(parents ? edges[limb.upper]->inq_acute_parent() : edges[limb.lower]->inq_acute_child()))
                continue;
            // An order that lacks either bone (one not set since the person
            // came) keeps its places.
            const int place = order.inq_priority(target);
            // The target's place is looked up for each pair afresh, since an earlier move may have
            // shifted it. A negative place means that the order lacks the bone.
            if (place >= 0 && order.inq_priority(moved) >= 0)
                order.set(moved, place);
        }
    }
}

void BodyModelsBonePriorities::flip_x()
{
    const VArrayInt flipped = SkeletonInitialiser::inq_flipped_bone_order();
    const int bones = static_cast<int>(SkeletonInitialiser::inq_no_bones());
    std::vector<int> items = order.inq_order();
    for (int& item : items)
        if (item >= 0)
            item = (item / bones) * bones + flipped.inq(item % bones);
    // Items are renamed where they stand, so a mirrored bone takes over the depth its counterpart
    // had.
    order = order_of(items);
}

bool BodyModelsBonePriorities::inq_is_valid_order(const VPriority& priorities)
{
    std::set<int> seen;
    // The insertion fails on an item already seen, so 3, 0, 3 is refused at its second 3. Gaps and
    // items beyond the last person pass, and so does an empty order.
    for (int item : priorities.inq_order())
        if (item < 0 || !seen.insert(item).second)
            return false;
    return true;
}

void BodyModelsBonePriorities::write_to_stream(ZWStream& stream) const
{
    order.write_to_stream(stream);
}

bool BodyModelsBonePriorities::read_from_stream(ZRStream& stream)
{
    // Reading into a temporary keeps the held order intact when the stream fails or the check
    // refuses the items.
    VPriority read;
    read.read_from_stream(stream);
    if (!stream.is_good())
        return false;
    if (!inq_is_valid_order(read)) {
        VWarn("BodyModelsBonePriorities::read_from_stream -- the stored order repeats an item or holds a "
              "negative one\n");
        // Marks the stream itself as failed, so a caller that looks at its state and not at the
        // return value still notices the refusal.
        stream.set_state(rstreamerr_bad_int);
        return false;
    }
    order = read;
    return true;
}

bool BodyModelsBonePriorities::write(VFile* file) const
{
    return order.write(file);
}

bool BodyModelsBonePriorities::read(VFile* file)
{
    VPriority read;
    if (!read.read(file))
        return false;
    if (!inq_is_valid_order(read)) {
        VWarn("BodyModelsBonePriorities::read -- the stored order repeats an item or holds a negative one\n");
        return false;
    }
    order = read;
    // Unlike the stream and XML readers, this one passes the new order on to the models at once;
    // an empty stored order is initialised on the way.
    set_individual_model_priorities();
    return true;
}

VXmlNode BodyModelsBonePriorities::write_to_xml(VXmlDoc& doc) const
{
    return order.write_to_xml(doc);
}

bool BodyModelsBonePriorities::read_from_xml(const VXmlNode& node)
{
    VPriority read;
    // Nothing readable in the node is not an error: the order stays and the result is true. False
    // is kept for an order that was read and refused.
    if (!read.read_from_xml(node))
        return true;
    if (!inq_is_valid_order(read)) {
        VWarn("BodyModelsBonePriorities::read_from_xml -- the stored order repeats an item or holds a negative "
              "one\n");
        return false;
    }
    order = read;
    return true;
}

}  // namespace BodySculpting
