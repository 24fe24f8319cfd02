// TiffIFD: one TIFF image file directory, an ordered set of owned entries
// (one per tag, ascending) in one byte order.
#pragma once

#include "ZLibrary/Image/TiffIFDEntry.h"
#include "ZLibrary/Image/TiffIFDFieldSorter.h"

#include <set>

class ZRStream;
class ZWStream;
class ZString;

class TiffIFD
{
public:
    typedef std::set<TiffIFDEntry*, TiffIFDFieldSorter> entries_t;

    // Out-of-line bytes one directory may hold in all; a directory whose
    // entries claim more is unreadable (entries may share the same bytes).
    static const unsigned long long s_max_total_data = 0x1000000;

    explicit TiffIFD(bool big_endian);
    TiffIFD(const TiffIFD& other);
    TiffIFD& operator=(const TiffIFD& other);
    ~TiffIFD();

    bool inq_big_endian() const { return big_endian; }
    const entries_t& inq_entries() const { return entries; }
    int inq_no_entries() const { return int(entries.size()); }
    void delete_tags();

    TiffIFDEntry* find_tag(unsigned short tag) const;
    // The typed queries: false (output untouched) without the entry, for
    // another type, or for an entry of no values (count 0).
    bool get_tag_value_ascii(unsigned short tag, ZString* value) const;
    bool get_tag_value_short(unsigned short tag, unsigned short* value) const;
    // SHORT (widened) or LONG.
    bool get_tag_value_long(unsigned short tag, unsigned* value) const;
    bool get_tag_value_rational(unsigned short tag, double* value) const;

    // Takes ownership; an entry with the same tag is deleted and replaced.
    void add_tag(TiffIFDEntry* entry);
    void delete_tag(unsigned short tag);
    // Clones the entries of source whose tag is in the zero-terminated list
    // (all when tags is null); nothing when source is null.
    void copy_tags(const TiffIFD* source, const unsigned short* tags);
    // Deletes every entry whose tag is not in the zero-terminated list.
    void clean_tags(const unsigned short* tags);

    // Entry count and entries; the following-directory offset is not read.
    bool read(ZRStream& stream);
    // The out-of-line values of every entry; true when all were read.
    bool read_data(ZRStream& stream, long long base);
    // 2 + 12 per entry + 4 + out-of-line data.
    unsigned long long inq_size() const;
    bool write(ZWStream& stream) const;
    // Lays out the out-of-line values for a directory written at start;
    // returns the offset just after them.
    unsigned update_offsets(unsigned start);

    // Values in this directory's byte order.
    bool get(unsigned short* v, ZRStream& stream) const;
    bool get(unsigned* v, ZRStream& stream) const;
    static bool get(unsigned short* v, ZRStream& stream, bool big_endian);
    static bool get(unsigned* v, ZRStream& stream, bool big_endian);
    bool put(unsigned short v, ZWStream& stream) const;
    bool put(unsigned v, ZWStream& stream) const;
    static bool put(unsigned short v, ZWStream& stream, bool big_endian);
    static bool put(unsigned v, ZWStream& stream, bool big_endian);
    void put(unsigned short v, unsigned char* bytes) const;
    void put(unsigned v, unsigned char* bytes) const;
    unsigned short get_zuint16(const unsigned char* bytes) const;
    unsigned get_zuint32(const unsigned char* bytes) const;

private:
    entries_t entries;
    bool big_endian;
};
