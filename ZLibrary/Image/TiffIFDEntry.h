// TiffIFDEntry: one entry of a TIFF image file directory: tag, value type,
// value count and the value bytes exactly as stored, in the byte order of
// the directory the entry belongs to.
#pragma once

#include "ZLibrary/Core/ZData.h"
#include "ZLibrary/Core/ZString.h"

class TiffIFD;
class ZRStream;
class ZWStream;

class TiffIFDEntry
{
public:
    enum tagtype_t : unsigned short {
        type_none = 0,
        type_byte = 1,
        type_ascii = 2,
        type_short = 3,
        type_long = 4,
        type_rational = 5,
        type_sbyte = 6,
        type_undefined = 7,
        type_sshort = 8,
        type_slong = 9,
        type_srational = 10,
        type_float = 11,
        type_double = 12
    };

    // Out-of-line values larger than this make an entry unreadable.
    static const unsigned s_max_data_size = 0xFFFFF;

    explicit TiffIFDEntry(const TiffIFD* ifd);
    TiffIFDEntry(const TiffIFD* ifd, unsigned short tag);
    TiffIFDEntry(const TiffIFDEntry&) = delete;
    TiffIFDEntry& operator=(const TiffIFDEntry&) = delete;

    // Tag, type, count, then the four value bytes (inline) or the offset.
    bool read(ZRStream& stream);
    // The out-of-line values at base + offset; true at once for inline ones.
    bool read_data(ZRStream& stream, long long base);
    bool write(ZWStream& stream) const;
    bool write_data(ZWStream& stream) const;

    // A new entry of target with the same tag, type, count and data (swapped
    // when the byte orders differ), offset 0.
    TiffIFDEntry* clone(const TiffIFD* target) const;
    // Reverses the byte order of every value in place.
    void byte_swap_data();

    // count * type size; saturates instead of overflowing.
    unsigned long long inq_data_size() const;
    static unsigned inq_size(tagtype_t type);
    bool inq_is_inline() const { return inq_data_size() <= 4; }
    bool inq_data_available() const { return data.inq_nbytes() > 0; }
    bool inq_big_endian() const;
    const ZData& inq_bytes() const { return data; }

    unsigned short inq_tag() const { return tag; }
    tagtype_t inq_type() const { return type; }
    unsigned inq_count() const { return count; }
    unsigned inq_offset() const { return offset; }
    const TiffIFD* inq_ifd() const { return ifd; }

    // Value readers: 0 when the bytes are missing.
    unsigned char inq_byte() const;
    signed char inq_sbyte() const;
    unsigned short inq_short() const;
    short inq_sshort() const;
    unsigned inq_long() const;
    int inq_slong() const;
    unsigned inq_rational_numer() const;
    unsigned inq_rational_denom() const;
    int inq_srational_numer() const;
    int inq_srational_denom() const;
    // Numerator / denominator; 0.0 for a zero denominator.
    double inq_rational() const;
    double inq_srational() const;
    // The data bytes as text (up to the first zero byte).
    ZString inq_ascii() const;
    unsigned short inq_zuint16(const unsigned char* p) const;
    unsigned inq_zuint32(const unsigned char* p) const;

    void set_offset(unsigned o) { offset = o; }
    // SHORT, count 1, four bytes with the value in the first two.
    void set_short(unsigned short v);
    // LONG, count 1.
    void set_long(unsigned v);
    // ASCII, the bytes and a zero, padded to four bytes.
    void set_ascii(const ZString& s);
    // For LONG entries: a new[] array of count values (caller deletes), or
    // null for another type or without all the data.
    unsigned* get_long_array() const;
    // For LONG entries: stores count values; nothing for other types.
    void set_long_array(const unsigned* values);
    // Any type and count with raw bytes in the directory's order (inline
    // values are padded to four bytes).
    void set_raw(tagtype_t type, unsigned count, const ZData& bytes);

    const TiffIFD* ifd;
    unsigned short tag;
    tagtype_t type;
    unsigned count;
    unsigned offset;
    ZData data;
};
