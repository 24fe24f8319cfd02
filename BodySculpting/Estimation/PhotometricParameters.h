// PhotometricParameters: one person's settings of the skin and texture
// edits: the leg exemplar angles and retexturing switches of the photometric
// exemplars, the belly tuck opacity, the global skin smoothing weight and
// the belly-button choice. Plain public data that the skin edit mode writes
// and the image retexturer reads; every body model holds one by value.
//
// Parts are the body model's curve-set indices: 2 the torso, 3 the right
// leg, 4 the left leg.
//
// Stream record, 27 bytes big-endian: left and right leg angles (float32),
// the three switches (a byte each: belly, left leg, right leg), the belly
// opacity, the smoothing weight, the spare flag (1.0 or 0.0) and the
// belly-button choice, each a float32. Reading consumes all 27 bytes; a
// value that is not finite, or a choice outside 0 .. 5, reads as its
// default, and the opacity and the weight are clipped to [0, 1] (one
// warning for the record).
//
// XML form: a node "photometric_parameters" with "left_leg_angle",
// "right_leg_angle", "replace_belly_flag", "replace_left_leg_flag",
// "replace_right_leg_flag" and "skin_smooth_weight".
#pragma once

class ZRStream;
class ZWStream;

namespace HLXVisionLib {
class VXmlDoc;
class VXmlNode;
}  // namespace HLXVisionLib

namespace BodySculpting {

class PhotometricParameters
{
public:
    PhotometricParameters() = default;

    // Every field back to its default.
    void reset() { *this = PhotometricParameters(); }

    // Stores the opacity clipped to [0, 1].
    void set_replace_belly_opacity(double opacity);

    // 4 the left leg's angle, 3 the right leg's; 0 for any other part.
    double inq_angle(int part) const;
    // 2 the torso's switch, 3 the right leg's, 4 the left leg's; false for
    // any other part.
    bool inq_flag(int part) const;

    // Size of the stream record in bytes.
    static constexpr int s_record_bytes = 27;

    void write_to_stream(ZWStream& stream) const;
    // False when the stream runs out before the record's end (the fields
    // read so far are kept, the others left as they were).
    bool read_from_stream(ZRStream& stream);

    HLXVisionLib::VXmlNode write_to_xml(HLXVisionLib::VXmlDoc& doc) const;
    // Takes each property that is present (angles that are not finite read
    // as 0, the weight clipped to [0, 1]); true.
    bool read_from_xml(const HLXVisionLib::VXmlNode& node);

    // Degrees: the key of the leg exemplar to use.
    double left_leg_angle = 0.0;
    double right_leg_angle = 0.0;
    // Retexture the torso, the left leg, the right leg.
    bool replace_belly_flag = false;
    bool replace_left_leg_flag = false;
    bool replace_right_leg_flag = false;
    // Belly tuck opacity, 0 .. 1.
    double replace_belly_opacity = 0.0;
    // Global skin smoothing weight, 0 .. 1.
    double skin_smooth_weight = 0.0;
    // Kept with the record and restored with it; nothing else reads it.
    bool spare_flag = true;
    // 0 no change, 1 smaller, 2 larger, 3 .. 5 the stored belly buttons
    // 1 .. 3.
    int belly_button_choice = 0;
};

}  // namespace BodySculpting
