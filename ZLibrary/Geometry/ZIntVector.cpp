/*
 * Manages an int array owned by the vector and the arithmetic on it. Growing allocates a new
 * array, copies and deletes the old one, while truncate and remove_elements only lower n and keep
 * the array, so n may be smaller than the allocated length. Sums, differences and products are
 * formed in unsigned, which makes overflow wrap. Bad sizes, positions and operands are reported
 * through warn and then clamped or ignored; load reports failure by its result instead.
 */
#include "ZLibrary/Geometry/ZIntVector.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "ZLibrary/Core/ZKV.h"
#include "ZLibrary/Core/ZKVInteger.h"
#include "ZLibrary/Core/ZProgramErrorOutput.h"
#include "ZLibrary/Core/ZRStream.h"
#include "ZLibrary/Core/ZString.h"
#include "ZLibrary/Core/ZUString.h"
#include "ZLibrary/Core/ZWStream.h"
#include "ZLibrary/Geometry/ZIntVector2.h"
#include "ZLibrary/Geometry/ZVector.h"
#include "ZLibrary/Geometry/zsubvector_internal.h"

namespace {

// Largest element count accepted from a stream.
const int kMaxStreamCount = 9999999;

void warn(const char* text, int line)
{
    ZProgramErrorOutput::do_warn(ZUString(text), "ZIntVector", line);
}

// Elements start at zero, which the constructors and set_size rely on. Zero elements give null, so
// the other methods must accept a null v when n is 0.
int* new_array(int n)
{
    if (n == 0)
        return nullptr;
    // A negative count fails here with the standard allocation exception.
    return new int[n]();
}

// Skipping n <= 0 keeps null pointers away from memmove and makes a negative count harmless.
// memmove is needed because remove_elements shifts within one array.
void copy_ints(int* dst, int const* src, int n)
{
    if (n > 0)
        std::memmove(dst, src, sizeof(int) * size_t(n));
}

}  // namespace

ZIntVector::ZIntVector(int count) : n(count), v(new_array(count)) {}

// A null p leaves the elements at zero.
ZIntVector::ZIntVector(int count, int const* p) : n(count), v(new_array(count))
{
    if (p)
        copy_ints(v, p, n);
}

ZIntVector::ZIntVector(std::initializer_list<int> l) : n(int(l.size())), v(new_array(int(l.size())))
{
    std::copy(l.begin(), l.end(), v);
}

ZIntVector::ZIntVector(ZIntVector const& o) : n(o.n), v(new_array(o.n))
{
    copy_ints(v, o.v, n);
}

ZIntVector::ZIntVector(ZIntVector&& o) noexcept : n(o.n), v(o.v)
{
    // The source must give up the pointer, or both destructors would delete the same array.
    o.n = 0;
    o.v = nullptr;
}

ZIntVector::ZIntVector(ZIntVector const& o, int start, int count) : n(0), v(nullptr)
{
    // start and count are checked against the size of o before anything is allocated; a count of 0
    // leaves this vector empty.
    count = zsubvector::clamp_count(o.n, start, count, warn, 86, 93);
    if (count == 0)
        return;
    v = new_array(count);
    n = count;
    copy_ints(v, o.v + start, count);
}

ZIntVector::ZIntVector(ZVector const& rv, int shift) : n(rv.inq_size()), v(new_array(rv.inq_size()))
{
    // Multiplies by 2^shift: a shift of 4 gives 16, a shift of -2 gives 1 / 4 = 0.25. So 1.3 with
    // shift 4 becomes 20.8 before rounding.
    double f = shift >= 0 ? std::ldexp(1.0, shift) : 1.0 / std::ldexp(1.0, -shift);
    double const* s = rv.inq_data();
    for (int i = 0; i < n; ++i)
        v[i] = zroundoff(s[i] * f);
}

ZIntVector::~ZIntVector()
{
    delete[] v;
}

void ZIntVector::release()
{
    delete[] v;
    v = nullptr;
    n = 0;
}

void ZIntVector::init(int count, int const* p)
{
    // Any array still held is released rather than leaked.
    int* nv = new_array(count);
    // Released only once the new array exists, so a failed allocation leaves the old contents in
    // place.
    release();
    v = nv;
    n = count;
    if (p)
        copy_ints(v, p, n);
}

ZIntVector& ZIntVector::operator=(ZIntVector const& o)
{
    if (this == &o)
        return *this;
    // Equal sizes reuse the array and avoid an allocation. Otherwise the new array is obtained
    // before the old one is deleted.
    if (v && n == o.n) {
        copy_ints(v, o.v, n);
        return *this;
    }
    int* nv = new_array(o.n);
    delete[] v;
    v = nv;
    n = o.n;
    if (o.v)
        copy_ints(v, o.v, n);
    return *this;
}

ZIntVector& ZIntVector::operator=(ZIntVector&& o) noexcept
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

// A longer operand is accepted and its extra elements are ignored. On false the callers work on
// the first o.n elements and leave the rest unchanged.
bool ZIntVector::check_operand(ZIntVector const& o, int line) const
{
    if (o.n >= n)
        return true;
    warn("Vector operand has fewer elements than this vector.", line);
    return false;
}

// --- size changes ---------------------------------------------------------------

void ZIntVector::set_size(int count)
{
    if (count < 0) {
        warn("Negative vector size.", 175);
        count = 0;
    }
    if (count == n)
        return;
    int* nv = new_array(count);
    // Keeps the elements that fit; added ones are zero from new_array. Growing {1, 2} to 4 gives
    // {1, 2, 0, 0}.
    copy_ints(nv, v, std::min(count, n));
    delete[] v;
    v = nv;
    n = count;
}

void ZIntVector::truncate(int count)
{
    if (count < 0) {
        warn("Negative vector size.", 190);
        count = 0;
    }
    if (count < n)
        n = count;
}

void ZIntVector::insert_elements(int pos, int count)
{
    if (count == 0)
        return;
    // pos == n is allowed and appends. A count of 0 has already returned, so it is accepted
    // silently at any position.
    if (pos < 0 || pos > n || count < 0) {
        warn("Insert position outside the vector.", 203);
        return;
    }
    int* nv = new_array(n + count);
    copy_ints(nv, v, pos);
    for (int i = 0; i < count; ++i)
        nv[pos + i] = 0;
    // Moves the tail behind the gap: two elements inserted at 1 turn {1, 2, 3} into {1, 0, 0, 2,
    // 3}.
    copy_ints(nv + pos + count, v + pos, n - pos);
    delete[] v;
    v = nv;
    n += count;
}

void ZIntVector::remove_elements(int pos, int count)
{
    if (count == 0)
        return;
    // Comparing with n - pos avoids the overflow that pos + count could cause.
    if (pos < 0 || count < 0 || count > n - pos) {
        warn("Elements to remove lie outside the vector.", 221);
        return;
    }
    copy_ints(v + pos, v + pos + count, n - pos - count);
    n -= count;
}

// Overwrites elements from index 0 of this vector and never changes its size. A negative count
// means everything in o from start on. With 10 elements in o, start 8 and count 5, rest is 2, so a
// warning is given and at most 2 are copied.
void ZIntVector::copy_from(ZIntVector const& o, int start, int count)
{
    if (start < 0) {
        warn("Copy starts before the first element.", 231);
        return;
    }
    int rest = o.n - start;
    if (count < 0)
        count = rest;
    if (count <= 0)
        return;
    if (count > rest || count > n) {
        warn("Copy reaches past the end of a vector.", 240);
        // rest is negative when start lies past the end of o; copy_ints then copies nothing.
        count = std::min(rest, n);
    }
    copy_ints(v, o.v + start, count);
}

void ZIntVector::set_zero()
{
    fill(0);
}

void ZIntVector::fill(int x)
{
    for (int i = 0; i < n; ++i)
        v[i] = x;
}

// --- arithmetic -------------------------------------------------------------------

ZIntVector& ZIntVector::operator+=(ZIntVector const& o)
{
    int m = check_operand(o, 262) ? n : o.n;
    for (int i = 0; i < m; ++i)
        v[i] = int(unsigned(v[i]) + unsigned(o.v[i]));
    return *this;
}

ZIntVector& ZIntVector::operator-=(ZIntVector const& o)
{
    int m = check_operand(o, 270) ? n : o.n;
    for (int i = 0; i < m; ++i)
        v[i] = int(unsigned(v[i]) - unsigned(o.v[i]));
    return *this;
}

ZIntVector ZIntVector::operator+(ZIntVector const& o) const
{
    ZIntVector r(*this);
    r += o;
    return r;
}

ZIntVector ZIntVector::operator-(ZIntVector const& o) const
{
    ZIntVector r(*this);
    r -= o;
    return r;
}

ZIntVector& ZIntVector::operator*=(int k)
{
    for (int i = 0; i < n; ++i)
        v[i] = int(unsigned(v[i]) * unsigned(k));
    return *this;
}

ZIntVector& ZIntVector::operator/=(int k)
{
    if (k == 0) {
        warn("Division by zero.", 299);
        return *this;
    }
    if (k == -1) {
        // Negation that wraps instead of trapping on INT_MIN.
        for (int i = 0; i < n; ++i)
            v[i] = int(0u - unsigned(v[i]));
        return *this;
    }
    // Integer division truncates toward zero, so -7 / 2 gives -3.
    for (int i = 0; i < n; ++i)
        v[i] /= k;
    return *this;
}

bool ZIntVector::operator==(ZIntVector const& o) const
{
    if (n != o.n)
        return false;
    for (int i = 0; i < n; ++i)
        if (v[i] != o.v[i])
            return false;
    return true;
}

bool ZIntVector::operator!=(ZIntVector const& o) const
{
    return !(*this == o);
}

int ZIntVector::inq_sum_square() const
{
    // The sum is kept modulo 2^32, so large elements can give a negative or small result: a single
    // 65536 yields 0.
    unsigned s = 0;
    for (int i = 0; i < n; ++i)
        s += unsigned(v[i]) * unsigned(v[i]);
    return int(s);
}

int ZIntVector::inq_max_abs() const
{
    unsigned m = 0;
    for (int i = 0; i < n; ++i) {
        // Negating in unsigned gives INT_MIN its true magnitude, 2147483648, without signed
        // overflow.
        unsigned a = v[i] < 0 ? 0u - unsigned(v[i]) : unsigned(v[i]);
        if (a > m)
            m = a;
    }
    // The magnitude of INT_MIN does not fit; it saturates.
    return m > unsigned(INT_MAX) ? INT_MAX : int(m);
}

// --- streams -----------------------------------------------------------------------

void ZIntVector::store(ZWStream& s) const
{
    s.put(n);
    for (int i = 0; i < n; ++i)
        s.put(v[i]);
}

// The count is checked before the vector is touched, so a bad count leaves it unchanged. If an
// element cannot be read later, the vector already has the new size and is partly overwritten.
bool ZIntVector::load(ZRStream& s)
{
    int count = 0;
    if (!s.get(&count))
        return false;
    if (count < 0 || count > kMaxStreamCount)
        return false;
    // A stream that knows its length cannot hold more elements than bytes
    // left: fail as reading would, without allocating for them.
    long long left = s.inq_known_nbytes_left();
    // A negative left skips this test. The product is formed in long long; a count of 1000 with
    // 100 bytes left fails here, as 4000 > 100.
    if (left >= 0 && (long long)count * 4 > left) {
        s.set_state(1);
        return false;
    }
    set_size(count);
    for (int i = 0; i < n; ++i)
        if (!s.get(&v[i]))
            return false;
    return true;
}

// --- key-value storage ------------------------------------------------------------

ZIntVector::ZIntVector(ZKV const* kv) : n(0), v(nullptr)
{
    // init begins by releasing the held array, so v must already be null here.
    init(kv);
}

void ZIntVector::init(ZKV const* kv)
{
    // Unlike the other init, this one drops the old contents first, so they are gone even if a
    // later step throws.
    release();
    ZKVInteger const* k = kv->cast_to_kvinteger(0);
    int count = k->inq_no_elems();
    int* nv = new_array(count);
    if (count > 0)
        copy_ints(nv, k->inq_array(), count);
    v = nv;
    n = count;
}

// The result is allocated with new and handed to the caller as a plain pointer; this vector keeps
// no reference to it.
ZKVInteger* ZIntVector::store(ZString const& name) const
{
    return new ZKVInteger(name, v, n, INTF_DECIMAL, 0);
}
