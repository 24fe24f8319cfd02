// Pieces the image-file harnesses share: silenced library output, a scratch
// file per process for the fuzz input, and the read-write-read round of the
// readers that decode into general pixel maps.
#pragma once

#include "ZLibrary/Core/ZFileLocation.h"
#include "ZLibrary/Core/ZOut.h"
#include "ZLibrary/Core/ZProgramErrorOutput.h"
#include "ZLibrary/Core/ZUString.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "ZLibrary/Image/ZImageAttrs.h"
#include "ZLibrary/Image/ZImageRWError.h"
#include "ZLibrary/Image/ZPixelMap.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include <unistd.h>

namespace fuzz_image_file_detail {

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

}  // namespace fuzz_image_file_detail

// The largest picture the harnesses let a reader decode.
const long long fuzz_image_max_pixels = 1LL << 22;

// Sends internal-error reports nowhere; with quiet_out, ZOut lines as well.
inline void fuzz_image_silence(bool quiet_out)
{
    static fuzz_image_file_detail::QuietErrors quiet;
    ZProgramErrorOutput::set_output(&quiet);
    if (quiet_out)
        delete ZOut::swap_backend(new fuzz_image_file_detail::QuietOut);
}

// "$TMPDIR/<stem><pid><suffix>", /tmp when TMPDIR is unset or empty.
inline std::string fuzz_image_scratch_path(const char* stem, const char* suffix)
{
    const char* tmp = std::getenv("TMPDIR");
    std::string dir = tmp && *tmp ? tmp : "/tmp";
    return dir + "/" + stem + std::to_string(getpid()) + suffix;
}

// Writes the fuzz input to path; false when the file cannot be opened.
inline bool fuzz_image_write_input(const std::string& path, const uint8_t* data, size_t size)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    if (size > 0)
        std::fwrite(data, 1, size, f);
    std::fclose(f);
    return true;
}

// Reads the file at path the header, general and 8-bit ways. A general map
// of at most 65536 pixels is written by make_writer()'s writer to again and
// must read back with the same format, width and rows. Anything but a
// ZImageRWError or a consistent result aborts.
template <class Reader, class MakeWriter>
void fuzz_image_read_write_read(const std::string& path, const std::string& again, MakeWriter make_writer)
{
    ZFileLocation location(path.c_str(), false);
    Reader reader(location);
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
            auto writer = make_writer();
            writer.set_write_alpha(true);
            writer.set_meta_data(reader.get_meta_data());
            ZFileLocation out(again.c_str(), false);
            writer.write_image(out, m.get());
            Reader back(out);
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
}
