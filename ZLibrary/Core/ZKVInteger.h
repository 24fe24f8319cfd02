// Integer entry: one or more 32-bit integers, signed or unsigned, with the
// display format used by the text form.
#pragma once

#include "ZLibrary/Core/ZKV.h"

#include <cstddef>
#include <vector>

class ZShortVectorN;

class ZKVInteger : public ZKV
{
public:
    ZKVInteger(ZString const& name, char v, intf_t format = INTF_CHAR, int digits = 0);
    ZKVInteger(ZString const& name, short v, intf_t format = INTF_DECIMAL, int digits = 0);
    ZKVInteger(ZString const& name, int v, intf_t format = INTF_DECIMAL, int digits = 0);
    ZKVInteger(ZString const& name, unsigned char v, intf_t format = INTF_HEX, int digits = 0);
    ZKVInteger(ZString const& name, unsigned short v, intf_t format = INTF_DECIMAL, int digits = 0);
    ZKVInteger(ZString const& name, unsigned int v, intf_t format = INTF_DECIMAL, int digits = 0);
    ZKVInteger(ZString const& name, std::vector<int> const& values, intf_t format = INTF_DECIMAL,
               int digits = 0);
    ZKVInteger(ZString const& name, char const* values, int count, intf_t format = INTF_CHAR,
               int digits = 0);
    ZKVInteger(ZString const& name, short const* values, int count, intf_t format = INTF_DECIMAL,
               int digits = 0);
    ZKVInteger(ZString const& name, int const* values, int count, intf_t format = INTF_DECIMAL,
               int digits = 0);
    ZKVInteger(ZString const& name, unsigned char const* values, int count,
               intf_t format = INTF_HEX, int digits = 0);
    ZKVInteger(ZString const& name, unsigned short const* values, int count,
               intf_t format = INTF_DECIMAL, int digits = 0);
    ZKVInteger(ZString const& name, unsigned int const* values, int count,
               intf_t format = INTF_DECIMAL, int digits = 0);
    // A signed entry of the vector's 16-bit elements.
    ZKVInteger(ZString const& name, ZShortVectorN const& values, intf_t format = INTF_DECIMAL,
               int digits = 0);
    ZKVInteger(ZKVInteger const& other);
    ZKVInteger& operator=(ZKVInteger const& other);
    ~ZKVInteger() override;

    ZKV* clone() const override;
    int inq_no_elems() const override;

    // First value; warns when the entry does not hold exactly one value or
    // holds unsigned values (0 for an empty entry).
    int inq_value() const;
    unsigned int inq_unsigned_value() const;
    // The value array; warns when the signedness does not match.
    int const* inq_array() const;
    unsigned int const* inq_unsigned_array() const;
    // Resizes the destination to the count and copies the values.
    void copy_to(std::vector<int>* dest) const;
    // Sizes the vector to the count and stores each value's low 16 bits.
    void copy_to(ZShortVectorN* dest) const;

    // Value bits without any check (i must lie in 0 .. count - 1).
    int inq_raw(int i) const { return m_values[static_cast<size_t>(i)]; }

    intf_t inq_format() const { return m_format; }
    void set_format(intf_t format) { m_format = format; }
    int inq_digits() const { return m_digits; }
    bool inq_is_unsigned() const { return m_unsigned; }
    void set_unsigned(bool flag) { m_unsigned = flag; }

private:
    intf_t m_format;
    int m_digits;
    bool m_unsigned;
    std::vector<int> m_values;
};
