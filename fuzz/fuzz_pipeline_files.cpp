// The pipeline loader over arbitrary XML documents (see
// fuzz_pipeline_files.h); the generated files go to a scratch folder.
#include "fuzz/fuzz_pipeline_files.h"

#include <cstdlib>
#include <string>

#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool silenced = (fuzz_pipeline_files_silence(), true);
    (void)silenced;
    static const std::string folder = [] {
        char f[] = "/tmp/fuzz_pipeline_files-XXXXXX";
        return std::string(mkdtemp(f) ? f : "/tmp");
    }();
    fuzz_pipeline_files_one(data, size, folder);
    return 0;
}
