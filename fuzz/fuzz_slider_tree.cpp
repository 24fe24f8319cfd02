// The stored slider tree's reader over arbitrary bytes (see
// fuzz_slider_tree.h).
#include "fuzz/fuzz_slider_tree.h"

#include <cstring>
#include <vector>

// Inputs are cut at 4 KB unless the run gives its own -max_len: a stored
// tree of every slider (good_full) is 700 KB, and mutations of it ran at 60
// executions a second; trees of a few dozen nodes reach the same records and
// checks. The tests still replay the whole seed.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static std::vector<char*> args;
    static char max_len[] = "-max_len=4096";
    for (int i = 0; i < *argc; ++i)
        if (std::strncmp((*argv)[i], "-max_len=", 9) == 0)
            return 0;
    args.assign(*argv, *argv + *argc);
    args.push_back(max_len);
    args.push_back(nullptr);
    *argc = static_cast<int>(args.size()) - 1;
    *argv = args.data();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool silenced = (qInstallMessageHandler(fuzz_support::quiet_messages), true);
    (void)silenced;
    fuzz_slider_tree_one(data, size);
    return 0;
}
