#include "BodySculpting/Model/BodyCurveTransform.h"

#include "HLXVisionLib/Base/VRandom.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "ZLibrary/Core/ZRStream.h"
#include "ZLibrary/Core/ZWStream.h"

#include <cmath>
#include <cstdio>

using namespace HLXVisionLib;

namespace BodySculpting {

bool BodyCurveTransform::store(const VArray& values, const char* where)
{
    if (!values.inq_is_empty() && !values.inq_is_vector()) {
        VWarn("%s -- the knot positions must be a vector\n", where);
        return false;
    }
    if (values.inq_no_elements() > 1 && values.inq_is_row_vector()) {
        std::printf("problem\n");
        std::fflush(stdout);
    }
    positions = values;
    return true;
}

void BodyCurveTransform::set(const VArray& p)
{
    store(p, "BodyCurveTransform::set");
}

void BodyCurveTransform::set_offsets(const VArray& offsets)
{
    VArray p = offsets;
    double* d = p.inq_data_ptr();
    for (unsigned int i = 0; i < p.inq_no_elements(); ++i)
        d[i] += i;
    store(p, "BodyCurveTransform::set_offsets");
}

void BodyCurveTransform::set_offset(int i, double offset)
{
    if (i < 0 || static_cast<unsigned int>(i) >= positions.inq_no_elements()) {
        VWarn("BodyCurveTransform::set_offset -- index %d is out of range\n", i);
        return;
    }
    positions.inq_data_ptr()[i] = i + offset;
}

VArray BodyCurveTransform::inq_offsets() const
{
    const unsigned int n = positions.inq_no_elements();
    if (n == 0)
        return VArray();
    VArray out(n, 1);
    const double* p = positions.inq_data_ptr();
    double* o = out.inq_data_ptr();
    for (unsigned int i = 0; i < n; ++i)
        o[i] = p[i] - i;
    return out;
}

void BodyCurveTransform::reset()
{
    double* p = positions.inq_data_ptr();
    for (unsigned int i = 0; i < positions.inq_no_elements(); ++i)
        p[i] = i;
}

void BodyCurveTransform::reset(unsigned int n)
{
    if (n == 0) {
        positions = VArray();
        return;
    }
    positions = VArray(n, 1);
    reset();
}

double BodyCurveTransform::apply_function(double u) const
{
    const unsigned int n = positions.inq_no_elements();
    if (n < 2) {
        VWarn("BodyCurveTransform::apply_function -- the table has fewer than two entries\n");
        return u;
    }
    const double* p = positions.inq_data_ptr();
    const double f = std::floor(u);
    int i = 0;
    if (f >= static_cast<double>(n - 2))
        i = static_cast<int>(n - 2);
    else if (f > 0)
        i = static_cast<int>(f);
    return p[i] + (u - i) * (p[i + 1] - p[i]);
}

int BodyCurveTransform::find_index_for_inversion(double x) const
{
    const unsigned int n = positions.inq_no_elements();
    if (n < 2)
        return 0;
    const double* p = positions.inq_data_ptr();
    if (x < p[0])
        return 0;
    if (x > p[n - 1])
        return static_cast<int>(n - 2);
    unsigned int lo = 0, hi = n - 1;
    while (hi - lo >= 2) {
        const unsigned int mid = (lo + hi) / 2;
        if (x <= p[mid])
            hi = mid;
        else
            lo = mid;
    }
    return static_cast<int>(lo);
}

double BodyCurveTransform::apply_inverse_function(double x) const
{
    if (positions.inq_no_elements() < 2) {
        VWarn("BodyCurveTransform::apply_inverse_function -- the table has fewer than two entries\n");
        return x;
    }
    const double* p = positions.inq_data_ptr();
    const int lo = find_index_for_inversion(x);
    const double step = p[lo + 1] - p[lo];
    if (step == 0.0)
        return lo;
    return lo + (x - p[lo]) / step;
}

void BodyCurveTransform::moderate()
{
    double* p = positions.inq_data_ptr();
    for (unsigned int i = 0; i < positions.inq_no_elements(); ++i) {
        const double d = p[i] - i;
        if (std::fabs(d) > 3.0)
            p[i] = i + (d > 0 ? 3.0 : -3.0);
    }
}

void BodyCurveTransform::write_to_stream(ZWStream& stream) const
{
    positions.write_to_stream(stream);
}

bool BodyCurveTransform::read_from_stream(ZRStream& stream)
{
    VArray a;
    a.read_from_stream(stream);
    if (!stream.is_good())
        return false;
    if (!a.inq_is_empty() && !a.inq_is_vector()) {
        VWarn("BodyCurveTransform::read_from_stream -- the knot positions are not a vector\n");
        stream.set_state(rstreamerr_bad_int);
        return false;
    }
    positions = a;
    return true;
}

void BodyCurveTransform::test() const
{
    BodyCurveTransform t;
    VArray r = VArray::rand_array(10, 1);
    double* d = r.inq_data_ptr();
    for (unsigned int i = 0; i < 10; ++i)
        d[i] += i;
    t.set(r);
    for (int k = 0; k < 10; ++k) {
        const double x = VRandUniform(-2.0, 12.0);
        const double y = t.apply_function(x);
        std::printf("%3.3f, %3.3f, %3.3f\n", x, y, t.apply_inverse_function(y));
    }
    std::fflush(stdout);
}

}  // namespace BodySculpting
