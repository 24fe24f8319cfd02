// VKeypointDescriptor: a keypoint with its own descriptor vector, either
// real values (a VArray of doubles, compared by the L1 distance) or a bit
// string in bytes (a VImage, compared by the Hamming distance). Copies are
// deep.
//
// The Hamming flag follows the element type of the descriptor the value is
// built from: bytes set it, doubles clear it. An array of any other element
// type gives a keypoint without descriptor (null) and a clear flag.
#pragma once

#include "HLXVisionLib/Features/VKeypoint.h"

namespace HLXVisionLib {

class VArrayBase;

class VKeypointDescriptor : public VKeypoint
{
public:
    VKeypointDescriptor(const VKeypoint& keypoint, const VArrayBase& descriptor);
    VKeypointDescriptor(const VKeypointDescriptor& other);
    VKeypointDescriptor& operator=(const VKeypointDescriptor& other);
    ~VKeypointDescriptor() override;

    // The owned descriptor; null when none was kept.
    const VArrayBase* inq_descriptor() const { return descriptor; }
    // Elements of the descriptor (0 without one).
    unsigned int inq_descriptor_length() const;

    bool hamming_flag = false;

private:
    static VArrayBase* copy_descriptor(const VArrayBase* d);

    VArrayBase* descriptor = nullptr;
};

}  // namespace HLXVisionLib
