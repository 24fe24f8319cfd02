#include "ZLibrary/Core/ZKVString.h"

#include "ZLibrary/Core/ZKVDException.h"
#include "ZLibrary/Core/ZProgramErrorOutput.h"
#include "ZLibrary/Core/ZStringArray.h"

ZKVString::ZKVString(ZString const& name, ZString const& value)
    : ZKV(ZKV_STRING, name), m_values(1, value)
{
}

ZKVString::ZKVString(ZString const& name, std::vector<ZString> const& values)
    : ZKV(ZKV_STRING, name), m_values(values)
{
}

ZKVString::ZKVString(ZString const& name, std::vector<ZString>&& values)
    : ZKV(ZKV_STRING, name), m_values(std::move(values))
{
}

ZKVString::ZKVString(ZString const& name, std::initializer_list<ZString> values)
    : ZKV(ZKV_STRING, name), m_values(values)
{
}

ZKVString::ZKVString(ZKVString const& other) : ZKV(other), m_values(other.m_values) {}

ZKVString& ZKVString::operator=(ZKVString const& other)
{
    if (this != &other)
        m_values = other.m_values;
    return *this;
}

ZKVString::~ZKVString() = default;

ZKV* ZKVString::clone() const { return new ZKVString(*this); }

int ZKVString::inq_no_elems() const { return static_cast<int>(m_values.size()); }

ZString const& ZKVString::inq_value() const
{
    if (m_values.size() != 1)
        ZProgramErrorOutput::do_warn(ZUString(""), "ZKVString", 85);
    if (m_values.empty())
        return ZString::empty_string;
    return m_values[0];
}

int zkv_string_array_count(ZStringArray const& array) { return array.inq_no_elems(); }

ZKVString::ZKVString(ZString const& name, ZStringArray const& values) : ZKV(ZKV_STRING, name)
{
    int n = zkv_string_array_count(values);
    m_values.reserve(n > 0 ? static_cast<size_t>(n) : 0);
    for (int i = 0; i < n; ++i)
        m_values.push_back(values[i]);
}

void zkv_init_string_array(ZStringArray* array, ZKV const* kv)
{
    if (!array)
        return;
    if (!kv)
        throw ZKVDException(ZString(), ZUString("Key not found."));
    ZKVString const* s = kv->cast_to_kvstring(0);
    int n = s->inq_no_elems();
    ZStringArray values(n);
    for (int i = 0; i < n; ++i)
        values[i] = s->inq_raw(i);
    *array = values;
}

ZStringArray zkv_to_string_array(ZKV const* kv)
{
    ZStringArray array;
    zkv_init_string_array(&array, kv);
    return array;
}

ZKVString* zkv_store_string_array(ZStringArray const& array, ZString const& name)
{
    return new ZKVString(name, array);
}
