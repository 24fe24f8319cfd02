// Feeds arbitrary bytes to the EXIF reader as a TIFF or JPEG file, then
// exercises the queries and writes what was read, which must read back.
// Shared by the libFuzzer harness and the regression test over its corpus.
#pragma once

#include "ZLibrary/Core/ZData.h"
#include "ZLibrary/Core/ZException.h"
#include "ZLibrary/Core/ZWMemory.h"
#include "ZLibrary/Image/ZExifData.h"
#include "ZLibrary/Image/ZExifDataReader.h"
#include "ZLibrary/Image/ZRExifMemory.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace fuzz_exif_detail {

inline void check(bool ok)
{
    if (!ok)
        std::abort();
}

// Writes exif and reads the bytes back; the directories must survive.
inline void write_and_reread(ZExifData& exif)
{
    ZData out;
    {
        ZWMemory w(&out);
        check(exif.write(w));
    }
    check(static_cast<unsigned long long>(out.inq_nbytes()) == exif.inq_size());
    ZRExifMemory in(out.inq_data(), out.inq_nbytes());
    ZExifData back;
    unsigned char two[2];
    check(back.read_header(in, two));
    check(back.read_ifds(in));
    check(back.get_orientation() == exif.get_orientation());
    check(back.get_colorspace() == exif.get_colorspace());
    check((back.exif_ifd == nullptr) == (exif.exif_ifd == nullptr));
    check((back.gps_ifd == nullptr) == (exif.gps_ifd == nullptr));
}

}  // namespace fuzz_exif_detail

// Returns 1 when EXIF was read, 0 when not, 2 for a "ZEXIF" exception.
inline int fuzz_exif_one(const uint8_t* data, size_t size)
{
    using namespace fuzz_exif_detail;
    if (size > (1u << 24))
        return 0;
    ZRExifMemory stream(data, static_cast<int>(size));
    ZExifDataReader reader;
    int result = 0;
    try {
        result = reader.read(stream) ? 1 : 0;
    } catch (const ZException&) {
        result = 2;
    }
    std::shared_ptr<ZExifData> exif = reader.exif_data;
    check(bool(exif));
    // Queries on whatever was read, also when reading stopped part-way.
    (void)exif->get_orientation();
    (void)exif->get_colorspace();
    (void)exif->get_interop_index();
    (void)exif->get_date();
    (void)exif->inq_any_tags();
    if (exif->ifd0 != nullptr)
        for (const TiffIFDEntry* e : exif->ifd0->inq_entries()) {
            (void)e->inq_ascii();
            (void)e->inq_rational();
            delete[] e->get_long_array();
        }
    if (result == 1) {
        ZExifData copy(*exif);
        write_and_reread(copy);
        ZExifData cleaned(*exif);
        cleaned.clean_tags();
        cleaned.set_software(ZString("fuzz"));
        write_and_reread(cleaned);
        ZExifData target;
        target.set_orientation(1);
        target.copy_exif_data_from(*exif);
        write_and_reread(target);
    }
    return result;
}
