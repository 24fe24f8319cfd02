// Fuzzes the key-value document readers and the object reader with whole
// files (header included), mostly of the binary form. A binary document that
// was read must write and read back to the same bytes.
#include "ZLibrary/Core/ZData.h"
#include "ZLibrary/Core/ZException.h"
#include "ZLibrary/Core/ZKVD.h"
#include "ZLibrary/Core/ZKVDReader.h"
#include "ZLibrary/Core/ZKVDWriter.h"
#include "ZLibrary/Core/ZObject.h"
#include "ZLibrary/Core/ZObjectReader.h"
#include "ZLibrary/Core/ZProgramErrorOutput.h"
#include "ZLibrary/Core/ZRMemory.h"
#include "ZLibrary/Core/ZUString.h"
#include "ZLibrary/Core/ZWStream.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

class Sink : public ZWStream
{
public:
    bool write_data(const unsigned char* data, int n) override
    {
        if (n > 0)
            bytes.append(reinterpret_cast<const char*>(data), static_cast<size_t>(n));
        return true;
    }
    std::string bytes;
};

class QuietErrors : public ZProgramErrorOutput
{
public:
    int warn_impl(const ZUString&, const char*, int) override { return 0; }
};

std::string write(ZKVD const& kvd, bool binary)
{
    Sink sink;
    ZKVDWriter writer(sink, binary);
    writer.write(&kvd);
    return sink.bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    static QuietErrors quiet;
    ZProgramErrorOutput::set_output(&quiet);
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
                std::string b = write(*kvd, true);
                write(*kvd, false);
                if (!reader.inq_is_binary())
                    continue;
                ZData again(reinterpret_cast<const unsigned char*>(b.data()),
                            static_cast<int>(b.size()));
                ZRMemory m2;
                m2.add_data(&again);
                std::unique_ptr<ZKVD> back;
                try {
                    ZKVDReader r2(m2);
                    back.reset(r2.read());
                } catch (ZException const&) {
                    std::fprintf(stderr, "written binary document does not read back\n");
                    std::abort();
                }
                if (!back || write(*back, true) != b) {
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
