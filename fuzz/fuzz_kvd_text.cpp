// Fuzzes the key-value document readers with whole files (header included),
// mostly of the text form. A document that was read must write and read
// back to the same text.
#include "ZLibrary/Core/ZData.h"
#include "ZLibrary/Core/ZException.h"
#include "ZLibrary/Core/ZKVD.h"
#include "ZLibrary/Core/ZKVDReader.h"
#include "ZLibrary/Core/ZRMemory.h"
#include "fuzz/fuzz_kvd.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

// Takes up to four documents in turn from one reader. A text document is written, read back and
// written again, and the two written texts are compared, so the input's own layout need not match
// the writer's.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    fuzz_kvd_silence();
    ZData data(bytes, static_cast<int>(size));
    ZRMemory memory;
    memory.add_data(&data);
    try {
        ZKVDReader reader(memory);
        for (int i = 0; i < 4; ++i) {
            std::unique_ptr<ZKVD> kvd(reader.read());
            if (!kvd)
                break;
            if (reader.inq_is_binary()) {
                // Binary documents only exercise the text writer here; the result is dropped.
                fuzz_kvd_write(*kvd, false);
                continue;
            }
            std::string text = fuzz_kvd_write(*kvd, false);
            std::unique_ptr<ZKVD> again;
            // The inner try tells two failures apart: an exception on the writer's own text
            // aborts, while one from the input reaches the outer catch and simply ends the run.
            try {
                again = fuzz_kvd_read_first(text);
            } catch (ZException const&) {
                std::fprintf(stderr, "written text does not read back:\n%s\n", text.c_str());
                std::abort();
            }
            if (!again || fuzz_kvd_write(*again, false) != text) {
                std::fprintf(stderr, "text round trip changed the document:\n%s\n", text.c_str());
                std::abort();
            }
            fuzz_kvd_write(*kvd, true);
        }
    } catch (ZException const&) {
    }
    return 0;
}
