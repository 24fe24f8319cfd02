// B3Config: the process-wide switch of the face-retouch engine's hair
// processing. On until start-up switches it off (before any engine exists);
// nothing switches it on again. A plain flag: written once at start-up,
// read by any thread afterwards.
#pragma once

class B3Config
{
public:
    static void set_hair_processing_enabled(bool enabled);
    static bool inq_hair_processing_enabled();
};
