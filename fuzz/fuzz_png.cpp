// Fuzzes the PNG reader (header, metadata, general and 8-bit pixel reads)
// with arbitrary bytes; maps it decodes are written back and read again.
// Every failure must arrive as a ZImageRWError.
#include "ZLibrary/Image/ZPngImageReader.h"
#include "ZLibrary/Image/ZPngImageWriter.h"
#include "fuzz/fuzz_image_file.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz_image_silence(true);
    ZPngImageReader::s_set_max_pixels(fuzz_image_max_pixels);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    static const std::string path = fuzz_image_scratch_path("fuzz_png_", ".png");
    static const std::string again = fuzz_image_scratch_path("fuzz_png_", "-again.png");
    if (!fuzz_image_write_input(path, data, size))
        return 0;
    fuzz_image_read_write_read<ZPngImageReader>(path, again, [] { return ZPngImageWriter(); });
    return 0;
}
