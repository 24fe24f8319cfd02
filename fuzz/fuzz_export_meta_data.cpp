// The image export's metadata steps over arbitrary bytes (see
// fuzz_export_meta_data.h).
#include "fuzz/fuzz_export_meta_data.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool silenced = (qInstallMessageHandler(fuzz_support::quiet_messages), true);
    (void)silenced;
    fuzz_export_meta_data_one(data, size);
    return 0;
}
