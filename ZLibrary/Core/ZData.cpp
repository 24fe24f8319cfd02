/*
 * Manages a byte block through four fields that change together: pointer, count in use, capacity
 * and ownership flag. Copying, resizing and growing build the new block first and pass it to
 * adopt_block, which drops the old one through release, so a failed allocation leaves the buffer
 * as it was. Appends write into spare room and call grow_for when it runs out. checked_count
 * reports a negative count and carries on with zero, while a block size above INT_MAX throws
 * std::bad_alloc. store and load exchange the count and then the bytes with a stream.
 */
#include "ZLibrary/Core/ZData.h"

#include "ZLibrary/Core/ZProgramErrorOutput.h"
#include "ZLibrary/Core/ZRStream.h"
#include "ZLibrary/Core/ZString.h"
#include "ZLibrary/Core/ZUString.h"
#include "ZLibrary/Core/ZWStream.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <functional>
#include <new>

namespace {

// Refuses sizes that cannot be counted in an int.
unsigned char* allocate_bytes(long long n)
{
    if (n < 0 || n > INT_MAX)
        throw std::bad_alloc();
    // A size of zero still yields a non-null pointer that must be deleted.
    return new unsigned char[static_cast<size_t>(n)];
}

int checked_count(int n, int line)
{
    if (n < 0) {
        ZProgramErrorOutput::do_warn(ZUString("Negative byte count."), "ZData", line);
        return 0;
    }
    return n;
}

}  // namespace

ZData::ZData(int n)
{
    // With a null source init_copy allocates the bytes and leaves them unfilled.
    init_copy(nullptr, checked_count(n, 31));
}

ZData::ZData(const ZData& src)
{
    init_copy(src.data, src.nbytes);
}

// Every early return keeps the default member values, so the result has a null pointer, unlike
// ZData(0), which owns a block of zero bytes.
ZData::ZData(const ZData& src, int pos, int n)
{
    if (pos < 0) {
        ZProgramErrorOutput::do_warn(ZUString("Negative position."), "ZData", 44);
        return;
    }
    const int available = src.nbytes - pos;
    if (available <= 0)
        return;
    // With 10 bytes in src and pos 4, 6 are available: n = 20 or n = -1 copies 6, n = 2 copies 2.
    const int count = (n < 0 || n > available) ? available : n;
    if (count <= 0)
        return;
    init_copy(src.data + pos, count);
}

ZData::ZData(ZData&& src) noexcept
    : owns_data(src.owns_data), nbytes(src.nbytes), capacity(src.capacity), data(src.data)
{
    // The source must give up ownership, or both destructors would delete the same block.
    src.owns_data = false;
    src.nbytes = 0;
    src.capacity = 0;
    src.data = nullptr;
}

ZData::ZData(const ZString& s)
{
    init_copy(reinterpret_cast<const unsigned char*>(static_cast<const char*>(s)), s.inq_nchars());
}

ZData::ZData(const char* s)
{
    const int n = s != nullptr ? static_cast<int>(std::strlen(s)) : 0;
    init_copy(reinterpret_cast<const unsigned char*>(s), n);
}

ZData::ZData(const QByteArray& a)
{
    init_copy(reinterpret_cast<const unsigned char*>(a.constData()), a.size());
}

ZData::ZData(const unsigned char* src, int n)
{
    init_copy(src, checked_count(n, 75));
}

ZData::ZData(unsigned char* src, int n, bool reference)
{
    if (reference)
        init_reference(src, checked_count(n, 81));
    else
        init_copy(src, checked_count(n, 83));
}

ZData::~ZData()
{
    release();
}

// Resets all four fields, so a second call does nothing. Referred memory is only forgotten, not
// deleted.
void ZData::release()
{
    if (owns_data)
        delete[] data;
    owns_data = false;
    nbytes = 0;
    capacity = 0;
    data = nullptr;
}

ZData& ZData::operator=(const ZData& src)
{
    if (this != &src)
        init_copy(src.data, src.nbytes);
    return *this;
}

ZData& ZData::operator=(ZData&& src) noexcept
{
    if (this != &src) {
        release();
        owns_data = src.owns_data;
        nbytes = src.nbytes;
        capacity = src.capacity;
        data = src.data;
        src.owns_data = false;
        src.nbytes = 0;
        src.capacity = 0;
        src.data = nullptr;
    }
    return *this;
}

ZData& ZData::operator=(const ZString& s)
{
    init_copy(reinterpret_cast<const unsigned char*>(static_cast<const char*>(s)), s.inq_nchars());
    return *this;
}

ZData& ZData::operator=(const char* s)
{
    const int n = s != nullptr ? static_cast<int>(std::strlen(s)) : 0;
    init_copy(reinterpret_cast<const unsigned char*>(s), n);
    return *this;
}

ZData& ZData::operator=(const QByteArray& a)
{
    init_copy(reinterpret_cast<const unsigned char*>(a.constData()), a.size());
    return *this;
}

ZData::operator QByteArray() const
{
    if (data == nullptr || nbytes <= 0)
        return QByteArray();
    return QByteArray(reinterpret_cast<const char*>(data), nbytes);
}

bool ZData::init_copy(const unsigned char* src, int n)
{
    n = checked_count(n, 151);
    // The new block is made before the old one goes, so src may point into
    // this buffer's own storage.
    unsigned char* block = allocate_bytes(n);
    if (src != nullptr && n > 0)
        std::memcpy(block, src, static_cast<size_t>(n));
    // Count and capacity are equal here, so the next append of even one byte has to grow.
    adopt_block(block, n, n);
    return true;
}

// The referred bytes must outlive this use. Since capacity equals n, appends reach the referred
// memory only after truncate or empty_data has lowered the count.
void ZData::init_reference(unsigned char* src, int n)
{
    n = checked_count(n, 166);
    release();
    data = src;
    owns_data = false;
    nbytes = n;
    capacity = n;
}

void ZData::init_handover(unsigned char* src, int n)
{
    n = checked_count(n, 176);
    // Releasing first would free the very block being handed over. The existing count, capacity
    // and ownership stay, and n is ignored.
    if (src == data)
        return;
    release();
    data = src;
    owns_data = src != nullptr;
    nbytes = src != nullptr ? n : 0;
    capacity = nbytes;
}

unsigned char* ZData::extract_data()
{
    // An empty buffer yields null, and any spare storage it owned is freed.
    if (data == nullptr || nbytes <= 0) {
        release();
        return nullptr;
    }
    unsigned char* result = data;
    if (!owns_data) {
        result = allocate_bytes(nbytes);
        std::memcpy(result, data, static_cast<size_t>(nbytes));
    }
    // Ownership is dropped without a delete, since the block now belongs to the caller.
    owns_data = false;
    data = nullptr;
    nbytes = 0;
    capacity = 0;
    return result;
}

void ZData::move_data_from(ZData* src)
{
    // Moving a buffer onto itself would release the bytes before they could be taken over.
    if (src == nullptr || src == this)
        return;
    release();
    owns_data = src->owns_data;
    nbytes = src->nbytes;
    capacity = src->capacity;
    data = src->data;
    src->owns_data = false;
    src->nbytes = 0;
    src->capacity = 0;
    src->data = nullptr;
}

void ZData::clear()
{
    release();
}

bool ZData::resize(int n)
{
    n = checked_count(n, 222);
    // Spare capacity defeats this shortcut: 10 bytes in a block of 256 are moved to a block of
    // exactly 10 by resize(10).
    if (n == nbytes && n == capacity)
        return true;
    unsigned char* block = allocate_bytes(n);
    const int keep = std::min(std::min(nbytes, capacity), n);
    if (keep > 0)
        std::memcpy(block, data, static_cast<size_t>(keep));
    adopt_block(block, n, n);
    return true;
}

void ZData::truncate(int n)
{
    if (n < 0) {
        ZProgramErrorOutput::do_warn(ZUString("Negative byte count."), "ZData", 240);
        return;
    }
    // A larger n is ignored, so the count can only shrink here.
    if (nbytes >= n)
        nbytes = n;
}

void ZData::set_zero()
{
    if (data != nullptr && nbytes > 0)
        std::memset(data, 0, static_cast<size_t>(nbytes));
}

void ZData::grow_for(int extra)
{
    // Computed in long long, because the sum of two large ints could overflow.
    const long long shortfall = static_cast<long long>(nbytes) + extra - capacity;
    if (shortfall <= 0)
        return;
    // With count and capacity both 1000, one extra byte gives 2000; with both 10, 500 extra bytes
    // give 510.
    const long long more = std::max({256LL, shortfall, static_cast<long long>(capacity)});
    long long new_capacity = capacity + more;
    if (new_capacity > INT_MAX) {
        // Not the doubling, but still enough when that fits.
        if (static_cast<long long>(nbytes) + extra > INT_MAX)
            throw std::bad_alloc();
        new_capacity = INT_MAX;
    }
    move_to_capacity(new_capacity);
}

// Adds to the capacity without deducting free room: capacity 100 with extra 50 becomes 356. A
// result above INT_MAX throws instead of being clamped as in grow_for.
bool ZData::dynamic_resize(int extra)
{
    const long long more = std::max({256LL, static_cast<long long>(extra), static_cast<long long>(capacity)});
    move_to_capacity(capacity + more);
    return true;
}

// The count arrives by value, so callers may pass nbytes even though release sets it to zero. The
// block must not be the current storage.
void ZData::adopt_block(unsigned char* block, int n, int cap)
{
    release();
    data = block;
    owns_data = true;
    nbytes = n;
    capacity = cap;
}

void ZData::move_to_capacity(long long new_capacity)
{
    unsigned char* block = allocate_bytes(new_capacity);
    if (nbytes > 0)
        std::memcpy(block, data, static_cast<size_t>(nbytes));
    // The copy has to be finished by now, since this call frees the old storage if it is owned.
    adopt_block(block, nbytes, static_cast<int>(new_capacity));
}

// A negative n lowers the count, down to zero at the least. On refusal the count is unchanged.
bool ZData::increment_nbytes(int n)
{
    const long long next = static_cast<long long>(nbytes) + n;
    if (next < 0 || next > capacity) {
        // The caller did not reserve the room: keeping the count inside the
        // storage protects every later copy of the buffer.
        ZProgramErrorOutput::do_warn(ZUString("Byte count beyond the reserved room."), "ZData", 299);
        return false;
    }
    nbytes = static_cast<int>(next);
    return true;
}

bool ZData::append(unsigned char b)
{
    if (nbytes >= capacity)
        grow_for(1);
    data[nbytes++] = b;
    return true;
}

bool ZData::append(const unsigned char* src, int n)
{
    if (src == nullptr || n <= 0)
        return true;
    const long long shortfall = static_cast<long long>(nbytes) + n - capacity;
    if (shortfall > 0) {
        // src may lie inside this buffer: copy it before the old storage
        // is released.
        const std::less<const unsigned char*> before;
        // std::less orders unrelated pointers consistently, which the plain < operator does not
        // guarantee. The range spans the whole capacity, not just the bytes in use.
        const bool inside = data != nullptr && !before(src, data) && before(src, data + capacity);
        if (inside) {
            // Holds the source bytes while grow_for frees the block that src points into.
            ZData copy(src, n);
            grow_for(n);
            std::memcpy(data + nbytes, copy.data, static_cast<size_t>(n));
            nbytes += n;
            return true;
        }
        grow_for(n);
    }
    // memmove, because without growth src may still overlap the destination inside this buffer.
    std::memmove(data + nbytes, src, static_cast<size_t>(n));
    nbytes += n;
    return true;
}

bool ZData::append(const ZData& src)
{
    // Appending a buffer to itself works, as pointer and count are taken before any growth.
    return append(src.data, src.nbytes);
}

bool ZData::append(const ZData& src, int pos, int n)
{
    if (pos < 0) {
        ZProgramErrorOutput::do_warn(ZUString("Negative position."), "ZData", 346);
        return true;
    }
    // Clips the range as the copying constructor does; a range with nothing in it counts as
    // success.
    const int available = src.nbytes - pos;
    if (available <= 0)
        return true;
    const int count = (n < 0 || n > available) ? available : n;
    if (count <= 0)
        return true;
    return append(src.data + pos, count);
}

bool ZData::append(const ZString& s)
{
    return append(reinterpret_cast<const unsigned char*>(static_cast<const char*>(s)), s.inq_nchars());
}

ZData& ZData::operator+=(const ZData& src)
{
    append(src);
    return *this;
}

ZData& ZData::operator+=(const ZString& s)
{
    append(s);
    return *this;
}

ZData& ZData::operator+=(const char* s)
{
    if (s != nullptr)
        append(reinterpret_cast<const unsigned char*>(s), static_cast<int>(std::strlen(s)));
    return *this;
}

ZData& ZData::operator+=(const QByteArray& a)
{
    append(reinterpret_cast<const unsigned char*>(a.constData()), a.size());
    return *this;
}

bool ZData::operator==(const ZData& o) const
{
    if (nbytes != o.nbytes)
        return false;
    // Empty buffers are equal whether their pointers are null or not, and memcmp is not reached.
    if (nbytes <= 0)
        return true;
    return std::memcmp(data, o.data, static_cast<size_t>(nbytes)) == 0;
}

bool ZData::ncmp(const ZData& other, int n) const
{
    // "abc" and "abd" match for n = 2. If either side is shorter than n, the whole buffers must
    // match, so "ab" and "abc" differ for n = 3.
    if (nbytes >= n && other.nbytes >= n) {
        if (n <= 0)
            return true;
        return std::memcmp(data, other.data, static_cast<size_t>(n)) == 0;
    }
    return *this == other;
}

void ZData::store(ZWStream& w) const
{
    w.put(nbytes);
    // An empty buffer is stored as its count alone.
    if (nbytes > 0)
        w.put(data, nbytes);
}

bool ZData::load(ZRStream& r)
{
    int count = 0;
    if (!r.get(&count))
        return false;
    if (count < 0 || count > s_max_load_nbytes)
        return false;
    const long long left = r.inq_known_nbytes_left();
    // A negative left skips this check, so only the fixed limit bounds the count then.
    if (left >= 0 && count > left) {
        // The data ends before the block: report it as the read would, but
        // without allocating or consuming anything.
        r.set_state(rstreamerr_eos);
        return false;
    }
    // From here the old content is cut or replaced, so a failing read below no longer leaves the
    // buffer as it was.
    resize(count);
    return r.get(this, false);
}
