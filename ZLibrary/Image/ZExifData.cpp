/*
 * Reads, edits, lays out and writes an Exif block held as up to four TIFF directories, each owned
 * through a raw pointer that may be null. Reading takes two calls in order: read_header settles
 * the byte order and base_offset and leaves the stream at the first directory, then read_ifds
 * follows the pointer entries to the others. Writing lays everything out first, because pointer
 * entries may hold placeholders or old offsets until update_offsets_for_write has run. The setters
 * and the copying create missing directories through ensure_ifd.
 */
#include "ZLibrary/Image/ZExifData.h"

#include "ZLibrary/Core/ZRStream.h"
#include "ZLibrary/Core/ZWStream.h"

#include <cstring>

// Passed on without a length, so the closing 0 must stay. The tags are not in ascending order;
// code using the list must not rely on sorting.
const unsigned short ifd0_kept_tags[] = {269, 270, 271, 272, 285, 282, 283, 296, 297, 305, 306, 315, 33432, 316, 0};

const unsigned short exif_kept_tags[] = {
    33434, 33437, 34850, 34852, 34855, 34856, 36864, 36867, 36868, 37122, 37377, 37378, 37379, 37380,
    37381, 37382, 37383, 37384, 37385, 37386, 37396, 37510, 37520, 37521, 37522, 40961, 40964, 41483,
    41484, 41486, 41487, 41488, 41492, 41493, 41495, 41728, 41729, 41730, 41985, 41986, 41987, 41988,
    41989, 41990, 41995, 41996, 42016, 42032, 42033, 42034, 42035, 42036, 42037, 0};

// With big_endian false, directories created in a fresh object are little-endian.
ZExifData::ZExifData()
    : big_endian(false), base_offset(0), ifd0(nullptr), exif_ifd(nullptr), gps_ifd(nullptr), interop_ifd(nullptr)
{
}

namespace {

TiffIFD* copy_of(const TiffIFD* ifd)
{
    return ifd == nullptr ? nullptr : new TiffIFD(*ifd);
}

}  // namespace

// Each object gets directories of its own, since its destructor deletes them.
ZExifData::ZExifData(const ZExifData& other)
    : big_endian(other.big_endian), base_offset(other.base_offset), ifd0(copy_of(other.ifd0)),
      exif_ifd(copy_of(other.exif_ifd)), gps_ifd(copy_of(other.gps_ifd)), interop_ifd(copy_of(other.interop_ifd))
{
}

ZExifData& ZExifData::operator=(const ZExifData& other)
{
    // Without this test, self-assignment would delete the directories it is about to copy.
    if (this == &other)
        return *this;
    delete_ifds();
    big_endian = other.big_endian;
    base_offset = other.base_offset;
    ifd0 = copy_of(other.ifd0);
    exif_ifd = copy_of(other.exif_ifd);
    gps_ifd = copy_of(other.gps_ifd);
    interop_ifd = copy_of(other.interop_ifd);
    return *this;
}

ZExifData::~ZExifData()
{
    delete_ifds();
}

void ZExifData::delete_ifds()
{
    delete ifd0;
    delete exif_ifd;
    delete gps_ifd;
    delete interop_ifd;
    // Clearing the pointers makes a repeated call harmless, as when read_ifds follows read_header.
    ifd0 = exif_ifd = gps_ifd = interop_ifd = nullptr;
}

// Old directories are dropped even if reading then fails. The caller gets the two byte-order
// characters back in first_two, zeroed beforehand.
bool ZExifData::read_header(ZRStream& stream, unsigned char* first_two)
{
    delete_ifds();
    first_two[0] = first_two[1] = 0;
    base_offset = static_cast<unsigned>(stream.inq_offset());
    if (!stream.get(first_two, 2))
        return false;
    // The order must be known before the next two reads, which decode by it: 42 is stored as 0, 42
    // after "MM" and as 42, 0 after "II".
    if (first_two[0] == 'M' && first_two[1] == 'M')
        big_endian = true;
    else if (first_two[0] == 'I' && first_two[1] == 'I')
        big_endian = false;
    else
        return false;
    unsigned short magic = 0;
    unsigned first = 0;
    if (!TiffIFD::get(&magic, stream, big_endian) || magic != 42)
        return false;
    if (!TiffIFD::get(&first, stream, big_endian))
        return false;
    // Offsets count from the start of the header, not of the stream: with base_offset 12 and first
    // 8 the seek goes to 20. The sum is made in 64 bits so that it cannot wrap.
    stream.seek(static_cast<long long>(base_offset) + first);
    return stream.is_good();
}

// The caller owns the result; null means the seek, the entries or their out-of-line data failed.
// Without seek_first, offset is ignored and reading starts at the stream's current position.
TiffIFD* ZExifData::read_ifd_at(ZRStream& stream, unsigned offset, bool seek_first)
{
    if (seek_first) {
        stream.seek(static_cast<long long>(base_offset) + offset);
        if (!stream.is_good())
            return nullptr;
    }
    TiffIFD* ifd = new TiffIFD(big_endian);
    if (!ifd->read(stream) || !ifd->read_data(stream, base_offset)) {
        delete ifd;
        return nullptr;
    }
    return ifd;
}

bool ZExifData::read_ifds(ZRStream& stream)
{
    delete_ifds();
    // No seek here: read_header has already moved the stream to the first directory.
    ifd0 = read_ifd_at(stream, 0, false);
    if (ifd0 == nullptr)
        return false;
    const TiffIFDEntry* e = ifd0->find_tag(tag_exif_ifd);
    // A pointer entry of another type or with offset 0 is treated as absent, which is no error. A
    // pointer that leads to an unreadable directory fails the whole call, though directories read
    // before it stay in place.
    if (e != nullptr && e->type == TiffIFDEntry::type_long && e->inq_long() != 0) {
        exif_ifd = read_ifd_at(stream, e->inq_long(), true);
        if (exif_ifd == nullptr)
            return false;
        // The interoperability directory hangs off the Exif directory, not off ifd0.
        const TiffIFDEntry* i = exif_ifd->find_tag(tag_interop_ifd);
        if (i != nullptr && i->type == TiffIFDEntry::type_long && i->inq_long() != 0) {
            interop_ifd = read_ifd_at(stream, i->inq_long(), true);
            if (interop_ifd == nullptr)
                return false;
        }
    }
    const TiffIFDEntry* g = ifd0->find_tag(tag_gps_ifd);
    if (g != nullptr && g->type == TiffIFDEntry::type_long && g->inq_long() != 0) {
        gps_ifd = read_ifd_at(stream, g->inq_long(), true);
        if (gps_ifd == nullptr)
            return false;
    }
    return true;
}

void ZExifData::fix_mac_preview_bug()
{
    // An existing description is left alone, so a second call changes nothing.
    if (ifd0 == nullptr || ifd0->find_tag(tag_image_description) != nullptr)
        return;
    TiffIFDEntry* e = new TiffIFDEntry(ifd0, tag_image_description);
    e->set_ascii(ZString(""));
    ifd0->add_tag(e);
}

namespace {

// A directory in another byte order than IFD0 would be written in the wrong
// order; such a directory is converted first.
void match_order(TiffIFD** ifd, bool big_endian)
{
    if (*ifd == nullptr || (*ifd)->inq_big_endian() == big_endian)
        return;
    // The entries are copied before the old directory is deleted, and the caller's pointer is then
    // replaced; entry pointers taken from the old directory are no longer valid.
    TiffIFD* converted = new TiffIFD(big_endian);
    converted->copy_tags(*ifd, nullptr);
    delete *ifd;
    *ifd = converted;
}

}  // namespace

unsigned ZExifData::update_offsets_for_write()
{
    // IFD0 first, so that a new one gets its ImageDescription too and a
    // second layout gives the same offsets as the first.
    ensure_ifd(&ifd0);
    fix_mac_preview_bug();
    match_order(&exif_ifd, ifd0->inq_big_endian());
    match_order(&gps_ifd, ifd0->inq_big_endian());
    // Pointers are recreated here; a pointer left from reading without its
    // directory, and the interoperability pointer (that directory is never
    // written), would point into the wrong bytes.
    if (exif_ifd != nullptr) {
        // The pointer entry is added before layout, because it takes up room in ifd0; its value is
        // filled in further down.
        ifd0->add_tag(new TiffIFDEntry(ifd0, tag_exif_ifd));
        exif_ifd->delete_tag(tag_interop_ifd);
    } else {
        ifd0->delete_tag(tag_exif_ifd);
    }
    if (gps_ifd != nullptr)
        ifd0->add_tag(new TiffIFDEntry(ifd0, tag_gps_ifd));
    else
        ifd0->delete_tag(tag_gps_ifd);
    // Layout starts at 8, just past the header. Each directory begins where the previous one
    // ended: if ifd0 ends at 200, the Exif pointer becomes 200 and the Exif layout starts there.
    // Setting the pointer afterwards does not disturb ifd0, as a single LONG fits inside its
    // entry.
    unsigned end = ifd0->update_offsets(8);
    if (exif_ifd != nullptr) {
        ifd0->find_tag(tag_exif_ifd)->set_long(end);
        end = exif_ifd->update_offsets(end);
    }
    if (gps_ifd != nullptr) {
        ifd0->find_tag(tag_gps_ifd)->set_long(end);
        end = gps_ifd->update_offsets(end);
    }
    return end;
}

bool ZExifData::write(ZWStream& stream)
{
    // Must come first: it guarantees that ifd0 exists, brings the directories to one byte order
    // and sets the offsets that the writes below store.
    update_offsets_for_write();
    // Both headers hold the order mark, 42 and the first directory's offset, 8, which matches the
    // start of the layout.
    static const unsigned char header_be[8] = {'M', 'M', 0, 42, 0, 0, 0, 8};
    static const unsigned char header_le[8] = {'I', 'I', 42, 0, 8, 0, 0, 0};
    bool ok = stream.put(ifd0->inq_big_endian() ? header_be : header_le, 8);
    // The write stands left of && so that it runs even after an earlier failure; ok just remembers
    // that something failed.
    ok = ifd0->write(stream) && ok;
    if (exif_ifd != nullptr)
        ok = exif_ifd->write(stream) && ok;
    if (gps_ifd != nullptr)
        ok = gps_ifd->write(stream) && ok;
    return ok;
}

unsigned long long ZExifData::inq_size() const
{
    // Starts with the eight header bytes. The interoperability directory is left out, as write
    // does not emit it.
    unsigned long long size = 8;
    if (ifd0 != nullptr)
        size += ifd0->inq_size();
    if (exif_ifd != nullptr)
        size += exif_ifd->inq_size();
    if (gps_ifd != nullptr)
        size += gps_ifd->inq_size();
    return size;
}

bool ZExifData::inq_any_tags() const
{
    return (ifd0 != nullptr && ifd0->inq_no_entries() > 0) || (exif_ifd != nullptr && exif_ifd->inq_no_entries() > 0)
           || (gps_ifd != nullptr && gps_ifd->inq_no_entries() > 0);
}

unsigned short ZExifData::get_orientation() const
{
    // 0 stands for "no orientation", whether the directory or a usable entry is missing.
    unsigned short v = 0;
    if (ifd0 == nullptr || !ifd0->get_tag_value_short(tag_orientation, &v))
        return 0;
    return v;
}

unsigned short ZExifData::get_colorspace() const
{
    unsigned short v = 0;
    if (exif_ifd == nullptr || !exif_ifd->get_tag_value_short(tag_color_space, &v))
        return 0;
    return v;
}

ZString ZExifData::get_interop_index() const
{
    ZString s;
    // On failure a new string is returned, not s, so nothing a failed lookup may have left there
    // gets out.
    if (interop_ifd == nullptr || !interop_ifd->get_tag_value_ascii(tag_interop_index, &s))
        return ZString();
    return s;
}

namespace {

bool field(const ZString& text, int start, int length, int* value)
{
    return text.substr(start, length).to_int(value);
}

}  // namespace

// Prefers the original date in the Exif directory and falls back on ifd0's date. The result is 0
// when neither has 19 characters or a field is not a number.
time_t ZExifData::get_date() const
{
    if (ifd0 == nullptr)
        return 0;
    ZString text;
    bool found = exif_ifd != nullptr && exif_ifd->get_tag_value_ascii(tag_date_time_original, &text)
                 && text.inq_nchars() == 19;
    if (!found) {
        // The first lookup may have left text of the wrong length; it is cleared before the second
        // try.
        text = ZString();
        found = ifd0->get_tag_value_ascii(tag_date_time, &text) && text.inq_nchars() == 19;
    }
    if (!found)
        return 0;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    // In "2024:05:17 10:20:30" the fields start at 0, 5, 8, 11, 14 and 17. The length check above
    // keeps each range inside the text.
    if (!field(text, 0, 4, &year) || !field(text, 5, 2, &month) || !field(text, 8, 2, &day)
        || !field(text, 11, 2, &hour) || !field(text, 14, 2, &minute) || !field(text, 17, 2, &second))
        return 0;
    struct tm t;
    std::memset(&t, 0, sizeof t);
    // struct tm counts years from 1900 and months from 0, so 2024 and 5 become 124 and 4.
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    t.tm_isdst = 0;
    // mktime reads the fields as local time, here without daylight saving, and its -1 for failure
    // is turned into this method's 0.
    const time_t r = mktime(&t);
    return r == time_t(-1) ? 0 : r;
}

TiffIFD* ZExifData::ensure_ifd(TiffIFD** ifd)
{
    if (*ifd == nullptr)
        *ifd = new TiffIFD(big_endian);
    return *ifd;
}

void ZExifData::set_software(const ZString& s)
{
    TiffIFD* d = ensure_ifd(&ifd0);
    TiffIFDEntry* e = new TiffIFDEntry(d, tag_software);
    e->set_ascii(s);
    d->add_tag(e);
}

void ZExifData::set_orientation(unsigned short v)
{
    TiffIFD* d = ensure_ifd(&ifd0);
    TiffIFDEntry* e = new TiffIFDEntry(d, tag_orientation);
    e->set_short(v);
    d->add_tag(e);
}

void ZExifData::set_color_space(unsigned short v)
{
    // This may create the Exif directory without a pointer entry in ifd0; update_offsets_for_write
    // adds that entry later.
    TiffIFD* d = ensure_ifd(&exif_ifd);
    TiffIFDEntry* e = new TiffIFDEntry(d, tag_color_space);
    e->set_short(v);
    d->add_tag(e);
}

// The GPS directory is not filtered.
void ZExifData::clean_tags()
{
    if (ifd0 != nullptr)
        ifd0->clean_tags(ifd0_kept_tags);
    if (exif_ifd != nullptr)
        exif_ifd->clean_tags(exif_kept_tags);
}

void ZExifData::clean_unwanted_tiff_tags()
{
    if (ifd0 != nullptr)
        ifd0->delete_tag(tag_photoshop);
}

// Builds a filtered copy of source in ifd0's byte order and gives it to the caller to own. If no
// entry was copied, the result is null and the pointer entry is removed, so ifd0 does not point to
// an empty directory.
TiffIFD* ZExifData::add_ifd_entry(const TiffIFD* source, unsigned short pointer_tag, const unsigned short* tags)
{
    TiffIFD* d0 = ensure_ifd(&ifd0);
    TiffIFD* ifd = new TiffIFD(d0->inq_big_endian());
    ifd->copy_tags(source, tags);
    if (ifd->inq_no_entries() == 0) {
        delete ifd;
        d0->delete_tag(pointer_tag);
        return nullptr;
    }
    TiffIFDEntry* p = new TiffIFDEntry(d0, pointer_tag);
    // A placeholder; the real offset is set when the block is laid out.
    p->set_long(0);
    d0->add_tag(p);
    return ifd;
}

void ZExifData::copy_exif_data_from(const ZExifData& exif)
{
    if (&exif == this) {
        // The steps below delete this object's directories, which would also be the source, so a
        // self-copy goes through a temporary. The nested call sees two different objects and does
        // not recurse again.
        const ZExifData copy(exif);
        copy_exif_data_from(copy);
        return;
    }
    TiffIFD* d0 = ensure_ifd(&ifd0);
    d0->delete_tag(tag_exif_ifd);
    d0->delete_tag(tag_gps_ifd);
    delete exif_ifd;
    exif_ifd = nullptr;
    delete gps_ifd;
    gps_ifd = nullptr;
    d0->copy_tags(exif.ifd0, ifd0_kept_tags);
    if (exif.exif_ifd != nullptr)
        exif_ifd = add_ifd_entry(exif.exif_ifd, tag_exif_ifd, exif_kept_tags);
    if (exif.gps_ifd != nullptr)
        gps_ifd = add_ifd_entry(exif.gps_ifd, tag_gps_ifd, nullptr);
}

// The entry still belongs to ifd0: callers may change it but not delete it, and must not keep it
// once ifd0 is replaced.
TiffIFDEntry* ZExifData::find_strip_offsets() const
{
    return ifd0 == nullptr ? nullptr : ifd0->find_tag(tag_strip_offsets);
}

TiffIFDEntry* ZExifData::find_strip_sizes() const
{
    return ifd0 == nullptr ? nullptr : ifd0->find_tag(tag_strip_byte_counts);
}
