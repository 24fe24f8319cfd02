// Fuzzes the vision image's stored forms with arbitrary bytes: the record on
// the core library's streams, the record in a vision file, and JPEG data.
// A record that reads must write back to the bytes it was read from, and no
// read may allocate more than the input holds.
#include "HLXVisionLib/Image/VImage.h"
#include "HLXVisionLib/Base/VString.h"
#include "HLXVisionLib/InputOutput/VFile.h"
#include "ZLibrary/Core/ZData.h"
#include "ZLibrary/Core/ZRMemory.h"
#include "ZLibrary/Core/ZWMemory.h"

#include <QtGlobal>

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

using HLXVisionLib::VFile;
using HLXVisionLib::VImage;
using HLXVisionLib::VString;

namespace {

void quiet(QtMsgType, const QMessageLogContext&, const QString&) {}

void fail(const char* what)
{
    std::fprintf(stderr, "fuzz_vision_image_records: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qInstallMessageHandler(quiet);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    if (size > (1u << 20))
        return 0;
    // The core-stream record.
    {
        const ZData data(bytes, static_cast<int>(size));
        ZRMemory stream(data);
        VImage image;
        if (image.read_from_stream(stream)) {
            if (image.inq_no_elements() + 16 > size)
                fail("the stream record holds more than its bytes");
            ZData out;
            {
                ZWMemory w(&out);
                image.write_to_stream(w);
            }
            if (static_cast<size_t>(out.inq_nbytes()) > size || std::memcmp(out.inq_data(), bytes, out.inq_nbytes()) != 0)
                fail("a stream record does not write back to its bytes");
        } else if (!image.inq_is_empty()) {
            fail("a failed stream read leaves an image");
        }
    }
    // The vision-file record.
    {
        static const std::string path = [] {
            const char* tmp = std::getenv("TMPDIR");
            return std::string(tmp && *tmp ? tmp : "/tmp") + "/fuzz_vision_image_" + std::to_string(getpid()) + ".bin";
        }();
        FILE* f = std::fopen(path.c_str(), "wb");
        if (f == nullptr)
            return 0;
        const bool written = std::fwrite(bytes, 1, size, f) == size;
        std::fclose(f);
        if (written) {
            VFile file(VString(path), VFile::READ);
            VImage image;
            if (image.read(&file) && image.inq_no_elements() + 16 > size)
                fail("the file record holds more than its bytes");
        }
    }
    // JPEG data: one column of the bytes.
    {
        const VImage jpg(bytes, static_cast<unsigned int>(size), 1, 1);
        VImage image(2, 2, 3);
        const VImage before = image;
        if (!image.from_jpg_data(jpg) && !(image == before))
            fail("undecodable JPEG data changed the image");
    }
    return 0;
}
