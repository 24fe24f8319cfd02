#include "HLXVisionLib/Processing/VConnectedComponent.h"

#include "HLXVisionLib/Base/VThreadPolicy.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Image/VImage.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <memory>
#include <utility>

#include <omp.h>
#include <opencv2/imgproc.hpp>

namespace HLXVisionLib {

namespace {

const char* const kLayerWarning =
    "VConnectedComponents::compute_ccs_no_bounds -- the array should have no more than one layer.\n";

bool same_shape(const VImage& a, const VImage& b)
{
    return a.inq_no_rows() == b.inq_no_rows() && a.inq_no_cols() == b.inq_no_cols();
}

bool one_layer(const VImage& image, const char* who)
{
    if (image.inq_no_layers() > 1) {
        VWarn("VConnectedComponents::%s -- the array should have no more than one layer.\n", who);
        return false;
    }
    return true;
}

// A component's least and greatest row and column.
struct Box {
    int r0, r1, c0, c1;
};

// What one stripe of rows holds of each label: its pixel count and box.
struct Tally {
    std::vector<int32_t> size;
    std::vector<Box> box;
};

// Rows r0 .. r1 - 1 run by run: a run of equal labels counts at once.
template <bool with_boxes>
void tally_rows(const int32_t* lab, int cols, int r0, int r1, int n, int rows, Tally* t)
{
    t->size.assign(static_cast<size_t>(n), 0);
    if (with_boxes)
        t->box.assign(static_cast<size_t>(n), Box{rows, -1, cols, -1});
    int32_t* size = t->size.data();
    Box* box = t->box.data();
    for (int r = r0; r < r1; ++r) {
        const int32_t* row = lab + static_cast<size_t>(r) * cols;
        for (int c = 0; c < cols;) {
            const int32_t l = row[c];
            int e = c + 1;
            while (e < cols && row[e] == l)
                ++e;
            size[l] += e - c;
            if (with_boxes) {
                Box& b = box[l];
                b.r0 = std::min(b.r0, r);
                b.r1 = std::max(b.r1, r);
                b.c0 = std::min(b.c0, c);
                b.c1 = std::max(b.c1, e - 1);
            }
            c = e;
        }
    }
}

// The labels of the non-zero pixels of an 8-bit plane (rows x cols, row
// major) written to lab: label k (1 .. count) the k-th component met in
// raster order, 0 the zero pixels. OpenCV labels the plane on its threads
// with its pixel-scan algorithm (SAUF, for both connectivities), which
// numbers components by their first pixel in raster order, stripes of rows
// in order; its block-based default for eight neighbours does not. sizes gets
// count + 1 entries (entry 0 the zero pixels; none asked, nothing is
// counted and no boxes are filled), boxes (when given) the bounds, r1 < r0
// for no pixels.
int32_t raster_labels(const cv::Mat& plane, bool four_connected, int32_t* lab, std::vector<int32_t>* sizes,
                      std::vector<Box>* boxes)
{
    const int rows = plane.rows, cols = plane.cols;
    cv::Mat labels(rows, cols, CV_32S, lab);
    const int n = cv::connectedComponents(plane, labels, four_connected ? 4 : 8, CV_32S, cv::CCL_SAUF);
    if (labels.data != reinterpret_cast<uchar*>(lab))
        labels.copyTo(cv::Mat(rows, cols, CV_32S, lab));
    const int32_t count = static_cast<int32_t>(n - 1);
    if (!sizes)
        return count;

    // One tally per stripe of rows, as many stripes as threads while their
    // tables stay small beside the picture.
    int stripes = std::min(omp_get_max_threads(), rows);
    if (static_cast<int64_t>(rows) * cols < 65536 || static_cast<int64_t>(n) * stripes > (int64_t(1) << 22))
        stripes = 1;
    std::vector<Tally> tallies(static_cast<size_t>(std::max(stripes, 1)));
    // The first row of stripe s (s = stripes: one past the last row).
    auto first_row = [rows, stripes](int s) { return static_cast<int>(static_cast<int64_t>(rows) * s / stripes); };
#pragma omp parallel for schedule(static, 1) num_threads(stripes) if (stripes > 1)
    for (int s = 0; s < stripes; ++s) {
        const int r0 = first_row(s), r1 = first_row(s + 1);
        if (boxes)
            tally_rows<true>(lab, cols, r0, r1, n, rows, &tallies[static_cast<size_t>(s)]);
        else
            tally_rows<false>(lab, cols, r0, r1, n, rows, &tallies[static_cast<size_t>(s)]);
    }
    Tally all = std::move(tallies[0]);
    for (size_t s = 1; s < tallies.size(); ++s) {
        const Tally& t = tallies[s];
        for (int l = 0; l < n; ++l) {
            all.size[static_cast<size_t>(l)] += t.size[static_cast<size_t>(l)];
            if (boxes) {
                Box& b = all.box[static_cast<size_t>(l)];
                const Box& o = t.box[static_cast<size_t>(l)];
                b = Box{std::min(b.r0, o.r0), std::max(b.r1, o.r1), std::min(b.c0, o.c0), std::max(b.c1, o.c1)};
            }
        }
    }

    sizes->swap(all.size);
    if (boxes)
        boxes->swap(all.box);
    return count;
}

// 1 where take(i) holds, else 0, over n pixels.
template <typename Take>
cv::Mat plane_of(unsigned int rows, unsigned int cols, Take take)
{
    cv::Mat plane(static_cast<int>(rows), static_cast<int>(cols), CV_8U);
    uchar* p = plane.ptr<uchar>(0);
    const int64_t n = static_cast<int64_t>(rows) * cols;
#pragma omp parallel for schedule(static) if (n > 65536)
    for (int64_t i = 0; i < n; ++i)
        p[i] = take(static_cast<size_t>(i)) ? 1 : 0;
    return plane;
}

// OpenCV labels the non-zero pixels of an 8-bit plane: bytes are taken as
// they are, other types through a plane of their non-zero elements.
cv::Mat plane_for(const unsigned char* data, unsigned int rows, unsigned int cols)
{
    return cv::Mat(static_cast<int>(rows), static_cast<int>(cols), CV_8U, const_cast<unsigned char*>(data));
}

template <typename T>
cv::Mat plane_for(const T* data, unsigned int rows, unsigned int cols)
{
    return plane_of(rows, cols, [data](size_t i) { return data[i] != 0; });
}

// The filters that label four-connected components internally work on runs:
// the stretches of consecutive pixels of a row that take part. Two runs of
// neighbouring rows that share a column are joined. A component's runs in
// raster order start with the run holding its first pixel, so numbering the
// components by their first run numbers them in the raster order of their
// first pixels, as the pixel labelling does. No label image is made: the
// filters flag components and paint their runs.

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the run scan reads bytes as little-endian words");

// Columns c0 .. c1 - 1 of one row.
struct Run {
    int32_t c0, c1;
};

inline uint64_t word_at(const unsigned char* p)
{
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// The high bit of the lowest zero byte of v is set (bytes above it may be
// marked wrongly); 0 when no byte is zero.
inline uint64_t zero_bytes(uint64_t v)
{
    return (v - 0x0101010101010101ull) & ~v & 0x8080808080808080ull;
}

// The index of the lowest marked byte of v (v not 0).
inline int lowest_byte(uint64_t v)
{
    return __builtin_ctzll(v) >> 3;
}

// The first column from c on whose byte is non-zero (nonzero true) or zero,
// cols when there is none.
template <bool nonzero, typename Src>
inline int next_column(const Src& src, size_t base, int c, int cols)
{
    for (; c + 8 <= cols; c += 8) {
        const uint64_t v = src.word(base + static_cast<size_t>(c));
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
    uint64_t word(size_t i) const { return word_at(a + i) | word_at(b + i); }
    unsigned char byte(size_t i) const { return static_cast<unsigned char>(a[i] | b[i]); }
};

// Appends the runs of the row starting at pixel base.
template <typename Src>
void row_runs(const Src& src, size_t base, int cols, std::vector<Run>* out)
{
    constexpr bool on = !Src::zeros;
    int c = next_column<on>(src, base, 0, cols);
    while (c < cols) {
        const int e = next_column<!on>(src, base, c + 1, cols);
        out->push_back(Run{c, e});
        c = next_column<on>(src, base, e, cols);
    }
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
        parent[x] = parent[parent[x]];
        x = parent[x];
    }
    return x;
}

inline void unite(int32_t* parent, int32_t a, int32_t b)
{
    a = root_of(parent, a);
    b = root_of(parent, b);
    if (a < b)
        parent[b] = a;
    else if (b < a)
        parent[a] = b;
}

// Joins the runs a0 .. a1 - 1 of one row with the runs b0 .. b1 - 1 of the
// row below where they share a column.
void join_rows(const Run* runs, int32_t a0, int32_t a1, int32_t b0, int32_t b1, int32_t* parent)
{
    int32_t i = a0, j = b0;
    while (i < a1 && j < b1) {
        const Run& p = runs[i];
        const Run& q = runs[j];
        if (p.c1 <= q.c0) {
            ++i;
        } else if (q.c1 <= p.c0) {
            ++j;
        } else {
            unite(parent, i, j);
            if (p.c1 < q.c1)
                ++i;
            else
                ++j;
        }
    }
}

// The four-connected components of the runs of a plane, numbered 1 .. count
// in the raster order of their first pixels. Stripes of rows are scanned
// and joined on their own threads, then joined across their borders.
struct RunComponents {
    int rows = 0, cols = 0;
    std::vector<Run> runs;
    // The first run of each row; rows + 1 entries.
    std::vector<int32_t> row_first;
    // Each run's component.
    std::vector<int32_t> comp;
    int32_t count = 0;
    // The first row of each stripe; stripes + 1 entries.
    std::vector<int> stripe_row;

    int stripes() const { return static_cast<int>(stripe_row.size()) - 1; }

    template <typename Src>
    void build(const Src& src, int n_rows, int n_cols)
    {
        rows = std::max(n_rows, 0);
        cols = std::max(n_cols, 0);
        runs.clear();
        comp.clear();
        count = 0;
        row_first.assign(static_cast<size_t>(rows) + 1, 0);
        const int S = std::max(1, std::min(VParallelTeam(static_cast<long long>(rows) * cols), rows));
        stripe_row.resize(static_cast<size_t>(S) + 1);
        for (int s = 0; s <= S; ++s)
            stripe_row[static_cast<size_t>(s)] = static_cast<int>(static_cast<int64_t>(rows) * s / S);

        std::vector<std::vector<Run>> local(static_cast<size_t>(S));
        std::vector<std::vector<int32_t>> local_parent(static_cast<size_t>(S));
#pragma omp parallel for schedule(static, 1) num_threads(S) if (S > 1)
        for (int s = 0; s < S; ++s) {
            std::vector<Run>& rs = local[static_cast<size_t>(s)];
            std::vector<int32_t>& par = local_parent[static_cast<size_t>(s)];
            rs.reserve(static_cast<size_t>(stripe_row[s + 1] - stripe_row[s]) * 8);
            int32_t prev0 = 0, prev1 = 0;
            for (int r = stripe_row[static_cast<size_t>(s)]; r < stripe_row[static_cast<size_t>(s) + 1]; ++r) {
                const int32_t cur0 = static_cast<int32_t>(rs.size());
                row_first[static_cast<size_t>(r)] = cur0;
                row_runs(src, static_cast<size_t>(r) * static_cast<size_t>(cols), cols, &rs);
                const int32_t cur1 = static_cast<int32_t>(rs.size());
                par.resize(static_cast<size_t>(cur1));
                for (int32_t j = cur0; j < cur1; ++j)
                    par[static_cast<size_t>(j)] = j;
                join_rows(rs.data(), prev0, prev1, cur0, cur1, par.data());
                prev0 = cur0;
                prev1 = cur1;
            }
            for (size_t i = 0; i < par.size(); ++i)
                par[i] = par[static_cast<size_t>(par[i])];
        }

        std::vector<int32_t> offset(static_cast<size_t>(S) + 1, 0);
        for (int s = 0; s < S; ++s)
            offset[static_cast<size_t>(s) + 1] =
                offset[static_cast<size_t>(s)] + static_cast<int32_t>(local[static_cast<size_t>(s)].size());
        const int32_t n = offset[static_cast<size_t>(S)];
        runs.resize(static_cast<size_t>(n));
        comp.resize(static_cast<size_t>(n));
        std::vector<int32_t> parent(static_cast<size_t>(n));
        row_first[static_cast<size_t>(rows)] = n;
#pragma omp parallel for schedule(static, 1) num_threads(S) if (S > 1)
        for (int s = 0; s < S; ++s) {
            const int32_t at = offset[static_cast<size_t>(s)];
            std::vector<Run>& rs = local[static_cast<size_t>(s)];
            const std::vector<int32_t>& par = local_parent[static_cast<size_t>(s)];
            std::copy(rs.begin(), rs.end(), runs.begin() + at);
            for (size_t i = 0; i < par.size(); ++i)
                parent[static_cast<size_t>(at) + i] = par[i] + at;
            for (int r = stripe_row[static_cast<size_t>(s)]; r < stripe_row[static_cast<size_t>(s) + 1]; ++r)
                row_first[static_cast<size_t>(r)] += at;
            std::vector<Run>().swap(rs);
        }
        // The stripes' borders, in order.
        for (int s = 1; s < S; ++s) {
            const int r = stripe_row[static_cast<size_t>(s)];
            join_rows(runs.data(), row_first[static_cast<size_t>(r) - 1], row_first[static_cast<size_t>(r)],
                      row_first[static_cast<size_t>(r)], row_first[static_cast<size_t>(r) + 1], parent.data());
        }
        // Each run's root, read without writing the links; then the roots
        // numbered in run order, stripe after stripe.
        std::vector<int32_t> roots(static_cast<size_t>(S) + 1, 0);
#pragma omp parallel for schedule(static, 1) num_threads(S) if (S > 1)
        for (int s = 0; s < S; ++s) {
            int32_t found = 0;
            for (int32_t i = first_run(s); i < first_run(s + 1); ++i) {
                int32_t x = parent[static_cast<size_t>(i)];
                while (parent[static_cast<size_t>(x)] != x)
                    x = parent[static_cast<size_t>(x)];
                comp[static_cast<size_t>(i)] = x;
                found += x == i ? 1 : 0;
            }
            roots[static_cast<size_t>(s) + 1] = found;
        }
        for (int s = 0; s < S; ++s)
            roots[static_cast<size_t>(s) + 1] += roots[static_cast<size_t>(s)];
        count = roots[static_cast<size_t>(S)];
        // The links are no longer needed: roots keep their numbers there.
#pragma omp parallel for schedule(static, 1) num_threads(S) if (S > 1)
        for (int s = 0; s < S; ++s) {
            int32_t next = roots[static_cast<size_t>(s)];
            for (int32_t i = first_run(s); i < first_run(s + 1); ++i)
                if (comp[static_cast<size_t>(i)] == i)
                    parent[static_cast<size_t>(i)] = ++next;
        }
#pragma omp parallel for schedule(static, 1) num_threads(S) if (S > 1)
        for (int s = 0; s < S; ++s)
            for (int32_t i = first_run(s); i < first_run(s + 1); ++i)
                comp[static_cast<size_t>(i)] = parent[static_cast<size_t>(comp[static_cast<size_t>(i)])];
    }

    int32_t first_run(int s) const
    {
        return row_first[static_cast<size_t>(stripe_row[static_cast<size_t>(s)])];
    }

    // Whether the stripes may keep a count per component each.
    bool tally_per_stripe() const
    {
        return static_cast<int64_t>(count + 1) * stripes() <= (int64_t(1) << 22);
    }

    // Pixels per component, entry 0 the pixels outside every run; per
    // stripe (stripes() lists) or for the whole plane (one list).
    std::vector<std::vector<int32_t>> tallies(bool per_stripe) const
    {
        const int S = stripes(), T = per_stripe ? S : 1;
        std::vector<std::vector<int32_t>> out(static_cast<size_t>(T),
                                              std::vector<int32_t>(static_cast<size_t>(count) + 1, 0));
#pragma omp parallel for schedule(static, 1) num_threads(T) if (T > 1)
        for (int t = 0; t < T; ++t) {
            const int s0 = per_stripe ? t : 0, s1 = per_stripe ? t + 1 : S;
            int32_t* size = out[static_cast<size_t>(t)].data();
            int64_t on = 0;
            for (int32_t i = first_run(s0); i < first_run(s1); ++i) {
                const Run& q = runs[static_cast<size_t>(i)];
                size[comp[static_cast<size_t>(i)]] += q.c1 - q.c0;
                on += q.c1 - q.c0;
            }
            size[0] = static_cast<int32_t>(
                static_cast<int64_t>(stripe_row[static_cast<size_t>(s1)] - stripe_row[static_cast<size_t>(s0)]) *
                    cols -
                on);
        }
        return out;
    }

    std::vector<int32_t> sizes() const
    {
        if (!tally_per_stripe() || stripes() == 1)
            return std::move(tallies(false)[0]);
        std::vector<std::vector<int32_t>> t = tallies(true);
        std::vector<int32_t> all = std::move(t[0]);
        for (size_t s = 1; s < t.size(); ++s)
            for (size_t k = 0; k < all.size(); ++k)
                all[k] += t[s][k];
        return all;
    }

    // Flags the components holding a run in which any byte of the plane
    // (rows x cols, row major) is non-zero.
    std::vector<uint8_t> meeting(const unsigned char* plane) const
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
                    if (__atomic_load_n(h + k, __ATOMIC_RELAXED) != 0)
                        continue;
                    const Run& q = runs[static_cast<size_t>(i)];
                    if (any_nonzero(row + q.c0, static_cast<size_t>(q.c1 - q.c0)))
                        __atomic_store_n(h + k, uint8_t(1), __ATOMIC_RELAXED);
                }
            }
        return hit;
    }

    // Sets the pixels of the components whose entry in take is non-zero to
    // value in out (rows x cols, row major).
    void paint(const std::vector<uint8_t>& take, unsigned char value, unsigned char* out) const
    {
        const int S = stripes();
#pragma omp parallel for schedule(static, 1) num_threads(S) if (S > 1)
        for (int s = 0; s < S; ++s)
            for (int r = stripe_row[static_cast<size_t>(s)]; r < stripe_row[static_cast<size_t>(s) + 1]; ++r) {
                unsigned char* row = out + static_cast<size_t>(r) * static_cast<size_t>(cols);
                for (int32_t i = row_first[static_cast<size_t>(r)]; i < row_first[static_cast<size_t>(r) + 1]; ++i)
                    if (take[static_cast<size_t>(comp[static_cast<size_t>(i)])] != 0) {
                        const Run& q = runs[static_cast<size_t>(i)];
                        std::memset(row + q.c0, value, static_cast<size_t>(q.c1 - q.c0));
                    }
            }
    }

    // The blobs of the numbered components (number[k] > 0 puts component k
    // in blob number[k]; kept blobs after the background's entry 0, which
    // lists the pixels outside every run when store_background), each in
    // raster order: every stripe writes its pixels at its own offsets.
    VBlobVec blobs(const std::vector<int32_t>& number, int32_t kept, int width, bool store_background) const
    {
        VBlobVec out(kept + 1, width);
        const size_t labels = static_cast<size_t>(count) + 1;
        std::vector<int32_t> target(labels, -1);
        if (store_background)
            target[0] = 0;
        for (size_t k = 1; k < labels; ++k)
            if (number[k] > 0)
                target[k] = number[k];
        const bool split = tally_per_stripe();
        const std::vector<std::vector<int32_t>> counts = tallies(split);
        const int T = static_cast<int>(counts.size());
        std::vector<std::vector<int32_t>> offset(static_cast<size_t>(T), std::vector<int32_t>(labels, 0));
        std::vector<int32_t> total(labels, 0);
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
                    gap = q.c1;
                    const int32_t k = comp[static_cast<size_t>(i)];
                    const int32_t b = target[static_cast<size_t>(k)];
                    if (b < 0)
                        continue;
                    int* dst = out.blobs[static_cast<size_t>(b)].indices.data() + at[static_cast<size_t>(k)];
                    for (int c = q.c0; c < q.c1; ++c)
                        *dst++ = base + c;
                    at[static_cast<size_t>(k)] += q.c1 - q.c0;
                }
                if (background)
                    for (int c = gap; c < cols; ++c)
                        background[at[0]++] = base + c;
            }
        }
        return out;
    }
};

VImage zeros_like(const VImage& image)
{
    return VImage(image.inq_no_rows(), image.inq_no_cols());
}

}  // namespace

template <typename T>
void VConnectedComponent::label(const T* data, unsigned int rows, unsigned int cols, unsigned int layers,
                                bool four_connected, bool with_bounds, VArrayInt* labels, bool with_sizes)
{
    VArrayInt scratch;
    VArrayInt& out = labels ? *labels : scratch;
    // The labeller writes every label; an image it refuses gets zeros.
    if (rows > 0 && cols > 0 && layers > 1)
        out.zeros(rows, cols, 1);
    else if (rows > 0 && cols > 0)
        out.create(rows, cols, 1);
    else
        out.clear();
    count = 0;
    sizes.assign(1, 0);
    bounds.clear();
    if (with_bounds)
        bounds.emplace_back();
    if (layers > 1) {
        VWarn(kLayerWarning);
        sizes[0] = static_cast<int32_t>(static_cast<size_t>(rows) * cols);
        return;
    }
    if (out.inq_is_empty())
        return;
    std::vector<Box> boxes;
    const cv::Mat plane = plane_for(data, rows, cols);
    count = raster_labels(plane, four_connected, out.inq_data_ptr(), with_sizes ? &sizes : nullptr,
                          with_bounds ? &boxes : nullptr);
    if (with_bounds) {
        bounds.assign(boxes.size(), VRect());
        for (size_t k = 0; k < boxes.size(); ++k) {
            const Box& b = boxes[k];
            if (b.r1 < b.r0)
                continue;
            bounds[k].set_by_top_left(VPoint2D(b.c0, b.r0), b.c1 - b.c0 + 1, b.r1 - b.r0 + 1, 0.0);
        }
    }
}

VArrayInt VConnectedComponent::inq_connected_component_image(const VArrayInt& image, bool four_connected,
                                                            bool with_bounds, bool store_pixels)
{
    VArrayInt labels;
    label(image.inq_data_ptr(), image.inq_no_rows(), image.inq_no_cols(), image.inq_no_layers(), four_connected,
          with_bounds, &labels);
    if (store_pixels)
        store_pixel_indices(labels);
    return labels;
}

VArrayInt VConnectedComponent::inq_connected_component_image(const VImage& image, bool four_connected,
                                                            bool with_bounds, bool store_pixels)
{
    VArrayInt labels;
    if (with_bounds)
        compute_ccs_with_bounds(image, four_connected, &labels);
    else
        compute_ccs_no_bounds(image, four_connected, &labels);
    if (store_pixels)
        store_pixel_indices(labels);
    return labels;
}

VBlobVec VConnectedComponent::inq_components(const VArrayInt& image, bool four_connected)
{
    inq_connected_component_image(image, four_connected, false, true);
    return blobs;
}

VBlobVec VConnectedComponent::inq_components(const VImage& image, bool four_connected)
{
    inq_connected_component_image(image, four_connected, false, true);
    return blobs;
}

void VConnectedComponent::compute_ccs_no_bounds(const VImage& image, bool four_connected, VArrayInt* labels)
{
    label(image.inq_data_ptr(), image.inq_no_rows(), image.inq_no_cols(), image.inq_no_layers(), four_connected,
          false, labels);
}

void VConnectedComponent::compute_ccs_with_bounds(const VImage& image, bool four_connected, VArrayInt* labels)
{
    label(image.inq_data_ptr(), image.inq_no_rows(), image.inq_no_cols(), image.inq_no_layers(), four_connected,
          true, labels);
}

void VConnectedComponent::store_pixel_indices(const VArrayInt& labels)
{
    const int width = static_cast<int>(labels.inq_no_cols());
    blobs = VBlobVec(count + 1, width);
    for (int32_t k = 0; k <= count && static_cast<size_t>(k) < sizes.size(); ++k)
        blobs.blobs[static_cast<size_t>(k)].indices.reserve(static_cast<size_t>(std::max(sizes[k], 0)));
    const size_t n = static_cast<size_t>(labels.inq_no_rows()) * labels.inq_no_cols();
    const int32_t* lab = labels.inq_data_ptr();
    for (size_t i = 0; i < n; ++i) {
        const int32_t l = lab[i];
        if (l >= 0 && l <= count)
            blobs.blobs[static_cast<size_t>(l)].indices.push_back(static_cast<int>(i));
    }
}

template <typename T>
VArrayInt VConnectedComponent::labels_and_count(const T* data, unsigned int rows, unsigned int cols,
                                                unsigned int layers, bool four_connected, int* n)
{
    VConnectedComponent cc;
    VArrayInt labels;
    cc.label(data, rows, cols, layers, four_connected, false, &labels, false);
    if (n)
        *n = cc.count;
    return labels;
}

VArrayInt VConnectedComponent::compute_image(const VArrayInt& image, bool four_connected, int* n)
{
    return labels_and_count(image.inq_data_ptr(), image.inq_no_rows(), image.inq_no_cols(), image.inq_no_layers(),
                            four_connected, n);
}

VArrayInt VConnectedComponent::compute_image(const VImage& image, bool four_connected, int* n)
{
    return labels_and_count(image.inq_data_ptr(), image.inq_no_rows(), image.inq_no_cols(), image.inq_no_layers(),
                            four_connected, n);
}

VBlobVec VConnectedComponent::compute(const VArrayInt& image, bool four_connected)
{
    VConnectedComponent cc;
    return cc.inq_components(image, four_connected);
}

VBlobVec VConnectedComponent::compute(const VImage& image, bool four_connected)
{
    VConnectedComponent cc;
    return cc.inq_components(image, four_connected);
}

VImage VConnectedComponent::inq_regions_smaller_than(const VArrayInt& labels, int n) const
{
    VImage out(labels.inq_no_rows(), labels.inq_no_cols());
    const size_t m = static_cast<size_t>(labels.inq_no_rows()) * labels.inq_no_cols();
    for (size_t i = 0; i < m; ++i) {
        const int32_t l = labels.inq_data_ptr()[i];
        if (l >= 0 && static_cast<size_t>(l) < sizes.size() && sizes[static_cast<size_t>(l)] < n)
            out.inq_data_ptr()[i] = 255;
    }
    return out;
}

VImage VConnectedComponent::inq_regions_larger_than(const VArrayInt& labels, int n) const
{
    VImage out(labels.inq_no_rows(), labels.inq_no_cols());
    const size_t m = static_cast<size_t>(labels.inq_no_rows()) * labels.inq_no_cols();
    for (size_t i = 0; i < m; ++i) {
        const int32_t l = labels.inq_data_ptr()[i];
        if (l >= 0 && static_cast<size_t>(l) < sizes.size() && sizes[static_cast<size_t>(l)] > n)
            out.inq_data_ptr()[i] = 255;
    }
    return out;
}

VImage VConnectedComponent::retain_only_component_containing(const VImage& image, int index)
{
    VImage out = zeros_like(image);
    VConnectedComponent cc;
    const VArrayInt labels = cc.inq_connected_component_image(image, true, false, false);
    const size_t n = labels.inq_no_elements();
    if (index < 0 || static_cast<size_t>(index) >= n)
        return out;
    const int32_t target = labels.inq_data_ptr()[index];
    for (size_t i = 0; i < n; ++i)
        if (labels.inq_data_ptr()[i] == target)
            out.inq_data_ptr()[i] = 1;
    return out;
}

VImage VConnectedComponent::expand_components_old(const VImage& image, const VImage& mask)
{
    VImage out(image);
    if (!one_layer(image, "expand_components_old"))
        return out;
    if (!same_shape(image, mask)) {
        VWarn("VConnectedComponents::expand_components_old -- the mask differs in size from the image\n");
        return out;
    }
    const size_t n = static_cast<size_t>(image.inq_no_rows()) * image.inq_no_cols();
    VImage either = zeros_like(image);
    for (size_t i = 0; i < n; ++i)
        either.inq_data_ptr()[i] = (image.inq_data_ptr()[i] != 0 || mask.inq_data_ptr()[i] != 0) ? 255 : 0;
    VConnectedComponent cc;
    const VBlobVec regions = cc.inq_components(either, true);
    for (const VBlob& b : regions.blobs)
        for (int p : b.indices)
            if (image.inq_data_ptr()[p] != 0) {
                b.set_pixels(1, &out);
                break;
            }
    return out;
}

VImage VConnectedComponent::keep_overlapping_components(const VImage& image, const VImage& mask)
{
    VImage out = zeros_like(image);
    if (!one_layer(image, "keep_overlapping_components"))
        return out;
    if (!same_shape(image, mask)) {
        VWarn("VConnectedComponents::keep_overlapping_components -- the mask differs in size from the image\n");
        return out;
    }
    RunComponents parts;
    parts.build(PlaneSource<false>{image.inq_data_ptr()}, static_cast<int>(image.inq_no_rows()),
                static_cast<int>(image.inq_no_cols()));
    parts.paint(parts.meeting(mask.inq_data_ptr()), 1, out.inq_data_ptr());
    return out;
}

VImage VConnectedComponent::keep_overlapping_components(const VImage& image, const std::vector<VRect>& rects)
{
    const int rows = static_cast<int>(image.inq_no_rows()), cols = static_cast<int>(image.inq_no_cols());
    VImage mask = zeros_like(image);
    for (const VRect& r : rects) {
        const double x0 = std::floor(r.inq_min_x()), x1 = std::ceil(r.inq_max_x());
        const double y0 = std::floor(r.inq_min_y()), y1 = std::ceil(r.inq_max_y());
        if (!std::isfinite(x0) || !std::isfinite(x1) || !std::isfinite(y0) || !std::isfinite(y1))
            continue;
        const int c0 = static_cast<int>(std::max(0.0, x0)), c1 = static_cast<int>(std::min<double>(cols, x1));
        const int r0 = static_cast<int>(std::max(0.0, y0)), r1 = static_cast<int>(std::min<double>(rows, y1));
        for (int y = r0; y < r1; ++y)
            for (int x = c0; x < c1; ++x)
                mask.inq_data_ptr()[static_cast<size_t>(y) * cols + x] = 255;
    }
    return keep_overlapping_components(image, mask);
}

VImage VConnectedComponent::inq_largest_pos_region(const VImage& image)
{
    VImage out = zeros_like(image);
    VConnectedComponent cc;
    const VArrayInt labels = cc.inq_connected_component_image(image, true, false, false);
    if (cc.sizes.size() < 2)
        return out;
    std::vector<int32_t> s = cc.sizes;
    s[0] = 0;
    const int32_t best = static_cast<int32_t>(std::max_element(s.begin(), s.end()) - s.begin());
    if (best <= 0)
        return out;
    const size_t n = labels.inq_no_elements();
    for (size_t i = 0; i < n; ++i)
        if (labels.inq_data_ptr()[i] == best)
            out.inq_data_ptr()[i] = 255;
    return out;
}

VImage VConnectedComponent::filter_regions_by_size(const VImage& image, bool remove_small, bool fill_holes,
                                                   int min_size)
{
    VImage result(image);
    if (!one_layer(image, "filter_regions_by_size"))
        return result;
    const int rows = static_cast<int>(image.inq_no_rows()), cols = static_cast<int>(image.inq_no_cols());
    unsigned char* res = result.inq_data_ptr();
    // The components (then the zero regions) of fewer than min_size pixels.
    auto small_of = [min_size](const RunComponents& parts) {
        const std::vector<int32_t> size = parts.sizes();
        std::vector<uint8_t> small(size.size(), 0);
        for (size_t k = 1; k < size.size(); ++k)
            small[k] = size[k] < min_size ? 1 : 0;
        return small;
    };
    if (remove_small) {
        RunComponents parts;
        parts.build(PlaneSource<false>{res}, rows, cols);
        parts.paint(small_of(parts), 0, res);
    }
    if (fill_holes) {
        RunComponents holes;
        holes.build(PlaneSource<true>{res}, rows, cols);
        holes.paint(small_of(holes), 1, res);
    }
    return result;
}

VImage VConnectedComponent::expand_components(const VImage& image, const VImage& mask)
{
    VImage out = zeros_like(image);
    if (!one_layer(image, "expand_components"))
        return out;
    const size_t n = static_cast<size_t>(image.inq_no_rows()) * image.inq_no_cols();
    const unsigned char* im = image.inq_data_ptr();
    if (!same_shape(image, mask) || mask.inq_no_layers() > 1) {
        VWarn("VConnectedComponents::expand_components -- the mask differs in size from the image\n");
        for (size_t i = 0; i < n; ++i)
            out.inq_data_ptr()[i] = im[i] != 0 ? 1 : 0;
        return out;
    }
    // Every run of a component holding an image pixel comes back whole;
    // the runs of the others hold mask pixels alone.
    RunComponents parts;
    parts.build(EitherSource{im, mask.inq_data_ptr()}, static_cast<int>(image.inq_no_rows()),
                static_cast<int>(image.inq_no_cols()));
    parts.paint(parts.meeting(im), 1, out.inq_data_ptr());
    return out;
}

namespace {

VImage boundary_filter(const VImage& image, bool keep, const char* who)
{
    VImage out = zeros_like(image);
    if (!one_layer(image, who))
        return out;
    const int rows = static_cast<int>(image.inq_no_rows()), cols = static_cast<int>(image.inq_no_cols());
    RunComponents parts;
    parts.build(PlaneSource<false>{image.inq_data_ptr()}, rows, cols);
    // The components touching the border: every run of the first and last
    // rows, and the runs that start in the first column or end in the last.
    std::vector<uint8_t> touches(static_cast<size_t>(parts.count) + 1, 0);
    auto touch = [&](int32_t i) { touches[static_cast<size_t>(parts.comp[static_cast<size_t>(i)])] = 1; };
    for (int r = 0; r < rows; ++r) {
        const int32_t i0 = parts.row_first[static_cast<size_t>(r)], i1 = parts.row_first[static_cast<size_t>(r) + 1];
        if (i0 == i1)
            continue;
        if (r == 0 || r == rows - 1) {
            for (int32_t i = i0; i < i1; ++i)
                touch(i);
            continue;
        }
        if (parts.runs[static_cast<size_t>(i0)].c0 == 0)
            touch(i0);
        if (parts.runs[static_cast<size_t>(i1) - 1].c1 == cols)
            touch(i1 - 1);
    }
    std::vector<uint8_t> take(touches.size(), 0);
    for (size_t k = 1; k < take.size(); ++k)
        take[k] = (touches[k] != 0) == keep ? 1 : 0;
    parts.paint(take, 1, out.inq_data_ptr());
    return out;
}

}  // namespace

VImage VConnectedComponent::remove_components_connected_to_boundary(const VImage& image)
{
    return boundary_filter(image, false, "remove_components_connected_to_boundary");
}

VImage VConnectedComponent::keep_components_connected_to_boundary(const VImage& image)
{
    return boundary_filter(image, true, "keep_components_connected_to_boundary");
}

VBlobVec VConnectedComponent::compute_faster(const VImage& image, bool store_background)
{
    const int width = static_cast<int>(image.inq_no_cols());
    if (!one_layer(image, "compute_faster"))
        return VBlobVec(1, width);
    RunComponents parts;
    parts.build(PlaneSource<false>{image.inq_data_ptr()}, static_cast<int>(image.inq_no_rows()), width);
    std::vector<int32_t> number(static_cast<size_t>(parts.count) + 1, 0);
    for (int32_t k = 1; k <= parts.count; ++k)
        number[static_cast<size_t>(k)] = k;
    return parts.blobs(number, parts.count, width, store_background);
}

VBlobVec VConnectedComponent::compute_connected_to(const VImage& image, const VImage& seed)
{
    const int width = static_cast<int>(image.inq_no_cols());
    if (!one_layer(image, "compute_connected_to"))
        return VBlobVec(1, width);
    if (!same_shape(image, seed)) {
        VWarn("VConnectedComponents::compute_connected_to -- the seed differs in size from the image\n");
        return VBlobVec(1, width);
    }
    RunComponents parts;
    parts.build(PlaneSource<false>{image.inq_data_ptr()}, static_cast<int>(image.inq_no_rows()), width);
    const std::vector<uint8_t> hit = parts.meeting(seed.inq_data_ptr());
    std::vector<int32_t> number(static_cast<size_t>(parts.count) + 1, 0);
    int32_t kept = 0;
    for (int32_t k = 1; k <= parts.count; ++k)
        if (hit[static_cast<size_t>(k)])
            number[static_cast<size_t>(k)] = ++kept;
    return parts.blobs(number, kept, width, false);
}

}  // namespace HLXVisionLib
