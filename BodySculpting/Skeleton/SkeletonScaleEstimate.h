// SkeletonScaleEstimate: how a skeleton's bone lengths in the image come
// about: one body scale (pixels) times a proportion per bone (the softmax of
// nine class logits spread over the fifteen bones, summing to 1) times a
// foreshortening factor per bone in [0, 1]. A scale of 0 marks the estimate
// empty: not fitted yet, or cleared after a joint moved. The logits are kept
// after a fit only and are never stored.
#pragma once

#include "HLXVisionLib/Arrays/VArray.h"

class ZRStream;
class ZWStream;

namespace HLXVisionLib {
class VFile;
class VXmlDoc;
class VXmlNode;
}  // namespace HLXVisionLib

namespace BodySculpting {

class SkeletonScaleEstimate
{
public:
    // Empty arrays, scale 0.
    SkeletonScaleEstimate() = default;

    // Scale 0, proportions and foreshortening emptied; the logits stay.
    void clear();
    bool inq_is_empty() const { return scale == 0.0; }

    // scale x props[bone]: the length of the bone seen unforeshortened. A
    // bone without a proportion (an empty estimate, say) warns and gives 0.
    double inq_bone_length(unsigned int bone) const;

    // "Foreshortening\tProportion\tLength", then one line per bone.
    void print_debug_info() const;

    // Element "SkeletonScaleEstimate" with the properties "scale", "props"
    // and "foreshortening".
    HLXVisionLib::VXmlNode write_to_xml(HLXVisionLib::VXmlDoc& doc) const;
    // The three properties of that element; false, with the estimate
    // unchanged, when one is missing or unreadable.
    bool read_from_xml(const HLXVisionLib::VXmlNode& node);

    // scale (double), props, foreshortening (arrays), little-endian.
    bool write_binary(HLXVisionLib::VFile& file) const;
    // False, with the estimate unchanged, at the first read that fails.
    bool read_binary(HLXVisionLib::VFile& file);

    // scale as an 8-byte big-endian IEEE double, then props and
    // foreshortening in the array stream form.
    void write_to_stream(ZWStream& stream) const;
    // On a stream that fails part way the estimate is left unchanged and
    // the stream failed.
    void read_from_stream(ZRStream& stream);

    // Same scale and the same elements in props and foreshortening.
    bool operator==(const SkeletonScaleEstimate& other) const;
    bool operator!=(const SkeletonScaleEstimate& other) const { return !(*this == other); }

    // Per bone: measured length / (proportion x scale).
    HLXVisionLib::VArray foreshortening;
    // Body scale in pixels; 0 while the estimate is empty.
    double scale = 0.0;
    // Nine class logits of the last fit.
    HLXVisionLib::VArray length_logits;
    // Per bone: its share of the body.
    HLXVisionLib::VArray props;
};

}  // namespace BodySculpting
