#include "ZLibrary/Image/TiffIFD.h"

#include "ZLibrary/Core/ZRStream.h"
#include "ZLibrary/Core/ZString.h"
#include "ZLibrary/Core/ZWStream.h"

namespace {

bool in_list(unsigned short tag, const unsigned short* tags)
{
    for (const unsigned short* t = tags; *t != 0; ++t)
        if (*t == tag)
            return true;
    return false;
}

unsigned short swap16(unsigned short v)
{
    return static_cast<unsigned short>((v >> 8) | (v << 8));
}

unsigned swap32(unsigned v)
{
    return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}

}  // namespace

TiffIFD::TiffIFD(bool big_endian) : big_endian(big_endian) {}

TiffIFD::TiffIFD(const TiffIFD& other) : big_endian(other.big_endian)
{
    for (const TiffIFDEntry* e : other.entries)
        entries.insert(e->clone(this));
}

TiffIFD& TiffIFD::operator=(const TiffIFD& other)
{
    if (this == &other)
        return *this;
    delete_tags();
    big_endian = other.big_endian;
    for (const TiffIFDEntry* e : other.entries)
        entries.insert(e->clone(this));
    return *this;
}

TiffIFD::~TiffIFD()
{
    delete_tags();
}

void TiffIFD::delete_tags()
{
    for (TiffIFDEntry* e : entries)
        delete e;
    entries.clear();
}

TiffIFDEntry* TiffIFD::find_tag(unsigned short tag) const
{
    TiffIFDEntry probe(this, tag);
    auto it = entries.find(&probe);
    return it == entries.end() ? nullptr : *it;
}

bool TiffIFD::get_tag_value_ascii(unsigned short tag, ZString* value) const
{
    const TiffIFDEntry* e = find_tag(tag);
    if (e == nullptr || e->type != TiffIFDEntry::type_ascii || e->count == 0)
        return false;
    *value = e->inq_ascii();
    return true;
}

bool TiffIFD::get_tag_value_short(unsigned short tag, unsigned short* value) const
{
    const TiffIFDEntry* e = find_tag(tag);
    if (e == nullptr || e->type != TiffIFDEntry::type_short || e->count == 0)
        return false;
    *value = e->inq_short();
    return true;
}

bool TiffIFD::get_tag_value_long(unsigned short tag, unsigned* value) const
{
    const TiffIFDEntry* e = find_tag(tag);
    // An entry without values has nothing to give, whatever its value field holds.
    if (e == nullptr || e->count == 0)
        return false;
    if (e->type == TiffIFDEntry::type_short) {
        *value = e->inq_short();
        return true;
    }
    if (e->type == TiffIFDEntry::type_long) {
        *value = e->inq_long();
        return true;
    }
    return false;
}

bool TiffIFD::get_tag_value_rational(unsigned short tag, double* value) const
{
    const TiffIFDEntry* e = find_tag(tag);
    if (e == nullptr || e->type != TiffIFDEntry::type_rational || e->count == 0)
        return false;
    *value = e->inq_rational();
    return true;
}

void TiffIFD::add_tag(TiffIFDEntry* entry)
{
    if (entry == nullptr)
        return;
    auto it = entries.find(entry);
    if (it != entries.end()) {
        if (*it == entry)
            return;
        delete *it;
        entries.erase(it);
    }
    entries.insert(entry);
}

void TiffIFD::delete_tag(unsigned short tag)
{
    TiffIFDEntry probe(this, tag);
    auto it = entries.find(&probe);
    if (it == entries.end())
        return;
    delete *it;
    entries.erase(it);
}

void TiffIFD::copy_tags(const TiffIFD* source, const unsigned short* tags)
{
    if (source == nullptr || source == this)
        return;
    for (const TiffIFDEntry* e : source->entries)
        if (tags == nullptr || in_list(e->tag, tags))
            add_tag(e->clone(this));
}

void TiffIFD::clean_tags(const unsigned short* tags)
{
    for (auto it = entries.begin(); it != entries.end();) {
        if (tags == nullptr || !in_list((*it)->tag, tags)) {
            delete *it;
            it = entries.erase(it);
        } else {
            ++it;
        }
    }
}

bool TiffIFD::read(ZRStream& stream)
{
    unsigned short n = 0;
    if (!get(&n, stream))
        return false;
    for (unsigned i = 0; i < n; ++i) {
        TiffIFDEntry* e = new TiffIFDEntry(this);
        if (!e->read(stream)) {
            delete e;
            return false;
        }
        add_tag(e);
    }
    return true;
}

bool TiffIFD::read_data(ZRStream& stream, long long base)
{
    // Entries may point at the same bytes; without a budget a small file
    // could make many megabytes out of each of its bytes.
    unsigned long long total = 0;
    for (const TiffIFDEntry* e : entries)
        if (!e->inq_is_inline())
            total += e->inq_data_size();
    if (total > s_max_total_data)
        return false;
    bool ok = true;
    for (TiffIFDEntry* e : entries)
        if (!e->read_data(stream, base))
            ok = false;
    return ok;
}

unsigned long long TiffIFD::inq_size() const
{
    unsigned long long size = 2 + 12ULL * entries.size() + 4;
    for (const TiffIFDEntry* e : entries)
        if (!e->inq_is_inline())
            size += e->inq_data_size();
    return size;
}

bool TiffIFD::write(ZWStream& stream) const
{
    bool ok = put(static_cast<unsigned short>(entries.size()), stream);
    for (const TiffIFDEntry* e : entries)
        ok = e->write(stream) && ok;
    ok = put(0u, stream) && ok;
    for (const TiffIFDEntry* e : entries)
        ok = e->write_data(stream) && ok;
    return ok;
}

unsigned TiffIFD::update_offsets(unsigned start)
{
    unsigned pos = start + 12u * unsigned(entries.size()) + 6u;
    for (TiffIFDEntry* e : entries) {
        if (e->inq_is_inline())
            continue;
        e->set_offset(pos);
        pos += static_cast<unsigned>(e->inq_data_size());
    }
    return pos;
}

bool TiffIFD::get(unsigned short* v, ZRStream& stream) const
{
    return get(v, stream, big_endian);
}

bool TiffIFD::get(unsigned* v, ZRStream& stream) const
{
    return get(v, stream, big_endian);
}

bool TiffIFD::get(unsigned short* v, ZRStream& stream, bool big_endian)
{
    unsigned short raw = 0;
    if (!stream.get(&raw))
        return false;
    *v = big_endian ? raw : swap16(raw);
    return true;
}

bool TiffIFD::get(unsigned* v, ZRStream& stream, bool big_endian)
{
    unsigned raw = 0;
    if (!stream.get(&raw))
        return false;
    *v = big_endian ? raw : swap32(raw);
    return true;
}

bool TiffIFD::put(unsigned short v, ZWStream& stream) const
{
    return put(v, stream, big_endian);
}

bool TiffIFD::put(unsigned v, ZWStream& stream) const
{
    return put(v, stream, big_endian);
}

bool TiffIFD::put(unsigned short v, ZWStream& stream, bool big_endian)
{
    return stream.put(big_endian ? v : swap16(v));
}

bool TiffIFD::put(unsigned v, ZWStream& stream, bool big_endian)
{
    return stream.put(big_endian ? v : swap32(v));
}

void TiffIFD::put(unsigned short v, unsigned char* bytes) const
{
    if (big_endian) {
        bytes[0] = static_cast<unsigned char>(v >> 8);
        bytes[1] = static_cast<unsigned char>(v);
    } else {
        bytes[0] = static_cast<unsigned char>(v);
        bytes[1] = static_cast<unsigned char>(v >> 8);
    }
}

void TiffIFD::put(unsigned v, unsigned char* bytes) const
{
    for (int i = 0; i < 4; ++i) {
        const int shift = big_endian ? 24 - 8 * i : 8 * i;
        bytes[i] = static_cast<unsigned char>(v >> shift);
    }
}

unsigned short TiffIFD::get_zuint16(const unsigned char* b) const
{
    if (big_endian)
        return static_cast<unsigned short>((b[0] << 8) | b[1]);
    return static_cast<unsigned short>((b[1] << 8) | b[0]);
}

unsigned TiffIFD::get_zuint32(const unsigned char* b) const
{
    if (big_endian)
        return (unsigned(b[0]) << 24) | (unsigned(b[1]) << 16) | (unsigned(b[2]) << 8) | unsigned(b[3]);
    return (unsigned(b[3]) << 24) | (unsigned(b[2]) << 16) | (unsigned(b[1]) << 8) | unsigned(b[0]);
}
