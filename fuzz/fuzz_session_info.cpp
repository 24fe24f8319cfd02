// The session-data collector's record and recorded-work readers over
// arbitrary bytes (see fuzz_session_info.h).
#include "fuzz/fuzz_session_info.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool silenced = (qInstallMessageHandler(fuzz_support::quiet_messages), true);
    (void)silenced;
    fuzz_session_info_one(data, size);
    return 0;
}
