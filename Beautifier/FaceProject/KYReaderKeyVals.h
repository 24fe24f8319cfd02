// KYReaderKeyVals: an ordered list of two-character keys with 16-bit values,
// as the face stream stores extra parameters: per entry the two key bytes
// and a big-endian u16, no count (the object's length gives it).
#pragma once

#include <cstddef>
#include <vector>

class ZRStream;
class ZWStream;

class KYReaderKeyVals
{
public:
    struct KeyVal
    {
        char key[2];
        unsigned short value;
    };

    KYReaderKeyVals() = default;

    // Appends; key must hold at least two characters.
    void add(const char* key, unsigned short value);
    // The first entry in insertion order with the key.
    bool find_keyval(const char* key, unsigned short* value) const;
    int inq_no_entries() const { return static_cast<int>(entries.size()); }
    const KeyVal& inq_entry(int i) const { return entries[static_cast<std::size_t>(i)]; }

    // Appends entries, 4 bytes each, while at least 4 of the length's bytes
    // remain (fewer are left unread for the caller to skip); 1 when a read
    // fails, else 0.
    int read(ZRStream& in, int length);
    void write(ZWStream& out) const;

private:
    std::vector<KeyVal> entries;
};
