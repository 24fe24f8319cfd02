// Binary-data entry: one or more byte blocks.
#pragma once

#include "ZLibrary/Core/ZData.h"
#include "ZLibrary/Core/ZKV.h"

#include <cstddef>
#include <vector>

class ZKVData : public ZKV
{
public:
    ZKVData(ZString const& name, ZData const& value);
    ZKVData(ZString const& name, std::vector<ZData> const& values);
    ZKVData(ZString const& name, std::vector<ZData>&& values);
    ZKVData(ZKVData const& other);
    ZKVData& operator=(ZKVData const& other);
    ~ZKVData() override;

    ZKV* clone() const override;
    int inq_no_elems() const override;

    // First block; warns when the entry does not hold exactly one (an empty
    // block when there is none).
    ZData const& inq_value() const;
    std::vector<ZData> const& inq_values() const { return m_values; }
    ZData const& inq_raw(int i) const { return m_values[static_cast<size_t>(i)]; }

private:
    std::vector<ZData> m_values;
};
