// String entry: one or more byte strings.
#pragma once

#include "ZLibrary/Core/ZKV.h"

#include <cstddef>
#include <initializer_list>
#include <vector>

class ZStringArray;

class ZKVString : public ZKV
{
public:
    ZKVString(ZString const& name, ZString const& value);
    ZKVString(ZString const& name, ZStringArray const& values);
    ZKVString(ZString const& name, std::vector<ZString> const& values);
    ZKVString(ZString const& name, std::vector<ZString>&& values);
    ZKVString(ZString const& name, std::initializer_list<ZString> values);
    ZKVString(ZKVString const& other);
    // Replaces the values only; the entry keeps its own name.
    ZKVString& operator=(ZKVString const& other);
    ~ZKVString() override;

    ZKV* clone() const override;
    int inq_no_elems() const override;

    // First string; warns when the entry does not hold exactly one (an empty
    // string when there is none).
    ZString const& inq_value() const;
    std::vector<ZString> const& inq_values() const { return m_values; }
    ZString const& inq_raw(int i) const { return m_values[static_cast<size_t>(i)]; }

private:
    std::vector<ZString> m_values;
};

// Conversions between string arrays and string entries.
// The array becomes a copy of the values of a string entry, in order; any
// other kind of entry throws ZKVDException and leaves the array unchanged.
void zkv_init_string_array(ZStringArray* array, ZKV const* kv);
// A new string array holding a copy of the values of a string entry.
ZStringArray zkv_to_string_array(ZKV const* kv);
// A new string entry named name holding a copy of the elements.
ZKVString* zkv_store_string_array(ZStringArray const& array, ZString const& name);
// Element count of a string array.
int zkv_string_array_count(ZStringArray const& array);
