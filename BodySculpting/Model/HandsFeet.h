// HandsFeet: a person's hand and foot outlines, four slots of contours in
// the order left hand, right hand, left foot, right foot, and a flag saying
// whether they have been filled. A limb is addressed by its number 0 .. 3
// in that order or by two flags: slot = (left ? 0 : 1) + (hand ? 0 : 2).
//
// A record normally holds four slots. One built from another number of
// contours, or read from a stream that stores another number, holds what it
// was given; a slot it lacks reads as an empty list, and setting a limb
// first gives the record its four slots. After a missing XML property the
// remaining slots are empty.
//
// Three forms: the core stream (flag byte, slot count, the slots' contour
// lists), the vision file (flag, then the slots as a list of contour lists)
// and the XML element "hands_feet".
#pragma once

#include "HLXVisionLib/Geometry/VContourVec.h"

#include <vector>

class ZRStream;
class ZWStream;

namespace HLXVisionLib {
class VCharCompressedArray;
class VFile;
class VXmlDoc;
class VXmlNode;
}  // namespace HLXVisionLib

namespace BodySculpting {

class HandsFeet
{
public:
    static constexpr unsigned int no_limbs = 4;

    // Four empty slots, not initialised.
    HandsFeet();
    // Slot i holds contour i alone; initialised. Four contours are expected
    // (left hand, right hand, left foot, right foot); another number warns
    // and keeps the slots given.
    explicit HandsFeet(const HLXVisionLib::VContourVec& contours);

    // A copy of the slot; empty when the record lacks it.
    HLXVisionLib::VContourVec inq_limb(bool left, bool hand) const;
    HLXVisionLib::VContourVec inq_limb(unsigned int limb) const;
    // The slot becomes the outer contours of the mask's set pixels,
    // simplified with a tolerance of 1.414 pixels.
    void set_limb(bool left, bool hand, const HLXVisionLib::VCharCompressedArray& mask);
    // Limbs 0 .. 3; any other number changes nothing.
    void set_limb(int limb, const HLXVisionLib::VCharCompressedArray& mask);
    // Copies of the four slots in slot order.
    std::vector<HLXVisionLib::VContourVec> inq_hands_and_feet() const;
    // The slots as held (four, or what a constructor or reader was given).
    unsigned int inq_no_slots() const { return static_cast<unsigned int>(limbs.size()); }
    bool inq_initialised() const { return initialised; }

    // Flag byte, slot count (int32), each slot's contour-list stream form.
    void write_to_stream(ZWStream& stream) const;
    // The slots read replace the record's. A record cut short, a negative
    // count or one the bytes left cannot hold leaves the stream failed, the
    // record unchanged and gives false.
    bool read_from_stream(ZRStream& stream);
    // The flag, then the slots as a list of contour lists.
    bool write_binary(HLXVisionLib::VFile& file) const;
    // As read_from_stream: false, and the record unchanged, on failure.
    bool read_binary(HLXVisionLib::VFile& file);
    // Element "hands_feet" with "initialised" and the contour lists
    // "left_hand_contours", "right_hand_contours", "left_foot_contours",
    // "right_foot_contours".
    HLXVisionLib::VXmlNode write_to_xml(HLXVisionLib::VXmlDoc& doc) const;
    // Empties the slots, then reads "initialised" and the four lists in
    // order, each only while the one before it was read; ends with four
    // slots. True when all five properties were read.
    bool read_from_xml(const HLXVisionLib::VXmlNode& node);

private:
    static int slot_of(bool left, bool hand) { return (left ? 0 : 1) + (hand ? 0 : 2); }

    std::vector<HLXVisionLib::VContourVec> limbs;
    bool initialised = false;
};

}  // namespace BodySculpting
