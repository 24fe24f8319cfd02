/*
 * Rows are turned into half-open column runs, neighbouring runs are linked by union-find, and the
 * sets are numbered from 1 in raster order. The source structs tell build_from which pixels take
 * part; it scans stripes of rows in parallel, joins the stripes across their borders and leaves
 * runs, row_first, comp and stripe_row behind. The queries walk these same tables stripe by
 * stripe, so one of the build calls must come before them. Number 0 stands for the pixels outside
 * every run throughout.
 */
#include "HLXVisionLib/Processing/VRunComponents.h"

#include "HLXVisionLib/Base/VThreadPolicy.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace HLXVisionLib {

namespace {

// The lowest set bit of a word has to belong to the byte at the lowest address, or lowest_byte
// would give the wrong column.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the run scan reads bytes as little-endian words");

using Run = VRunComponents::Run;

inline uint64_t word_at(const unsigned char* p)
{
    uint64_t v;
    // The copy permits any alignment; scans start at arbitrary columns.
    std::memcpy(&v, p, sizeof v);
    return v;
}

// The high bit of the lowest zero byte of v is set (bytes above it may be
// marked wrongly); 0 when no byte is zero.
inline uint64_t zero_bytes(uint64_t v)
{
    // The subtraction borrows only upwards out of a zero byte, so the lowest mark is right. With
    // bytes 00 01 from the bottom, both get marked although the second is not zero; lowest_byte
    // looks at the first alone.
    return (v - 0x0101010101010101ull) & ~v & 0x8080808080808080ull;
}

// The index of the lowest marked byte of v (v not 0).
inline int lowest_byte(uint64_t v)
{
    // Bit number over 8: a lowest set bit of 16 gives byte 2. Any bit within the byte will do, so
    // raw words and zero_bytes marks both work.
    return __builtin_ctzll(v) >> 3;
}

// The first column from c on whose byte is non-zero (nonzero true) or zero,
// cols when there is none.
template <bool nonzero, typename Src>
inline int next_column(const Src& src, size_t base, int c, int cols)
{
    // A word is read only where all 8 bytes lie in the row, which keeps the last row from reading
    // past the plane. With 20 columns from column 0, words cover 0 to 15 and the byte loop below
    // takes 16 to 19.
    for (; c + 8 <= cols; c += 8) {
        const uint64_t v = src.word(base + static_cast<size_t>(c));
        // For non-zero bytes the word serves as its own marks, as its lowest set bit lies in its
        // first non-zero byte.
        const uint64_t marks = nonzero ? v : zero_bytes(v);
        if (marks != 0)
            return c + lowest_byte(marks);
    }
    for (; c < cols; ++c)
        if ((src.byte(base + static_cast<size_t>(c)) != 0) == nonzero)
            return c;
    return cols;
}

// The pixels of a plane that are non-zero (Zeros: that are zero).
template <bool Zeros>
struct PlaneSource {
    const unsigned char* a;
    static constexpr bool zeros = Zeros;
    uint64_t word(size_t i) const { return word_at(a + i); }
    unsigned char byte(size_t i) const { return a[i]; }
};

// The pixels where either of two planes is non-zero.
struct EitherSource {
    const unsigned char* a;
    const unsigned char* b;
    static constexpr bool zeros = false;
    // The OR of two bytes is zero only where both are zero, so one scan serves both planes.
    uint64_t word(size_t i) const { return word_at(a + i) | word_at(b + i); }
    unsigned char byte(size_t i) const { return static_cast<unsigned char>(a[i] | b[i]); }
};

// Appends the runs of row r of a plane source (cols pixels a row).
template <typename Src>
void row_runs(const Src& src, int r, int cols, std::vector<Run>* out)
{
    constexpr bool on = !Src::zeros;
    const size_t base = static_cast<size_t>(r) * static_cast<size_t>(cols);
    int c = next_column<on>(src, base, 0, cols);
    while (c < cols) {
        // Column c is known to take part, so the search for the end starts one further and no run
        // is empty. Column e does not take part, so runs of a row are at least one column apart,
        // which join_rows relies on. The row 0 1 1 0 1 gives {1, 3} and {4, 5}.
        const int e = next_column<!on>(src, base, c + 1, cols);
        out->push_back(Run{c, e});
        c = next_column<on>(src, base, e, cols);
    }
}

// The pixels outside the runs of the components another labelling keeps.
struct GapSource {
    const std::vector<Run>* runs;
    const std::vector<int32_t>* row_first;
    const std::vector<int32_t>* comp;
    const std::vector<uint8_t>* keep;
};

// Overload resolution prefers this plain function to the template above for a GapSource, which has
// no word or byte to scan.
void row_runs(const GapSource& src, int r, int cols, std::vector<Run>* out)
{
    // The first column not yet covered by a kept run or written out as part of a gap.
    int gap = 0;
    for (int32_t i = (*src.row_first)[static_cast<size_t>(r)]; i < (*src.row_first)[static_cast<size_t>(r) + 1]; ++i) {
        // A run of a component not kept leaves gap alone and so melts into the surrounding gap.
        // With 10 columns, a kept run {2, 4} and an unkept {5, 7}, the result is {0, 2} and {4,
        // 10}.
        if (!(*src.keep)[static_cast<size_t>((*src.comp)[static_cast<size_t>(i)])])
            continue;
        const Run& q = (*src.runs)[static_cast<size_t>(i)];
        // A kept run starting at column 0 would otherwise yield an empty run.
        if (q.c0 > gap)
            out->push_back(Run{gap, q.c0});
        gap = q.c1;
    }
    if (gap < cols)
        out->push_back(Run{gap, cols});
}

// Whether any of the n bytes from p is non-zero.
inline bool any_nonzero(const unsigned char* p, size_t n)
{
    size_t i = 0;
    for (; i + 8 <= n; i += 8)
        if (word_at(p + i) != 0)
            return true;
    for (; i < n; ++i)
        if (p[i] != 0)
            return true;
    return false;
}

// Union-find over run indices; every parent is smaller than its child, so
// a root is the first run of its set.
inline int32_t root_of(int32_t* parent, int32_t x)
{
    while (parent[x] != x) {
        // Path halving: each visited run is hung on its grandparent, shortening later walks. The
        // parent stays smaller than the child.
        parent[x] = parent[parent[x]];
        x = parent[x];
    }
    return x;
}

inline void unite(int32_t* parent, int32_t a, int32_t b)
{
    a = root_of(parent, a);
    b = root_of(parent, b);
    // The smaller root wins, so a root stays the first run of its set in raster order. The final
    // numbering depends on this.
    if (a < b)
        parent[b] = a;
    else if (b < a)
        parent[a] = b;
}

// Joins the runs a0 .. a1 - 1 of one row with the runs b0 .. b1 - 1 of the
// row below where they share a column (or, eight-connected, where their
// columns touch diagonally).
void join_rows(const Run* runs, int32_t a0, int32_t a1, int32_t b0, int32_t b1, bool eight, int32_t* parent)
{
    // Eight-connected, a run reaches one column further on either side.
    const int32_t reach = eight ? 1 : 0;
    int32_t i = a0, j = b0;
    while (i < a1 && j < b1) {
        const Run& p = runs[i];
        const Run& q = runs[j];
        // Ends are exclusive. Runs {0, 3} and {3, 5} share no column, so four-connected 3 + 0 <= 3
        // passes p by; eight-connected 3 + 1 <= 3 fails and they are joined.
        if (p.c1 + reach <= q.c0) {
            ++i;
        } else if (q.c1 + reach <= p.c0) {
            ++j;
        } else {
            unite(parent, i, j);
            // The run ending first is finished: the other row's next run starts at least one
            // column beyond the longer run's end, out of reach even diagonally. On equal ends
            // either could advance.
            if (p.c1 < q.c1)
                ++i;
            else
                ++j;
        }
    }
}

}  // namespace

void VRunComponents::build(const unsigned char* plane, int n_rows, int n_cols, Taking taking, bool eight_connected,
                           long long work)
{
    if (taking == Zero)
        build_from(PlaneSource<true>{plane}, n_rows, n_cols, eight_connected, work);
    else
        build_from(PlaneSource<false>{plane}, n_rows, n_cols, eight_connected, work);
}

void VRunComponents::build_either(const unsigned char* a, const unsigned char* b, int n_rows, int n_cols,
                                  bool eight_connected)
{
    build_from(EitherSource{a, b}, n_rows, n_cols, eight_connected, 0);
}

void VRunComponents::build_outside(const VRunComponents& other, const std::vector<uint8_t>& keep,
                                   bool eight_connected)
{
    // The source only points into other, and build_from clears this object's tables before reading
    // it, so other must be a different object. keep needs an entry for every component number of
    // other, 0 included.
    build_from(GapSource{&other.runs, &other.row_first, &other.comp, &keep}, other.rows, other.cols,
               eight_connected, 0);
}

template <typename Src>
void VRunComponents::build_from(const Src& src, int n_rows, int n_cols, bool eight_connected, long long work)
{
    rows = std::max(n_rows, 0);
    cols = std::max(n_cols, 0);
    eight = eight_connected;
    runs.clear();
    comp.clear();
    count = 0;
    row_first.assign(static_cast<size_t>(rows) + 1, 0);
    const long long pixels = static_cast<long long>(rows) * cols;
    // At least one stripe even for an empty grid, and no more stripes than rows, so in a non-empty
    // grid every stripe holds a row.
    const int S = std::max(1, std::min(VParallelTeam(std::max(pixels, work)), rows));
    stripe_row.resize(static_cast<size_t>(S) + 1);
    // The product is taken in 64 bits before dividing. Ten rows in 4 stripes start at 0, 2, 5 and
    // 7, with 10 as the end entry.
    for (int s = 0; s <= S; ++s)
        stripe_row[static_cast<size_t>(s)] = static_cast<int>(static_cast<int64_t>(rows) * s / S);

    // Each stripe's runs and links, indexed within the stripe.
    std::vector<std::vector<Run>> local(static_cast<size_t>(S));
    std::vector<std::vector<int32_t>> local_parent(static_cast<size_t>(S));
    std::vector<int32_t> offset(static_cast<size_t>(S) + 1, 0);
    std::vector<int32_t> parent;
    // Roots found in each stripe, then the numbers before each stripe's.
    std::vector<int32_t> roots(static_cast<size_t>(S) + 1, 0);
    // One region for every step, so that the team wakes once.
#pragma omp parallel num_threads(S) if (S > 1)
    {
#pragma omp for schedule(static, 1)
        for (int s = 0; s < S; ++s) {
            std::vector<Run>& rs = local[static_cast<size_t>(s)];
            std::vector<int32_t>& par = local_parent[static_cast<size_t>(s)];
            // An empty previous row: a stripe's first row is joined to nothing here, its link to
            // the stripe above being made later.
            int32_t prev0 = 0, prev1 = 0;
            for (int r = stripe_row[static_cast<size_t>(s)]; r < stripe_row[static_cast<size_t>(s) + 1]; ++r) {
                const int32_t cur0 = static_cast<int32_t>(rs.size());
                row_first[static_cast<size_t>(r)] = cur0;
                row_runs(src, r, cols, &rs);
                const int32_t cur1 = static_cast<int32_t>(rs.size());
                par.resize(static_cast<size_t>(cur1));
                // Each new run starts as its own root; join_rows then links it to the row above.
                // The data pointers are taken after the appends, which may move the storage.
                for (int32_t j = cur0; j < cur1; ++j)
                    par[static_cast<size_t>(j)] = j;
                join_rows(rs.data(), prev0, prev1, cur0, cur1, eight, par.data());
                prev0 = cur0;
                prev1 = cur1;
            }
            // One ascending pass flattens the links, because a parent is smaller than its child
            // and is already settled when the child is reached: {0, 0, 1} becomes {0, 0, 0}.
            for (size_t i = 0; i < par.size(); ++i)
                par[i] = par[static_cast<size_t>(par[i])];
        }
#pragma omp single
        {
            // The running sum gives each stripe's place in the joined tables. They are sized here
            // by one thread, and the barrier ending the single block holds the others back until
            // they may write.
            for (int s = 0; s < S; ++s)
                offset[static_cast<size_t>(s) + 1] =
                    offset[static_cast<size_t>(s)] + static_cast<int32_t>(local[static_cast<size_t>(s)].size());
            const int32_t n = offset[static_cast<size_t>(S)];
            runs.resize(static_cast<size_t>(n));
            parent.resize(static_cast<size_t>(n));
            comp.resize(static_cast<size_t>(n));
            // The end entry is already a global index; the shift by at below covers only the rows
            // inside stripes and must not touch it.
            row_first[static_cast<size_t>(rows)] = n;
        }
#pragma omp for schedule(static, 1)
        for (int s = 0; s < S; ++s) {
            const int32_t at = offset[static_cast<size_t>(s)];
            std::vector<Run>& rs = local[static_cast<size_t>(s)];
            const std::vector<int32_t>& par = local_parent[static_cast<size_t>(s)];
            std::copy(rs.begin(), rs.end(), runs.begin() + at);
            for (size_t i = 0; i < par.size(); ++i)
                parent[static_cast<size_t>(at) + i] = par[i] + at;
            for (int r = stripe_row[static_cast<size_t>(s)]; r < stripe_row[static_cast<size_t>(s) + 1]; ++r)
                row_first[static_cast<size_t>(r)] += at;
            // Swapping with an empty vector releases the memory, which clear() would keep.
            std::vector<Run>().swap(rs);
        }
        // The stripes' borders, in order.
#pragma omp single
        for (int s = 1; s < S; ++s) {
            const int r = stripe_row[static_cast<size_t>(s)];
            // Row r - 1 is the last of the stripe above. One thread does all borders, since unite
            // may rewrite links in any earlier stripe.
            join_rows(runs.data(), row_first[static_cast<size_t>(r) - 1], row_first[static_cast<size_t>(r)],
                      row_first[static_cast<size_t>(r)], row_first[static_cast<size_t>(r) + 1], eight,
                      parent.data());
        }
        // Each run's root, read without writing the links; then the roots
        // numbered in run order, stripe after stripe.
#pragma omp for schedule(static, 1)
        for (int s = 0; s < S; ++s) {
            int32_t found = 0;
            for (int32_t i = first_run(s), end = first_run(s + 1); i < end; ++i) {
                // The chain can lead into earlier stripes whose links other threads are following
                // too, so root_of, which shortens paths as it goes, cannot be used here.
                int32_t x = parent[static_cast<size_t>(i)];
                while (parent[static_cast<size_t>(x)] != x)
                    x = parent[static_cast<size_t>(x)];
                comp[static_cast<size_t>(i)] = x;
                // A component is counted once, in the stripe holding its first run.
                found += x == i ? 1 : 0;
            }
            roots[static_cast<size_t>(s) + 1] = found;
        }
#pragma omp single
        {
            // Stripes finding 3, 0 and 2 roots turn the entries into 0, 3, 3, 5: the third stripe
            // numbers its roots 4 and 5, and count is 5.
            for (int s = 0; s < S; ++s)
                roots[static_cast<size_t>(s) + 1] += roots[static_cast<size_t>(s)];
            count = roots[static_cast<size_t>(S)];
        }
        // The links are no longer needed: the roots keep their numbers there.
#pragma omp for schedule(static, 1)
        for (int s = 0; s < S; ++s) {
            int32_t next = roots[static_cast<size_t>(s)];
            for (int32_t i = first_run(s), end = first_run(s + 1); i < end; ++i)
                if (comp[static_cast<size_t>(i)] == i)
                    parent[static_cast<size_t>(i)] = ++next;
        }
#pragma omp for schedule(static, 1)
        // This needs a loop of its own: a run's root may lie in an earlier stripe, so all roots
        // must have their numbers first. Only root entries of parent are read; the others still
        // hold old links.
        for (int s = 0; s < S; ++s)
            for (int32_t i = first_run(s), end = first_run(s + 1); i < end; ++i)
                comp[static_cast<size_t>(i)] = parent[static_cast<size_t>(comp[static_cast<size_t>(i)])];
    }
}

bool VRunComponents::tally_per_stripe() const
{
    // Bounds the tables of all stripes together to 4194304 entries. With 8 stripes, up to 524287
    // components get a table per stripe; beyond that one shared table is filled serially.
    return static_cast<int64_t>(count + 1) * stripes() <= (int64_t(1) << 22);
}

std::vector<std::vector<int32_t>> VRunComponents::tallies(bool per_stripe) const
{
    const int S = stripes(), T = per_stripe ? S : 1;
    std::vector<std::vector<int32_t>> out(static_cast<size_t>(T),
                                          std::vector<int32_t>(static_cast<size_t>(count) + 1, 0));
#pragma omp parallel for schedule(static, 1) num_threads(T) if (T > 1)
    for (int t = 0; t < T; ++t) {
        // Table t covers its own stripe, or the single table covers all of them.
        const int s0 = per_stripe ? t : 0, s1 = per_stripe ? t + 1 : S;
        int32_t* size = out[static_cast<size_t>(t)].data();
        int64_t on = 0;
        for (int32_t i = first_run(s0), end = first_run(s1); i < end; ++i) {
            const Run& q = runs[static_cast<size_t>(i)];
            size[comp[static_cast<size_t>(i)]] += q.c1 - q.c0;
            on += q.c1 - q.c0;
        }
        const int64_t stripe_pixels =
            static_cast<int64_t>(stripe_row[static_cast<size_t>(s1)] - stripe_row[static_cast<size_t>(s0)]) * cols;
        // Components start at 1, so the loop leaves entry 0 free; it takes the rows' pixels not
        // covered by a run.
        size[0] = static_cast<int32_t>(stripe_pixels - on);
    }
    return out;
}

std::vector<int32_t> VRunComponents::sizes() const
{
    // With a single stripe both forms of tally give the same one table.
    const bool split = stripes() > 1 && tally_per_stripe();
    std::vector<std::vector<int32_t>> t = tallies(split);
    std::vector<int32_t> all = std::move(t[0]);
    for (size_t s = 1; s < t.size(); ++s)
        for (size_t k = 0; k < all.size(); ++k)
            all[k] += t[s][k];
    return all;
}

std::vector<uint8_t> VRunComponents::meeting(const unsigned char* plane) const
{
    std::vector<uint8_t> hit(static_cast<size_t>(count) + 1, 0);
    uint8_t* h = hit.data();
    const int S = stripes();
    // Threads may flag one component together: relaxed atomic stores.
#pragma omp parallel for schedule(static, 1) num_threads(S) if (S > 1)
    for (int s = 0; s < S; ++s)
        for (int r = stripe_row[static_cast<size_t>(s)]; r < stripe_row[static_cast<size_t>(s) + 1]; ++r) {
            const unsigned char* row = plane + static_cast<size_t>(r) * static_cast<size_t>(cols);
            for (int32_t i = row_first[static_cast<size_t>(r)]; i < row_first[static_cast<size_t>(r) + 1]; ++i) {
                const int32_t k = comp[static_cast<size_t>(i)];
                // A flagged component needs no more scanning. Missing another thread's fresh flag
                // costs only a repeated scan, as entries go from 0 to 1 and never back.
                if (__atomic_load_n(h + k, __ATOMIC_RELAXED) != 0)
                    continue;
                const Run& q = runs[static_cast<size_t>(i)];
                if (any_nonzero(row + q.c0, static_cast<size_t>(q.c1 - q.c0)))
                    __atomic_store_n(h + k, uint8_t(1), __ATOMIC_RELAXED);
            }
        }
    return hit;
}

void VRunComponents::paint(const std::vector<uint8_t>& take, unsigned char value, unsigned char* out) const
{
    const int S = stripes();
#pragma omp parallel for schedule(static, 1) num_threads(S) if (S > 1)
    for (int s = 0; s < S; ++s)
        for (int r = stripe_row[static_cast<size_t>(s)]; r < stripe_row[static_cast<size_t>(s) + 1]; ++r) {
            unsigned char* row = out + static_cast<size_t>(r) * static_cast<size_t>(cols);
            // Runs do not overlap, so threads write separate bytes. Pixels of other components and
            // outside the runs keep what out held; take needs count + 1 entries.
            for (int32_t i = row_first[static_cast<size_t>(r)]; i < row_first[static_cast<size_t>(r) + 1]; ++i)
                if (take[static_cast<size_t>(comp[static_cast<size_t>(i)])] != 0) {
                    const Run& q = runs[static_cast<size_t>(i)];
                    std::memset(row + q.c0, value, static_cast<size_t>(q.c1 - q.c0));
                }
        }
}

VBlobVec VRunComponents::blobs(const std::vector<int32_t>& number, int32_t kept, int width,
                               bool store_background) const
{
    VBlobVec out(kept + 1, width);
    const size_t labels = static_cast<size_t>(count) + 1;
    // The blob each component goes to, -1 for none. Components with a number of 0 or less, or
    // beyond the end of number, are left out. Positive numbers must be distinct and at most kept,
    // since each blob is sized and filled for one component.
    std::vector<int32_t> target(labels, -1);
    if (store_background)
        target[0] = 0;
    for (size_t k = 1; k < labels && k < number.size(); ++k)
        if (number[k] > 0)
            target[k] = number[k];
    // Every stripe writes its pixels at its own offsets into each blob.
    const bool split = tally_per_stripe();
    const std::vector<std::vector<int32_t>> counts = tallies(split);
    const int T = static_cast<int>(counts.size());
    std::vector<std::vector<int32_t>> offset(static_cast<size_t>(T), std::vector<int32_t>(labels, 0));
    std::vector<int32_t> total(labels, 0);
    // Running sums over the tables, per component: counts of 5, 3 and 4 give offsets 0, 5 and 8
    // and a total of 12. Threads can then fill one blob without locking, and its pixels come out
    // in raster order.
    for (size_t k = 0; k < labels; ++k) {
        if (target[k] < 0)
            continue;
        int32_t running = 0;
        for (int t = 0; t < T; ++t) {
            offset[static_cast<size_t>(t)][k] = running;
            running += counts[static_cast<size_t>(t)][k];
        }
        total[k] = running;
    }
    // The lists' storage is cleared and touched on all threads.
    const int64_t n_labels = static_cast<int64_t>(labels);
    const int team = VParallelTeam(static_cast<long long>(rows) * cols);
#pragma omp parallel for schedule(dynamic, 16) num_threads(team) if (team > 1)
    for (int64_t k = 0; k < n_labels; ++k)
        if (target[static_cast<size_t>(k)] >= 0)
            out.blobs[static_cast<size_t>(target[static_cast<size_t>(k)])].indices.resize(
                static_cast<size_t>(total[static_cast<size_t>(k)]));
    const int S = stripes();
#pragma omp parallel for schedule(static, 1) num_threads(T) if (T > 1)
    // The row ranges must match those the tallies were made with, hence the same split; otherwise
    // the offsets would not fit. No list is resized from here on, so the data pointers stay valid.
    for (int t = 0; t < T; ++t) {
        std::vector<int32_t>& at = offset[static_cast<size_t>(t)];
        int* background = target[0] >= 0 ? out.blobs[0].indices.data() : nullptr;
        const int r0 = stripe_row[static_cast<size_t>(split ? t : 0)];
        const int r1 = stripe_row[static_cast<size_t>(split ? t + 1 : S)];
        for (int r = r0; r < r1; ++r) {
            const int base = r * cols;
            int gap = 0;
            for (int32_t i = row_first[static_cast<size_t>(r)]; i < row_first[static_cast<size_t>(r) + 1]; ++i) {
                const Run& q = runs[static_cast<size_t>(i)];
                if (background)
                    for (int c = gap; c < q.c0; ++c)
                        background[at[0]++] = base + c;
                // Moves past runs of unlisted components as well, so their pixels do not end up in
                // the background list.
                gap = q.c1;
                const int32_t k = comp[static_cast<size_t>(i)];
                const int32_t b = target[static_cast<size_t>(k)];
                if (b < 0)
                    continue;
                int* dst = out.blobs[static_cast<size_t>(b)].indices.data() + at[static_cast<size_t>(k)];
                for (int c = q.c0; c < q.c1; ++c)
                    *dst++ = base + c;
                // The component's next run in this range continues where this one stopped.
                at[static_cast<size_t>(k)] += q.c1 - q.c0;
            }
            // The stretch after the last run, or the whole row when it has no runs.
            if (background)
                for (int c = gap; c < cols; ++c)
                    background[at[0]++] = base + c;
        }
    }
    return out;
}

}  // namespace HLXVisionLib
