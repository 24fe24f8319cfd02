// Fuzzes the PNG reader (header, metadata, general and 8-bit pixel reads)
// with arbitrary bytes; maps it decodes are written back and read again.
// Every failure must arrive as a ZImageRWError.
#include "ZLibrary/Core/ZFileLocation.h"
#include "ZLibrary/Core/ZOut.h"
#include "ZLibrary/Core/ZProgramErrorOutput.h"
#include "ZLibrary/Core/ZUString.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "ZLibrary/Image/ZImageRWError.h"
#include "ZLibrary/Image/ZPixelMap.h"
#include "ZLibrary/Image/ZPngImageReader.h"
#include "ZLibrary/Image/ZPngImageWriter.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include <unistd.h>

namespace {

class QuietErrors : public ZProgramErrorOutput
{
public:
    int warn_impl(const ZUString&, const char*, int) override { return 0; }
};

class QuietOut : public ZOutOutputBase
{
public:
    void print_line(const ZString&) override {}
};

std::string scratch_path(const char* suffix)
{
    const char* tmp = std::getenv("TMPDIR");
    std::string dir = tmp && *tmp ? tmp : "/tmp";
    return dir + "/fuzz_png_" + std::to_string(getpid()) + suffix;
}

const long long fuzz_max_pixels = 1LL << 22;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    static QuietErrors quiet;
    ZProgramErrorOutput::set_output(&quiet);
    delete ZOut::swap_backend(new QuietOut);
    ZPngImageReader::s_set_max_pixels(fuzz_max_pixels);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    static const std::string path = scratch_path(".png");
    static const std::string again = scratch_path("-again.png");
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return 0;
    if (size > 0)
        std::fwrite(data, 1, size, f);
    std::fclose(f);

    ZFileLocation location(path.c_str(), false);
    ZPngImageReader reader(location);
    try {
        reader.read_image_attrs_and_meta_data();
    } catch (const ZImageRWError&) {
    }
    try {
        std::unique_ptr<ZGeneralPixelMap> m(reader.read_image_general(0, 0));
        const std::shared_ptr<ZImageAttrs>& a = reader.get_image_attrs();
        if (!m || !a || m->inq_width() != a->inq_width() || m->inq_height() != a->inq_height())
            std::abort();
        if ((long long)m->inq_width() * m->inq_height() <= 65536) {
            ZPngImageWriter writer;
            writer.set_write_alpha(true);
            writer.set_meta_data(reader.get_meta_data());
            ZFileLocation out(again.c_str(), false);
            writer.write_image(out, m.get());
            ZPngImageReader back(out);
            std::unique_ptr<ZGeneralPixelMap> b(back.read_image_general(0, 0));
            if (!b || b->inq_pixelformat() != m->inq_pixelformat() || b->inq_width() != m->inq_width())
                std::abort();
            for (int y = 0; y < m->inq_height(); ++y)
                if (std::memcmp(b->inq_row(y), m->inq_row(y), size_t(m->inq_row_bytes())) != 0)
                    std::abort();
        }
    } catch (const ZImageRWError&) {
    }
    try {
        std::unique_ptr<ZPixelMap> m(reader.read_image(0, 0));
        if (!m)
            std::abort();
    } catch (const ZImageRWError&) {
    }
    return 0;
}
