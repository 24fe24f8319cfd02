/*
 * Ties a keypoint to a heap-allocated descriptor that it alone owns. Construction and assignment
 * go through copy_descriptor, which picks the concrete array class by element type, and the
 * destructor frees the result.
 */
#include "HLXVisionLib/Features/VKeypointDescriptor.h"

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Image/VImage.h"

namespace HLXVisionLib {

VKeypointDescriptor::VKeypointDescriptor(const VKeypoint& keypoint, const VArrayBase& d)
    : VKeypoint(keypoint), descriptor(copy_descriptor(&d))
{
    // Tests the kept copy, not d, since copy_descriptor may have returned null.
    hamming_flag = descriptor && descriptor->inq_type() == 'c';
}

VKeypointDescriptor::VKeypointDescriptor(const VKeypointDescriptor& other)
    : VKeypoint(other), hamming_flag(other.hamming_flag), descriptor(copy_descriptor(other.descriptor))
{
}

VKeypointDescriptor& VKeypointDescriptor::operator=(const VKeypointDescriptor& other)
{
    if (this == &other)
        return *this;
    // Copied before the old descriptor is deleted, so an exception during allocation leaves this
    // object unchanged.
    VArrayBase* copy = copy_descriptor(other.descriptor);
    x = other.x;
    y = other.y;
    set_flag = other.set_flag;
    size = other.size;
    angle = other.angle;
    response = other.response;
    octave = other.octave;
    hamming_flag = other.hamming_flag;
    delete descriptor;
    descriptor = copy;
    return *this;
}

VKeypointDescriptor::~VKeypointDescriptor()
{
    delete descriptor;
}

unsigned int VKeypointDescriptor::inq_descriptor_length() const
{
    return descriptor ? descriptor->inq_no_elements() : 0;
}

// The caller owns the returned array. The type letter alone is not enough for doubles: an array
// that is no VArray gives null.
VArrayBase* VKeypointDescriptor::copy_descriptor(const VArrayBase* d)
{
    if (!d)
        return nullptr;
    if (d->inq_type() == 'd') {
        if (const VArray* a = dynamic_cast<const VArray*>(d))
            return new VArray(*a);
        return nullptr;
    }
    if (d->inq_type() == 'c') {
        if (const VImage* i = dynamic_cast<const VImage*>(d))
            return new VImage(*i);
        // Byte arrays of another class are converted into a VImage.
        return new VImage(*d);
    }
    return nullptr;
}

}  // namespace HLXVisionLib
