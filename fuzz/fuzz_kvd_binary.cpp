// Fuzzes the key-value document readers and the object reader with whole
// files (header included), mostly of the binary form. A binary document that
// was read must write and read back to the same bytes.
#include "ZLibrary/Core/ZData.h"
#include "ZLibrary/Core/ZException.h"
#include "ZLibrary/Core/ZKVD.h"
#include "ZLibrary/Core/ZKVDReader.h"
#include "ZLibrary/Core/ZObject.h"
#include "ZLibrary/Core/ZObjectReader.h"
#include "ZLibrary/Core/ZRMemory.h"
#include "fuzz/fuzz_kvd.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    fuzz_kvd_silence();
    ZData data(bytes, static_cast<int>(size));
    {
        ZRMemory memory;
        memory.add_data(&data);
        try {
            ZKVDReader reader(memory);
            for (int i = 0; i < 4; ++i) {
                std::unique_ptr<ZKVD> kvd(reader.read());
                if (!kvd)
                    break;
                std::string b = fuzz_kvd_write(*kvd, true);
                fuzz_kvd_write(*kvd, false);
                if (!reader.inq_is_binary())
                    continue;
                std::unique_ptr<ZKVD> back;
                try {
                    back = fuzz_kvd_read_first(b);
                } catch (ZException const&) {
                    std::fprintf(stderr, "written binary document does not read back\n");
                    std::abort();
                }
                if (!back || fuzz_kvd_write(*back, true) != b) {
                    std::fprintf(stderr, "binary round trip changed the document\n");
                    std::abort();
                }
            }
        } catch (ZException const&) {
        }
    }
    try {
        ZObjectReader objects(&data);
        std::unique_ptr<ZObject> root(objects.read_ref());
    } catch (ZException const&) {
    }
    return 0;
}
