#include "HLXVisionLib/Base/VQuietWarnings.h"

namespace HLXVisionLib {

namespace {

// The live objects of this thread, and the warnings they held back.
thread_local int depth = 0;
thread_local unsigned long held = 0;

}  // namespace

VQuietWarnings::VQuietWarnings() : start(held)
{
    ++depth;
}

VQuietWarnings::~VQuietWarnings()
{
    --depth;
}

unsigned long VQuietWarnings::inq_count() const
{
    return held - start;
}

bool VQuietWarnings::hold_back()
{
    if (depth <= 0)
        return false;
    ++held;
    return true;
}

}  // namespace HLXVisionLib
