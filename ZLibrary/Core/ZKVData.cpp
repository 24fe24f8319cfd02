/*
 * Holds the blocks of a binary-data entry and copies them along with the entry. clone hands back a
 * new object that the caller must delete.
 */
#include "ZLibrary/Core/ZKVData.h"

#include "ZLibrary/Core/ZProgramErrorOutput.h"

ZKVData::ZKVData(ZString const& name, ZData const& value) : ZKV(ZKV_DATA, name)
{
    m_values.push_back(value);
}

ZKVData::ZKVData(ZString const& name, std::vector<ZData> const& values)
    : ZKV(ZKV_DATA, name), m_values(values)
{
}

ZKVData::ZKVData(ZString const& name, std::vector<ZData>&& values)
    : ZKV(ZKV_DATA, name), m_values(std::move(values))
{
}

ZKVData::ZKVData(ZKVData const& other) : ZKV(other), m_values(other.m_values) {}

ZKVData& ZKVData::operator=(ZKVData const& other)
{
    if (this != &other) {
        ZKV::operator=(other);
        m_values = other.m_values;
    }
    return *this;
}

ZKVData::~ZKVData() = default;

ZKV* ZKVData::clone() const { return new ZKVData(*this); }

int ZKVData::inq_no_elems() const { return static_cast<int>(m_values.size()); }

// The result is a reference, so the fallback for an entry without blocks is a static that outlives
// the call. With several blocks it warns and still returns the first.
ZData const& ZKVData::inq_value() const
{
    static const ZData s_empty;
    if (m_values.size() != 1)
        ZProgramErrorOutput::do_warn(ZUString(""), "ZKVData", 82);
    return m_values.empty() ? s_empty : m_values[0];
}
