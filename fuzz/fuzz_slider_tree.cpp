// The stored slider tree's reader over arbitrary bytes (see
// fuzz_slider_tree.h).
#include "fuzz/fuzz_slider_tree.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool silenced = (qInstallMessageHandler(fuzz_support::quiet_messages), true);
    (void)silenced;
    fuzz_slider_tree_one(data, size);
    return 0;
}
