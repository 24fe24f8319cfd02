// Integer vectors read from arbitrary bytes: a failed read must stay inside
// the data, and a successful one must store back to the bytes it consumed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "ZLibrary/Core/ZData.h"
#include "ZLibrary/Core/ZRMemory.h"
#include "ZLibrary/Core/ZWMemory.h"
#include "ZLibrary/Geometry/ZIntVector.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    ZData in(reinterpret_cast<const unsigned char*>(data), int(size));
    ZRMemory r(in);
    ZIntVector v{1, 2, 3};
    if (!v.load(r))
        return 0;
    ZData out;
    {
        ZWMemory w(&out);
        v.store(w);
    }
    size_t used = size_t(out.inq_nbytes());
    if (used > size || std::memcmp(out.inq_data(), data, used) != 0)
        std::abort();
    return 0;
}
