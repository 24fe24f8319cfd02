// Floating-point entry: one or more doubles with the display format and
// precision used by the text form.
#pragma once

#include "ZLibrary/Core/ZKV.h"

#include <cstddef>
#include <vector>

class ZKVFloat : public ZKV
{
public:
    // A precision can be given only after a format. In ZKVFloat(name, 1.5, 3) the 3 is never taken
    // as the precision.
    ZKVFloat(ZString const& name, double v, floatf_t format = FLOATF_AUTO, int precision = 6);
    ZKVFloat(ZString const& name, double v0, double v1, floatf_t format = FLOATF_AUTO,
             int precision = 6);
    ZKVFloat(ZString const& name, double v0, double v1, double v2,
             floatf_t format = FLOATF_AUTO, int precision = 6);
    ZKVFloat(ZString const& name, double v0, double v1, double v2, double v3,
             floatf_t format = FLOATF_AUTO, int precision = 6);
    ZKVFloat(ZString const& name, std::vector<double> const& values,
             floatf_t format = FLOATF_AUTO, int precision = 6);
    ZKVFloat(ZString const& name, double const* values, int count,
             floatf_t format = FLOATF_AUTO, int precision = 6);
    ZKVFloat(ZKVFloat const& other);
    ZKVFloat& operator=(ZKVFloat const& other);
    ~ZKVFloat() override;

    ZKV* clone() const override;
    int inq_no_elems() const override;

    // First value; warns when the entry does not hold exactly one (0 when empty).
    double inq_value() const;
    // Points into the entry's own storage, so assigning to or destroying the entry can invalidate
    // it. For an empty entry it must not be dereferenced.
    double const* inq_array() const { return m_values.data(); }
    // No range check: i must lie in 0 .. inq_no_elems() - 1.
    double inq_raw(int i) const { return m_values[static_cast<size_t>(i)]; }
    std::vector<double> const& inq_values() const { return m_values; }

    floatf_t inq_format() const { return m_format; }
    void set_format(floatf_t format) { m_format = format; }
    int inq_precision() const { return m_precision; }
    void set_precision(int precision) { m_precision = precision; }

private:
    // Format and precision do not change the stored doubles, and the binary writer puts out
    // neither of them, so they do not survive a trip through that form.
    floatf_t m_format;
    int m_precision;
    std::vector<double> m_values;
};
