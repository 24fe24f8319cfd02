/*
 * Keeps integers of several source types in one list of int, with a flag that tells whether the
 * bits are to be read as unsigned. The constructors set the flag from the type of their argument
 * and widen or reinterpret the values into the list. The readers compare the flag with the type
 * they return and warn on a mismatch, but still hand out the stored bits. Format and digits are
 * carried along and do not affect the values.
 */
#include "ZLibrary/Core/ZKVInteger.h"

#include "ZLibrary/Geometry/ZShortVectorN.h"

#include "ZLibrary/Core/ZProgramErrorOutput.h"

namespace {

// Shared by the signed and the unsigned readers, so the same text also appears when signed values
// are read as unsigned.
const char* const k_unsigned_warning = "Unexpected cast from unsigned to signed.\n";

}  // namespace

// Whether plain char is signed depends on the platform: the byte 0xFF is stored as -1 where it is
// signed and as 255 where it is not. The entry counts as signed either way.
ZKVInteger::ZKVInteger(ZString const& name, char v, intf_t format, int digits)
    : ZKV(ZKV_INTEGER, name), m_format(format), m_digits(digits), m_unsigned(false),
      m_values(1, static_cast<int>(v))
{
}

ZKVInteger::ZKVInteger(ZString const& name, short v, intf_t format, int digits)
    : ZKV(ZKV_INTEGER, name), m_format(format), m_digits(digits), m_unsigned(false),
      m_values(1, static_cast<int>(v))
{
}

ZKVInteger::ZKVInteger(ZString const& name, int v, intf_t format, int digits)
    : ZKV(ZKV_INTEGER, name), m_format(format), m_digits(digits), m_unsigned(false),
      m_values(1, v)
{
}

// Widening keeps the value in 0 .. 255, so the stored int is never negative here.
ZKVInteger::ZKVInteger(ZString const& name, unsigned char v, intf_t format, int digits)
    : ZKV(ZKV_INTEGER, name), m_format(format), m_digits(digits), m_unsigned(true),
      m_values(1, static_cast<int>(v))
{
}

ZKVInteger::ZKVInteger(ZString const& name, unsigned short v, intf_t format, int digits)
    : ZKV(ZKV_INTEGER, name), m_format(format), m_digits(digits), m_unsigned(true),
      m_values(1, static_cast<int>(v))
{
}

// Values above 2147483647 keep their bits but turn negative as int: 4294967295 is stored as -1.
// Only m_unsigned tells the two apart.
ZKVInteger::ZKVInteger(ZString const& name, unsigned int v, intf_t format, int digits)
    : ZKV(ZKV_INTEGER, name), m_format(format), m_digits(digits), m_unsigned(true),
      m_values(1, static_cast<int>(v))
{
}

ZKVInteger::ZKVInteger(ZString const& name, std::vector<int> const& values, intf_t format,
                       int digits)
    : ZKV(ZKV_INTEGER, name), m_format(format), m_digits(digits), m_unsigned(false),
      m_values(values)
{
}

// The array constructors copy the elements, so the caller keeps its array. A null pointer or a
// count of zero or less gives an empty entry.
ZKVInteger::ZKVInteger(ZString const& name, char const* values, int count, intf_t format,
                       int digits)
    : ZKV(ZKV_INTEGER, name), m_format(format), m_digits(digits), m_unsigned(false)
{
    if (values && count > 0)
        m_values.assign(values, values + count);
}

ZKVInteger::ZKVInteger(ZString const& name, short const* values, int count, intf_t format,
                       int digits)
    : ZKV(ZKV_INTEGER, name), m_format(format), m_digits(digits), m_unsigned(false)
{
    if (values && count > 0)
        m_values.assign(values, values + count);
}

// Passes the vector's data and size on to an array constructor, so an empty vector gives an empty
// entry.
ZKVInteger::ZKVInteger(ZString const& name, ZShortVectorN const& values, intf_t format, int digits)
    : ZKVInteger(name, values.inq_data(), values.inq_size(), format, digits)
{
}

ZKVInteger::ZKVInteger(ZString const& name, int const* values, int count, intf_t format,
                       int digits)
    : ZKV(ZKV_INTEGER, name), m_format(format), m_digits(digits), m_unsigned(false)
{
    if (values && count > 0)
        m_values.assign(values, values + count);
}

ZKVInteger::ZKVInteger(ZString const& name, unsigned char const* values, int count,
                       intf_t format, int digits)
    : ZKV(ZKV_INTEGER, name), m_format(format), m_digits(digits), m_unsigned(true)
{
    if (values && count > 0)
        m_values.assign(values, values + count);
}

ZKVInteger::ZKVInteger(ZString const& name, unsigned short const* values, int count,
                       intf_t format, int digits)
    : ZKV(ZKV_INTEGER, name), m_format(format), m_digits(digits), m_unsigned(true)
{
    if (values && count > 0)
        m_values.assign(values, values + count);
}

ZKVInteger::ZKVInteger(ZString const& name, unsigned int const* values, int count,
                       intf_t format, int digits)
    : ZKV(ZKV_INTEGER, name), m_format(format), m_digits(digits), m_unsigned(true)
{
    if (values && count > 0) {
        m_values.resize(static_cast<size_t>(count));
        // Each element is reinterpreted as in the single-value constructor, so large values are
        // stored as negative ints.
        for (int i = 0; i < count; ++i)
            m_values[static_cast<size_t>(i)] = static_cast<int>(values[i]);
    }
}

ZKVInteger::ZKVInteger(ZKVInteger const& other)
    : ZKV(other), m_format(other.m_format), m_digits(other.m_digits),
      m_unsigned(other.m_unsigned), m_values(other.m_values)
{
}

ZKVInteger& ZKVInteger::operator=(ZKVInteger const& other)
{
    if (this != &other) {
        ZKV::operator=(other);
        m_format = other.m_format;
        m_digits = other.m_digits;
        m_unsigned = other.m_unsigned;
        m_values = other.m_values;
    }
    return *this;
}

ZKVInteger::~ZKVInteger() = default;

ZKV* ZKVInteger::clone() const { return new ZKVInteger(*this); }

int ZKVInteger::inq_no_elems() const { return static_cast<int>(m_values.size()); }

// The two checks are independent, so one call can warn twice, and the value is returned
// regardless. An unsigned 4294967295 comes back as -1.
int ZKVInteger::inq_value() const
{
    if (m_values.size() != 1)
        ZProgramErrorOutput::do_warn(ZUString(""), "ZKVInteger", 308);
    if (m_unsigned)
        ZProgramErrorOutput::do_warn(ZUString(k_unsigned_warning), "ZKVInteger", 312);
    return m_values.empty() ? 0 : m_values[0];
}

// Mirror of inq_value: here it is a signed entry that warns, and a stored -1 comes back as
// 4294967295.
unsigned int ZKVInteger::inq_unsigned_value() const
{
    if (m_values.size() != 1)
        ZProgramErrorOutput::do_warn(ZUString("Program error.\n"), "ZKVInteger", 327);
    if (!m_unsigned)
        ZProgramErrorOutput::do_warn(ZUString(k_unsigned_warning), "ZKVInteger", 331);
    return m_values.empty() ? 0u : static_cast<unsigned int>(m_values[0]);
}

int const* ZKVInteger::inq_array() const
{
    if (m_unsigned)
        ZProgramErrorOutput::do_warn(ZUString(k_unsigned_warning), "ZKVInteger", 344);
    return m_values.data();
}

unsigned int const* ZKVInteger::inq_unsigned_array() const
{
    if (!m_unsigned)
        ZProgramErrorOutput::do_warn(ZUString(k_unsigned_warning), "ZKVInteger", 357);
    // Reading an int through its unsigned counterpart is allowed by the aliasing rules, so no
    // converted copy is needed. The pointer is valid only as long as the entry's list is
    // unchanged.
    return reinterpret_cast<unsigned int const*>(m_values.data());
}

// Replaces whatever dest held; a null dest is ignored. The signedness flag is not passed on and no
// warning is given.
void ZKVInteger::copy_to(std::vector<int>* dest) const
{
    if (dest)
        *dest = m_values;
}

void ZKVInteger::copy_to(ZShortVectorN* dest) const
{
    if (!dest)
        return;
    const int n = static_cast<int>(m_values.size());
    dest->set_size(n);
    // Taken after set_size, so that it refers to the resized storage.
    short* out = dest->inq_data();
    // The mask keeps the low 16 bits and the cast reads them as signed: 70000 becomes 4464 and
    // 40000 becomes -25536.
    for (int i = 0; i < n; ++i)
        out[i] = static_cast<short>(static_cast<unsigned short>(static_cast<unsigned>(m_values[static_cast<size_t>(i)]) & 0xFFFFu));
}
