// Feeds arbitrary bytes to the object-stream reader, whole and in pieces.
// Shared by the libFuzzer harness and the regression test over its corpus.
#pragma once

#include "ZLibrary/Core/ZBOFStreamReader.h"
#include "ZLibrary/Core/ZData.h"
#include "ZLibrary/Core/ZRMemory.h"
#include "ZLibrary/Core/ZRStream.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace fuzz_object_stream_detail {

class FuzzReader : public ZBOFStreamReader
{
public:
    ZData inq_magic() const override { return ZData(reinterpret_cast<const unsigned char*>("!#FUZZ \n"), 8); }
    int decode_object(ZRStream& in, unsigned short type, int length) override
    {
        // Consume the payload for even types, skip odd ones, read a little of type 0x101.
        if (type == 0x101) {
            unsigned v = 0;
            in.get(&v);
            return 0;
        }
        if (type & 1)
            return 4;
        std::vector<unsigned char> buf(static_cast<size_t>(length > 0 && length < (1 << 20) ? length : 0));
        if (!buf.empty())
            in.get(buf.data(), static_cast<int>(buf.size()), false, nullptr);
        return 0;
    }
};

}  // namespace fuzz_object_stream_detail

inline void fuzz_object_stream_one(const uint8_t* data, size_t size)
{
    if (size > (1 << 20))
        return;
    ZData whole(const_cast<unsigned char*>(data), static_cast<int>(size), true);
    {
        fuzz_object_stream_detail::FuzzReader r;
        ZRMemory mem(whole);
        r.read_stream(&mem, false);
    }
    {
        fuzz_object_stream_detail::FuzzReader r;
        ZRMemory mem(whole);
        r.read_stream(&mem, true);
    }
    {
        // Pieces of a size taken from the first byte.
        fuzz_object_stream_detail::FuzzReader r;
        const int piece = size ? (data[0] % 17) + 1 : 1;
        for (int pos = 0; pos < static_cast<int>(size); pos += piece) {
            ZData part(whole, pos, piece);
            if (r.stream_in(part) != 0)
                break;
        }
    }
}
