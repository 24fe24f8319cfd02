/*
 * Gathers an image's density, colour profile, EXIF, IPTC and XMP data behind shared pointers and
 * keeps two of them consistent. Whenever the profile or the EXIF data is set, the EXIF colour
 * space is rewritten from the profile. IPTC data is filtered when it arrives, using a parser that
 * splits a Photoshop block into its resources; s_iptc_record uses the same parser to find the IPTC
 * record.
 */
#include "ZLibrary/Image/ZImageMetaData.h"

#include <algorithm>
#include <cstring>

ZImageMetaData::ZImageMetaData() = default;

ZImageMetaData::ZImageMetaData(const std::shared_ptr<ZImageExtraInformation>& extra_information,
                               const std::shared_ptr<const ZICC>& icc, const std::shared_ptr<ZExifData>& exif)
    : extra_information(extra_information), icc(icc), exif(exif)
{
    update_exif_color_space();
}

ZImageMetaData::ZImageMetaData(const std::shared_ptr<ZImageExtraInformation>& extra_information,
                               const std::shared_ptr<const ZICC>& icc, const std::shared_ptr<ZData>& iptc_data,
                               const std::shared_ptr<ZData>& xmp_data)
    : extra_information(extra_information), icc(icc), iptc_data(iptc_data), xmp_data(xmp_data)
{
    fix_iptc_data();
}

ZImageMetaData::ZImageMetaData(const ZImageMetaData& other) = default;

// Copies the pointers and not what they point to, so both objects then share the same EXIF and
// IPTC data.
ZImageMetaData& ZImageMetaData::operator=(const ZImageMetaData& other)
{
    if (this == &other)
        return *this;
    extra_information = other.extra_information;
    icc = other.icc;
    iptc_data = other.iptc_data;
    xmp_data = other.xmp_data;
    exif = other.exif;
    return *this;
}

ZImageMetaData::~ZImageMetaData() = default;

void ZImageMetaData::set_extra_information(const std::shared_ptr<ZImageExtraInformation>& e)
{
    extra_information = e;
}

void ZImageMetaData::set_icc(const std::shared_ptr<const ZICC>& p)
{
    icc = p;
    update_exif_color_space();
}

void ZImageMetaData::set_exif_data(const std::shared_ptr<ZExifData>& e)
{
    exif = e;
    update_exif_color_space();
}

void ZImageMetaData::set_iptc_data(const std::shared_ptr<ZData>& d)
{
    iptc_data = d;
    fix_iptc_data();
}

void ZImageMetaData::set_xmp_data(const std::shared_ptr<ZData>& d)
{
    xmp_data = d;
}

void ZImageMetaData::update_exif_color_space()
{
    if (!exif)
        return;
    // Without a profile pointer the colour space is set to 0; a profile supplies 1, 2 or 0xFFFF.
    exif->set_color_space(icc ? icc->inq_exif_color_space() : 0);
}

namespace {

// The 13 characters of "Photoshop 3.0" and one zero byte.
const int s_header_size = 14;

unsigned read_be16(const unsigned char* p)
{
    // Shifting single bytes gives the same value on any machine: 04 0C reads as 0x040C.
    return (unsigned(p[0]) << 8) | unsigned(p[1]);
}

unsigned read_be32(const unsigned char* p)
{
    return (unsigned(p[0]) << 24) | (unsigned(p[1]) << 16) | (unsigned(p[2]) << 8) | unsigned(p[3]);
}

}  // namespace

// Walks the resources in order, recording offsets into the block instead of copying data. On false
// the list may still hold the resources read before the damage, so callers must test the result
// before using it.
bool ZImageMetaData::s_photoshop_resources(const ZData& block, std::vector<PhotoshopResource>* resources)
{
    resources->clear();
    if (block.inq_nbytes() < s_header_size)
        return false;
    const unsigned char* bytes = block.inq_data();
    if (std::memcmp(bytes, "Photoshop 3.0\0", s_header_size) != 0)
        return false;
    const long long end = block.inq_nbytes();
    long long pos = s_header_size;
    while (pos < end) {
        // Seven bytes are the least needed here: the signature (4), the id (2) and the name length
        // (1).
        if (end - pos < 7 || std::memcmp(bytes + pos, "8BIM", 4) != 0)
            return false;
        PhotoshopResource r;
        r.start = pos;
        r.id = read_be16(bytes + pos + 4);
        const unsigned name_length = bytes[pos + 6];
        // Length byte and name, padded to an even count.
        long long name_field = 1 + static_cast<long long>(name_length);
        // An empty name takes 1 byte, padded to 2; a name of 4 characters takes 5, padded to 6.
        name_field += name_field & 1;
        pos += 6 + name_field;
        if (pos + 4 > end)
            return false;
        const unsigned long long size = read_be32(bytes + pos);
        pos += 4;
        // pos is not past end here, so the difference is not negative, and comparing sizes before
        // adding them keeps a huge size from moving pos out of the block.
        if (static_cast<unsigned long long>(end - pos) < size)
            return false;
        r.data_start = pos;
        r.data_size = static_cast<long long>(size);
        const long long data_end = pos + r.data_size;
        // The padding byte is taken only as far as the data reaches.
        r.block_end = std::min(end, data_end + static_cast<long long>(size & 1));
        resources->push_back(r);
        // If the last resource has an odd size and no padding byte, pos ends one past end; the
        // loop stops and the block still counts as valid.
        pos = data_end + static_cast<long long>(size & 1);
    }
    return true;
}

bool ZImageMetaData::s_iptc_record(const ZData& block, ZData* record)
{
    *record = ZData();
    std::vector<PhotoshopResource> resources;
    if (s_photoshop_resources(block, &resources)) {
        for (const PhotoshopResource& r : resources)
            if (r.id == s_iptc_naa_resource) {
                *record = ZData(block.inq_data() + r.data_start, static_cast<int>(r.data_size));
                // The first matching resource wins; later ones with the same id are ignored.
                break;
            }
        // True means that the block was understood, even if it has no IPTC resource and the record
        // stays empty.
        return true;
    }
    // A bare record starts with the tag marker of its first data set.
    if (block.inq_nbytes() > 0 && block.inq_data()[0] == 0x1C) {
        *record = block;
        return true;
    }
    return false;
}

// Rewrites the shared ZData itself, so other holders of the pointer see the filtered bytes. Data
// that does not parse as a Photoshop block, such as a bare record, is left as it is.
void ZImageMetaData::fix_iptc_data()
{
    if (!iptc_data)
        return;
    std::vector<PhotoshopResource> resources;
    if (!s_photoshop_resources(*iptc_data, &resources))
        return;
    const unsigned char* bytes = iptc_data->inq_data();
    // Collected separately because bytes points into *iptc_data, which must not change until the
    // kept blocks are copied. They keep their order and padding, so an unpadded last block can
    // only end up last again.
    ZData result(bytes, s_header_size);
    for (const PhotoshopResource& r : resources)
        if (r.id != 0x0409 && r.id != 0x040C)
            result.append(bytes + r.start, static_cast<int>(r.block_end - r.start));
    *iptc_data = result;
}
