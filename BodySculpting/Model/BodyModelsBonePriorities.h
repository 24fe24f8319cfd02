// BodyModelsBonePriorities: the depth order of every bone of every person of
// a project, from the back-most (position 0) to the front-most. The item of
// bone b of person p is p x 15 + b (bones in the standard order, persons in
// the order of the project's original models).
//
// The order is initialised when it holds an item. The first query on an
// empty order, and set_individual_model_priorities, initialise it with every
// bone in item order in front of all spines, the last person's spine
// back-most. set_individual_model_priorities then hands each person its
// share of the order (its items renumbered 0 to 14, in their relative
// order), to its original and to its warped model; initialise_spines_to_back,
// set and read end with it. flip_x, assignment, the acute-joint moves and the
// stream and XML readers change the global order only.
//
// Stored forms: the project stream (int32 count, then the int32 items, back
// to front), the vision file (the same, little-endian) and XML (element
// "priorities" with the integer list "indices"). A stored order with a
// negative or a repeated item is refused with a warning; the order stays as
// it was.
//
// The project is not owned; without one the order covers no person. Used by
// one thread at a time.
#pragma once

#include "HLXVisionLib/Graphs/VPriority.h"

class ZRStream;
class ZWStream;

namespace HLXVisionLib {
class VFile;
class VXmlDoc;
class VXmlNode;
}  // namespace HLXVisionLib

namespace BodySculpting {

class BodyModelProject;

class BodyModelsBonePriorities
{
public:
    explicit BodyModelsBonePriorities(BodyModelProject* project = nullptr);
    // The order of other; the given project.
    BodyModelsBonePriorities(const BodyModelsBonePriorities& other, BodyModelProject* project);
    // Copies the order only; the project stays.
    BodyModelsBonePriorities& operator=(const BodyModelsBonePriorities& other);

    BodyModelProject* inq_project() const { return project; }
    void set_project(BodyModelProject* p) { project = p; }

    bool inq_is_initialised() const { return order.inq_no_items() > 0; }
    // The order as held, without initialising it.
    const HLXVisionLib::VPriority& inq_order() const { return order; }

    // When force is set or the order is empty: items 0 .. N x 15 - 1 for the
    // N original models, then each person's spine, in person order, sent to
    // the back. Otherwise every person the order holds none of the bones of
    // (one added since) takes the place the initial order gives a last
    // person: its bones in front of all in item order, its spine back-most.
    // In every case set_individual_model_priorities follows.
    void initialise_spines_to_back(bool force);
    // Person i's share of the order becomes the bone order of original model
    // i and of warped model i. A person that the order does not cover gets
    // an empty order (after the warning of VPriority::inq_subset), and so
    // does one whose share is not each of its 15 bones once (with a
    // warning).
    void set_individual_model_priorities();
    // The global order; initialised first when empty.
    HLXVisionLib::VPriority inq();
    // Person's share, its items 0 to 14; initialised first when empty. A
    // negative person warns and gives an empty order; so does a share that
    // is not every bone of the person once.
    HLXVisionLib::VPriority inq(int person);
    // The given order becomes the global order; then the acute upper limbs
    // join their lower limbs (parents_to_children) or the lower limbs their
    // upper limbs, and every person gets its share.
    void set(const HLXVisionLib::VPriority& priorities, bool parents_to_children);
    // For each person, each of the upper arms and legs (bones 4, 5, 11, 12)
    // that bends acutely at its parent joint moves to the place of its lower
    // limb (6, 7, 13, 14).
    void force_acute_parents_same_priority_as_children();
    // For each person, each lower arm and leg that bends acutely at its
    // child joint moves to the place of its upper limb.
    void force_acute_children_same_priority_as_parents();
    // Every item p x 15 + b becomes p x 15 + the mirror bone of b, at the
    // same place. The persons' own orders are not touched.
    void flip_x();

    void write_to_stream(ZWStream& stream) const;
    // A refused order leaves the stream failed.
    bool read_from_stream(ZRStream& stream);
    bool write(HLXVisionLib::VFile* file) const;
    // Ends with set_individual_model_priorities.
    bool read(HLXVisionLib::VFile* file);
    HLXVisionLib::VXmlNode write_to_xml(HLXVisionLib::VXmlDoc& doc) const;
    // True unless the stored order is refused; a missing "indices" leaves
    // the order as it was.
    bool read_from_xml(const HLXVisionLib::VXmlNode& node);

    // Every item non-negative and none twice.
    static bool inq_is_valid_order(const HLXVisionLib::VPriority& priorities);

private:
    // The items of person's bones, renumbered 0 to 14; empty unless it is
    // each bone once.
    HLXVisionLib::VPriority share(int person) const;
    // Items 0 .. N x 15 - 1 for the N original models, each person's spine
    // then sent to the back in person order.
    void initialise_order();
    // Places the persons the order holds no bone of, as above.
    void add_missing_persons();
    // Moves bone `moved` of every person to the place of bone `target` when
    // the test holds for the tested bone.
    void force_acute(bool parents);

    HLXVisionLib::VPriority order;
    BodyModelProject* project = nullptr;
};

}  // namespace BodySculpting
