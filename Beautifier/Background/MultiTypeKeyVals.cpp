/*
 * Keeps typed values under two-character keys in insertion order and converts them to and from a
 * byte record. The add overloads append entries, and the typed lookups go through find_typed,
 * which accepts only the first entry with the key. write() puts each entry out as key, type code
 * and value, while read() parses the same layout inside a given length. KeyVal::inq_no_bytes()
 * ties the two together: it sizes the record for the writer and moves the reader forward, so a
 * change to the layout has to be made in all three places.
 */
#include "Beautifier/Background/MultiTypeKeyVals.h"

#include <cmath>
#include <string>

#include "ZLibrary/Core/ZRStream.h"
#include "ZLibrary/Core/ZWStream.h"
#include "ZLibrary/Geometry/ZVector2.h"
#include "ZLibrary/Image/ZRGBColour.h"

namespace {

// The largest count that the 16-bit element count in front of a vector can hold.
const int k_max_vector_elements = 65535;

bool key_well_formed(const char* key)
{
    // The tests run left to right, so a null pointer is never read and a one-character key is not
    // read beyond its terminating zero.
    return key != nullptr && key[0] != 0 && key[1] != 0 && key[2] == 0;
}

int written_elements(const std::vector<double>& v)
{
    // Compared as size_t before narrowing, so a huge vector cannot turn into a negative int. Both
    // the size calculation and write() use this count, which keeps them in agreement.
    return v.size() > std::size_t(k_max_vector_elements) ? k_max_vector_elements : int(v.size());
}

}  // namespace

// ---------------------------------------------------------------------------
// KeyVal
// ---------------------------------------------------------------------------

MultiTypeKeyVals::KeyVal::KeyVal(const char* k, bool value)
{
    init(k, type_bool);
    bool_value = value;
}

MultiTypeKeyVals::KeyVal::KeyVal(const char* k, unsigned char value)
{
    init(k, type_uchar);
    uchar_value = value;
}

MultiTypeKeyVals::KeyVal::KeyVal(const char* k, unsigned short value)
{
    init(k, type_ushort);
    ushort_value = value;
}

MultiTypeKeyVals::KeyVal::KeyVal(const char* k, double value)
{
    init(k, type_double);
    double_value = value;
}

MultiTypeKeyVals::KeyVal::KeyVal(const char* k, const ZUString& value)
{
    init(k, type_string);
    string_value = value;
}

MultiTypeKeyVals::KeyVal::KeyVal(const char* k, const std::vector<double>& value)
{
    init(k, type_vector);
    vector_value = value;
}

void MultiTypeKeyVals::KeyVal::init(const char* k, type_t t)
{
    key[0] = k != nullptr ? k[0] : 0;
    // The second character is read only when the first is not the terminator. "A" gives 'A' and 0,
    // while an empty key gives two zeros.
    key[1] = k != nullptr && k[0] != 0 ? k[1] : 0;
    type = t;
}

bool MultiTypeKeyVals::KeyVal::is_key(const char* k) const
{
    if (k == nullptr || k[0] != key[0])
        return false;
    // A zero first character means k has ended, so k[1] is not read and the stored second
    // character is not compared.
    return k[0] == 0 || k[1] == key[1];
}

int MultiTypeKeyVals::KeyVal::inq_no_bytes() const
{
    // Each size includes three bytes for the key and type code. A three-character string takes 5 +
    // 2 x 3 = 11 bytes, its closing zero unit included, and a vector of two elements takes 5 + 4 x
    // 2 = 13.
    switch (type) {
    case type_bool:
    case type_uchar:
        return 4;
    case type_ushort:
        return 5;
    case type_double:
        return 7;
    case type_string:
        return 5 + 2 * string_value.inq_nchars();
    case type_vector:
        return 5 + 4 * written_elements(vector_value);
    }
    return 3;
}

// ---------------------------------------------------------------------------
// Adding and finding
// ---------------------------------------------------------------------------

void MultiTypeKeyVals::add(const char* key, bool value) { entries.emplace_back(key, value); }
void MultiTypeKeyVals::add(const char* key, unsigned char value) { entries.emplace_back(key, value); }
void MultiTypeKeyVals::add(const char* key, unsigned short value) { entries.emplace_back(key, value); }
void MultiTypeKeyVals::add(const char* key, double value) { entries.emplace_back(key, value); }
void MultiTypeKeyVals::add(const char* key, const ZUString& value) { entries.emplace_back(key, value); }

void MultiTypeKeyVals::add(const char* key, const std::vector<double>& value)
{
    entries.emplace_back(key, value);
}

void MultiTypeKeyVals::add(const char* key, const ZVector2& value)
{
    // Stored as an ordinary vector entry, so the lookup for std::vector<double> finds it as well.
    entries.emplace_back(key, std::vector<double>{value.x, value.y});
}

void MultiTypeKeyVals::add(const char* key, const ZRGBColour& value)
{
    entries.emplace_back(key, std::vector<double>{double(value.red), double(value.green),
                                                  double(value.blue), double(value.alpha)});
}

const MultiTypeKeyVals::KeyVal* MultiTypeKeyVals::find_keyval(const char* key) const
{
    // An entry that read() took in with a zero byte in its key is therefore not reachable here,
    // only through inq_entry().
    if (!key_well_formed(key))
        return nullptr;
    for (const KeyVal& kv : entries)
        if (kv.key[0] == key[0] && kv.key[1] == key[1])
            return &kv;
    return nullptr;
}

const MultiTypeKeyVals::KeyVal* MultiTypeKeyVals::find_typed(const char* key, KeyVal::type_t type) const
{
    const KeyVal* kv = find_keyval(key);
    // A first entry of another type ends the search with null, even when a later entry under the
    // same key has the wanted type.
    return kv != nullptr && kv->type == type ? kv : nullptr;
}

bool MultiTypeKeyVals::find_keyval(const char* key, bool* out) const
{
    const KeyVal* kv = find_typed(key, KeyVal::type_bool);
    if (kv == nullptr || out == nullptr)
        return false;
    *out = kv->bool_value;
    return true;
}

bool MultiTypeKeyVals::find_keyval(const char* key, unsigned char* out) const
{
    const KeyVal* kv = find_typed(key, KeyVal::type_uchar);
    if (kv == nullptr || out == nullptr)
        return false;
    *out = kv->uchar_value;
    return true;
}

bool MultiTypeKeyVals::find_keyval(const char* key, unsigned short* out) const
{
    const KeyVal* kv = find_typed(key, KeyVal::type_ushort);
    if (kv == nullptr || out == nullptr)
        return false;
    *out = kv->ushort_value;
    return true;
}

bool MultiTypeKeyVals::find_keyval(const char* key, double* out) const
{
    const KeyVal* kv = find_typed(key, KeyVal::type_double);
    if (kv == nullptr || out == nullptr)
        return false;
    *out = kv->double_value;
    return true;
}

bool MultiTypeKeyVals::find_keyval(const char* key, ZUString* out) const
{
    const KeyVal* kv = find_typed(key, KeyVal::type_string);
    if (kv == nullptr || out == nullptr)
        return false;
    *out = kv->string_value;
    return true;
}

bool MultiTypeKeyVals::find_keyval(const char* key, std::vector<double>* out) const
{
    const KeyVal* kv = find_typed(key, KeyVal::type_vector);
    if (kv == nullptr || out == nullptr)
        return false;
    *out = kv->vector_value;
    return true;
}

bool MultiTypeKeyVals::find_keyval(const char* key, ZVector2* out) const
{
    const KeyVal* kv = find_typed(key, KeyVal::type_vector);
    // The size test comes before the indexing and tells a point from a four-element colour, since
    // both share one type code.
    if (kv == nullptr || out == nullptr || kv->vector_value.size() != 2)
        return false;
    *out = ZVector2(kv->vector_value[0], kv->vector_value[1]);
    return true;
}

bool MultiTypeKeyVals::find_keyval(const char* key, ZRGBColour* out) const
{
    const KeyVal* kv = find_typed(key, KeyVal::type_vector);
    if (kv == nullptr || out == nullptr || kv->vector_value.size() != 4)
        return false;
    const std::vector<double>& v = kv->vector_value;
    *out = ZRGBColour(v[0], v[1], v[2], v[3]);
    return true;
}

// ---------------------------------------------------------------------------
// Encoding
// ---------------------------------------------------------------------------

int MultiTypeKeyVals::s_to_fixed(double value)
{
    // 1.0 becomes ceil(65535.5) = 65536. A value of 2.5 / 65536 becomes ceil(2.0) = 2, and its
    // negative becomes ceil(-3.0) = -3, so halves go towards minus infinity on both sides of zero.
    const double f = std::ceil(value * 65536.0 - 0.5);
    // Only a NaN differs from itself. It has to be caught here, because it would pass both range
    // tests and converting it to int is undefined.
    if (!(f == f))
        return 0;
    if (f >= 2147483647.0)
        return 2147483647;
    // The limit is returned as -2147483647 - 1 because 2147483648 does not fit an int literal.
    if (f <= -2147483648.0)
        return -2147483647 - 1;
    return static_cast<int>(f);
}

// Scaling by a power of two is exact, so a fixed value that is read and written again keeps its
// bits.
double MultiTypeKeyVals::s_from_fixed(int fixed) { return std::ldexp(double(fixed), -16); }

int MultiTypeKeyVals::inq_no_bytes() const
{
    int n = 0;
    for (const KeyVal& kv : entries)
        n += kv.inq_no_bytes();
    return n;
}

void MultiTypeKeyVals::write(ZWStream& out) const
{
    for (const KeyVal& kv : entries) {
        out.put(static_cast<unsigned char>(kv.key[0]));
        out.put(static_cast<unsigned char>(kv.key[1]));
        out.put(static_cast<unsigned char>(kv.type));
        switch (kv.type) {
        case KeyVal::type_bool:
            out.put(static_cast<unsigned char>(kv.bool_value ? 1 : 0));
            break;
        case KeyVal::type_uchar:
            out.put(kv.uchar_value);
            break;
        case KeyVal::type_ushort:
            out.put(kv.ushort_value);
            break;
        case KeyVal::type_double:
            out.put(s_to_fixed(kv.double_value));
            break;
        case KeyVal::type_string:
            out.put(kv.string_value);
            break;
        case KeyVal::type_vector: {
            const int n = written_elements(kv.vector_value);
            // The cast selects the two-byte put; passing the int itself would write four bytes and
            // shift everything behind it.
            out.put(static_cast<unsigned short>(n));
            for (int i = 0; i < n; ++i)
                out.put(s_to_fixed(kv.vector_value[std::size_t(i)]));
            break;
        }
        }
    }
}

int MultiTypeKeyVals::read(ZRStream& in, int length)
{
    int consumed = 0;
    while (consumed < length) {
        // Bytes of the record this entry may still take.
        const int left = length - consumed;
        // Fewer than three bytes cannot hold a key and type code. A length of 5 with a 4-byte
        // first entry leaves 1 byte and fails here, with the first entry already stored.
        if (left < 3)
            return 1;
        unsigned char k0 = 0, k1 = 0, code = 0;
        if (!in.get(&k0) || !in.get(&k1) || !in.get(&code))
            return 1;
        // Tested before the cast, so that type only ever holds one of the six enumerators.
        if (code > 5)
            return 5;
        const char key[3] = {static_cast<char>(k0), static_cast<char>(k1), 0};
        KeyVal kv;
        kv.init(key, static_cast<KeyVal::type_t>(code));
        // The entry's own key bytes; init drops a second character after a
        // zero first one.
        kv.key[1] = static_cast<char>(k1);
        int value_left = left - 3;
        switch (kv.type) {
        case KeyVal::type_bool:
        case KeyVal::type_uchar: {
            unsigned char b = 0;
            if (value_left < 1 || !in.get(&b))
                return 1;
            // One byte serves both codes and fills both fields; the type decides which of them a
            // lookup returns. Any non-zero byte counts as true.
            kv.bool_value = b != 0;
            kv.uchar_value = b;
            break;
        }
        case KeyVal::type_ushort:
            if (value_left < 2 || !in.get(&kv.ushort_value))
                return 1;
            break;
        case KeyVal::type_double: {
            int f = 0;
            if (value_left < 4 || !in.get(&f))
                return 1;
            kv.double_value = s_from_fixed(f);
            break;
        }
        case KeyVal::type_string: {
            std::wstring text;
            for (;;) {
                unsigned char b[2] = {0, 0};
                // The remaining length is checked for each unit, so a string without a closing
                // zero stops at the end of the record and does not run into what follows.
                if (value_left < 2 || !in.get(b, 2))
                    return 1;
                value_left -= 2;
                // The low byte comes first: the bytes 0x41, 0x00 give the unit 0x41.
                const unsigned unit = unsigned(b[0]) | (unsigned(b[1]) << 8);
                if (unit == 0)
                    break;
                text.push_back(static_cast<wchar_t>(unit));
            }
            kv.string_value = ZUString(text.c_str(), int(text.size()));
            break;
        }
        case KeyVal::type_vector: {
            unsigned short n = 0;
            if (value_left < 2 || !in.get(&n))
                return 1;
            // Checked before the resize, so a count larger than the record could hold allocates
            // nothing. The product is at most 4 x 65535 = 262140 and fits an int.
            if (value_left - 2 < 4 * int(n))
                return 1;
            kv.vector_value.resize(n);
            for (unsigned short i = 0; i < n; ++i) {
                int f = 0;
                if (!in.get(&f))
                    return 1;
                kv.vector_value[i] = s_from_fixed(f);
            }
            break;
        }
        }
        // The size has to be taken before the move, which may leave the string or vector in kv
        // empty and the computed size too small.
        consumed += kv.inq_no_bytes();
        entries.push_back(std::move(kv));
    }
    return 0;
}
