/*
 * Stores entries by name in a sorted set, owns them, and hands out their values by kind. The typed
 * adds build an entry and pass it to add_or_destroy(), which settles ownership when the name is
 * taken. The typed finders run through find_checked_kv(), which tests in turn that the name
 * exists, that the kind fits and that the element count fits, so the static_casts after it are
 * valid. Characters, bytes and booleans are kept as integers and narrowed on the way out.
 */
#include "ZLibrary/Core/ZKVD.h"

#include "ZLibrary/Core/ZKVDException.h"
#include "ZLibrary/Core/ZKVData.h"
#include "ZLibrary/Core/ZKVFloat.h"
#include "ZLibrary/Core/ZKVInteger.h"
#include "ZLibrary/Core/ZKVKVD.h"
#include "ZLibrary/Core/ZKVString.h"

#include <string>
#include <vector>

ZKVD::ZKVD() = default;

ZKVD::ZKVD(ZKVD const& other)
{
    for (ZKV* e : other.m_entries) {
        ZKV* c = e->clone();
        if (c && !m_entries.insert(c).second)
            delete c;
    }
}

ZKVD& ZKVD::operator=(ZKVD const& other)
{
    if (this == &other)
        return *this;
    // Clone first: the source may live inside one of our own entries.
    std::vector<ZKV*> copies;
    copies.reserve(other.m_entries.size());
    for (ZKV* e : other.m_entries) {
        ZKV* c = e->clone();
        if (c)
            copies.push_back(c);
    }
    // From here on other may already be destroyed along with the old entries, so the code below
    // uses copies alone.
    clear();
    for (ZKV* c : copies)
        if (!m_entries.insert(c).second)
            delete c;
    return *this;
}

ZKVD::~ZKVD() { clear(); }

ZKVD::insert_result_t ZKVD::add_kv(ZKV* entry)
{
    // Null is refused with an iterator at end(); for a taken name the set returns an iterator to
    // the entry already there.
    if (!entry)
        return insert_result_t(m_entries.end(), false);
    return m_entries.insert(entry);
}

// Deletes the entry on failure, so callers can pass a fresh object without looking at the result.
// The returned iterator then points at the older entry of that name.
ZKVD::insert_result_t ZKVD::add_or_destroy(ZKV* entry)
{
    insert_result_t r = m_entries.insert(entry);
    if (!r.second)
        delete entry;
    return r;
}

ZKVD::insert_result_t ZKVD::add_char(ZString const& name, char v)
{
    return add_or_destroy(new ZKVInteger(name, v, INTF_CHAR, 0));
}

ZKVD::insert_result_t ZKVD::add_byte(ZString const& name, unsigned char v)
{
    return add_or_destroy(new ZKVInteger(name, v, INTF_HEX, 2));
}

ZKVD::insert_result_t ZKVD::add_int(ZString const& name, int v)
{
    return add_or_destroy(new ZKVInteger(name, v, INTF_DECIMAL, 0));
}

ZKVD::insert_result_t ZKVD::add_bool(ZString const& name, bool v)
{
    return add_or_destroy(new ZKVInteger(name, v ? 1 : 0, INTF_DECIMAL, 0));
}

ZKVD::insert_result_t ZKVD::add_uint(ZString const& name, unsigned int v)
{
    return add_or_destroy(new ZKVInteger(name, v, INTF_DECIMAL, 0));
}

ZKVD::insert_result_t ZKVD::add_float(ZString const& name, double v)
{
    return add_or_destroy(new ZKVFloat(name, v, FLOATF_AUTO, 6));
}

ZKVD::insert_result_t ZKVD::add_string(ZString const& name, ZString const& v)
{
    return add_or_destroy(new ZKVString(name, v));
}

ZKVD::insert_result_t ZKVD::add_data(ZString const& name, ZData const& v)
{
    return add_or_destroy(new ZKVData(name, v));
}

// The new entry takes v before the insertion is tried, so the caller must not use v after a
// refused add.
ZKVD::insert_result_t ZKVD::add_kvd(ZString const& name, ZKVD* v)
{
    return add_or_destroy(new ZKVKVD(name, v));
}

ZKVD::insert_result_t ZKVD::add_chars(ZString const& name, char const* v, int n)
{
    return add_or_destroy(new ZKVInteger(name, v, n, INTF_CHAR, 0));
}

ZKVD::insert_result_t ZKVD::add_bytes(ZString const& name, unsigned char const* v, int n)
{
    return add_or_destroy(new ZKVInteger(name, v, n, INTF_HEX, 2));
}

ZKVD::insert_result_t ZKVD::add_ints(ZString const& name, int const* v, int n)
{
    return add_or_destroy(new ZKVInteger(name, v, n, INTF_DECIMAL, 0));
}

ZKVD::insert_result_t ZKVD::add_bools(ZString const& name, bool const* v, int n)
{
    std::vector<int> values;
    // A null pointer or a count of 0 or less leaves values empty, and the name is then added with
    // no elements. Otherwise {true, false} becomes {1, 0}.
    if (v && n > 0) {
        values.resize(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i)
            values[static_cast<size_t>(i)] = v[i] ? 1 : 0;
    }
    return add_or_destroy(new ZKVInteger(name, values, INTF_DECIMAL, 0));
}

ZKVD::insert_result_t ZKVD::add_uints(ZString const& name, unsigned int const* v, int n)
{
    return add_or_destroy(new ZKVInteger(name, v, n, INTF_DECIMAL, 0));
}

ZKVD::insert_result_t ZKVD::add_floats(ZString const& name, double const* v, int n)
{
    return add_or_destroy(new ZKVFloat(name, v, n, FLOATF_AUTO, 6));
}

// The entry stays owned by the document. It must not be renamed while it is in there, since the
// set relies on the name for its order.
ZKV* ZKVD::find_kv(ZString const& name)
{
    // The set is ordered by name, so a bare entry on the stack serves as the search key.
    ZKV probe(name);
    iterator it = m_entries.find(&probe);
    if (it == m_entries.end())
        throw ZKVDException(name, ZUString("Key not found."));
    return *it;
}

ZKV const* ZKVD::find_kv(ZString const& name) const
{
    ZKV probe(name);
    const_iterator it = m_entries.find(&probe);
    if (it == m_entries.end())
        throw ZKVDException(name, ZUString("Key not found."));
    return *it;
}

ZKV* ZKVD::find_checked_kv(ZString const& name, zkv_t type)
{
    // The cast to const selects the const overload; without it the call would recurse forever.
    // Dropping const from the result is valid because this document is not const.
    return const_cast<ZKV*>(static_cast<ZKVD const*>(this)->find_checked_kv(name, type));
}

ZKV const* ZKVD::find_checked_kv(ZString const& name, zkv_t type) const
{
    ZKV const* kv = find_kv(name);
    if (kv->inq_type() != type) {
        std::string msg = "Wrong type of data, expected ";
        msg += static_cast<const char*>(ZKV::inq_type_name(type));
        msg += " got ";
        msg += static_cast<const char*>(ZKV::inq_type_name(kv->inq_type()));
        msg += ".";
        throw ZKVDException(name, ZUString(msg.c_str()));
    }
    return kv;
}

ZKV* ZKVD::find_checked_kv(ZString const& name, zkv_t type, int n)
{
    return const_cast<ZKV*>(static_cast<ZKVD const*>(this)->find_checked_kv(name, type, n));
}

ZKV const* ZKVD::find_checked_kv(ZString const& name, zkv_t type, int n) const
{
    ZKV const* kv = find_checked_kv(name, type);
    // The count must match exactly, and 0 is no wildcard as it is in ZKV::check(): n = 0 accepts
    // an empty entry and nothing else.
    if (kv->inq_no_elems() != n) {
        std::string msg = "Wrong number of elements, expected " + std::to_string(n) + " got " +
                          std::to_string(kv->inq_no_elems()) + ".";
        throw ZKVDException(name, ZUString(msg.c_str()));
    }
    return kv;
}

bool ZKVD::inq_kv_exists(ZString const& name) const
{
    ZKV probe(name);
    return m_entries.find(&probe) != m_entries.end();
}

bool ZKVD::delete_kv(ZString const& name)
{
    ZKV probe(name);
    iterator it = m_entries.find(&probe);
    if (it == m_entries.end())
        return false;
    // The pointer is saved because erase() invalidates the iterator. name may even be the entry's
    // own name, as it is not read after the delete.
    ZKV* kv = *it;
    m_entries.erase(it);
    delete kv;
    return true;
}

void ZKVD::clear()
{
    // Moving the entries out first leaves the document empty and consistent before the first
    // destructor runs.
    kv_set_t old;
    old.swap(m_entries);
    for (ZKV* e : old)
        delete e;
}

// The finders read the stored bits directly: an entry read back from the
// text form is always signed, so a signedness mismatch is no misuse here.
namespace {

// An entry with no elements or several throws here, so the callers' read of element 0 is within
// range.
ZKVInteger const* single_integer(ZKVD const& kvd, ZString const& name)
{
    return static_cast<ZKVInteger const*>(kvd.find_checked_kv(name, ZKV_INTEGER, 1));
}

ZKVInteger const* integer_array(ZKVD const& kvd, ZString const& name, int n)
{
    return static_cast<ZKVInteger const*>(kvd.find_checked_kv(name, ZKV_INTEGER, n));
}

}  // namespace

char ZKVD::find_char(ZString const& name) const
{
    return static_cast<char>(single_integer(*this, name)->inq_raw(0));
}

unsigned char ZKVD::find_byte(ZString const& name) const
{
    // Keeps the low eight bits: a stored -1 comes out as 255 and 321 as 65.
    return static_cast<unsigned char>(single_integer(*this, name)->inq_raw(0));
}

int ZKVD::find_int(ZString const& name) const { return single_integer(*this, name)->inq_raw(0); }

bool ZKVD::find_bool(ZString const& name) const
{
    return single_integer(*this, name)->inq_raw(0) != 0;
}

unsigned int ZKVD::find_uint(ZString const& name) const
{
    return static_cast<unsigned int>(single_integer(*this, name)->inq_raw(0));
}

double ZKVD::find_float(ZString const& name) const
{
    // Integers are not converted. In the text form 5 becomes an integer entry and throws here,
    // while 5.0 is found.
    return static_cast<ZKVFloat const*>(find_checked_kv(name, ZKV_FLOAT, 1))->inq_raw(0);
}

ZString const& ZKVD::find_string(ZString const& name) const
{
    return static_cast<ZKVString const*>(find_checked_kv(name, ZKV_STRING, 1))->inq_raw(0);
}

ZData const& ZKVD::find_data(ZString const& name) const
{
    return static_cast<ZKVData const*>(find_checked_kv(name, ZKV_DATA, 1))->inq_raw(0);
}

// Returns the nested document itself, modifiable even though this method is const; it still
// belongs to its entry.
ZKVD* ZKVD::find_kvd(ZString const& name) const
{
    return static_cast<ZKVKVD const*>(find_checked_kv(name, ZKV_KVD, 1))->inq_raw(0);
}

void ZKVD::find_chars(ZString const& name, char* dest, int n) const
{
    // n is the exact element count, not an upper limit: for 3 stored elements, n = 2 throws. The
    // test comes before the first write, so dest is untouched on failure.
    ZKVInteger const* kv = integer_array(*this, name, n);
    for (int i = 0; i < n; ++i)
        dest[i] = static_cast<char>(kv->inq_raw(i));
}

void ZKVD::find_bytes(ZString const& name, unsigned char* dest, int n) const
{
    ZKVInteger const* kv = integer_array(*this, name, n);
    for (int i = 0; i < n; ++i)
        dest[i] = static_cast<unsigned char>(kv->inq_raw(i));
}

void ZKVD::find_ints(ZString const& name, int* dest, int n) const
{
    ZKVInteger const* kv = integer_array(*this, name, n);
    for (int i = 0; i < n; ++i)
        dest[i] = kv->inq_raw(i);
}

void ZKVD::find_bools(ZString const& name, bool* dest, int n) const
{
    ZKVInteger const* kv = integer_array(*this, name, n);
    // A value other than 0 counts as true, so 2 reads as true.
    for (int i = 0; i < n; ++i)
        dest[i] = kv->inq_raw(i) != 0;
}

void ZKVD::find_uints(ZString const& name, unsigned int* dest, int n) const
{
    ZKVInteger const* kv = integer_array(*this, name, n);
    for (int i = 0; i < n; ++i)
        dest[i] = static_cast<unsigned int>(kv->inq_raw(i));
}

void ZKVD::find_floats(ZString const& name, double* dest, int n) const
{
    ZKVFloat const* kv = static_cast<ZKVFloat const*>(find_checked_kv(name, ZKV_FLOAT, n));
    for (int i = 0; i < n; ++i)
        dest[i] = kv->inq_raw(i);
}

void ZKVD::find_strings(ZString const& name, ZString* dest, int n) const
{
    ZKVString const* kv = static_cast<ZKVString const*>(find_checked_kv(name, ZKV_STRING, n));
    for (int i = 0; i < n; ++i)
        dest[i] = kv->inq_raw(i);
}

void ZKVD::find_data(ZString const& name, ZData* dest, int n) const
{
    // The loop assigns to the elements of dest, so the array must already hold constructed ZData
    // objects.
    ZKVData const* kv = static_cast<ZKVData const*>(find_checked_kv(name, ZKV_DATA, n));
    for (int i = 0; i < n; ++i)
        dest[i] = kv->inq_raw(i);
}
