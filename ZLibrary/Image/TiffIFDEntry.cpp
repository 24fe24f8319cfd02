#include "ZLibrary/Image/TiffIFDEntry.h"

#include "ZLibrary/Core/ZRStream.h"
#include "ZLibrary/Core/ZWStream.h"
#include "ZLibrary/Image/TiffIFD.h"

#include <algorithm>
#include <cstring>

TiffIFDEntry::TiffIFDEntry(const TiffIFD* ifd) : TiffIFDEntry(ifd, 0) {}

TiffIFDEntry::TiffIFDEntry(const TiffIFD* ifd, unsigned short tag)
    : ifd(ifd), tag(tag), type(type_none), count(0), offset(0)
{
}

unsigned TiffIFDEntry::inq_size(tagtype_t t)
{
    switch (t) {
    case type_byte:
    case type_ascii:
    case type_sbyte:
    case type_undefined:
        return 1;
    case type_short:
    case type_sshort:
        return 2;
    case type_long:
    case type_slong:
    case type_float:
        return 4;
    case type_rational:
    case type_srational:
    case type_double:
        return 8;
    default:
        return 0;
    }
}

unsigned long long TiffIFDEntry::inq_data_size() const
{
    // Both factors are 32-bit, so the product always fits in 64 bits.
    return static_cast<unsigned long long>(count) * inq_size(type);
}

bool TiffIFDEntry::inq_big_endian() const
{
    return ifd != nullptr && ifd->inq_big_endian();
}

unsigned short TiffIFDEntry::inq_zuint16(const unsigned char* p) const
{
    if (inq_big_endian())
        return static_cast<unsigned short>((p[0] << 8) | p[1]);
    return static_cast<unsigned short>((p[1] << 8) | p[0]);
}

unsigned TiffIFDEntry::inq_zuint32(const unsigned char* p) const
{
    if (inq_big_endian())
        return (unsigned(p[0]) << 24) | (unsigned(p[1]) << 16) | (unsigned(p[2]) << 8) | unsigned(p[3]);
    return (unsigned(p[3]) << 24) | (unsigned(p[2]) << 16) | (unsigned(p[1]) << 8) | unsigned(p[0]);
}

bool TiffIFDEntry::read(ZRStream& stream)
{
    unsigned short t = 0;
    unsigned short ty = 0;
    unsigned n = 0;
    if (!TiffIFD::get(&t, stream, inq_big_endian()) || !TiffIFD::get(&ty, stream, inq_big_endian())
        || !TiffIFD::get(&n, stream, inq_big_endian()))
        return false;
    tag = t;
    type = static_cast<tagtype_t>(ty);
    count = n;
    if (inq_data_size() <= 4) {
        ZData bytes(4);
        if (!stream.get(&bytes))
            return false;
        data = bytes;
        offset = 0;
    } else {
        unsigned o = 0;
        if (!TiffIFD::get(&o, stream, inq_big_endian()))
            return false;
        offset = o;
        data.clear();
    }
    return true;
}

bool TiffIFDEntry::read_data(ZRStream& stream, long long base)
{
    if (inq_is_inline())
        return true;
    if (offset == 0)
        return false;
    const unsigned long long size = inq_data_size();
    if (size > s_max_data_size)
        return false;
    stream.seek(base + static_cast<long long>(offset));
    if (!stream.is_good())
        return false;
    // Never allocate more than the stream still holds.
    const long long left = stream.inq_known_nbytes_left();
    if (left >= 0 && static_cast<unsigned long long>(left) < size)
        return false;
    ZData bytes(static_cast<int>(size));
    if (!stream.get(&bytes))
        return false;
    data = bytes;
    return true;
}

bool TiffIFDEntry::write(ZWStream& stream) const
{
    bool ok = TiffIFD::put(tag, stream, inq_big_endian());
    ok = TiffIFD::put(static_cast<unsigned short>(type), stream, inq_big_endian()) && ok;
    ok = TiffIFD::put(count, stream, inq_big_endian()) && ok;
    if (inq_is_inline()) {
        unsigned char bytes[4] = {0, 0, 0, 0};
        std::memcpy(bytes, data.inq_data(), size_t(std::min(4, data.inq_nbytes())));
        ok = stream.put(bytes, 4) && ok;
    } else {
        ok = TiffIFD::put(offset, stream, inq_big_endian()) && ok;
    }
    return ok;
}

bool TiffIFDEntry::write_data(ZWStream& stream) const
{
    if (inq_is_inline())
        return true;
    // Exactly the size the layout reserved: missing bytes become zeros.
    const unsigned long long size = inq_data_size();
    const int have = static_cast<int>(std::min<unsigned long long>(size, unsigned(data.inq_nbytes())));
    bool ok = stream.put(data.inq_data(), have);
    static const unsigned char zeros[256] = {};
    for (unsigned long long left = size - unsigned(have); left > 0;) {
        const int n = static_cast<int>(std::min<unsigned long long>(left, sizeof zeros));
        ok = stream.put(zeros, n) && ok;
        left -= unsigned(n);
    }
    return ok;
}

TiffIFDEntry* TiffIFDEntry::clone(const TiffIFD* target) const
{
    TiffIFDEntry* e = new TiffIFDEntry(target, tag);
    e->type = type;
    e->count = count;
    e->data = data;
    e->offset = 0;
    if (e->inq_big_endian() != inq_big_endian())
        e->byte_swap_data();
    return e;
}

void TiffIFDEntry::byte_swap_data()
{
    int width = 0;
    unsigned long long nvalues = count;
    switch (type) {
    case type_short:
    case type_sshort:
        width = 2;
        break;
    case type_long:
    case type_slong:
    case type_float:
        width = 4;
        break;
    case type_rational:
    case type_srational:
        width = 4;
        nvalues = 2ULL * count;
        break;
    case type_double:
        width = 8;
        break;
    default:
        return;
    }
    // Only the values whose bytes are all present.
    nvalues = std::min<unsigned long long>(nvalues, unsigned(data.inq_nbytes()) / unsigned(width));
    unsigned char* p = data.inq_data();
    for (unsigned long long i = 0; i < nvalues; ++i, p += width)
        std::reverse(p, p + width);
}

unsigned char TiffIFDEntry::inq_byte() const
{
    return data.inq_nbytes() >= 1 ? data.inq_data()[0] : 0;
}

signed char TiffIFDEntry::inq_sbyte() const
{
    return static_cast<signed char>(inq_byte());
}

unsigned short TiffIFDEntry::inq_short() const
{
    return data.inq_nbytes() >= 2 ? inq_zuint16(data.inq_data()) : 0;
}

short TiffIFDEntry::inq_sshort() const
{
    return static_cast<short>(inq_short());
}

unsigned TiffIFDEntry::inq_long() const
{
    return data.inq_nbytes() >= 4 ? inq_zuint32(data.inq_data()) : 0;
}

int TiffIFDEntry::inq_slong() const
{
    return static_cast<int>(inq_long());
}

unsigned TiffIFDEntry::inq_rational_numer() const
{
    return data.inq_nbytes() >= 8 ? inq_zuint32(data.inq_data()) : 0;
}

unsigned TiffIFDEntry::inq_rational_denom() const
{
    return data.inq_nbytes() >= 8 ? inq_zuint32(data.inq_data() + 4) : 0;
}

int TiffIFDEntry::inq_srational_numer() const
{
    return static_cast<int>(inq_rational_numer());
}

int TiffIFDEntry::inq_srational_denom() const
{
    return static_cast<int>(inq_rational_denom());
}

double TiffIFDEntry::inq_rational() const
{
    const unsigned d = inq_rational_denom();
    return d == 0 ? 0.0 : double(inq_rational_numer()) / double(d);
}

double TiffIFDEntry::inq_srational() const
{
    const int d = inq_srational_denom();
    return d == 0 ? 0.0 : double(inq_srational_numer()) / double(d);
}

ZString TiffIFDEntry::inq_ascii() const
{
    if (data.inq_nbytes() == 0)
        return ZString();
    const unsigned long long n = std::min<unsigned long long>(inq_data_size(), unsigned(data.inq_nbytes()));
    if (n == 0)
        return ZString();
    return ZString(reinterpret_cast<const char*>(data.inq_data()), static_cast<int>(n));
}

void TiffIFDEntry::set_short(unsigned short v)
{
    type = type_short;
    count = 1;
    data = ZData(4);
    data.set_zero();
    if (ifd != nullptr)
        ifd->put(v, data.inq_data());
    else
        TiffIFD(false).put(v, data.inq_data());
}

void TiffIFDEntry::set_long(unsigned v)
{
    type = type_long;
    count = 1;
    data = ZData(4);
    if (ifd != nullptr)
        ifd->put(v, data.inq_data());
    else
        TiffIFD(false).put(v, data.inq_data());
}

void TiffIFDEntry::set_ascii(const ZString& s)
{
    const int n = s.inq_nchars();
    type = type_ascii;
    count = unsigned(n) + 1;
    ZData bytes(std::max(4, n + 1));
    bytes.set_zero();
    if (n > 0)
        std::memcpy(bytes.inq_data(), static_cast<const char*>(s), size_t(n));
    data = bytes;
}

unsigned* TiffIFDEntry::get_long_array() const
{
    if (type != type_long || !inq_data_available())
        return nullptr;
    if (static_cast<unsigned long long>(data.inq_nbytes()) < inq_data_size())
        return nullptr;
    unsigned* values = new unsigned[count == 0 ? 1 : count];
    const unsigned char* p = data.inq_data();
    for (unsigned i = 0; i < count; ++i, p += 4)
        values[i] = inq_zuint32(p);
    return values;
}

void TiffIFDEntry::set_long_array(const unsigned* values)
{
    if (type != type_long || values == nullptr)
        return;
    const unsigned long long size = std::max<unsigned long long>(4, inq_data_size());
    if (static_cast<unsigned long long>(data.inq_nbytes()) < size) {
        data.resize(static_cast<int>(size));
        data.set_zero();
    }
    const TiffIFD order(inq_big_endian());
    unsigned char* p = data.inq_data();
    for (unsigned i = 0; i < count; ++i, p += 4)
        order.put(values[i], p);
}

void TiffIFDEntry::set_raw(tagtype_t t, unsigned n, const ZData& bytes)
{
    type = t;
    count = n;
    data = bytes;
    if (inq_is_inline() && data.inq_nbytes() < 4) {
        const int had = data.inq_nbytes();
        data.resize(4);
        std::memset(data.inq_data() + had, 0, size_t(4 - had));
    }
}
