// Pieces the key-value document harnesses share: silenced internal-error
// reports, writing a document to bytes in either form and reading the first
// document of bytes back.
#pragma once

#include "ZLibrary/Core/ZData.h"
#include "ZLibrary/Core/ZKVD.h"
#include "ZLibrary/Core/ZKVDReader.h"
#include "ZLibrary/Core/ZKVDWriter.h"
#include "ZLibrary/Core/ZProgramErrorOutput.h"
#include "ZLibrary/Core/ZRMemory.h"
#include "ZLibrary/Core/ZUString.h"
#include "ZLibrary/Core/ZWStream.h"

#include <cstddef>
#include <memory>
#include <string>

namespace fuzz_kvd_detail {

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

}  // namespace fuzz_kvd_detail

// Sends internal-error reports nowhere.
inline void fuzz_kvd_silence()
{
    static fuzz_kvd_detail::QuietErrors quiet;
    ZProgramErrorOutput::set_output(&quiet);
}

// The document as the writer puts it out, binary or text.
inline std::string fuzz_kvd_write(ZKVD const& kvd, bool binary)
{
    fuzz_kvd_detail::Sink sink;
    ZKVDWriter writer(sink, binary);
    writer.write(&kvd);
    return sink.bytes;
}

// The first document of the bytes; null when there is none. Parse errors
// arrive as the reader's exceptions.
inline std::unique_ptr<ZKVD> fuzz_kvd_read_first(std::string const& bytes)
{
    ZData data(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    ZRMemory memory;
    memory.add_data(&data);
    ZKVDReader reader(memory);
    return std::unique_ptr<ZKVD>(reader.read());
}
