#include "ZLibrary/Geometry/ZShortMatrixMN.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

#include "ZLibrary/Core/ZClassDescriptor.h"
#include "ZLibrary/Core/ZKV.h"
#include "ZLibrary/Core/ZKVD.h"
#include "ZLibrary/Core/ZKVDException.h"
#include "ZLibrary/Core/ZKVInteger.h"
#include "ZLibrary/Core/ZObjectReader.h"
#include "ZLibrary/Core/ZProgramErrorOutput.h"
#include "ZLibrary/Core/ZRStream.h"
#include "ZLibrary/Core/ZString.h"
#include "ZLibrary/Core/ZUString.h"
#include "ZLibrary/Core/ZWStream.h"
#include "ZLibrary/Geometry/ZMatrix.h"

namespace {

void warn(const char* text, int line)
{
    ZProgramErrorOutput::do_warn(ZUString(text), "ZShortMatrixMN", line);
}

ZClassDescriptor s_descriptor("ZShortMatrixMN", "ZObject", ZShortMatrixMN::s_new_object);

long long stride_for(long long c)
{
    return (c + 3) & ~3LL;
}

short low16(long long x)
{
    return short(uint16_t(uint64_t(x)));
}

bool shift_ok(int s, int line)
{
    if (s >= 0 && s <= 31)
        return true;
    warn("Unsupported fixed-point shift.", line);
    return false;
}

// True when a stored shape is acceptable: no negative side, no side and no
// element count above the limit.
bool shape_ok(long long r, long long c)
{
    return r >= 0 && c >= 0 && r <= ZShortMatrixMN::max_stream_count &&
           c <= ZShortMatrixMN::max_stream_count && r * c <= ZShortMatrixMN::max_stream_count;
}

}  // namespace

// --- storage --------------------------------------------------------------------

bool ZShortMatrixMN::allocate(int r, int c, int line)
{
    long long st = stride_for(c);
    long long total = (long long)r * st;
    if (r < 0 || c < 0 || total > INT_MAX) {
        warn("Matrix shape cannot be held.", line);
        release();
        return false;
    }
    short* nv = total > 0 ? new short[size_t(total)]() : nullptr;
    delete[] v;
    v = nv;
    rows = r;
    cols = c;
    stride = int(st);
    return true;
}

void ZShortMatrixMN::release()
{
    delete[] v;
    v = nullptr;
    rows = cols = stride = 0;
}

ZShortMatrixMN::ZShortMatrixMN(int r, int c) : rows(0), cols(0), stride(0), v(nullptr)
{
    allocate(r, c, 79);
}

ZShortMatrixMN::ZShortMatrixMN(ZShortMatrixMN const& o)
    : ZObject(), rows(0), cols(0), stride(0), v(nullptr)
{
    *this = o;
}

ZShortMatrixMN::ZShortMatrixMN(ZShortMatrixMN&& o) noexcept
    : ZObject(), rows(o.rows), cols(o.cols), stride(o.stride), v(o.v)
{
    o.v = nullptr;
    o.rows = o.cols = o.stride = 0;
}

ZShortMatrixMN::~ZShortMatrixMN()
{
    delete[] v;
}

ZShortMatrixMN& ZShortMatrixMN::operator=(ZShortMatrixMN const& o)
{
    if (this == &o)
        return *this;
    long long total = (long long)o.rows * o.stride;
    short* nv = total > 0 ? new short[size_t(total)] : nullptr;
    if (total > 0)
        std::memcpy(nv, o.v, sizeof(short) * size_t(total));
    delete[] v;
    v = nv;
    rows = o.rows;
    cols = o.cols;
    stride = o.stride;
    return *this;
}

ZShortMatrixMN& ZShortMatrixMN::operator=(ZShortMatrixMN&& o) noexcept
{
    if (this == &o)
        return *this;
    delete[] v;
    v = o.v;
    rows = o.rows;
    cols = o.cols;
    stride = o.stride;
    o.v = nullptr;
    o.rows = o.cols = o.stride = 0;
    return *this;
}

bool ZShortMatrixMN::set_size(int r, int c)
{
    allocate(r, c, 135);
    return true;
}

void ZShortMatrixMN::set_size_no_init(int r, int c)
{
    allocate(r, c, 141);
}

void ZShortMatrixMN::set_zero()
{
    long long total = (long long)rows * stride;
    for (long long k = 0; k < total; ++k)
        v[k] = 0;
}

// --- real matrices --------------------------------------------------------------

ZShortMatrixMN::ZShortMatrixMN(ZMatrix const& m, int s) : rows(0), cols(0), stride(0), v(nullptr)
{
    set_matrix(m, s);
}

void ZShortMatrixMN::set_matrix(ZMatrix const& m, int s)
{
    set_matrix(m, m.inq_cols(), s);
}

void ZShortMatrixMN::set_matrix(ZMatrix const& m, int c, int s)
{
    if (c < 0 || c > m.inq_cols()) {
        warn("Column count outside the source matrix.", 152);
        c = std::max(0, std::min(c, m.inq_cols()));
    }
    if (!allocate(m.inq_rows(), c, 155))
        return;
    double scale = std::ldexp(1.0, s);
    for (int i = 0; i < rows; ++i) {
        double const* src = m.inq_row_ptr(i);
        short* dst = inq_row_data(i);
        for (int j = 0; j < cols; ++j)
            dst[j] = zfixed16(src[j] * scale);
    }
}

void ZMatrix::init_from(ZShortMatrixMN const& sm, int shift)
{
    set_size(sm.no_rows(), sm.no_cols());
    for (int i = 0; i < sm.no_rows(); ++i) {
        short const* src = sm.inq_row_data(i);
        double* dst = inq_row_ptr(i);
        for (int j = 0; j < sm.no_cols(); ++j)
            dst[j] = std::ldexp(double(src[j]), -shift);
    }
}

// --- rows and columns -----------------------------------------------------------

void ZShortMatrixMN::set_row(int i, ZShortVectorN const& r)
{
    if (i < 0 || i >= rows || r.inq_size() != cols || cols == 0)
        return;
    std::memcpy(inq_row_data(i), r.inq_data(), sizeof(short) * size_t(cols));
}

void ZShortMatrixMN::set_col(int j, ZShortVectorN const& c)
{
    if (j < 0 || j >= cols || c.inq_size() != rows || rows == 0)
        return;
    for (int i = 0; i < rows; ++i)
        (*this)(i, j) = c[i];
}

void ZShortMatrixMN::get_row(int i, ZShortVectorN* out) const
{
    if (out->inq_size() != cols)
        out->set_size(cols);
    if (i < 0 || i >= rows || cols == 0)
        return;
    std::memcpy(out->inq_data(), inq_row_data(i), sizeof(short) * size_t(cols));
}

void ZShortMatrixMN::get_col(int j, ZShortVectorN* out) const
{
    if (out->inq_size() != rows)
        out->set_size(rows);
    if (j < 0 || j >= cols)
        return;
    for (int i = 0; i < rows; ++i)
        (*out)[i] = (*this)(i, j);
}

ZShortMatrixMN& ZShortMatrixMN::append_matrix_columns(ZShortMatrixMN const& o)
{
    if (cols > 0 && rows != o.rows) {
        warn("Appended columns have another row count.", 196);
        return *this;
    }
    ZShortMatrixMN r;
    if (!r.allocate(o.rows, cols + o.cols, 200))
        return *this;
    for (int i = 0; i < o.rows; ++i) {
        short* dst = r.inq_row_data(i);
        if (cols > 0)
            std::memcpy(dst, inq_row_data(i), sizeof(short) * size_t(cols));
        if (o.cols > 0)
            std::memcpy(dst + cols, o.inq_row_data(i), sizeof(short) * size_t(o.cols));
    }
    *this = std::move(r);
    return *this;
}

ZShortMatrixMN& ZShortMatrixMN::append_matrix_rows(ZShortMatrixMN const& o)
{
    if (rows > 0 && cols != o.cols) {
        warn("Appended rows have another column count.", 216);
        return *this;
    }
    ZShortMatrixMN r;
    if (!r.allocate(rows + o.rows, o.cols, 220))
        return *this;
    long long own = (long long)rows * stride;
    long long other = (long long)o.rows * o.stride;
    if (own > 0)
        std::memcpy(r.v, v, sizeof(short) * size_t(own));
    if (other > 0)
        std::memcpy(r.v + own, o.v, sizeof(short) * size_t(other));
    *this = std::move(r);
    return *this;
}

void ZShortMatrixMN::remove_rows(int start, int n)
{
    if (n == 0 || cols == 0)
        return;
    if (start < 0 || n < 0 || n > rows - start) {
        warn("Removed rows reach outside the matrix.", 237);
        return;
    }
    long long later = (long long)(rows - start - n) * stride;
    if (later > 0)
        std::memmove(inq_row_data(start), inq_row_data(start + n), sizeof(short) * size_t(later));
    rows -= n;
}

void ZShortMatrixMN::remove_cols(int start, int n)
{
    if (n == 0)
        return;
    if (start < 0 || n < 0 || n > cols - start) {
        warn("Removed columns reach outside the matrix.", 251);
        return;
    }
    ZShortMatrixMN r;
    if (!r.allocate(rows, cols - n, 255))
        return;
    for (int i = 0; i < rows; ++i) {
        short const* src = inq_row_data(i);
        short* dst = r.inq_row_data(i);
        if (start > 0)
            std::memcpy(dst, src, sizeof(short) * size_t(start));
        if (cols - start - n > 0)
            std::memcpy(dst + start, src + start + n, sizeof(short) * size_t(cols - start - n));
    }
    *this = std::move(r);
}

// --- products -------------------------------------------------------------------

ZShortVectorN ZShortMatrixMN::fp_multiply(ZShortVectorN const& x, int s) const
{
    ZShortVectorN out(rows);
    out.set_zero();
    if (rows == 0 || cols == 0)
        return out;
    if (!shift_ok(s, 276))
        return out;
    if (x.inq_size() < cols) {
        warn("Vector is shorter than the column count.", 279);
        return out;
    }
    short const* xv = x.inq_data();
    for (int i = 0; i < rows; ++i) {
        short const* row = inq_row_data(i);
        uint32_t acc = 0;
        for (int j = 0; j < cols; ++j)
            acc += uint32_t(int(row[j]) * int(xv[j]));
        out[i] = low16(int32_t(acc) >> s);
    }
    return out;
}

void ZShortMatrixMN::set_to_product(ZShortMatrixMN const& a, ZShortMatrixMN const& b, int s)
{
    ZShortMatrixMN r;
    if (!r.allocate(a.rows, b.cols, 296))
        return;
    if (b.rows < a.cols) {
        warn("Right factor has fewer rows than the left has columns.", 299);
    } else if (shift_ok(s, 300)) {
        for (int i = 0; i < a.rows; ++i) {
            short const* arow = a.inq_row_data(i);
            for (int j = 0; j < b.cols; ++j) {
                long long sum = 0;
                for (int k = 0; k < a.cols; ++k)
                    sum += (long long)arow[k] * b(k, j);
                r(i, j) = low16(sum >> s);
            }
        }
    }
    *this = std::move(r);
}

void ZShortMatrixMN::find_column_mean(ZShortVectorN* out) const
{
    out->set_size(rows);
    out->set_zero();
    if (rows == 0)
        return;
    if (cols == 0) {
        warn("Mean of a matrix without columns.", 320);
        return;
    }
    for (int i = 0; i < rows; ++i) {
        short const* row = inq_row_data(i);
        long long sum = 0;
        for (int j = 0; j < cols; ++j)
            sum += row[j];
        (*out)[i] = low16(sum / cols);
    }
}

// --- streams --------------------------------------------------------------------

void ZShortMatrixMN::store(ZWStream& s) const
{
    s.put(rows);
    s.put(cols);
    // A matrix without columns holds nothing, however many rows it has.
    if (cols == 0)
        return;
    for (int i = 0; i < rows; ++i) {
        short const* row = inq_row_data(i);
        for (int j = 0; j < cols; ++j)
            s.put(row[j]);
    }
}

bool ZShortMatrixMN::load(ZRStream& s)
{
    int r = -1;
    int c = -1;
    s.get(&r);
    s.get(&c);
    if (!shape_ok(r, c))
        return false;
    // A stream that knows its length cannot hold more elements than bytes
    // left: fail as reading would, before allocating for them.
    long long left = s.inq_known_nbytes_left();
    if (left >= 0 && (long long)r * c * 2 > left) {
        s.set_state(rstreamerr_eos);
        return false;
    }
    if (!allocate(r, c, 362))
        return false;
    if (cols == 0)
        return true;
    for (int i = 0; i < rows; ++i) {
        short* row = inq_row_data(i);
        for (int j = 0; j < cols; ++j)
            if (!s.get(&row[j]))
                return false;
    }
    return true;
}

// --- documents ------------------------------------------------------------------

ZString ZShortMatrixMN::inq_classname() const
{
    return ZString("ZShortMatrixMN");
}

ZKVD* ZShortMatrixMN::store_in_kvd(ZObjectWriter* writer)
{
    ZKVD* d = ZObject::store_in_kvd(writer);
    d->add_int(ZString("nr"), rows);
    d->add_int(ZString("nc"), cols);
    ZKVInteger* data =
        new ZKVInteger(ZString("data"), static_cast<short const*>(v), rows * stride, INTF_DECIMAL, 0);
    if (!d->add_kv(data).second)
        delete data;
    return d;
}

ZShortMatrixMN::ZShortMatrixMN(ZKVD const& kvd, ZObjectReader*, int)
    : ZObject(), rows(0), cols(0), stride(0), v(nullptr)
{
    int r = kvd.find_int(ZString("nr"));
    int c = kvd.find_int(ZString("nc"));
    if (!shape_ok(r, c))
        throw ZKVDException(ZString(r < 0 || r > max_stream_count ? "nr" : "nc"),
                            ZUString("Matrix shape out of range."));
    int n = int((long long)r * stride_for(c));
    // The element count is checked before anything is allocated for it.
    ZKVInteger const* data =
        static_cast<ZKVInteger const*>(kvd.find_checked_kv(ZString("data"), ZKV_INTEGER, n));
    allocate(r, c, 399);
    for (int k = 0; k < n; ++k)
        v[k] = low16(data->inq_raw(k));
}

ZObject* ZShortMatrixMN::s_new_object(ZKVD const& kvd, ZObjectReader*, int)
{
    return new ZShortMatrixMN(kvd, nullptr, 0);
}

ZShortMatrixMN* ZShortMatrixMN::s_restore_ref(ZKV const* kv, ZObjectReader* reader)
{
    return dynamic_cast<ZShortMatrixMN*>(ZObject::s_restore_ref_zo(kv, reader));
}
