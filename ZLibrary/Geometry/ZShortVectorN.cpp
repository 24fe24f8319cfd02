#include "ZLibrary/Geometry/ZShortVectorN.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "ZLibrary/Core/ZKV.h"
#include "ZLibrary/Core/ZKVInteger.h"
#include "ZLibrary/Core/ZProgramErrorOutput.h"
#include "ZLibrary/Core/ZRStream.h"
#include "ZLibrary/Core/ZString.h"
#include "ZLibrary/Core/ZUString.h"
#include "ZLibrary/Core/ZWStream.h"
#include "ZLibrary/Geometry/ZByteVectorN.h"
#include "ZLibrary/Geometry/ZIntVector.h"
#include "ZLibrary/Geometry/ZMatrix33.h"
#include "ZLibrary/Geometry/ZVector.h"
#include "ZLibrary/Geometry/ZVector2.h"
#include "ZLibrary/Geometry/zsubvector_internal.h"

namespace {

void warn(const char* text, int line)
{
    ZProgramErrorOutput::do_warn(ZUString(text), "ZShortVectorN", line);
}

// Storage for n elements: the count rounded up to a multiple of 4, all 0.
short* new_array(int n)
{
    if (n <= 0)
        return nullptr;
    size_t cap = (size_t(n) + 3) & ~size_t(3);
    return new short[cap]();
}

size_t padded(int n)
{
    return n <= 0 ? 0 : ((size_t(n) + 3) & ~size_t(3));
}

// Zeroes the elements from n up to the padded count.
void clear_spare(short* v, int n)
{
    if (v == nullptr)
        return;
    for (size_t i = size_t(std::max(n, 0)); i < padded(n); ++i)
        v[i] = 0;
}

void copy_shorts(short* dst, short const* src, int n)
{
    if (n > 0)
        std::memmove(dst, src, sizeof(short) * size_t(n));
}

// Low 16 bits of an integer value.
short low16(long long x)
{
    return short(uint16_t(uint64_t(x)));
}

// Low 16 bits of an integral real (any magnitude); NaN and infinities give 0.
short wrap16(double x)
{
    if (!std::isfinite(x))
        return 0;
    if (std::fabs(x) >= 9.0e18)
        x = std::fmod(x, 65536.0);
    return low16((long long)x);
}

int checked_count(int n, int line)
{
    if (n < 0) {
        warn("Negative element count.", line);
        return 0;
    }
    return n;
}

}  // namespace

short zfixed16(double x)
{
    if (std::isnan(x))
        return -32768;
    double r = std::ceil(x - 0.5);
    if (r >= 32767.0)
        return 32767;
    if (r <= -32768.0)
        return -32768;
    return short(r);
}

// --- construction ---------------------------------------------------------------

ZShortVectorN::ZShortVectorN(int count) : n(checked_count(count, 61)), v(new_array(n)) {}

ZShortVectorN::ZShortVectorN(int count, short const* src)
    : n(checked_count(count, 64)), v(new_array(n))
{
    if (src)
        copy_shorts(v, src, n);
}

ZShortVectorN::ZShortVectorN(ZShortVectorN const& o) : n(o.n), v(new_array(o.n))
{
    copy_shorts(v, o.v, n);
}

ZShortVectorN::ZShortVectorN(ZShortVectorN&& o) noexcept : n(o.n), v(o.v)
{
    o.n = 0;
    o.v = nullptr;
}

ZShortVectorN::ZShortVectorN(ZShortVectorN const& src, int start, int count) : n(0), v(nullptr)
{
    count = zsubvector::clamp_count(src.n, start, count, warn, 83, 89);
    if (count == 0)
        return;
    v = new_array(count);
    n = count;
    copy_shorts(v, src.v + start, count);
}

ZShortVectorN::ZShortVectorN(ZByteVectorN const& b) : n(checked_count(b.count, 99)), v(nullptr)
{
    if (n > 0 && b.elems == nullptr) {
        warn("Byte vector without elements.", 102);
        n = 0;
        return;
    }
    v = new_array(n);
    for (int i = 0; i < n; ++i)
        v[i] = short(b.elems[i]);
}

ZShortVectorN::ZShortVectorN(ZKV const* kv) : n(0), v(nullptr)
{
    init(kv);
}

ZShortVectorN::ZShortVectorN(ZVector const& rv, int s) : n(0), v(nullptr)
{
    set_vector(rv, s);
}

ZShortVectorN::~ZShortVectorN()
{
    delete[] v;
}

void ZShortVectorN::release()
{
    delete[] v;
    v = nullptr;
    n = 0;
}

ZShortVectorN& ZShortVectorN::operator=(ZShortVectorN const& o)
{
    if (this == &o)
        return *this;
    if (n == o.n) {
        copy_shorts(v, o.v, n);
        clear_spare(v, n);
        return *this;
    }
    short* nv = new_array(o.n);
    copy_shorts(nv, o.v, o.n);
    delete[] v;
    v = nv;
    n = o.n;
    return *this;
}

ZShortVectorN& ZShortVectorN::operator=(ZShortVectorN&& o) noexcept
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

bool ZShortVectorN::init(int count, short const* src)
{
    // An array still held is released rather than leaked.
    count = checked_count(count, 154);
    short* nv = new_array(count);
    if (src)
        copy_shorts(nv, src, count);
    delete[] v;
    v = nv;
    n = count;
    return true;
}

void ZShortVectorN::init(ZKV const* kv)
{
    release();
    ZKVInteger const* k = kv->cast_to_kvinteger(0);
    int count = k->inq_no_elems();
    short* nv = new_array(count);
    for (int i = 0; i < count; ++i)
        nv[i] = low16(k->inq_raw(i));
    v = nv;
    n = std::max(count, 0);
}

ZKVInteger* ZShortVectorN::store(ZString const& name) const
{
    return new ZKVInteger(name, static_cast<short const*>(v), n, INTF_DECIMAL, 0);
}

// --- size and contents ----------------------------------------------------------

bool ZShortVectorN::set_size(int count)
{
    count = checked_count(count, 184);
    if (count == n)
        return true;
    short* nv = new_array(count);
    delete[] v;
    v = nv;
    n = count;
    return true;
}

void ZShortVectorN::set_zero()
{
    fill(0);
}

void ZShortVectorN::fill(short x)
{
    for (int i = 0; i < n; ++i)
        v[i] = x;
}

void ZShortVectorN::truncate(int count)
{
    if (count < 0) {
        warn("Negative element count.", 205);
        return;
    }
    if (count < n)
        n = count;
}

void ZShortVectorN::append(ZShortVectorN const& o)
{
    if (o.n == 0)
        return;
    int total = n + o.n;
    short* nv = new_array(total);
    copy_shorts(nv, v, n);
    copy_shorts(nv + n, o.v, o.n);
    delete[] v;
    v = nv;
    n = total;
}

void ZShortVectorN::insert(ZShortVectorN const& o, int pos)
{
    if (pos < 0 || o.n > n - pos) {
        warn("Inserted elements reach outside the vector.", 227);
        return;
    }
    copy_shorts(v + pos, o.v, o.n);
}

void ZShortVectorN::insert_elements(int pos, int count)
{
    if (count <= 0)
        return;
    if (pos < 0 || pos > n) {
        warn("Insertion position outside the vector.", 238);
        return;
    }
    short* nv = new_array(n + count);
    copy_shorts(nv, v, pos);
    copy_shorts(nv + pos + count, v + pos, n - pos);
    delete[] v;
    v = nv;
    n += count;
}

void ZShortVectorN::remove_elements(int start, int count)
{
    if (count <= 0)
        return;
    if (start < 0 || count > n - start) {
        warn("Removed elements reach outside the vector.", 254);
        return;
    }
    copy_shorts(v + start, v + start + count, n - start - count);
    n -= count;
    clear_spare(v, n);
}

void ZShortVectorN::copy_from(ZShortVectorN const& src, int start, int count)
{
    if (count == 0)
        return;
    if (start < 0) {
        warn("Copy starts before the first element.", 267);
        return;
    }
    if (count < 0) {
        if (start >= src.n)
            return;
        count = src.n - start;
    }
    if (count > src.n - start || count > n) {
        warn("Copied elements reach outside a vector.", 276);
        return;
    }
    copy_shorts(v, src.v + start, count);
}

void ZShortVectorN::interpolate_to(ZShortVectorN const& to, double t)
{
    if (t == 0.0 || n != to.n || n == 0)
        return;
    if (!std::isfinite(t)) {
        warn("Interpolation fraction is not finite.", 287);
        return;
    }
    for (int i = 0; i < n; ++i) {
        double step = std::ceil(double(int(to.v[i]) - int(v[i])) * t - 0.5);
        v[i] = low16(int(v[i]) + wrap16(step));
    }
}

int ZShortVectorN::inq_sum_elements() const
{
    uint32_t s = 0;
    for (int i = 0; i < n; ++i)
        s += uint32_t(int(v[i]));
    return int(s);
}

int ZShortVectorN::inq_sum_sqr_elements() const
{
    uint32_t s = 0;
    for (int i = 0; i < n; ++i)
        s += uint32_t(int(v[i]) * int(v[i]));
    return int(s);
}

bool ZShortVectorN::check_operand(ZShortVectorN const& o, int line) const
{
    if (o.n >= n)
        return true;
    warn("Operand vector is shorter than this vector.", line);
    return false;
}

ZShortVectorN& ZShortVectorN::operator+=(ZShortVectorN const& o)
{
    if (check_operand(o, 320))
        for (int i = 0; i < n; ++i)
            v[i] = low16(int(v[i]) + int(o.v[i]));
    return *this;
}

ZShortVectorN& ZShortVectorN::operator-=(ZShortVectorN const& o)
{
    if (check_operand(o, 328))
        for (int i = 0; i < n; ++i)
            v[i] = low16(int(v[i]) - int(o.v[i]));
    return *this;
}

ZShortVectorN& ZShortVectorN::operator*=(double f)
{
    for (int i = 0; i < n; ++i)
        v[i] = wrap16(std::trunc(double(v[i]) * f));
    return *this;
}

bool ZShortVectorN::operator==(ZShortVectorN const& o) const
{
    if (n != o.n)
        return false;
    for (int i = 0; i < n; ++i)
        if (v[i] != o.v[i])
            return false;
    return true;
}

// --- real vectors ---------------------------------------------------------------

void ZShortVectorN::set_vector(ZVector const& rv, int s)
{
    set_vector(rv, rv.inq_size(), s);
}

void ZShortVectorN::set_vector(ZVector const& rv, int count, int s)
{
    if (count < 0 || count > rv.inq_size()) {
        warn("Element count outside the source vector.", 362);
        count = std::max(0, std::min(count, rv.inq_size()));
    }
    double scale = std::ldexp(1.0, s);
    short* nv = new_array(count);
    double const* src = rv.inq_data();
    for (int i = 0; i < count; ++i)
        nv[i] = zfixed16(src[i] * scale);
    delete[] v;
    v = nv;
    n = count;
}

void ZShortVectorN::get_vector(ZVector* out, int s) const
{
    out->set_size(n, true);
    double* d = out->inq_data();
    for (int i = 0; i < n; ++i)
        d[i] = std::ldexp(double(v[i]), -s);
}

void ZShortVectorN::transform(ZMatrix33 const& m, int s)
{
    double scale = std::ldexp(1.0, s);
    for (int i = 0; i < n / 2; ++i) {
        ZVector2 p(std::ldexp(double(v[2 * i]), -s), std::ldexp(double(v[2 * i + 1]), -s));
        ZVector2 q = m * p;
        v[2 * i] = zfixed16(q.x * scale);
        v[2 * i + 1] = zfixed16(q.y * scale);
    }
}

// --- streams --------------------------------------------------------------------

void ZShortVectorN::store(ZWStream& s) const
{
    s.put(n);
    for (int i = 0; i < n; ++i)
        s.put(v[i]);
}

bool ZShortVectorN::load(ZRStream& s)
{
    int count = 0;
    if (!s.get(&count))
        return false;
    if (count < 0 || count > max_stream_count)
        return false;
    // A stream that knows its length cannot hold more elements than bytes
    // left: fail as reading would, before allocating for them.
    long long left = s.inq_known_nbytes_left();
    if (left >= 0 && (long long)count * 2 > left) {
        s.set_state(rstreamerr_eos);
        return false;
    }
    set_size(count);
    for (int i = 0; i < n; ++i)
        if (!s.get(&v[i]))
            return false;
    return true;
}

// --- conversions of other library types ----------------------------------------

ZVector::ZVector(ZShortVectorN const& sv, int shift) : n(0), v(nullptr)
{
    int count = sv.inq_size();
    if (count <= 0)
        return;
    v = new double[size_t(count)]();
    n = count;
    short const* src = sv.inq_data();
    for (int i = 0; i < count; ++i)
        v[i] = std::ldexp(double(src[i]), -shift);
}

ZIntVector::ZIntVector(ZShortVectorN const& sv) : n(0), v(nullptr)
{
    int count = sv.inq_size();
    if (count <= 0)
        return;
    v = new int[size_t(count)]();
    n = count;
    short const* src = sv.inq_data();
    for (int i = 0; i < count; ++i)
        v[i] = src[i];
}
