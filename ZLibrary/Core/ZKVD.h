// Key-value document: an ordered set of uniquely named, typed entries.
#pragma once

#include "ZLibrary/Core/ZData.h"
#include "ZLibrary/Core/ZKV.h"
#include "ZLibrary/Core/ZKVSorter.h"
#include "ZLibrary/Core/ZString.h"

#include <set>
#include <utility>

// Owns its entries through raw pointers. Entry pointers and iterators handed out stay valid until
// the entry is removed by delete_kv(), clear(), assignment or the destructor; adding other entries
// does not disturb them.
class ZKVD
{
public:
    // Sorted by ZKVSorter rather than by address, which is what a set of pointers would do by
    // default.
    typedef std::set<ZKV*, ZKVSorter> kv_set_t;
    typedef kv_set_t::iterator iterator;
    typedef kv_set_t::const_iterator const_iterator;
    // The iterator leads to the entry that holds the name, new or old; the flag is true when this
    // call inserted it. A null entry given to add_kv() yields end() and false.
    typedef std::pair<iterator, bool> insert_result_t;

    ZKVD();
    ZKVD(ZKVD const& other);
    // Replaces the present entries by clones of the other document's, so pointers into the old
    // content become invalid.
    ZKVD& operator=(ZKVD const& other);
    ~ZKVD();

    // Inserts the entry under its name. On success the document owns it;
    // when the name is taken nothing changes and the caller keeps it.
    insert_result_t add_kv(ZKV* entry);

    // Typed adds; when the name is taken the built entry is destroyed.
    insert_result_t add_char(ZString const& name, char v);
    insert_result_t add_byte(ZString const& name, unsigned char v);
    insert_result_t add_int(ZString const& name, int v);
    insert_result_t add_bool(ZString const& name, bool v);
    insert_result_t add_uint(ZString const& name, unsigned int v);
    insert_result_t add_float(ZString const& name, double v);
    insert_result_t add_string(ZString const& name, ZString const& v);
    insert_result_t add_data(ZString const& name, ZData const& v);
    // Takes ownership of the document.
    insert_result_t add_kvd(ZString const& name, ZKVD* v);
    // The array adds put n values under one name as a single entry, and the matching finder has to
    // ask for the same n.
    insert_result_t add_chars(ZString const& name, char const* v, int n);
    insert_result_t add_bytes(ZString const& name, unsigned char const* v, int n);
    insert_result_t add_ints(ZString const& name, int const* v, int n);
    insert_result_t add_bools(ZString const& name, bool const* v, int n);
    insert_result_t add_uints(ZString const& name, unsigned int const* v, int n);
    insert_result_t add_floats(ZString const& name, double const* v, int n);

    // Lookups; failures throw ZKVDException and leave the document unchanged.
    ZKV* find_kv(ZString const& name);
    ZKV const* find_kv(ZString const& name) const;
    ZKV* find_checked_kv(ZString const& name, zkv_t type);
    ZKV const* find_checked_kv(ZString const& name, zkv_t type) const;
    ZKV* find_checked_kv(ZString const& name, zkv_t type, int n);
    ZKV const* find_checked_kv(ZString const& name, zkv_t type, int n) const;
    // Unlike the finders, this and delete_kv() answer false for a missing name instead of
    // throwing.
    bool inq_kv_exists(ZString const& name) const;
    bool delete_kv(ZString const& name);
    void clear();

    char find_char(ZString const& name) const;
    unsigned char find_byte(ZString const& name) const;
    int find_int(ZString const& name) const;
    bool find_bool(ZString const& name) const;
    unsigned int find_uint(ZString const& name) const;
    double find_float(ZString const& name) const;
    ZString const& find_string(ZString const& name) const;
    ZData const& find_data(ZString const& name) const;
    ZKVD* find_kvd(ZString const& name) const;

    // The array finders fill dest, which the caller provides with room for n values, and throw
    // unless the entry has exactly n elements.
    void find_chars(ZString const& name, char* dest, int n) const;
    void find_bytes(ZString const& name, unsigned char* dest, int n) const;
    void find_ints(ZString const& name, int* dest, int n) const;
    void find_bools(ZString const& name, bool* dest, int n) const;
    void find_uints(ZString const& name, unsigned int* dest, int n) const;
    void find_floats(ZString const& name, double* dest, int n) const;
    void find_strings(ZString const& name, ZString* dest, int n) const;
    void find_data(ZString const& name, ZData* dest, int n) const;

    // Entries in ascending name order.
    const_iterator begin() const { return m_entries.begin(); }
    const_iterator end() const { return m_entries.end(); }
    int inq_no_kvs() const { return static_cast<int>(m_entries.size()); }
    bool inq_is_empty() const { return m_entries.empty(); }

private:
    insert_result_t add_or_destroy(ZKV* entry);

    // Holds no null pointers: add_kv() refuses them and the copying code skips them, so loops over
    // the set dereference without a test.
    kv_set_t m_entries;
};
