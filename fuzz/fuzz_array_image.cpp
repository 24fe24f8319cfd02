// The arrays' image-file loader over arbitrary bytes saved as JPEG, PNG,
// TIFF and BMP files (see fuzz_array_image.h).
#include "fuzz/fuzz_array_image.h"
#include "fuzz/fuzz_image_file.h"

#include "HLXVisionLib/Arrays/VArrayBase.h"
#include "ZLibrary/Image/ZJpgImageReader.h"
#include "ZLibrary/Image/ZPngImageReader.h"
#include "ZLibrary/Image/ZTiffImageReader.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz_image_silence(true);
    fuzz_array_image_silence();
    ZJpgImageReader::s_set_max_pixels(fuzz_image_max_pixels);
    ZPngImageReader::s_set_max_pixels(fuzz_image_max_pixels);
    ZTiffImageReader::s_set_max_pixels(fuzz_image_max_pixels);
    HLXVisionLib::VArrayBase::s_set_max_image_pixels(fuzz_image_max_pixels);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    static const std::string stem = fuzz_image_scratch_path("fuzz_array_image_", "");
    fuzz_array_image_one(data, size, stem, fuzz_image_max_pixels);
    return 0;
}
