/*
 * Owns a counted array of doubles and provides resizing, element-wise arithmetic, statistics, a
 * weighted blur and key-value reading and writing. New arrays come zeroed from one helper.
 * Lowering the count keeps the storage, so the array can be longer than n; whether growth needs a
 * new array is judged by n alone. In-place operations with a second vector use check_operand to
 * decide how many elements to process, and the operators that return a new vector mostly copy and
 * then apply the in-place form.
 */
#include "ZLibrary/Geometry/ZVector.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "ZLibrary/Core/ZKV.h"
#include "ZLibrary/Core/ZKVFloat.h"
#include "ZLibrary/Core/ZProgramErrorOutput.h"
#include "ZLibrary/Core/ZString.h"
#include "ZLibrary/Core/ZUString.h"
#include "ZLibrary/Geometry/ZIntVector.h"

namespace {

void warn(const char* text, int line)
{
    ZProgramErrorOutput::do_warn(ZUString(text), "ZVector", line);
}

// The empty parentheses zero the elements, which set_size and cross_product rely on. A count of 0
// gives null, which delete[] accepts.
double* new_array(int n)
{
    if (n == 0)
        return nullptr;
    // A negative count fails here with the standard allocation exception.
    return new double[n]();
}

}  // namespace

ZVector::ZVector(int count) : n(count), v(new_array(count)) {}

ZVector::ZVector(ZVector const& o) : n(o.n), v(new_array(o.n))
{
    if (n > 0)
        std::memcpy(v, o.v, sizeof(double) * size_t(n));
}

ZVector::ZVector(ZVector&& o) noexcept : n(o.n), v(o.v)
{
    // The source must give up the pointer, or both destructors would delete the same array.
    o.n = 0;
    o.v = nullptr;
}

ZVector::ZVector(ZVector const& o, int start, int count) : n(0), v(nullptr)
{
    if (start < 0) {
        warn("Sub-vector starts before the first element.", 118);
        return;
    }
    // A negative or too large count is cut to what o holds from start: with 5 elements, start 3
    // and count 10, rest is 2 and two are copied. A start at or past the end gives an empty vector
    // without a warning.
    int rest = o.n - start;
    if (count < 0 || count >= rest)
        count = rest;
    if (count <= 0)
        return;
    v = new_array(count);
    n = count;
    std::memcpy(v, o.v + start, sizeof(double) * size_t(count));
}

ZVector::ZVector(std::initializer_list<double> l) : n(int(l.size())), v(new_array(int(l.size())))
{
    std::copy(l.begin(), l.end(), v);
}

ZVector::ZVector(ZVector3 const& p) : n(3), v(new_array(3))
{
    v[0] = p.x;
    v[1] = p.y;
    v[2] = p.z;
}

ZVector::ZVector(ZIntVector const& iv, int shift) : n(iv.inq_size()), v(new_array(iv.inq_size()))
{
    // Both branches give the factor 2^-shift. Shift 3 turns 20 into 20 / 8 = 2.5, and shift -2
    // turns it into 80.
    double f = shift >= 1 ? 1.0 / std::ldexp(1.0, shift) : std::ldexp(1.0, -shift);
    int const* s = iv.inq_data();
    for (int i = 0; i < n; ++i)
        v[i] = double(s[i]) * f;
}

ZVector::~ZVector()
{
    delete[] v;
}

void ZVector::release()
{
    delete[] v;
    v = nullptr;
    n = 0;
}

ZVector& ZVector::operator=(ZVector const& o)
{
    if (this == &o)
        return *this;
    // The larger array is obtained before the old one is deleted, so a failed allocation leaves
    // this vector as it was. Otherwise the existing storage is reused.
    if (n < o.n) {
        double* nv = new_array(o.n);
        delete[] v;
        v = nv;
    }
    n = o.n;
    if (n > 0)
        std::memcpy(v, o.v, sizeof(double) * size_t(n));
    return *this;
}

ZVector& ZVector::operator=(ZVector&& o) noexcept
{
    if (this == &o)
        return *this;
    delete[] v;
    n = o.n;
    v = o.v;
    o.n = 0;
    o.v = nullptr;
    return *this;
}

// Only a shorter operand is reported; extra elements of o are ignored. On false the callers stop
// at o.n, so adding 2 elements to a vector of 5 changes the first two and leaves the other three.
bool ZVector::check_operand(ZVector const& o, int line) const
{
    if (o.n >= n)
        return true;
    warn("Vector operand has fewer elements than this vector.", line);
    return false;
}

// --- size and layout -------------------------------------------------------

void ZVector::set_size(int count, bool discard)
{
    if (count < 0) {
        warn("Negative vector size.", 201);
        count = 0;
    }
    // Added elements are zero in either case; discard only skips copying the old values. Growing
    // from 3 to 5 keeps three values and adds two zeros, or gives five zeros with discard. A
    // smaller count drops the tail but keeps the storage.
    if (count > n) {
        double* nv = new_array(count);
        if (!discard && n > 0)
            std::memcpy(nv, v, sizeof(double) * size_t(n));
        delete[] v;
        v = nv;
    }
    n = count;
}

// Unlike set_size, this never grows the vector and refuses a bad count instead of changing it.
void ZVector::shrink(int count)
{
    if (count < 0 || count > n) {
        warn("Vector cannot shrink to that size.", 215);
        return;
    }
    n = count;
}

void ZVector::append(ZVector const& o)
{
    if (o.n <= 0)
        return;
    int total = n + o.n;
    // Both copies are made before the old array is deleted, so o may be this vector itself.
    double* nv = new_array(total);
    if (n > 0)
        std::memcpy(nv, v, sizeof(double) * size_t(n));
    std::memcpy(nv + n, o.v, sizeof(double) * size_t(o.n));
    delete[] v;
    v = nv;
    n = total;
}

void ZVector::insert_element(int i, double x)
{
    // A position equal to n is allowed and appends. Inserting 9 at 1 into {1, 2, 3} gives {1, 9,
    // 2, 3}.
    if (i < 0 || i > n) {
        warn("Insert position outside the vector.", 240);
        return;
    }
    double* nv = new_array(n + 1);
    if (i > 0)
        std::memcpy(nv, v, sizeof(double) * size_t(i));
    nv[i] = x;
    if (n > i)
        std::memcpy(nv + i + 1, v + i, sizeof(double) * size_t(n - i));
    delete[] v;
    v = nv;
    ++n;
}

void ZVector::insert_element_at_end(double x)
{
    insert_element(n, x);
}

void ZVector::remove_element(int i)
{
    remove_elements(i, 1);
}

void ZVector::remove_elements(int i, int count)
{
    if (count == 0)
        return;
    // Comparing count with n - i avoids the sum i + count, which could overflow.
    if (i < 0 || count < 0 || count > n - i) {
        warn("Elements to remove lie outside the vector.", 270);
        return;
    }
    // The tail slides down over the gap, and the two ranges can overlap, hence memmove. With n =
    // 6, i = 1 and count = 2, elements 3 to 5 move to 1 to 3.
    int tail = n - i - count;
    if (tail > 0)
        std::memmove(v + i, v + i + count, sizeof(double) * size_t(tail));
    n -= count;
}

void ZVector::set_sub_vector(ZVector const& o, int start, int count)
{
    // Only -1 stands for all of o; 0 and other negative counts do nothing, without a warning.
    if (count == -1)
        count = o.n;
    if (count < 1)
        return;
    if (count > o.n) {
        warn("Sub-vector source too short.", 290);
        count = o.n;
    }
    if (start < 0 || start > n) {
        warn("Sub-vector position outside the vector.", 294);
        return;
    }
    // The count is cut to the room left, as this vector does not grow. Four elements written at 3
    // into a vector of 5 become two.
    if (count > n - start) {
        warn("Sub-vector reaches past the end of the vector.", 298);
        count = n - start;
    }
    if (count > 0)
        std::memmove(v + start, o.v, sizeof(double) * size_t(count));
}

// --- element-wise and scalar arithmetic -------------------------------------

void ZVector::set_zero()
{
    for (int i = 0; i < n; ++i)
        v[i] = 0.0;
}

void ZVector::fill(double x)
{
    for (int i = 0; i < n; ++i)
        v[i] = x;
}

void ZVector::set_to_square()
{
    for (int i = 0; i < n; ++i)
        v[i] = v[i] * v[i];
}

void ZVector::set_to_sqrt()
{
    for (int i = 0; i < n; ++i)
        v[i] = std::sqrt(v[i]);
}

void ZVector::set_to_abs()
{
    for (int i = 0; i < n; ++i)
        v[i] = std::fabs(v[i]);
}

// Sets a lower bound: elements below x are raised to x. NaN elements stay, since the comparison is
// false for them.
void ZVector::set_to_max(double x)
{
    for (int i = 0; i < n; ++i)
        if (v[i] < x)
            v[i] = x;
}

// Sets an upper bound: elements above x are lowered to x, and NaN elements stay.
void ZVector::set_to_min(double x)
{
    for (int i = 0; i < n; ++i)
        if (v[i] > x)
            v[i] = x;
}

void ZVector::add(double x)
{
    for (int i = 0; i < n; ++i)
        v[i] += x;
}

ZVector& ZVector::operator*=(double k)
{
    for (int i = 0; i < n; ++i)
        v[i] *= k;
    return *this;
}

ZVector& ZVector::operator/=(double k)
{
    for (int i = 0; i < n; ++i)
        v[i] /= k;
    return *this;
}

ZVector& ZVector::operator+=(ZVector const& o)
{
    int m = check_operand(o, 380) ? n : o.n;
    double const* s = o.v;
    for (int i = 0; i < m; ++i)
        v[i] += s[i];
    return *this;
}

ZVector& ZVector::operator-=(ZVector const& o)
{
    int m = check_operand(o, 389) ? n : o.n;
    double const* s = o.v;
    for (int i = 0; i < m; ++i)
        v[i] -= s[i];
    return *this;
}

void ZVector::multiply_elements_by(ZVector const& o)
{
    int m = check_operand(o, 398) ? n : o.n;
    double const* s = o.v;
    for (int i = 0; i < m; ++i)
        v[i] *= s[i];
}

void ZVector::divide_elements_by(ZVector const& o)
{
    int m = check_operand(o, 406) ? n : o.n;
    double const* s = o.v;
    for (int i = 0; i < m; ++i)
        v[i] /= s[i];
}

void ZVector::add_scaled(double s, ZVector const& o)
{
    int m = check_operand(o, 414) ? n : o.n;
    double const* p = o.v;
    for (int i = 0; i < m; ++i)
        v[i] += s * p[i];
}

// The result has this vector's count, so operand order matters for unequal lengths: {1, 2, 3} +
// {10} warns and gives {11, 2, 3}, while {10} + {1, 2, 3} gives {11}.
ZVector ZVector::operator+(ZVector const& o) const
{
    ZVector r(*this);
    r += o;
    return r;
}

ZVector ZVector::operator-(ZVector const& o) const
{
    ZVector r(*this);
    r -= o;
    return r;
}

ZVector ZVector::operator-() const
{
    ZVector r(*this);
    for (int i = 0; i < n; ++i)
        r.v[i] = -v[i];
    return r;
}

ZVector ZVector::operator*(double k) const
{
    ZVector r(*this);
    r *= k;
    return r;
}

ZVector ZVector::operator/(double k) const
{
    ZVector r(*this);
    r /= k;
    return r;
}

ZVector operator*(double k, ZVector const& o)
{
    ZVector r(o);
    double* p = r.inq_data();
    for (int i = 0, n = r.inq_size(); i < n; ++i)
        p[i] = k * p[i];
    return r;
}

// Compares over this vector's count only: {1, 2} == {1, 2, 3} is true, the reverse false. A NaN
// element makes the result false even against the vector itself.
bool ZVector::operator==(ZVector const& o) const
{
    if (n == 0)
        return true;
    // A shorter right operand lacks elements to match.
    if (o.n < n)
        return false;
    for (int i = 0; i < n; ++i)
        if (!(v[i] == o.v[i]))
            return false;
    return true;
}

bool ZVector::operator!=(ZVector const& o) const
{
    return !(*this == o);
}

// --- reductions and statistics ----------------------------------------------

double ZVector::length_sqd() const
{
    double s = 0.0;
    for (int i = 0; i < n; ++i)
        s += v[i] * v[i];
    return s;
}

double ZVector::length() const
{
    return std::sqrt(length_sqd());
}

double ZVector::calc_sum() const
{
    double s = 0.0;
    for (int i = 0; i < n; ++i)
        s += v[i];
    return s;
}

double ZVector::inq_dot_product(ZVector const& o) const
{
    int m = n;
    // Should the fatal report return, the product covers the elements both vectors have.
    if (o.n != n) {
        ZProgramErrorOutput::do_fatal(ZUString(""), "ZVector", 494);
        m = std::min(n, o.n);
    }
    double s = 0.0;
    for (int i = 0; i < m; ++i)
        s += v[i] * o.v[i];
    return s;
}

// The variance is the mean of squares less the squared mean, divided by n and not n - 1. For {1,
// 3} that is 10 / 2 - 4 = 1, so sd is 1. An empty vector gives NaN for both.
void ZVector::calc_mean_and_sd(double& mean, double& sd) const
{
    if (n == 0) {
        mean = std::nan("");
        sd = std::nan("");
        return;
    }
    double sum = 0.0, sum2 = 0.0;
    for (int i = 0; i < n; ++i) {
        sum += v[i];
        sum2 += v[i] * v[i];
    }
    mean = sum / n;
    double var = sum2 / n - mean * mean;
    // Rounding can leave a tiny negative variance for equal elements.
    if (var < 0.0)
        var = 0.0;
    sd = std::sqrt(var);
}

void ZVector::blur(double s, ZVector const& w)
{
    if (n == 0)
        return;
    if (w.n < n) {
        warn("Blur weights have fewer elements than the vector.", 560);
        return;
    }
    // Written as a negation so that a NaN width is refused too.
    if (!(s > 0.0)) {
        warn("Blur width must be positive.", 564);
        return;
    }
    // The radius is 4 s rounded to nearest, halves going down: s = 1 gives ceil(3.5) = 4. It is
    // limited to n before the conversion to int, which a huge s would overflow. A small s such as
    // 0.1 gives radius 0, so each element is averaged only with itself.
    double rd = std::ceil(4.0 * s - 0.5);
    int r = rd >= double(n) ? n : int(rd);
    // Results go to a separate array because later elements still need the unblurred neighbours.
    std::vector<double> out(static_cast<size_t>(n));
    bool empty_window = false;
    for (int i = 0; i < n; ++i) {
        int lo = std::max(0, i - r);
        int hi = int(std::min<long long>(n, (long long)i + r + 1));
        double num = 0.0, den = 0.0;
        for (int k = lo; k < hi; ++k) {
            long long d = (long long)k - i;
            // The weight falls as exp(-d^2 / s) with distance d and is multiplied by the
            // neighbour's own weight w[k]. Dividing by their sum keeps the average right at the
            // ends, where the window is cut short.
            double g = std::exp(-double(d * d) / s);
            double gw = g * w.v[k];
            num += v[k] * gw;
            den += gw;
        }
        if (den == 0.0) {
            // Nothing to average over: keep the element.
            out[size_t(i)] = v[i];
            empty_window = true;
        } else {
            out[size_t(i)] = num / den;
        }
    }
    std::copy(out.begin(), out.end(), v);
    if (empty_window)
        warn("Blur window without weight.", 590);
}

// --- point vectors ------------------------------------------------------------

void ZVector::add_offset(ZVector2 const& d)
{
    // Elements are taken as x, y pairs; with an odd count the last one stays unchanged.
    int m = 2 * (n / 2);
    for (int i = 0; i < m; i += 2) {
        v[i] += d.x;
        v[i + 1] += d.y;
    }
}

ZVector cross_product(ZVector& a, ZVector& b)
{
    // The result starts as three zeros, which is what short operands return. Only the first three
    // elements of longer operands are used.
    ZVector r(3);
    if (a.inq_size() < 3 || b.inq_size() < 3) {
        warn("Cross product needs three elements.", 611);
        return r;
    }
    r[0] = a[1] * b[2] - a[2] * b[1];
    r[1] = a[2] * b[0] - a[0] * b[2];
    r[2] = a[0] * b[1] - a[1] * b[0];
    return r;
}

// --- key-value storage ----------------------------------------------------------

ZVector::ZVector(ZKV const* kv) : n(0), v(nullptr)
{
    // The cast may throw; nothing is owned until it succeeds.
    init(kv);
}

void ZVector::init(ZKV const* kv)
{
    // The old contents go first, so if the cast throws the vector is left empty.
    release();
    ZKVFloat const* f = kv->cast_to_kvfloat(0);
    int count = f->inq_no_elems();
    double* nv = new_array(count);
    if (count > 0)
        std::memcpy(nv, f->inq_array(), sizeof(double) * size_t(count));
    v = nv;
    n = count;
}

ZKVFloat* ZVector::store(ZString const& name) const
{
    // The entry is allocated with new and returned as a plain pointer, so the caller takes it
    // over.
    return new ZKVFloat(name, v, n, FLOATF_AUTO, 6);
}
