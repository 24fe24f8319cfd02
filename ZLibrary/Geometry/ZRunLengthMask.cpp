/*
 * Builds, edits and combines run-length masks and moves array data through them. The parity of a
 * run's index gives its kind, so code that adds or drops runs has to keep that parity, mostly by
 * placing zero-length runs. Intersection and combination walk two run lists in step, collect
 * pieces through one of two small builder classes, then pass the list to assign and compact. The
 * data methods call check_data first and then keep one offset into the full array and one into the
 * packed array, so a refused call leaves its target as it was.
 */
#include "ZLibrary/Geometry/ZRunLengthMask.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <vector>

#include "ZLibrary/Core/ZProgramErrorOutput.h"
#include "ZLibrary/Core/ZUString.h"
#include "ZLibrary/Geometry/ZIntVector.h"
#include "ZLibrary/Geometry/ZShortMatrixMN.h"
#include "ZLibrary/Geometry/ZVector.h"

namespace {

const char* const kOutsideCoverage =
    "ZRunLengthMask: asked is_inside for a position outside coverage of mask. ";

void warn(const char* text, int line)
{
    ZProgramErrorOutput::do_warn(ZUString(text), "ZRunLengthMask", line);
}

// Keeps the low 16 bits. Going through unsigned types makes the wrap-around explicit: 40000
// becomes -25536.
short low16(long long x)
{
    return short(uint16_t(uint64_t(x)));
}

void assign(ZShortVectorN& runs, std::vector<short> const& list)
{
    runs.init(int(list.size()), list.empty() ? nullptr : list.data());
}

// Output runs in which a piece of the current run's kind is added to it,
// splitting at the longest run with a zero-length run of the other kind,
// and a piece of the other kind starts a new run.
class MergingRuns
{
public:
    // Each len comes from a single run, so it is at most max_run, and cur + len cannot overflow an
    // int.
    void add(int len, bool inside)
    {
        if (out.empty()) {
            // The list has to begin with an outside run, so an inside first piece needs a
            // zero-length one before it.
            if (inside)
                out.push_back(0);
            out.push_back(0);
        } else if (current_inside() != inside) {
            out.push_back(0);
        }
        int cur = out.back();
        // Fills the current run up to the limit and carries the rest over. With cur 32760 and len
        // 10, the run becomes 32767 and 3 is left, giving 32767, 0, 3. Two runs are pushed so that
        // the new last one has the same parity, and so the same kind, as the full one.
        while (cur + len > ZRunLengthMask::max_run) {
            len -= ZRunLengthMask::max_run - cur;
            out.back() = ZRunLengthMask::max_run;
            out.push_back(0);
            out.push_back(0);
            cur = 0;
        }
        out.back() = short(cur + len);
    }

    std::vector<short> out;

private:
    // The last index is size - 1, which is odd, and therefore an inside run, exactly when the size
    // is even.
    bool current_inside() const { return out.size() % 2 == 0; }
};

// Output runs in which every nonempty piece becomes a run of its own, with
// zero-length runs of the other kind between pieces of the same kind.
class AlternatingRuns
{
public:
    // No merging happens here, so the caller runs compact afterwards. Adding 5 inside and then 3
    // inside gives 0, 5, 0, 3, which compact turns into 0, 8. The cast to short holds because a
    // piece is never longer than the run it was cut from.
    void add(int len, bool inside)
    {
        if (len == 0)
            return;
        // The run about to be pushed gets index size, so an odd size means that it will count as
        // inside.
        bool next_inside = out.size() % 2 == 1;
        if (next_inside != inside)
            out.push_back(0);
        out.push_back(short(len));
    }

    std::vector<short> out;
};

// The shifted fixed-point dot product of one model row with v, over C
// columns (0: cols columns). Small counts are unrolled completely; from 8
// columns on the loop is kept so that it is vectorised. The 32-bit sum
// wraps, so every order of the terms gives the same result.
template <int C>
inline int32_t model_term(short const* row, short const* v, int cols)
{
    // Unsigned, because overflow of a signed sum would be undefined. A single product of two
    // shorts always fits in an int.
    uint32_t acc = 0;
    if (C == 0) {
        for (int c = 0; c < cols; ++c)
            acc += uint32_t(int(row[c]) * int(v[c]));
    } else if (C < 8) {
        for (int c = 0; c < C; ++c)
            acc += uint32_t(int(row[c]) * int(v[c]));
    } else {
#pragma GCC unroll 1
        for (int c = 0; c < C; ++c)
            acc += uint32_t(int(row[c]) * int(v[c]));
    }
    // The shift is arithmetic and rounds towards minus infinity: a sum of 4095 gives 0, 4096 gives
    // 1, and -1 gives -1.
    return int32_t(acc) >> 12;
}

// C is the column count, or 0 for any count.
template <int C>
void add_model(short const* runs, int nruns, ZShortMatrixMN const& m, short const* v, int a,
               short* full)
{
    // f is the element index in full and r the row of m. Outside runs advance only f, inside runs
    // advance both, so r is the packed element index. The caller must have checked that m has a
    // row for each inside element.
    long long f = 0;
    int r = 0;
    int cols = m.no_cols();
    for (int k = 0; k < nruns; ++k) {
        long long len = (long long)runs[k] * a;
        if (k % 2 == 0) {
            f += len;
            continue;
        }
        for (long long e = 0; e < len; ++e, ++f, ++r)
            full[f] = low16(int(full[f]) + model_term<C>(m.inq_row_data(r), v, cols));
    }
}

// Inside stretches (odd runs, a values per position) of full into the packed
// array, one after the other.
template <typename T>
void gather_inside(ZShortVectorN const& runs, int a, T const* src, T* dst)
{
    // With runs 1, 2, 1, 1 and a = 2, elements 2..5 go to 0..3 and elements 8..9 go to 4..5. f
    // counts all elements passed and q only those copied.
    long long f = 0, q = 0;
    for (int k = 0; k < runs.inq_size(); ++k) {
        long long len = (long long)runs[k] * a;
        if (k % 2 == 1 && len > 0) {
            std::memcpy(dst + q, src + f, sizeof(T) * size_t(len));
            q += len;
        }
        f += len;
    }
}

// The reverse: packed values back into the inside stretches of full.
template <typename T>
void scatter_inside(ZShortVectorN const& runs, int a, T const* src, T* dst)
{
    // Outside stretches are skipped by moving f alone, so their elements in dst keep their values.
    long long f = 0, q = 0;
    for (int k = 0; k < runs.inq_size(); ++k) {
        long long len = (long long)runs[k] * a;
        if (k % 2 == 1 && len > 0) {
            std::memmove(dst + f, src + q, sizeof(T) * size_t(len));
            q += len;
        }
        f += len;
    }
}

}  // namespace

// --- construction ---------------------------------------------------------------

ZRunLengthMask& ZRunLengthMask::operator=(ZShortVectorN const& r)
{
    runs = r;
    return *this;
}

// Each chunk is written as a zero-length outside run and an inside run, so 40000 positions give 0,
// 32767, 0, 7233.
void ZRunLengthMask::init_inside(int n)
{
    std::vector<short> list;
    for (int rest = n; rest > 0; rest -= std::min(rest, max_run)) {
        list.push_back(0);
        list.push_back(short(std::min(rest, max_run)));
    }
    assign(runs, list);
}

void ZRunLengthMask::init_outside(int n)
{
    std::vector<short> list;
    for (int rest = n; rest > 0; rest -= std::min(rest, max_run)) {
        // From the second chunk on, a zero-length inside run comes first, because two outside runs
        // cannot stand side by side.
        if (!list.empty())
            list.push_back(0);
        list.push_back(short(std::min(rest, max_run)));
    }
    assign(runs, list);
    compact();
}

// One pass that closes a run whenever the match state flips. Values 7, 7, 3, 7 with v = 7 give 0,
// 2, 1, 1; the leading 0 appears because the state starts as outside and flips at once.
ZRunLengthMask ZRunLengthMask::get_value_mask(ZShortVectorN const& values, short v)
{
    std::vector<short> list;
    int n = values.inq_size();
    if (n > 0) {
        bool inside = false;
        int cur = 0;
        for (int i = 0; i < n; ++i) {
            bool here = values[i] == v;
            if (here != inside) {
                list.push_back(short(cur));
                cur = 0;
                inside = here;
            } else if (cur == max_run) {
                // The run is full but the state has not changed: close it and add a zero-length
                // run of the other kind, so the next run is of the same kind again.
                list.push_back(short(cur));
                list.push_back(0);
                cur = 0;
            }
            ++cur;
        }
        list.push_back(short(cur));
    }
    ZRunLengthMask m;
    assign(m.runs, list);
    return m;
}

// --- queries --------------------------------------------------------------------

int ZRunLengthMask::inq_total_length() const
{
    return runs.inq_sum_elements();
}

int ZRunLengthMask::inq_inside_length() const
{
    int s = 0;
    for (int k = 1; k < runs.inq_size(); k += 2)
        s += runs[k];
    return s;
}

int ZRunLengthMask::inq_outside_length() const
{
    int s = 0;
    for (int k = 0; k < runs.inq_size(); k += 2)
        s += runs[k];
    return s;
}

bool ZRunLengthMask::is_inside(int p) const
{
    // The range test sums all runs on each call, before the search below starts.
    if (p < 0 || p >= inq_total_length()) {
        warn(kOutsideCoverage, 192);
        return false;
    }
    long long a = 0;
    for (int k = 0; k < runs.inq_size(); ++k) {
        a += runs[k];
        // The strict comparison passes over zero-length runs, since they leave a unchanged.
        if (p < a)
            return k % 2 == 1;
    }
    return false;
}

// Unlike is_inside, this gives -1 without a report for a position out of range. With runs 2, 3, 1,
// 2, position 6 is the first of the second inside run, and the 3 inside positions before it make
// its packed index 3.
int ZRunLengthMask::inq_packed_idx(int p) const
{
    if (p < 0)
        return -1;
    long long a = 0;
    int packed = 0;
    for (int k = 0; k < runs.inq_size(); ++k) {
        int len = runs[k];
        if (p < a + len)
            return k % 2 == 1 ? packed + int(p - a) : -1;
        if (k % 2 == 1)
            packed += len;
        a += len;
    }
    return -1;
}

// --- changes --------------------------------------------------------------------

void ZRunLengthMask::set_inside(int p)
{
    if (p < 0)
        return;
    int n = runs.inq_size();
    long long a = 0;
    // Takes the runs in pairs of outside and inside, where a is the position at which the pair
    // starts. A missing last inside run is read as 0.
    for (int k = 0; k < n; k += 2) {
        int o = runs[k];
        int in = k + 1 < n ? runs[k + 1] : 0;
        if (p < a + o) {
            // Split the outside run around p.
            int before = int(p - a);
            // Runs 5 with p = 2 become 2, 1, 2. The part before p can be empty only in the first
            // run, since a p at the start of a later outside run was already handled in the
            // previous pass. The part after it may be 0.
            int after = int(a + o - p - 1);
            runs.insert_elements(k + 1, 2);
            runs[k] = short(before);
            runs[k + 1] = 1;
            runs[k + 2] = short(after);
            return;
        }
        if (p < a + o + in)
            return;
        // Taking p into the inside run before it avoids a new run of length 1.
        if (p == a + o + in && k + 2 < n && runs[k + 2] != 0) {
            // p is the first position of the next outside run.
            int c = runs[k + 2];
            int d = k + 3 < n ? runs[k + 3] : 0;
            if (in == max_run) {
                // The inside run is full, so p starts a new one behind a zero-length run: 0,
                // 32767, 5 with p = 32767 becomes 0, 32767, 0, 1, 4.
                runs.insert_elements(k + 2, 2);
                runs[k + 2] = 0;
                runs[k + 3] = 1;
                runs[k + 4] = short(c - 1);
            } else if (c == 1 && in + d <= max_run - 2) {
                // p was the only position between two inside runs, so they join: 2, 3, 1, 4 with p
                // = 5 becomes 2, 8. If the outside run was the last one, there is no inside run
                // after it and only one element is removed.
                runs[k + 1] = short(in + d + 1);
                runs.remove_elements(k + 2, k + 3 < n ? 2 : 1);
            } else {
                // One position moves across the border: 2, 3, 4 with p = 5 becomes 2, 4, 3. When
                // the joined length was refused above, c - 1 can be 0, which leaves the usual
                // split form.
                runs[k + 1] = short(in + 1);
                runs[k + 2] = short(c - 1);
            }
            return;
        }
        // A zero-length outside run after the inside run: p lies further on.
        a += o + in;
    }
}

// Changes only the parity of the runs, not their lengths: 0, 3, 2 becomes 3, 2, so what was inside
// is now outside. A mask without runs stays as it is.
void ZRunLengthMask::invert()
{
    if (runs.inq_size() == 0)
        return;
    if (runs[0] != 0)
        runs.insert_elements(0, 1);
    else
        runs.remove_elements(0, 1);
}

// Works in place: the write index w never passes the read index i, so no unread run is
// overwritten. 3, 0, 4, 5 becomes 7, 5.
void ZRunLengthMask::compact()
{
    int n = runs.inq_size();
    if (n <= 2)
        return;
    short* r = runs.inq_data();
    int w = 0;
    int cur = r[0];
    int i = 1;
    while (n - i >= 2) {
        if (r[i] != 0) {
            r[w++] = short(cur);
            cur = r[i];
            i += 1;
        } else {
            int next = r[i + 1];
            // The sum does not fit in one run, so the split stays as it was and is not refilled:
            // 30000, 0, 10000 is kept.
            if (cur + next > max_run) {
                r[w++] = short(cur);
                r[w++] = 0;
                cur = next;
            } else {
                cur += next;
            }
            i += 2;
        }
    }
    r[w++] = short(cur);
    // A last run with nothing after it is copied unchanged, even when it is 0.
    if (i < n)
        r[w++] = r[i];
    runs.truncate(w);
}

// --- combinations ---------------------------------------------------------------

ZRunLengthMask ZRunLengthMask::inq_union(ZRunLengthMask const& o) const
{
    // The result has this mask's length. Positions of a longer o beyond it are dropped, while a
    // shorter o makes is_inside report each position it does not cover. If one mask has length 0,
    // the other is returned instead.
    int n = inq_total_length();
    if (n == 0)
        return ZRunLengthMask(o.runs);
    if (o.inq_total_length() == 0)
        return *this;
    ZRunLengthMask r;
    r.init_outside(n);
    for (int j = 0; j < n; ++j) {
        bool mine = is_inside(j);
        bool theirs = o.is_inside(j);
        if (mine || theirs)
            r.set_inside(j);
    }
    return r;
}

ZRunLengthMask ZRunLengthMask::inq_intersection(ZRunLengthMask const& o, bool packed) const
{
    ZRunLengthMask result;
    long long total, inside;
    // Only the check for negative runs matters here; the two sums are not used. A refused mask
    // gives a result without runs.
    if (!measure(420, &total, &inside) || !o.measure(421, &total, &inside))
        return result;
    int na = runs.inq_size();
    int nb = o.runs.inq_size();
    if (na == 0 || nb == 0)
        return result;
    // Each step takes the longest stretch over which neither mask changes kind. It ends with the
    // shorter mask. For 2, 3 with o = 1, 4 the result is 2, 3 when not packed and 1, 3 when
    // packed.
    MergingRuns out;
    int i = 0, j = 0;
    int ra = runs[0], rb = o.runs[0];
    for (;;) {
        int len = std::min(ra, rb);
        bool o_inside = j % 2 == 1;
        bool both = i % 2 == 1 && o_inside;
        // A dropped stretch is added with length 0, which may leave a zero-length run between two
        // inside runs; compact merges them where the sum fits.
        out.add(packed && !o_inside ? 0 : len, both);
        ra -= len;
        rb -= len;
        if (ra == 0) {
            if (++i >= na)
                break;
            ra = runs[i];
        }
        if (rb == 0) {
            if (++j >= nb)
                break;
            rb = o.runs[j];
        }
    }
    assign(result.runs, out.out);
    result.compact();
    return result;
}

ZRunLengthMask ZRunLengthMask::inq_combine_with(ZRunLengthMask const& m) const
{
    ZRunLengthMask result;
    long long total, inside;
    if (!measure(456, &total, &inside) || !m.measure(457, &total, &inside))
        return result;
    // Only inside runs of this mask use up positions of m. This mask 2, 4 with m = 1, 2, 1
    // collects 2, 0, 1, 2, 1, which compact reduces to 3, 2, 1.
    AlternatingRuns out;
    int mn = m.runs.inq_size();
    int mi = 0;
    int mrem = mn > 0 ? m.runs[0] : 0;
    bool m_done = mn == 0;
    bool reported = false;
    for (int k = 0; k < runs.inq_size(); ++k) {
        int len = runs[k];
        if (k % 2 == 0) {
            out.add(len, false);
            continue;
        }
        while (len > 0) {
            // A loop and not a single step, because m may hold several zero-length runs in a row.
            while (!m_done && mrem == 0) {
                if (++mi >= mn)
                    m_done = true;
                else
                    mrem = m.runs[mi];
            }
            if (m_done) {
                // m is shorter than the inside length: the rest is outside.
                if (!reported)
                    warn("Combined mask is shorter than the inside length.", 481);
                // Later inside runs are also written as outside, but the report is made once per
                // call. An m longer than the inside length is cut off without a report.
                reported = true;
                out.add(len, false);
                break;
            }
            int take = std::min(len, mrem);
            out.add(take, mi % 2 == 1);
            len -= take;
            mrem -= take;
        }
    }
    assign(result.runs, out.out);
    result.compact();
    return result;
}

// --- data through the mask ------------------------------------------------------

bool ZRunLengthMask::measure(int line, long long* total, long long* inside) const
{
    // Summed in 64 bits so that long masks cannot overflow. The outputs are written only when the
    // whole list has passed.
    long long t = 0, in = 0;
    for (int k = 0; k < runs.inq_size(); ++k) {
        if (runs[k] < 0) {
            warn("Mask holds a negative run.", line);
            return false;
        }
        t += runs[k];
        if (k % 2 == 1)
            in += runs[k];
    }
    *total = t;
    *inside = in;
    return true;
}

bool ZRunLengthMask::check_data(int a, long long full_size, long long packed_size, int line) const
{
    long long total, inside;
    if (!measure(line, &total, &inside))
        return false;
    if (a <= 0) {
        warn("Elements per position must be positive.", line);
        return false;
    }
    // A full array longer than the mask is accepted; the elements past the mask are not touched.
    if (full_size < total * a) {
        warn("Full array is shorter than the mask.", line);
        return false;
    }
    // A negative packed_size means that the caller will size the packed array itself, as pack
    // does. The INT_MAX limit keeps that int size from overflowing.
    if (inside * a > INT_MAX || (packed_size >= 0 && packed_size < inside * a)) {
        warn("Packed array does not match the inside length.", line);
        return false;
    }
    return true;
}

void ZRunLengthMask::pack(ZShortVectorN const& full, ZShortVectorN& packed, int a) const
{
    // Resizing packed would destroy the source when both are the same object, so the source is
    // copied first.
    if (&full == &packed) {
        ZShortVectorN copy(full);
        pack(copy, packed, a);
        return;
    }
    if (!check_data(a, full.inq_size(), -1, 540))
        return;
    // Comes after the check, which ensures that the product fits in an int.
    packed.set_size(inq_inside_length() * a);
    short const* src = full.inq_data();
    short* dst = packed.inq_data();
    gather_inside(runs, a, src, dst);
}

void ZRunLengthMask::pack(ZVector const& full, ZVector& packed, int a) const
{
    // The same precaution as in the 16-bit version: the resize must not hit the source.
    if (&full == &packed) {
        ZVector copy(full);
        pack(copy, packed, a);
        return;
    }
    if (!check_data(a, full.inq_size(), -1, 560))
        return;
    packed.set_size(inq_inside_length() * a, true);
    double const* src = full.inq_data();
    double* dst = packed.inq_data();
    gather_inside(runs, a, src, dst);
}

void ZRunLengthMask::unpack(ZVector const& packed, ZVector& full, int a) const
{
    if (!check_data(a, full.inq_size(), packed.inq_size(), 580))
        return;
    double const* src = packed.inq_data();
    double* dst = full.inq_data();
    scatter_inside(runs, a, src, dst);
}

void ZRunLengthMask::add_data(ZShortVectorN& packed, int a, ZShortVectorN* full) const
{
    if (!check_data(a, full->inq_size(), packed.inq_size(), 600))
        return;
    short const* src = packed.inq_data();
    short* dst = full->inq_data();
    long long f = 0, q = 0;
    for (int k = 0; k < runs.inq_size(); ++k) {
        long long len = (long long)runs[k] * a;
        // q runs on from one inside run to the next. The sum is formed as an int and then wrapped,
        // so 32767 + 1 is stored as -32768.
        if (k % 2 == 1)
            for (long long e = 0; e < len; ++e)
                dst[f + e] = low16(int(dst[f + e]) + int(src[q++]));
        f += len;
    }
}

void ZRunLengthMask::set_data(ZIntVector& packed, int a, ZIntVector* full) const
{
    if (!check_data(a, full->inq_size(), packed.inq_size(), 620))
        return;
    int const* src = packed.inq_data();
    int* dst = full->inq_data();
    scatter_inside(runs, a, src, dst);
}

void ZRunLengthMask::fp_multiply_and_add_data(ZShortMatrixMN const& m, ZShortVectorN const& v,
                                              int shift, int a, ZShortVectorN* full) const
{
    // model_term has the shift by 12 built in, so any other value is refused and full stays
    // unchanged.
    if (shift != 12) {
        warn("", 675);
        return;
    }
    // The row count stands in for the packed size: one row for each inside element, and surplus
    // rows are ignored.
    if (!check_data(a, full->inq_size(), m.no_rows(), 679))
        return;
    int cols = m.no_cols();
    if (v.inq_size() < cols) {
        warn("Model vector is shorter than the column count.", 683);
        return;
    }
    short const* r = runs.inq_data();
    int n = runs.inq_size();
    short const* vv = v.inq_data();
    short* out = full->inq_data();
    // Makes the column count a compile-time constant for 1 to 16 columns. Other counts use the
    // general loop; with 0 columns the sum is 0 and full keeps its values.
    switch (cols) {
    case 1: add_model<1>(r, n, m, vv, a, out); break;
    case 2: add_model<2>(r, n, m, vv, a, out); break;
    case 3: add_model<3>(r, n, m, vv, a, out); break;
    case 4: add_model<4>(r, n, m, vv, a, out); break;
    case 5: add_model<5>(r, n, m, vv, a, out); break;
    case 6: add_model<6>(r, n, m, vv, a, out); break;
    case 7: add_model<7>(r, n, m, vv, a, out); break;
    case 8: add_model<8>(r, n, m, vv, a, out); break;
    case 9: add_model<9>(r, n, m, vv, a, out); break;
    case 10: add_model<10>(r, n, m, vv, a, out); break;
    case 11: add_model<11>(r, n, m, vv, a, out); break;
    case 12: add_model<12>(r, n, m, vv, a, out); break;
    case 13: add_model<13>(r, n, m, vv, a, out); break;
    case 14: add_model<14>(r, n, m, vv, a, out); break;
    case 15: add_model<15>(r, n, m, vv, a, out); break;
    case 16: add_model<16>(r, n, m, vv, a, out); break;
    default: add_model<0>(r, n, m, vv, a, out); break;
    }
}
