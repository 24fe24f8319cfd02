// The graph loader over arbitrary bytes as a plain graph file (see
// fuzz_graph_file.h).
#include "fuzz/fuzz_graph_file.h"

#include <cstdlib>
#include <string>

#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const char* tmp = std::getenv("TMPDIR");
    static const std::string path =
        std::string(tmp && *tmp ? tmp : "/tmp") + "/fuzz_graph_file" + std::to_string(getpid()) + ".pb";
    fuzz_graph_file_one(data, size, path);
    return 0;
}
