// The body model's stored forms (core stream, vision file, XML) and its
// curve-statistics stream. Every reader reads into a scratch model whose
// curve sets the curve table has built on the skeleton read, and hands the
// result over only when everything read fits.
#include "BodySculpting/Model/BodyModel.h"

#include "BodySculpting/Curves/BodyCurve.h"
#include "BodySculpting/Curves/BodyCurveSet.h"
#include "BodySculpting/Curves/BodyCurveSetComputeStats.h"
#include "BodySculpting/Curves/BodyCurveSetPositioner.h"
#include "BodySculpting/Model/BodyModelFace.h"
#include "BodySculpting/Model/Bulges.h"
#include "BodySculpting/Model/HandsFeet.h"
#include "BodySculpting/Project/BodyModelStreamRead.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/InputOutput/VFile.h"
#include "HLXVisionLib/InputOutput/VXmlDoc.h"
#include "HLXVisionLib/InputOutput/VXmlNode.h"
#include "HLXVisionLib/Models/VProbModelMVarGauss.h"
#include "ZLibrary/Core/ZException.h"
#include "ZLibrary/Core/ZFileLocation.h"
#include "ZLibrary/Core/ZRFile.h"
#include "ZLibrary/Core/ZRStream.h"
#include "ZLibrary/Core/ZWStream.h"

#include <memory>
#include <new>
#include <utility>
#include <vector>

using HLXVisionLib::VFile;
using HLXVisionLib::VPoint2D;
using HLXVisionLib::VPriority;
using HLXVisionLib::VProbModelMVarGauss;
using HLXVisionLib::VString;
using HLXVisionLib::VXmlDoc;
using HLXVisionLib::VXmlNode;

namespace BodySculpting {

namespace {

// The number of sets the curve table builds: no stored model holds more.
constexpr int table_set_count = BodyModel::s_no_table_curve_sets;

// A model being read: the skeleton read, then the table's sets on it. The
// pose rules of the table read the target's belly button and bone order,
// as they would when the sets are built in place.
struct BodyModelRead {
    // The scratch model shares the target's project and starts with its belly button and bone
    // order. The skeleton and the curve sets come later, through adopt_read_skeleton.
    explicit BodyModelRead(const BodyModel& target) : model(target.inq_project())
    {
        model.set_belly_button(target.inq_belly_button(), target.inq_belly_button().set_flag);
        model.set_bone_priorities(target.inq_bone_priorities());
    }
    BodyModel model;
};

}  // namespace

// --- Scratch reads --------------------------------------------------------------------

bool BodyModel::adopt_read_skeleton(BodyModel& scratch, Skeleton& read, const char* reader)
{
    // Tested before the move, so a refused skeleton stays with the caller and the scratch model is
    // not touched.
    if (!inq_is_standard_skeleton(read)) {
        VWarn("BodyModel::%s -- the stored skeleton is not the standard one\n", reader);
        return false;
    }
    // The move has to come before build_table_sets, which works on the scratch model's own
    // skeleton.
    scratch.skeleton = std::move(read);
    Sets sets = scratch.build_table_sets();
    // Exactly the table's number is needed, not just some sets: the readers index curve_sets up to
    // a stored count that was checked against table_set_count alone.
    if (sets.size() != static_cast<size_t>(table_set_count)) {
        // The built sets belong to this function until take_sets receives them, so a failed build
        // has to free them here.
        delete_sets(sets);
        VWarn("BodyModel::%s -- no curve sets can be built on the stored skeleton\n", reader);
        return false;
    }
    scratch.take_sets(sets);
    return true;
}

// Guards the indexing of curve_sets in the three readers. Zero and table_set_count itself pass; a
// negative count or one above the table's is refused. If the table builds 5 sets, 0 to 5 pass and
// 6 fails.
bool BodyModel::set_count_fits(int n, const char* reader)
{
    if (n < 0 || n > table_set_count) {
        VWarn("BodyModel::%s -- %d curve sets stored, a model holds at most %d\n", reader, n, table_set_count);
        return false;
    }
    return true;
}

// Hands over the skeleton and the curve sets and nothing else. Belly button, bone order, face,
// bulges and hands and feet are left to the caller, because the stored forms differ in which of
// them they hold.
void BodyModel::take_read(BodyModel& scratch)
{
    skeleton = std::move(scratch.skeleton);
    Sets sets;
    // The swap leaves the scratch model with an empty list, so the two models never list the same
    // set pointers and the scratch model's end cannot affect the sets handed over.
    sets.swap(scratch.curve_sets);
    take_sets(sets);
}

// --- Core stream -----------------------------------------------------------------------

void BodyModel::write_to_stream(ZWStream& stream) const
{
    // The values carry no tags here, so their order is the format: skeleton, set count, sets,
    // belly button, bone order. read_from_stream takes them in the same order, and a change to one
    // needs the same change to the other.
    skeleton.write_to_stream(stream);
    stream.put(static_cast<int>(curve_sets.size()));
    for (const BodyCurveSet* set : curve_sets)
        set->write_to_stream(stream);
    belly_button.write_to_stream(stream);
    bone_priorities.write_to_stream(stream);
}

// Fewer sets than the table builds may be stored. With a table of 5 and a stored count of 3, sets
// 0 to 2 are read, sets 3 and 4 stay as the table built them, and stored_curve_sets reports 3.
bool BodyModel::read_from_stream(ZRStream& stream, int* stored_curve_sets)
{
    // Cleared first, so that every failing return leaves the caller with 0 and not an old count.
    if (stored_curve_sets)
        *stored_curve_sets = 0;
    BodyModelRead r(*this);
    Skeleton s;
    s.read_from_stream(stream);
    if (!stream.is_good()) {
        VWarn("BodyModel::read_from_stream -- the skeleton cannot be read\n");
        return false;
    }
    if (!adopt_read_skeleton(r.model, s, "read_from_stream")) {
        // The bytes were read without error, so the stream still counts as good. Setting the state
        // lets a caller that looks only at the stream see the refusal too.
        stream.set_state(rstreamerr_bad_int);
        return false;
    }
    int n = 0;
    if (!stream.get(&n)) {
        VWarn("BodyModel::read_from_stream -- the curve-set count cannot be read\n");
        return false;
    }
    if (!set_count_fits(n, "read_from_stream")) {
        stream.set_state(rstreamerr_too_large);
        return false;
    }
    // A set can fail through its return value or through the stream's state, so both are tested
    // after each one.
    for (int i = 0; i < n; ++i)
        if (!r.model.curve_sets[static_cast<size_t>(i)]->read_from_stream(stream) || !stream.is_good()) {
            VWarn("BodyModel::read_from_stream -- curve set %d cannot be read\n", i);
            // An error the stream already carries is kept, as it tells more about the cause than
            // the general one set here.
            if (stream.is_good())
                stream.set_state(rstreamerr_bad_int);
            return false;
        }
    VPoint2D bb;
    bb.read_from_stream(stream);
    VPriority order;
    if (stream.is_good())
        order.read_from_stream(stream);
    if (!stream.is_good()) {
        VWarn("BodyModel::read_from_stream -- the belly button or the bone order cannot be read\n");
        return false;
    }
    // Checked against the scratch model because the order must suit the skeleton just read; this
    // model still holds its old one.
    if (!r.model.bone_order_fits(order)) {
        VWarn("BodyModel::read_from_stream -- the stored bone order is not an order of the bones\n");
        stream.set_state(rstreamerr_bad_int);
        return false;
    }
    // The first change to this model. Every failing return lies above, so a failed read leaves the
    // model as it was.
    take_read(r.model);
    belly_button = bb;
    bone_priorities = order;
    if (stored_curve_sets)
        *stored_curve_sets = n;
    return true;
}

// --- Vision file -------------------------------------------------------------------------

bool BodyModel::write_binary(VFile& file) const
{
    // The call stands before "&& ok" so that each part is still written after an earlier failure,
    // while one failure keeps the result false. Belly button and bone order are not part of this
    // form.
    bool ok = skeleton.write_binary(file);
    ok = file.write(static_cast<int>(curve_sets.size())) && ok;
    for (const BodyCurveSet* set : curve_sets)
        ok = set->write_binary(file) && ok;
    return ok;
}

bool BodyModel::read_binary(VFile& file, bool from_splines)
{
    return read_binary(file, nullptr, nullptr, from_splines);
}

// The first statistics argument is unnamed and ignored. The second may be null, and then the sets
// are read without any statistics step.
bool BodyModel::read_binary(VFile& file, BodyCurveSetComputeStats*, BodyCurveSetComputeStats* stats,
                            bool from_splines)
{
    BodyModelRead r(*this);
    Skeleton s;
    if (!s.read_binary(file)) {
        VWarn("BodyModel::read_binary -- the skeleton cannot be read\n");
        return false;
    }
    if (!adopt_read_skeleton(r.model, s, "read_binary"))
        return false;
    int n = 0;
    if (!file.read(&n)) {
        VWarn("BodyModel::read_binary -- the curve-set count cannot be read\n");
        return false;
    }
    if (!set_count_fits(n, "read_binary"))
        return false;
    // Runs while the scratch model still holds the curves built by the table; the loop below then
    // reads the stored curves into those sets.
    if (stats != nullptr)
        r.model.compute_curve_stats(stats);
    for (int i = 0; i < n; ++i)
        if (!r.model.curve_sets[static_cast<size_t>(i)]->read_binary(file, from_splines)) {
            VWarn("BodyModel::read_binary -- curve set %d cannot be read\n", i);
            return false;
        }
    // Covers all sets of the scratch model, including those past the stored count.
    if (stats != nullptr && stats->inq_initialised())
        for (BodyCurveSet* set : r.model.curve_sets)
            set->inq_curve_positioner()->update_curve_set();
    // Belly button and bone order keep this model's present values, since the file has neither.
    take_read(r.model);
    return true;
}

// --- XML -----------------------------------------------------------------------------------

VXmlNode BodyModel::write_to_xml(VXmlDoc& doc) const
{
    // read_from_xml expects the skeleton as first child and the curve sets as its next sibling, so
    // nothing may be added before or between them. It finds the other children by name, whatever
    // their order.
    VXmlNode node(doc, "body_model");
    node.add_child(skeleton.write_to_xml(doc));
    VXmlNode sets(doc, "curve_sets");
    sets.add_property("no_curve_sets", static_cast<int>(curve_sets.size()));
    for (const BodyCurveSet* set : curve_sets)
        sets.add_child(set->write_to_xml(doc));
    node.add_child(sets);
    VXmlNode bb(doc, "belly_button");
    bb.add_property("", belly_button);
    node.add_child(bb);
    // Face, bulges and hands and feet are written only when the model has them; the reader has a
    // rule for each one that is missing.
    if (face != nullptr)
        node.add_child(face->write_to_xml(doc));
    if (bulges != nullptr)
        node.add_child(bulges->write_to_xml(doc));
    if (hands_feet != nullptr)
        node.add_child(hands_feet->write_to_xml(doc));
    return node;
}

bool BodyModel::read_from_xml(const VXmlNode& node, bool from_splines)
{
    return read_from_xml(node, nullptr, nullptr, from_splines);
}

// Skeleton and curve sets are required; the other elements may be missing, but one that is present
// and unreadable fails the whole read. New parts are held in locals until the end, so a failure
// leaves this model unchanged.
bool BodyModel::read_from_xml(const VXmlNode& node, BodyCurveSetComputeStats*, BodyCurveSetComputeStats* stats,
                              bool from_splines)
{
    const VXmlNode first = node.is_empty() ? VXmlNode() : node.inq_first_child();
    if (first.is_empty() || !(first.inq_name() == VString("skeleton"))) {
        VWarn("BodyModel::read_from_xml -- the element holds no skeleton\n");
        return false;
    }
    BodyModelRead r(*this);
    Skeleton s;
    if (!s.read_from_xml(first)) {
        VWarn("BodyModel::read_from_xml -- the skeleton cannot be read\n");
        return false;
    }
    if (!adopt_read_skeleton(r.model, s, "read_from_xml"))
        return false;

    const VXmlNode sets = first.inq_next_sibling();
    if (sets.is_empty() || !(sets.inq_name() == VString("curve_sets"))) {
        VWarn("BodyModel::read_from_xml -- the element holds no curve sets\n");
        return false;
    }
    // The property may be absent. When present it gives an early refusal of a bad count; the loop
    // below goes by the child elements themselves.
    int stored = 0;
    if (sets.inq_prop_val("no_curve_sets", &stored) && !set_count_fits(stored, "read_from_xml"))
        return false;
    if (stats != nullptr)
        r.model.compute_curve_stats(stats);
    int i = 0;
    for (VXmlNode c = sets.inq_first_child(); !c.is_empty(); c = c.inq_next_sibling(), ++i) {
        // Tested before the index is used. With a table of 5, a sixth child has i = 5, so 6 is
        // refused before curve_sets[5] is touched.
        if (!set_count_fits(i + 1, "read_from_xml"))
            return false;
        if (!r.model.curve_sets[static_cast<size_t>(i)]->read_from_xml(c, from_splines)) {
            VWarn("BodyModel::read_from_xml -- curve set %d cannot be read\n", i);
            return false;
        }
    }
    if (stats != nullptr && stats->inq_initialised())
        r.model.incorporate_curve_constraints();

    // Starts from the present value, which therefore stays when the element is missing.
    VPoint2D bb = belly_button;
    if (node.inq_child_exists("belly_button")) {
        if (!node.inq_child("belly_button").inq_prop_val("", &bb)) {
            VWarn("BodyModel::read_from_xml -- the belly button cannot be read\n");
            return false;
        }
    }
    // Owned by this model and not by the scratch one, which ends with this function. The
    // unique_ptr frees the record on an early return.
    std::unique_ptr<BodyModelFace> new_face(new BodyModelFace(this));
    if (node.inq_child_exists("body_model_face")) {
        if (!new_face->read_from_xml(node.inq_child("body_model_face"))) {
            VWarn("BodyModel::read_from_xml -- the face record cannot be read\n");
            return false;
        }
    } else {
        if (face != nullptr)
            *new_face = *face;
        // Set again after the assignment, so the owner is this model whatever the assignment
        // copied.
        new_face->set_owner(this);
        // Uses the scratch model's skeleton, because this model's own is still the old one until
        // take_read.
        new_face->set_face_rect_from_skeleton(&r.model.skeleton);
    }
    // Stays null when no bulges are stored, and the present ones are then kept.
    std::unique_ptr<Bulges> new_bulges;
    if (node.inq_child_exists("bulges")) {
        new_bulges.reset(new Bulges());
        if (!new_bulges->read_from_xml(node.inq_child("bulges"))) {
            VWarn("BodyModel::read_from_xml -- the bulges cannot be read\n");
            return false;
        }
    }
    std::unique_ptr<HandsFeet> new_hands_feet;
    if (node.inq_child_exists("hands_feet")) {
        // Reads into a copy of the present record, so a failed read does not leave that record
        // half changed.
        new_hands_feet.reset(hands_feet != nullptr ? new HandsFeet(*hands_feet) : new HandsFeet());
        if (!new_hands_feet->read_from_xml(node.inq_child("hands_feet"))) {
            VWarn("BodyModel::read_from_xml -- the hands and feet cannot be read\n");
            return false;
        }
    }

    // From here on there is no failing return. The face is always replaced, while bulges and hands
    // and feet are replaced only if the element held them.
    take_read(r.model);
    belly_button = bb;
    delete face;
    face = new_face.release();
    if (new_bulges) {
        delete bulges;
        bulges = new_bulges.release();
    }
    if (new_hands_feet) {
        delete hands_feet;
        hands_feet = new_hands_feet.release();
    }
    return true;
}

// --- Curve statistics ----------------------------------------------------------------------

void BodyModel::update_after_init_curve_stats(bool from_splines)
{
    // The curves have to follow their splines before the positioners are initialised from the
    // sets.
    if (from_splines)
        update_curves_from_splines();
    for (BodyCurveSet* set : curve_sets) {
        set->inq_curve_positioner()->initialise(1, false);
        set->inq_curve_positioner()->update_curve_set();
    }
}

// Saves each curve's points, spline and transform, runs the usual initialisation, then puts the
// saved values back. The positioners end up set up while the curves stay as read.
void BodyModel::update_after_read_curve_stats()
{
    // Laying the curves out again under the prior would move every read
    // curve a little (the stored splines are single precision), and again on
    // every later read.
    struct Stored {
        // Not owned. The initialisation in between must keep the same curve objects, or putting
        // the values back would write through a dead pointer.
        BodyCurve* curve;
        HLXVisionLib::VPoint2DVec constrained_points;
        HLXVisionLib::VCubicSplineCurve2D spline;
        BodyCurveTransform transform;
    };
    std::vector<Stored> stored;
    for (BodyCurveSet* set : curve_sets)
        for (BodyCurve* c : set->inq_curves())
            stored.push_back({c, c->constrained_points, c->spline, c->transform});
    update_after_init_curve_stats(true);
    for (Stored& s : stored) {
        s.curve->constrained_points = std::move(s.constrained_points);
        s.curve->spline = std::move(s.spline);
        s.curve->transform = std::move(s.transform);
    }
}

// True only when there is at least one set and every set's positioner has a Gaussian with
// dimensions; a single set without one makes it false.
bool BodyModel::inq_has_curve_stats() const
{
    if (curve_sets.empty())
        return false;
    for (const BodyCurveSet* set : curve_sets)
        if (set->inq_curve_positioner()->inq_gaussian().inq_no_dims() == 0)
            return false;
    return true;
}

// Writes the original Gaussian of each positioner, not the current one, and no count. The reader
// takes one per set of its own model, so both sides need the same number of sets.
void BodyModel::write_curve_stats_to_stream(ZWStream& stream) const
{
    for (const BodyCurveSet* set : curve_sets)
        set->inq_curve_positioner()->inq_original_gaussian().write_to_stream(stream);
}

// Works in two passes, checking everything before setting anything, so a misfit in a later set
// does not leave earlier ones changed. Entries without dimensions are skipped and those sets keep
// what they have.
bool BodyModel::s_take_stored_curve_stats(const std::vector<BodyCurveSet*>& sets,
                                          const std::vector<VProbModelMVarGauss>& read, const char* reader)
{
    for (size_t i = 0; i < sets.size() && i < read.size(); ++i) {
        if (read[i].inq_no_dims() == 0)
            continue;
        const unsigned int n = static_cast<unsigned int>(sets[i]->inq_no_spline_positions());
        // A set with 12 spline positions takes a Gaussian of 12 dimensions and refuses one of 10.
        // Infinite or NaN values in the mean or covariance are refused as well.
        if (read[i].inq_no_dims() != n || !read[i].inq_mean().inq_is_finite() ||
            !read[i].inq_full_covariance().inq_is_finite()) {
            VWarn("%s -- the statistics of set %u do not fit its %u positions\n", reader, static_cast<unsigned int>(i),
                  n);
            return false;
        }
    }
    for (size_t i = 0; i < sets.size() && i < read.size(); ++i) {
        if (read[i].inq_no_dims() == 0)
            continue;
        // Copying to the original keeps the two alike, so write_curve_stats_to_stream gives back
        // what was read.
        sets[i]->inq_curve_positioner()->set_gaussian(read[i]);
        sets[i]->inq_curve_positioner()->copy_gaussian_to_original();
    }
    return true;
}

// Needs the curve sets to be in place already, as their number decides how many Gaussians are
// read. All are read before the first is taken over.
bool BodyModel::read_curve_stats_from_stream(ZRStream& stream)
{
    std::vector<VProbModelMVarGauss> read(curve_sets.size());
    for (size_t i = 0; i < curve_sets.size(); ++i) {
        read[i].read_from_stream(stream);
        if (!stream.is_good()) {
            VWarn("BodyModel::read_curve_stats_from_stream -- the statistics of set %u cannot be read\n",
                  static_cast<unsigned int>(i));
            return false;
        }
    }
    if (!s_take_stored_curve_stats(curve_sets, read, "BodyModel::read_curve_stats_from_stream")) {
        stream.set_state(rstreamerr_bad_int);
        return false;
    }
    // If even one set is still without statistics, the Gaussians read are kept but the positioners
    // are not initialised here.
    if (inq_has_curve_stats())
        update_after_read_curve_stats();
    return true;
}

// --- Single-model file ------------------------------------------------------------------

bool BodyModel::read(const ZFileLocation& location)
{
    const VString path(location.inq_path());
    try {
        // A copy of this model, so that parts the reader leaves alone keep their present values
        // and a failed read touches only the copy.
        BodyModel scratch(*this);
        BodyModelStreamRead reader(&scratch);
        int result = 0;
        {
            ZRFile file(location);
            result = reader.read_stream(&file, true);
            file.close();
        }
        if (result != 0) {
            VWarn(VString("BodyModel::read -- ") + path + VString::format(" is not a readable model file (code %d)\n", result));
            return false;
        }
        // A file can be read without error and still hold no body model, so a result of 0 is not
        // enough.
        if (!reader.inq_model_read()) {
            VWarn(VString("BodyModel::read -- ") + path + " holds no body model\n");
            return false;
        }
        *this = scratch;
        return true;
    } catch (const ZException& e) {
        // Both handlers turn the exception into a warning and fall through to the false return;
        // exceptions of other types pass on to the caller.
        VWarn(VString("BodyModel::read -- ") + path + ": " + VString(e.get_description()) + "\n");
    } catch (const std::bad_alloc&) {
        VWarn(VString("BodyModel::read -- not enough memory to read ") + path + "\n");
    }
    return false;
}

}  // namespace BodySculpting
