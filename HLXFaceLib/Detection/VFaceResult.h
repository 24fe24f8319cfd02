// VFaceResult: one face found by the face detector: its rectangle and the
// pose of the detector and of the detections merged into it. A plain value
// type, copied freely; the body project keeps one per person.
//
// Two persistent forms. The core stream form (big-endian) stores the
// rectangle, the six integer slots and six of the nine reals as floats;
// detector_pitch, mean_pitch and faciness are not stored, and reading leaves
// them as they were. The vision-file form (little-endian) stores the
// rectangle, seven integer slots (the first integer twice) and the same six
// reals as doubles.
#pragma once

#include "HLXVisionLib/Geometry/VRect.h"

class ZRStream;
class ZWStream;

namespace HLXVisionLib {
class VFile;
}

namespace HLXFaceLib {

class VFaceResult
{
public:
    // Empty rectangle, every other field 0.
    VFaceResult() = default;

    // The rectangle's width x height is 0.
    bool inq_is_empty() const { return rect.inq_is_empty(); }

    // Rectangle (floats and the centre's set flag), the six integers, then
    // detector_roll, spare_real, detector_yaw, face_width, mean_roll and
    // mean_yaw as floats.
    void write_to_stream(ZWStream& stream) const;
    // The stored fields, widened back to double. A record cut short leaves
    // the stream failed, this result unchanged and gives false.
    bool read_from_stream(ZRStream& stream);

    // Rectangle (centre x, centre y, width, height, angle as doubles),
    // first_int twice, yaw_model, the four spare integers, then the six
    // stored reals as doubles. Each item only after the previous one
    // succeeded; false at the first failure.
    bool write(HLXVisionLib::VFile* file) const;
    // Reads the same items in turn and returns false at the first one that
    // fails, keeping what was read before it (both first-integer slots go
    // to first_int).
    bool read(HLXVisionLib::VFile* file);

    bool operator==(const VFaceResult& other) const;
    bool operator!=(const VFaceResult& other) const { return !(*this == other); }

    // The face in image pixels, top-down.
    HLXVisionLib::VRect rect;
    // 0 in this system; the vision-file form stores it twice.
    int first_int = 0;
    // -2 .. 2: the yaw class of the detector that found the face.
    int yaw_model = 0;
    // 0 in this system.
    int spare_ints[4] = {0, 0, 0, 0};
    // In-plane angle of the detector that found the face, radians.
    double detector_roll = 0.0;
    // 0 in this system.
    double spare_real = 0.0;
    // Yaw of the detector that found the face, radians.
    double detector_yaw = 0.0;
    // The final rectangle width of a two-click search; 0 otherwise.
    double face_width = 0.0;
    // Trimmed means over the detections merged into this face, radians.
    double mean_roll = 0.0;
    double mean_yaw = 0.0;
    // Not stored in either form.
    double detector_pitch = 0.0;
    double mean_pitch = 0.0;
    // The verifier network's score; 0 until a verification sets it.
    double faciness = 0.0;

    // The six integer slots of the stream form, in order (i in 0 .. 5).
    int inq_int_slot(int i) const;
    void set_int_slot(int i, int value);
    // The six stored reals, in order (i in 0 .. 5); slot 5 is mean_yaw.
    double inq_real_slot(int i) const;
    void set_real_slot(int i, double value);

    static constexpr int no_int_slots = 6;
    static constexpr int no_real_slots = 6;
};

}  // namespace HLXFaceLib
