/*
 * Turns key-value documents into a compact byte stream. An entry becomes its key with a closing
 * zero byte, a type byte, a packed element count when that count is not one, and then the
 * elements; a lone zero byte closes the document. Nested documents go back through write_kvd, so
 * they share this layout and carry their own closing byte. Output passes through put_bytes or
 * put_packed, which record a refused write in m_ok, and the public methods return that flag.
 */
#include "ZLibrary/Core/ZKVDWBinary.h"

#include "ZLibrary/Core/ZKVD.h"
#include "ZLibrary/Core/ZKVData.h"
#include "ZLibrary/Core/ZKVFloat.h"
#include "ZLibrary/Core/ZKVInteger.h"
#include "ZLibrary/Core/ZKVKVD.h"
#include "ZLibrary/Core/ZKVObjectPtr.h"
#include "ZLibrary/Core/ZKVString.h"
#include "ZLibrary/Core/ZProgramErrorOutput.h"
#include "ZLibrary/Core/ZWStream.h"

#include <cstdint>
#include <cstring>

ZKVDWBinary::ZKVDWBinary(ZWStream* stream) : m_stream(stream), m_ok(true) {}

ZKVDWBinary::~ZKVDWBinary() = default;

// A null stream or a length of zero or less writes nothing and leaves m_ok as it was. A refused
// write only clears the flag: the callers carry on, so later bytes may still be offered to the
// stream.
void ZKVDWBinary::put_bytes(const unsigned char* bytes, int n)
{
    if (n <= 0 || !m_stream)
        return;
    if (!m_stream->put(bytes, n))
        m_ok = false;
}

void ZKVDWBinary::put_byte(unsigned char b) { put_bytes(&b, 1); }

void ZKVDWBinary::put_packed(unsigned int v)
{
    if (!m_stream)
        return;
    if (!m_stream->put_packedint(v))
        m_ok = false;
}

// Counts and lengths go out as unsigned, so a negative n is written as 0 instead of wrapping to a
// huge number.
void ZKVDWBinary::put_count(int n) { put_packed(static_cast<unsigned int>(n < 0 ? 0 : n)); }

bool ZKVDWBinary::write_header()
{
    ZData header = inq_zkvd_binary_header();
    put_bytes(header.inq_data(), header.inq_nbytes());
    return m_ok;
}

// A null document is written like an empty one, as just the closing zero byte. Entries that
// write_kv leaves out do not touch m_ok, so a true result speaks for the stream and not for the
// entries.
bool ZKVDWBinary::write_kvd(ZKVD const* kvd)
{
    if (kvd) {
        for (ZKV const* kv : *kvd)
            write_kv(kv);
    }
    write_kvd_end();
    return m_ok;
}

void ZKVDWBinary::write_kvd_end() { put_byte(0); }

void ZKVDWBinary::write_kv(ZKV const* kv)
{
    // Both checks come before the key is written, so a rejected entry leaves no stray bytes
    // between its neighbours.
    zkv_t type = kv->inq_type();
    if (type < ZKV_INTEGER || type > ZKV_OBJECTPTR) {
        ZProgramErrorOutput::do_warn(ZUString("Unknown ZKV type."), "ZKVDWBinary", 139);
        return;
    }
    if (kv->inq_name().strlen() == 0) {
        // The zero byte of an empty name ends the document, so such an
        // entry has no binary form; it is left out.
        ZProgramErrorOutput::do_warn(ZUString("Empty key name cannot be written in binary form."),
                                     "ZKVDWBinary", 61);
        return;
    }
    write_key(kv->inq_name());
    write_kv_elems(kv);
}

void ZKVDWBinary::write_key(ZString const& name)
{
    const char* text = static_cast<const char*>(name);
    put_bytes(reinterpret_cast<const unsigned char*>(text), name.strlen());
    put_byte(0);
}

void ZKVDWBinary::write_kv_elems(ZKV const* kv)
{
    switch (kv->inq_type()) {
    case ZKV_INTEGER: write_kvinteger(kv); break;
    case ZKV_FLOAT: write_kvfloat(kv); break;
    case ZKV_STRING: write_kvstring(kv); break;
    case ZKV_DATA: write_kvdata(kv); break;
    case ZKV_KVD: write_kvkvd(kv); break;
    case ZKV_OBJECTPTR: write_kvobjectptr(kv); break;
    default:
        ZProgramErrorOutput::do_warn(ZUString("Unknown ZKV type."), "ZKVDWBinary", 139);
        break;
    }
}

// Gives all elements one common width, chosen from the largest magnitude. For {1, -300} m is 300,
// so both take two bytes: 00 01 and FE D4.
void ZKVDWBinary::write_kvinteger(ZKV const* kv)
{
    ZKVInteger const* k = static_cast<ZKVInteger const*>(kv);
    int n = k->inq_no_elems();
    uint32_t m = 0;
    for (int i = 0; i < n; ++i) {
        int v = k->inq_raw(i);
        // Negating in 64 bits avoids overflow for the lowest int: -2147483648 gives 2147483648,
        // which fits uint32_t.
        uint32_t mag = v < 0 ? static_cast<uint32_t>(-(static_cast<int64_t>(v)))
                             : static_cast<uint32_t>(v);
        if (mag > m)
            m = mag;
    }
    // Code 3 stands for no element bytes (all values zero, or no values), 2 for one byte, 1 for
    // two and 0 for four. Only the magnitude counts, so 127 takes one byte while 128 and -128 both
    // take two.
    int width;
    if (n == 0 || m == 0)
        width = 3;
    else if (m < 128)
        width = 2;
    else if (m < 32768)
        width = 1;
    else
        width = 0;
    // Bits 5 and 6 hold the width code, 0x10 marks unsigned values and 0x80 tells that a count
    // follows.
    unsigned char t = static_cast<unsigned char>(ZKV_INTEGER | (width << 5));
    if (k->inq_is_unsigned())
        t |= 0x10;
    if (n != 1)
        t |= 0x80;
    put_byte(t);
    if (n != 1)
        put_count(n);
    for (int i = 0; i < n && width != 3; ++i) {
        uint32_t v = static_cast<uint32_t>(k->inq_raw(i));
        // Most significant byte first, so the narrower forms are simply the tail of b.
        unsigned char b[4] = {static_cast<unsigned char>(v >> 24), static_cast<unsigned char>(v >> 16),
                              static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v)};
        if (width == 0)
            put_bytes(b, 4);
        else if (width == 1)
            put_bytes(b + 2, 2);
        else
            put_bytes(b + 3, 1);
    }
}

void ZKVDWBinary::write_kvfloat(ZKV const* kv)
{
    ZKVFloat const* k = static_cast<ZKVFloat const*>(kv);
    int n = k->inq_no_elems();
    put_byte(n != 1 ? 0x81 : 0x01);
    if (n != 1)
        put_count(n);
    for (int i = 0; i < n; ++i) {
        // The stored double is narrowed to float, so digits beyond single precision are lost in
        // this form; 1.0 goes out as 3F 80 00 00.
        float f = static_cast<float>(k->inq_raw(i));
        uint32_t bits;
        std::memcpy(&bits, &f, sizeof bits);
        unsigned char b[4] = {static_cast<unsigned char>(bits >> 24),
                              static_cast<unsigned char>(bits >> 16),
                              static_cast<unsigned char>(bits >> 8), static_cast<unsigned char>(bits)};
        put_bytes(b, 4);
    }
}

void ZKVDWBinary::write_kvstring(ZKV const* kv)
{
    ZKVString const* k = static_cast<ZKVString const*>(kv);
    int n = k->inq_no_elems();
    put_byte(n != 1 ? 0x82 : 0x02);
    if (n != 1)
        put_count(n);
    for (int i = 0; i < n; ++i) {
        ZString const& s = k->inq_raw(i);
        put_bytes(reinterpret_cast<const unsigned char*>(static_cast<const char*>(s)), s.strlen());
        put_byte(0);
    }
}

void ZKVDWBinary::write_kvdata(ZKV const* kv)
{
    ZKVData const* k = static_cast<ZKVData const*>(kv);
    int n = k->inq_no_elems();
    put_byte(n != 1 ? 0x83 : 0x03);
    if (n != 1)
        put_count(n);
    for (int i = 0; i < n; ++i) {
        ZData const& d = k->inq_raw(i);
        // A block may itself contain zero bytes, so its length goes ahead of it where a string has
        // a terminator.
        put_count(d.inq_nbytes());
        put_bytes(d.inq_data(), d.inq_nbytes());
    }
}

void ZKVDWBinary::write_kvkvd(ZKV const* kv)
{
    ZKVKVD const* k = static_cast<ZKVKVD const*>(kv);
    int n = k->inq_no_elems();
    put_byte(n != 1 ? 0x84 : 0x04);
    if (n != 1)
        put_count(n);
    for (int i = 0; i < n; ++i)
        write_kvd(k->inq_raw(i));
}

void ZKVDWBinary::write_kvobjectptr(ZKV const* kv)
{
    // There is exactly one id, so the type byte never carries 0x80 and no count follows.
    put_byte(0x05);
    put_packed(static_cast<unsigned int>(static_cast<ZKVObjectPtr const*>(kv)->inq_id()));
}
