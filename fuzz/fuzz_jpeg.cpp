// Fuzzes the JPEG file reader (header, metadata, full and scaled pixel
// reads) and the in-memory JPEG reader with arbitrary bytes. Every failure
// must arrive as a ZImageRWError or a false/null result.
#include "ZLibrary/Core/ZData.h"
#include "ZLibrary/Core/ZFileLocation.h"
#include "ZLibrary/Image/ZImageRWError.h"
#include "ZLibrary/Image/ZJpgDataReader.h"
#include "ZLibrary/Image/ZJpgImageReader.h"
#include "ZLibrary/Image/ZPixelMap.h"
#include "fuzz/fuzz_image_file.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

// Caps the file reader's pixel count once at start-up, then takes each input through a scratch
// file and one reader object in three reads, and last through the memory reader. Each file read
// has its own try, so a refusal in one still lets the next run on the same reader.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz_image_silence(false);
    ZJpgImageReader::s_set_max_pixels(fuzz_image_max_pixels);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    static const std::string path = fuzz_image_scratch_path("fuzz_jpeg_", ".jpg");
    if (!fuzz_image_write_input(path, data, size))
        return 0;

    ZFileLocation location(path.c_str(), false);
    {
        ZJpgImageReader reader(location);
        try {
            reader.read_image_attrs_and_meta_data();
        } catch (const ZImageRWError&) {
        }
        try {
            // Zero for both sizes asks for the full picture, so its dimensions must equal the
            // reader's attributes; a null map aborts, since failure here has to be thrown.
            std::unique_ptr<ZPixelMap> m(reader.read_image(0, 0));
            if (!m)
                std::abort();
            const std::shared_ptr<ZImageAttrs>& a = reader.get_image_attrs();
            if (!a || m->inq_width() != a->inq_width() || m->inq_height() != a->inq_height())
                std::abort();
        } catch (const ZImageRWError&) {
        }
        try {
            std::unique_ptr<ZPixelMap> m(reader.read_image(16, 16));
        } catch (const ZImageRWError&) {
        }
    }

    ZData bytes(data, int(size));
    ZJpgDataReader memory(bytes);
    // Widening before the multiplication keeps large sizes from overflowing: 65535 x 65535 is
    // 4294836225, more than a 32-bit int holds.
    if ((long long)memory.inq_width() * memory.inq_height() <= fuzz_image_max_pixels) {
        std::unique_ptr<ZPixelMap> m(memory.decompress());
        if (m && (m->inq_width() != memory.inq_width() || !m->inq_colour()))
            std::abort();
    }
    return 0;
}
