// The session-data sender's configuration reply parser over arbitrary
// bytes (see fuzz_session_config_reply.h).
#include "fuzz/fuzz_session_config_reply.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool silenced = (qInstallMessageHandler(fuzz_support::quiet_messages), true);
    (void)silenced;
    fuzz_session_config_reply_one(data, size);
    return 0;
}
