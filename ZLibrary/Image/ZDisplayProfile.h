// The colour profile of the main display, from the windowing system.
// On X11 the profile lives in the _ICC_PROFILE property of the default
// screen's root window (the ICC Profiles in X convention); without a
// display, or without the property, the result is empty, which callers read
// as sRGB.
#pragma once

#include "ZLibrary/Core/ZData.h"

class ZDisplayProfile
{
public:
    // The profile bytes, fetched anew on every call; empty when none is set.
    static ZData inq_main_display_profile();

    // Same, for the X display named like $DISPLAY (":0"); null means $DISPLAY.
    static ZData inq_x11_profile(const char* display_name);

    // Profiles larger than this are ignored as implausible.
    static const int s_max_profile_bytes = 64 << 20;
};
