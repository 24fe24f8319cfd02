#include "ZLibrary/Image/CopyTiffAddExif.h"

#include "ZLibrary/Core/ZData.h"
#include "ZLibrary/Core/ZException.h"
#include "ZLibrary/Core/ZRFile.h"
#include "ZLibrary/Core/ZSafeFileWriter.h"
#include "ZLibrary/Core/ZWFile.h"
#include "ZLibrary/Image/ZExifData.h"

#include <algorithm>
#include <memory>

void CopyTiffAddExif::copy(const ZFileLocation& source, const ZFileLocation& target, const ZExifData& exif)
{
    if (source == target)
        throw ZException("ZEXIF", s_error_unreadable);
    ZRFile in;
    in.open(source);
    // The copy replaces the target only once it is complete.
    ZSafeFileWriter target_file(target);
    target_file.open();
    ZWFile out;
    out.adopt_open(target_file.get_dup_fd(), target_file.inq_write_location());

    ZExifData tiff;
    unsigned char first_two[2] = {0, 0};
    if (!tiff.read_header(in, first_two) || !tiff.read_ifds(in))
        throw ZException("ZEXIF", s_error_unreadable);

    tiff.copy_exif_data_from(exif);
    tiff.clean_unwanted_tiff_tags();

    TiffIFDEntry* offsets = tiff.find_strip_offsets();
    TiffIFDEntry* sizes = tiff.find_strip_sizes();
    if (offsets == nullptr || sizes == nullptr || offsets->count != sizes->count
        || offsets->type != TiffIFDEntry::type_long || sizes->type != TiffIFDEntry::type_long)
        throw ZException("ZEXIF", s_error_strips);
    std::unique_ptr<unsigned[]> old_offsets(offsets->get_long_array());
    std::unique_ptr<unsigned[]> strip_sizes(sizes->get_long_array());
    if (!old_offsets || !strip_sizes)
        throw ZException("ZEXIF", s_error_strips);
    const unsigned nstrips = offsets->count;

    tiff.update_offsets_for_write();
    const unsigned long long start = tiff.inq_size();
    std::unique_ptr<unsigned[]> new_offsets(new unsigned[nstrips == 0 ? 1 : nstrips]);
    unsigned long long at = start;
    for (unsigned i = 0; i < nstrips; ++i) {
        // Offsets are 32-bit: a layout beyond 4 GiB cannot be written.
        if (at > 0xFFFFFFFFULL)
            throw ZException("ZEXIF", s_error_strips);
        new_offsets[i] = static_cast<unsigned>(at);
        at += strip_sizes[i];
    }
    if (at > 0xFFFFFFFFULL)
        throw ZException("ZEXIF", s_error_strips);
    offsets->set_long_array(new_offsets.get());

    tiff.write(out);

    ZData chunk;
    for (unsigned i = 0; i < nstrips; ++i) {
        unsigned left = strip_sizes[i];
        if (left == 0)
            continue;
        in.seek(old_offsets[i]);
        while (left > 0) {
            const int n = static_cast<int>(std::min<unsigned>(left, unsigned(s_chunk_size)));
            const long long known = in.inq_known_nbytes_left();
            if (!in.is_good() || (known >= 0 && known < n))
                throw ZException("ZEXIF", s_error_strips);
            chunk.resize(n);
            if (!in.get(&chunk))
                throw ZException("ZEXIF", s_error_strips);
            out.put(chunk);
            left -= unsigned(n);
        }
    }
    out.close(true);
    target_file.commit();
}
