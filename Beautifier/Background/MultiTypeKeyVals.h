// MultiTypeKeyVals: a small ordered record of values under two-character
// keys, each of one of six types, with its own compact encoding on the core
// big-endian streams. Background layers keep their attributes in it and the
// multi-face project stream writes it inside its objects.
//
// Encoding of one entry: key character 0, key character 1, type code (one
// byte each), then the value:
//
//   code  value              written as                          entry bytes
//    0    bool               1 byte, 0 or 1                      4
//    1    unsigned 8-bit     1 byte                              4
//    2    unsigned 16-bit    2 bytes                             5
//    3    double             int32 16.16 fixed point             7
//    4    ZUString           16-bit units, then a 16-bit zero    5 + 2 x chars
//    5    vector of doubles  u16 count, then 16.16 each          5 + 4 x elems
//
// A double v is written as ceil(v x 65536 - 0.5) (nearest 1/65536, halves
// down), clamped to the int32 range (a NaN is written as 0). A ZVector2 is a
// code-5 vector of exactly two doubles (x, y), a ZRGBColour one of exactly
// four (red, green, blue, alpha). A vector longer than 65,535 elements is
// written with its first 65,535 only, so the count always matches.
//
// The record's total length is not encoded: the reader is given it by the
// enclosing object and reads only inside it. An entry whose value would end
// beyond the length (or whose string has no terminating zero inside it) is
// a failed read (status 1), like a stream that runs out.
//
// Nothing stops two entries from having the same key: lookups see the first,
// both are written and read back.
#pragma once

#include <vector>

#include "ZLibrary/Core/ZUString.h"

class ZRStream;
class ZWStream;
class ZVector2;
class ZRGBColour;

class MultiTypeKeyVals
{
public:
    class KeyVal
    {
    public:
        enum type_t : int {
            type_bool = 0,
            type_uchar = 1,
            type_ushort = 2,
            type_double = 3,
            type_string = 4,
            type_vector = 5
        };

        // Key "\0\0", bool false.
        KeyVal() = default;
        KeyVal(const char* key, bool value);
        KeyVal(const char* key, unsigned char value);
        KeyVal(const char* key, unsigned short value);
        KeyVal(const char* key, double value);
        KeyVal(const char* key, const ZUString& value);
        KeyVal(const char* key, const std::vector<double>& value);

        // The first two characters of key (a null key or a short one gives
        // zero characters) and the type.
        void init(const char* key, type_t type);
        // Compares the two key characters; false for a null key.
        bool is_key(const char* key) const;

        type_t inq_type() const { return type; }
        // Bytes of the encoded entry, key and type included.
        int inq_no_bytes() const;

        char key[2] = {0, 0};
        type_t type = type_bool;
        bool bool_value = false;
        unsigned char uchar_value = 0;
        unsigned short ushort_value = 0;
        double double_value = 0.0;
        ZUString string_value;
        std::vector<double> vector_value;
    };

    MultiTypeKeyVals() = default;

    // Appends one entry (an existing entry with the key is not replaced).
    void add(const char* key, bool value);
    void add(const char* key, unsigned char value);
    void add(const char* key, unsigned short value);
    void add(const char* key, double value);
    void add(const char* key, const ZUString& value);
    void add(const char* key, const std::vector<double>& value);
    void add(const char* key, const ZVector2& value);
    void add(const char* key, const ZRGBColour& value);

    // The first entry with the key, or null. The key must be exactly two
    // non-zero characters; any other key finds nothing.
    const KeyVal* find_keyval(const char* key) const;
    // The first entry with the key; when its type matches, its value goes to
    // *out and the answer is true. Otherwise false and *out is unchanged
    // (a later entry with the key is not looked at). ZVector2 matches only a
    // code-5 entry of 2 elements, ZRGBColour only one of 4.
    bool find_keyval(const char* key, bool* out) const;
    bool find_keyval(const char* key, unsigned char* out) const;
    bool find_keyval(const char* key, unsigned short* out) const;
    bool find_keyval(const char* key, double* out) const;
    bool find_keyval(const char* key, ZUString* out) const;
    bool find_keyval(const char* key, std::vector<double>* out) const;
    bool find_keyval(const char* key, ZVector2* out) const;
    bool find_keyval(const char* key, ZRGBColour* out) const;

    int inq_no_entries() const { return static_cast<int>(entries.size()); }
    const KeyVal& inq_entry(int i) const { return entries[static_cast<std::size_t>(i)]; }
    // Bytes that write() produces.
    int inq_no_bytes() const;
    void clear() { entries.clear(); }

    // Every entry in order.
    void write(ZWStream& out) const;
    // Appends the entries of the next length bytes (the record is not
    // emptied first; entries read before a failure stay). 0 on success (also
    // for length 0 or less), 1 when the stream fails or an entry would cross
    // the end of the record, 5 on a type code above 5.
    int read(ZRStream& in, int length);

    // The 16.16 form of a double and back.
    static int s_to_fixed(double value);
    static double s_from_fixed(int fixed);

private:
    // The entry under a well-formed key, or null.
    const KeyVal* find_typed(const char* key, KeyVal::type_t type) const;

    std::vector<KeyVal> entries;
};
