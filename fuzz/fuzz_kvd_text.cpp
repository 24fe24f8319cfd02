// Fuzzes the key-value document readers with whole files (header included),
// mostly of the text form. A document that was read must write and read
// back to the same text.
#include "ZLibrary/Core/ZData.h"
#include "ZLibrary/Core/ZException.h"
#include "ZLibrary/Core/ZKVD.h"
#include "ZLibrary/Core/ZKVDReader.h"
#include "ZLibrary/Core/ZKVDWriter.h"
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

std::unique_ptr<ZKVD> read_first(std::string const& bytes)
{
    ZData data(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    ZRMemory memory;
    memory.add_data(&data);
    ZKVDReader reader(memory);
    return std::unique_ptr<ZKVD>(reader.read());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    static QuietErrors quiet;
    ZProgramErrorOutput::set_output(&quiet);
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
                write(*kvd, false);
                continue;
            }
            std::string text = write(*kvd, false);
            std::unique_ptr<ZKVD> again;
            try {
                again = read_first(text);
            } catch (ZException const&) {
                std::fprintf(stderr, "written text does not read back:\n%s\n", text.c_str());
                std::abort();
            }
            if (!again || write(*again, false) != text) {
                std::fprintf(stderr, "text round trip changed the document:\n%s\n", text.c_str());
                std::abort();
            }
            write(*kvd, true);
        }
    } catch (ZException const&) {
    }
    return 0;
}
