// BodyCurveParams: the description of one body outline curve: the bone it
// follows and on which side, its default and largest distance from the bone
// (fractions of the bone's length), its number of spline segments, the
// stretch of the bone it covers (fractions from the bone's first joint, which
// may lie outside [0, 1]) and how its two ends meet the neighbouring bones.
// A plain value type, copied member by member.
//
// Encodings: XML (element "BodyCurveParams"), the little-endian vision file
// and the big-endian core stream. None of them stores max_dist, so a record
// read keeps the max_dist it had (the constructor's or the curve table's).
// The stream form narrows the distances and the bone fractions to single
// precision. The type is written as its word; an unknown word leaves the type
// as it was.
//
// A segment count read from any form must lie in 1 .. max_no_splines; a count
// outside it is refused with a warning (the XML reader keeps the old count,
// the other readers fail and keep the whole record), because curves allocate
// their knots from it.
#pragma once

#include "HLXVisionLib/Base/VString.h"

class ZRStream;
class ZWStream;

namespace HLXVisionLib {
class VFile;
class VXmlDoc;
class VXmlNode;
}  // namespace HLXVisionLib

namespace BodySculpting {

// How each end of a curve meets the neighbouring bone: perpendicular to its
// own bone, or joined with the bone before (start) or after (finish).
enum BodyCurveType {
    both_ends_perp = 0,
    start_only_perp = 1,
    end_only_perp = 2,
    neither_perp = 3
};

class BodyCurveParams
{
public:
    // The largest segment count a record may carry.
    static constexpr int max_no_splines = 4096;

    BodyCurveParams() = default;

    // The word of a type ("both_ends_perp", ...); "both_ends_perp" for a value
    // outside the enumeration.
    static const char* type_word(BodyCurveType type);
    // True, with the type, when the word is one of the four.
    static bool type_from_word(const HLXVisionLib::VString& word, BodyCurveType* type);

    // The start (finish) end is joined with the neighbouring bone.
    bool inq_start_joined() const { return type == end_only_perp || type == neither_perp; }
    bool inq_end_joined() const { return type == start_only_perp || type == neither_perp; }

    // "bone_name", "mean_dist", "left_of_bone", "no_splines",
    // "start_parameter", "end_parameter", "type".
    HLXVisionLib::VXmlNode write_to_xml(HLXVisionLib::VXmlDoc& doc) const;
    // Missing properties keep their fields; "bone_names" (its first string)
    // stands in for a missing "bone_name", and "no_splines_per_bone" wins over
    // "no_splines". Returns true.
    bool read_from_xml(const HLXVisionLib::VXmlNode& node);
    // The bone name as a one-string list, mean_dist, left_of_bone,
    // no_splines, start_parameter, end_parameter, the type word.
    bool write_binary(HLXVisionLib::VFile& file) const;
    // False, with the record unchanged, when the file ends early, the string
    // list is empty or the segment count is out of range.
    bool read_binary(HLXVisionLib::VFile& file);
    // Bone name (UTF-8 text), mean_dist (float), left_of_bone (byte),
    // no_splines (int32), start_parameter, end_parameter (floats), type word.
    void write_to_stream(ZWStream& stream) const;
    // False, with the record unchanged, when the stream fails or the segment
    // count is out of range (the stream is then put into a failed state).
    bool read_from_stream(ZRStream& stream);

    // The fields on standard output, for developers.
    void print_for_debug() const;

    bool operator==(const BodyCurveParams& o) const;
    bool operator!=(const BodyCurveParams& o) const { return !(*this == o); }

    HLXVisionLib::VString bone_name = "right_lower_arm";
    int no_splines = 15;
    bool left_of_bone = true;
    double start_parameter = 0.0;
    double end_parameter = 1.0;
    BodyCurveType type = both_ends_perp;
    double mean_dist = 0.3;
    double max_dist = 2.0;
};

}  // namespace BodySculpting
