/*
 * Keeps the limb contour lists behind bounds-checked access and carries them, with the flag,
 * through three stored forms. The forms taking two flags work out a slot number and hand over to
 * the numbered forms, where the range checks sit. The stream and vision-file readers collect into
 * locals and commit at the end, whereas the XML reader fills the record in place. Setting a limb
 * leaves the initialised flag as it was; only construction and the readers change it.
 */
#include "BodySculpting/Model/HandsFeet.h"

#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Graphs/VAlgorithms.h"
#include "HLXVisionLib/Image/VCharCompressedArray.h"
#include "HLXVisionLib/InputOutput/VFile.h"
#include "HLXVisionLib/InputOutput/VXmlDoc.h"
#include "HLXVisionLib/InputOutput/VXmlNode.h"
#include "ZLibrary/Core/ZRStream.h"
#include "ZLibrary/Core/ZWStream.h"

using namespace HLXVisionLib;

namespace BodySculpting {

namespace {

// Indexed by slot number, so the order must agree with slot_of: right foot is 1 + 2 = 3, the last
// key. Reordering would load limbs into the wrong slots.
const char* const xml_keys[HandsFeet::no_limbs] = {"left_hand_contours", "right_hand_contours",
                                                    "left_foot_contours", "right_foot_contours"};

// The smallest stream form of a contour list: its count.
constexpr long long min_slot_bytes = 4;

}  // namespace

HandsFeet::HandsFeet() : limbs(no_limbs) {}

HandsFeet::HandsFeet(const VContourVec& contours) : initialised(true)
{
    if (contours.inq_size() != no_limbs)
        VWarn("HandsFeet::HandFeet wrong number of contours passed in constructor, will lead to errors\n");
    limbs.reserve(contours.inq_size());
    for (const VContour& c : contours)
        limbs.emplace_back(c);
}

VContourVec HandsFeet::inq_limb(bool left, bool hand) const
{
    return inq_limb(static_cast<unsigned int>(slot_of(left, hand)));
}

VContourVec HandsFeet::inq_limb(unsigned int limb) const
{
    return limb < limbs.size() ? limbs[limb] : VContourVec();
}

void HandsFeet::set_limb(bool left, bool hand, const VCharCompressedArray& mask)
{
    set_limb(slot_of(left, hand), mask);
}

void HandsFeet::set_limb(int limb, const VCharCompressedArray& mask)
{
    // Tested while still signed: -1 cast to size_t would become a huge index.
    if (limb < 0 || limb >= static_cast<int>(no_limbs))
        return;
    VContourVec outer;
    VAlgorithms::trace_contour(mask, &outer, nullptr, nullptr);
    // Grows a short record so that the index below exists, but never shrinks one that holds more
    // than four.
    if (limbs.size() < no_limbs)
        limbs.resize(no_limbs);
    limbs[static_cast<size_t>(limb)] = outer.inq_simplify_contours(1.414);
}

std::vector<VContourVec> HandsFeet::inq_hands_and_feet() const
{
    std::vector<VContourVec> out;
    out.reserve(no_limbs);
    // Always gives four entries: a short record is padded with empty lists, and slots beyond the
    // fourth are left out.
    for (unsigned int i = 0; i < no_limbs; ++i)
        out.push_back(inq_limb(i));
    return out;
}

// --- Core stream -------------------------------------------------------------------

void HandsFeet::write_to_stream(ZWStream& stream) const
{
    stream.put(initialised);
    stream.put(static_cast<int>(limbs.size()));
    for (const VContourVec& slot : limbs)
        slot.write_to_stream(stream);
}

bool HandsFeet::read_from_stream(ZRStream& stream)
{
    bool flag = false;
    int n = 0;
    if (!stream.get(&flag) || !stream.get(&n))
        return false;
    const long long left = stream.inq_known_nbytes_left();
    std::vector<VContourVec> slots;
    // Bounds the count before any slot is read: with 40 bytes left, 10 slots may pass and 11 are
    // refused. A negative byte count skips this test, and a short stream then fails in the loop.
    bool ok = n >= 0 && (left < 0 || n <= left / min_slot_bytes);
    for (int i = 0; ok && i < n; ++i) {
        VContourVec slot;
        ok = slot.read_from_stream(stream);
        if (ok)
            slots.push_back(std::move(slot));
    }
    if (!ok) {
        // A refused count leaves the stream good, since no read failed, so the error is set here.
        // An error already set by a failed slot read is kept.
        if (stream.is_good())
            stream.set_state(rstreamerr_too_large);
        return false;
    }
    limbs = std::move(slots);
    initialised = flag;
    return true;
}

// --- Vision file -------------------------------------------------------------------

bool HandsFeet::write_binary(VFile& file) const
{
    return file.write(initialised) && file.write(limbs);
}

bool HandsFeet::read_binary(VFile& file)
{
    bool flag = false;
    std::vector<VContourVec> slots;
    if (!file.read(&flag) || !file.read(&slots))
        return false;
    limbs = std::move(slots);
    initialised = flag;
    return true;
}

// --- XML ---------------------------------------------------------------------------

VXmlNode HandsFeet::write_to_xml(VXmlDoc& doc) const
{
    VXmlNode node(doc, "hands_feet");
    node.add_property("initialised", initialised);
    for (unsigned int i = 0; i < no_limbs; ++i) {
        // Going through inq_limb writes an empty list for a slot the record lacks, so each key the
        // reader insists on is present.
        VContourVec slot = inq_limb(i);
        node.add_property(xml_keys[i], slot, doc);
    }
    return node;
}

bool HandsFeet::read_from_xml(const VXmlNode& node)
{
    // Emptied before anything is read, so failure is not undone: if the third list is missing,
    // slots 0 and 1 hold new contours, 2 and 3 are empty and the flag is already the new one.
    limbs.assign(no_limbs, VContourVec());
    bool flag = initialised;
    if (!node.inq_prop_val("initialised", &flag))
        return false;
    initialised = flag;
    for (unsigned int i = 0; i < no_limbs; ++i) {
        // The contour list's reader takes a missing element for an empty
        // list: ask for the element first.
        VContourVec slot;
        if (!node.inq_child_exists(xml_keys[i]) || !node.inq_prop_val(xml_keys[i], &slot))
            return false;
        limbs[i] = std::move(slot);
    }
    return true;
}

}  // namespace BodySculpting
