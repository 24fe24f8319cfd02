// ZExifData: EXIF data as TIFF directories: IFD0 (image tags), the EXIF
// directory, the GPS directory and the interoperability directory (read,
// never written). Read from a TIFF structure, changed through a few
// setters, written back as a self-contained TIFF structure.
#pragma once

#include "ZLibrary/Core/ZString.h"
#include "ZLibrary/Image/TiffIFD.h"
#include "ZLibrary/Image/TiffIFDEntry.h"

#include <ctime>

class ZRStream;
class ZWStream;

// Tags IFD0 keeps when cleaned or copied (zero-terminated).
extern const unsigned short ifd0_kept_tags[];
// Tags the EXIF directory keeps when cleaned or copied (zero-terminated).
extern const unsigned short exif_kept_tags[];

class ZExifData
{
public:
    // Pointer and special tags.
    static const unsigned short tag_orientation = 274;
    static const unsigned short tag_image_description = 270;
    static const unsigned short tag_software = 305;
    static const unsigned short tag_date_time = 306;
    static const unsigned short tag_strip_offsets = 273;
    static const unsigned short tag_strip_byte_counts = 279;
    static const unsigned short tag_photoshop = 34377;
    static const unsigned short tag_exif_ifd = 34665;
    static const unsigned short tag_gps_ifd = 34853;
    static const unsigned short tag_interop_ifd = 40965;
    static const unsigned short tag_color_space = 40961;
    static const unsigned short tag_date_time_original = 36867;
    static const unsigned short tag_interop_index = 1;

    // Little-endian, base 0, no directories.
    ZExifData();
    ZExifData(const ZExifData& other);
    ZExifData& operator=(const ZExifData& other);
    ~ZExifData();
    void delete_ifds();

    // The TIFF header at the stream's position: byte order (the two bytes
    // go to first_two), 42, and a seek to IFD0. False when it is none.
    bool read_header(ZRStream& stream, unsigned char* first_two);
    // IFD0, then the EXIF, interoperability and GPS directories.
    bool read_ifds(ZRStream& stream);
    // Lays out every offset for write; returns the structure's end.
    unsigned update_offsets_for_write();
    // Header, IFD0, EXIF and GPS directories.
    bool write(ZWStream& stream);
    unsigned long long inq_size() const;

    bool inq_any_tags() const;
    unsigned short get_orientation() const;
    unsigned short get_colorspace() const;
    ZString get_interop_index() const;
    // DateTimeOriginal, else DateTime, as local standard time; 0 without.
    time_t get_date() const;

    void set_software(const ZString& s);
    void set_orientation(unsigned short v);
    void set_color_space(unsigned short v);

    void clean_tags();
    void clean_unwanted_tiff_tags();
    // Replaces this structure's EXIF and GPS directories by the kept tags of
    // exif's and adds exif's kept IFD0 tags.
    void copy_exif_data_from(const ZExifData& exif);
    // A new directory of the listed entries of source, hooked to IFD0 by the
    // pointer tag; null (and no pointer tag) when nothing was copied.
    TiffIFD* add_ifd_entry(const TiffIFD* source, unsigned short pointer_tag, const unsigned short* tags);
    // Adds an empty ImageDescription to an IFD0 without one.
    void fix_mac_preview_bug();

    TiffIFDEntry* find_strip_offsets() const;
    TiffIFDEntry* find_strip_sizes() const;

    bool inq_big_endian() const { return big_endian; }
    unsigned inq_base_offset() const { return base_offset; }
    TiffIFD* inq_ifd0() const { return ifd0; }
    TiffIFD* inq_exif_ifd() const { return exif_ifd; }
    TiffIFD* inq_gps_ifd() const { return gps_ifd; }
    TiffIFD* inq_interop_ifd() const { return interop_ifd; }

    bool big_endian;
    unsigned base_offset;
    TiffIFD* ifd0;
    TiffIFD* exif_ifd;
    TiffIFD* gps_ifd;
    TiffIFD* interop_ifd;

private:
    // Reads one directory at base_offset + offset; null when it fails.
    TiffIFD* read_ifd_at(ZRStream& stream, unsigned offset, bool seek_first);
    TiffIFD* ensure_ifd(TiffIFD** ifd);
};
