/*
 * Builds, copies and reads entries that hold a list of doubles together with one display format
 * and one precision for the whole list. The constructors differ only in how they fill the list, so
 * the readers need no knowledge of which one was used. The count is not stored apart; it is the
 * size of the list.
 */
#include "ZLibrary/Core/ZKVFloat.h"

#include "ZLibrary/Core/ZProgramErrorOutput.h"

ZKVFloat::ZKVFloat(ZString const& name, double v, floatf_t format, int precision)
    : ZKV(ZKV_FLOAT, name), m_format(format), m_precision(precision), m_values{v}
{
}

ZKVFloat::ZKVFloat(ZString const& name, double v0, double v1, floatf_t format, int precision)
    : ZKV(ZKV_FLOAT, name), m_format(format), m_precision(precision), m_values{v0, v1}
{
}

ZKVFloat::ZKVFloat(ZString const& name, double v0, double v1, double v2, floatf_t format,
                   int precision)
    : ZKV(ZKV_FLOAT, name), m_format(format), m_precision(precision), m_values{v0, v1, v2}
{
}

ZKVFloat::ZKVFloat(ZString const& name, double v0, double v1, double v2, double v3,
                   floatf_t format, int precision)
    : ZKV(ZKV_FLOAT, name), m_format(format), m_precision(precision), m_values{v0, v1, v2, v3}
{
}

ZKVFloat::ZKVFloat(ZString const& name, std::vector<double> const& values, floatf_t format,
                   int precision)
    : ZKV(ZKV_FLOAT, name), m_format(format), m_precision(precision), m_values(values)
{
}

ZKVFloat::ZKVFloat(ZString const& name, double const* values, int count, floatf_t format,
                   int precision)
    : ZKV(ZKV_FLOAT, name), m_format(format), m_precision(precision)
{
    // A null pointer or a count of zero or less leaves the list empty, which makes an entry with
    // no elements and not an error.
    if (values && count > 0)
        m_values.assign(values, values + count);
}

ZKVFloat::ZKVFloat(ZKVFloat const& other)
    : ZKV(other), m_format(other.m_format), m_precision(other.m_precision),
      m_values(other.m_values)
{
}

ZKVFloat& ZKVFloat::operator=(ZKVFloat const& other)
{
    if (this != &other) {
        ZKV::operator=(other);
        m_format = other.m_format;
        m_precision = other.m_precision;
        m_values = other.m_values;
    }
    return *this;
}

ZKVFloat::~ZKVFloat() = default;

// The copy is independent of this entry and belongs to the caller.
ZKV* ZKVFloat::clone() const { return new ZKVFloat(*this); }

int ZKVFloat::inq_no_elems() const { return static_cast<int>(m_values.size()); }

// A wrong count only causes a warning: {2.5, 7.0} still gives 2.5.
double ZKVFloat::inq_value() const
{
    if (m_values.size() != 1)
        ZProgramErrorOutput::do_warn(ZUString(""), "ZKVFloat", 164);
    return m_values.empty() ? 0.0 : m_values[0];
}
