/*
 * Decodes binary documents from a stream: read_kvd of the base class gives whole documents, and
 * the overrides here supply the parts, a zero-terminated name, then a type byte and the value it
 * announces. An empty name ends a document. Single values other than object references are read as
 * arrays of one, and read_kvkvd_array goes back to read_kvd for nested documents. Input that runs
 * short inside an entry ends in fail_truncated, which throws with the key being read.
 */
#include "ZLibrary/Core/ZKVDRBinary.h"

#include "ZLibrary/Core/ZKVD.h"
#include "ZLibrary/Core/ZKVDRException.h"
#include "ZLibrary/Core/ZKVData.h"
#include "ZLibrary/Core/ZKVFloat.h"
#include "ZLibrary/Core/ZKVInteger.h"
#include "ZLibrary/Core/ZKVKVD.h"
#include "ZLibrary/Core/ZKVObjectPtr.h"
#include "ZLibrary/Core/ZKVString.h"
#include "ZLibrary/Core/ZRStream.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Storage reserved ahead of the bytes actually read.
const unsigned k_reserve_limit = 4096;

// count values, each from one call of next(); the storage reserved ahead is
// capped, as the count comes from the data.
template <typename T, typename Next>
std::vector<T> read_values(unsigned count, Next next)
{
    // next() must throw when the input ends, since nothing else stops the loop early: a count of
    // 1000000 before ten bytes of data reserves 4096 places and fails after a few values.
    std::vector<T> values;
    values.reserve(std::min(count, k_reserve_limit));
    for (unsigned i = 0; i < count; ++i)
        values.push_back(next());
    return values;
}

}  // namespace

ZKVDRBinary::ZKVDRBinary(ZRStream* stream)
    : ZKVDR(stream), m_zero_width_left(s_max_zero_width_count)
{
}

ZKVDRBinary::~ZKVDRBinary() = default;

ZUString ZKVDRBinary::inq_location_desc() const
{
    return m_stream ? m_stream->inq_location_desc(true) : ZUString("");
}

void ZKVDRBinary::fail_truncated(ZString const& name)
{
    throw ZKVDRException(this, ZKVDR_ERROR_READING_KEY, name);
}

unsigned char ZKVDRBinary::get_byte(ZString const& name)
{
    unsigned char b = 0;
    if (!m_stream->get(&b))
        fail_truncated(name);
    return b;
}

unsigned ZKVDRBinary::get_packed(ZString const& name)
{
    unsigned v = 0;
    if (!m_stream->get_packedint(&v))
        fail_truncated(name);
    return v;
}

void ZKVDRBinary::get_block(ZString const& name, unsigned char* bytes, int n)
{
    if (n <= 0)
        return;
    int nread = 0;
    // A short read counts as a failure even when the stream reports success.
    if (!m_stream->get(bytes, n, false, &nread) || nread != n)
        fail_truncated(name);
}

ZString ZKVDRBinary::get_cstring(ZString const& name)
{
    std::string text;
    // The ending zero is taken from the stream but not stored, so a string in this form cannot
    // contain a zero byte, and an empty string is a lone zero.
    for (;;) {
        unsigned char b = get_byte(name);
        if (b == 0)
            break;
        text.push_back(static_cast<char>(b));
    }
    ZString s;
    s.set_from_data(reinterpret_cast<const unsigned char*>(text.data()), text.size());
    return s;
}

ZData ZKVDRBinary::get_data_block(ZString const& name)
{
    unsigned length = get_packed(name);
    // Read in pieces, so that a length field larger than the data that
    // follows fails without a large allocation.
    std::vector<unsigned char> bytes;
    const unsigned piece = 65536;
    while (bytes.size() < length) {
        // A length of 150000 is read as 65536, 65536 and 18928 bytes.
        unsigned n = std::min<unsigned>(piece, length - static_cast<unsigned>(bytes.size()));
        size_t at = bytes.size();
        bytes.resize(at + n);
        get_block(name, bytes.data() + at, static_cast<int>(n));
    }
    return ZData(bytes.empty() ? nullptr : bytes.data(), static_cast<int>(bytes.size()));
}

double ZKVDRBinary::get_single(ZString const& name)
{
    unsigned char b[4];
    get_block(name, b, 4);
    // The high byte comes first; shifting makes the result independent of the byte order of the
    // machine. 3F 80 00 00 becomes 0x3F800000, which is 1.0.
    uint32_t bits = (static_cast<uint32_t>(b[0]) << 24) | (static_cast<uint32_t>(b[1]) << 16) |
                    (static_cast<uint32_t>(b[2]) << 8) | static_cast<uint32_t>(b[3]);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return static_cast<double>(f);
}

bool ZKVDRBinary::read_kvd_start()
{
    // Only between top-level documents is the end of the stream regular. A nested document returns
    // true even there, and reading its name then throws.
    if (m_depth == 0) {
        if (m_stream->peek_byte() < 0)
            return false;
        // Nested documents draw on the same allowance, as it is refilled only at depth 0.
        m_zero_width_left = s_max_zero_width_count;
    }
    return true;
}

// The empty name has already closed the document, so no bytes are left to take.
bool ZKVDRBinary::read_kvd_end() { return true; }

bool ZKVDRBinary::read_keyname(ZString* name)
{
    ZString s = get_cstring(ZString());
    if (s.strlen() == 0)
        return false;
    *name = s;
    return true;
}

ZKV* ZKVDRBinary::read_kv(ZString const& name)
{
    unsigned char t = get_byte(name);
    // The low four bits give the kind and 0x80 marks an array, whose count follows. For integers
    // 0x60 holds the width code and 0x10 the unsigned flag: 0xB0 is an unsigned array with width
    // code 1.
    int kind = t & 0x0F;
    if (t & 0x80) {
        unsigned count = get_packed(name);
        switch (kind) {
        case ZKV_INTEGER: return read_kvinteger_array(name, count, t);
        case ZKV_FLOAT: return read_kvfloat_array(name, count, t);
        case ZKV_STRING: return read_kvstring_array(name, count, t);
        case ZKV_DATA: return read_kvdata_array(name, count, t);
        case ZKV_KVD: return read_kvkvd_array(name, count, t);
        default: throw ZKVDRException(this, ZKVDR_ERROR_READING_KEY);
        }
    }
    switch (kind) {
    case ZKV_INTEGER: return read_kvinteger(name, t);
    case ZKV_FLOAT: return read_kvfloat(name);
    case ZKV_STRING: return read_kvstring(name);
    case ZKV_DATA: return read_kvdata(name);
    case ZKV_KVD: return read_kvkvd(name);
    case ZKV_OBJECTPTR: return read_kvobjectptr(name);
    default: throw ZKVDRException(this, ZKVDR_ERROR_READING_KEY);
    }
}

ZKV* ZKVDRBinary::read_kvinteger(ZString const& name, unsigned char type)
{
    return read_kvinteger_array(name, 1, type);
}

ZKV* ZKVDRBinary::read_kvinteger_array(ZString const& name, unsigned count, unsigned char type)
{
    // Width codes 0, 1, 2 and 3 mean four, two, one and no bytes per value.
    int width = (type >> 5) & 0x03;
    bool is_unsigned = (type & 0x10) != 0;
    if (width == 3) {
        // Charged before anything is reserved: after one array of 3000000 zeros 1194304 remain, so
        // a second of that size in the same document throws.
        if (count > m_zero_width_left)
            throw ZKVDRException(this, ZKVDR_ERROR_READING_KEY, name);
        m_zero_width_left -= count;
    }
    std::vector<int> values;
    values.reserve(width == 3 ? count : std::min(count, k_reserve_limit));
    for (unsigned i = 0; i < count; ++i) {
        int v = 0;
        if (width == 0) {
            unsigned char b[4];
            get_block(name, b, 4);
            v = static_cast<int>((static_cast<uint32_t>(b[0]) << 24) |
                                 (static_cast<uint32_t>(b[1]) << 16) |
                                 (static_cast<uint32_t>(b[2]) << 8) | static_cast<uint32_t>(b[3]));
        } else if (width == 1) {
            unsigned char b[2];
            get_block(name, b, 2);
            // The signed 16-bit type extends the sign: FF FE gives -2.
            v = static_cast<int16_t>(static_cast<uint16_t>((b[0] << 8) | b[1]));
        } else if (width == 2) {
            v = static_cast<int8_t>(get_byte(name));
        }
        values.push_back(v);
    }
    ZKVInteger* kv = new ZKVInteger(name, values, INTF_DECIMAL, 0);
    kv->set_unsigned(is_unsigned);
    return kv;
}

ZKV* ZKVDRBinary::read_kvfloat(ZString const& name)
{
    return read_kvfloat_array(name, 1, 0x01);
}

ZKV* ZKVDRBinary::read_kvfloat_array(ZString const& name, unsigned count, unsigned char)
{
    std::vector<double> values = read_values<double>(count, [&] { return get_single(name); });
    // No display format is read from the stream, so automatic notation with precision 6 is set.
    return new ZKVFloat(name, values, FLOATF_AUTO, 6);
}

ZKV* ZKVDRBinary::read_kvstring(ZString const& name)
{
    return read_kvstring_array(name, 1, 0x02);
}

ZKV* ZKVDRBinary::read_kvstring_array(ZString const& name, unsigned count, unsigned char)
{
    std::vector<ZString> values = read_values<ZString>(count, [&] { return get_cstring(name); });
    return new ZKVString(name, std::move(values));
}

ZKV* ZKVDRBinary::read_kvdata(ZString const& name)
{
    return read_kvdata_array(name, 1, 0x03);
}

ZKV* ZKVDRBinary::read_kvdata_array(ZString const& name, unsigned count, unsigned char)
{
    std::vector<ZData> values = read_values<ZData>(count, [&] { return get_data_block(name); });
    return new ZKVData(name, std::move(values));
}

ZKV* ZKVDRBinary::read_kvkvd(ZString const& name)
{
    return read_kvkvd_array(name, 1, 0x04);
}

ZKV* ZKVDRBinary::read_kvkvd_array(ZString const& name, unsigned count, unsigned char)
{
    // Until every document is read they stay owned here, so a throw at the third frees the first
    // two.
    std::vector<std::unique_ptr<ZKVD>> docs;
    docs.reserve(std::min(count, k_reserve_limit));
    for (unsigned i = 0; i < count; ++i) {
        std::unique_ptr<ZKVD> d(read_kvd());
        if (!d)
            fail_truncated(name);
        docs.push_back(std::move(d));
    }
    std::vector<ZKVD*>* taken = new std::vector<ZKVD*>();
    // Reserving first keeps push_back from allocating, and so from throwing, once release() has
    // given up a document.
    taken->reserve(docs.size());
    for (std::unique_ptr<ZKVD>& d : docs)
        taken->push_back(d.release());
    return new ZKVKVD(name, taken);
}

ZKV* ZKVDRBinary::read_kvobjectptr(ZString const& name)
{
    unsigned id = get_packed(name);
    return new ZKVObjectPtr(name, static_cast<int>(id));
}
