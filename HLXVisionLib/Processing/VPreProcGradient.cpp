/*
 * Turns planar images into gradient features. Sobel derivatives with a replicated border feed the
 * magnitude, orientation and x/y functions, while the cell features start from centred differences
 * of the strongest layer at each pixel. The plain histogram and the block-normalised one share one
 * cell-voting routine; the third cell feature does its own voting, because it spreads each pixel
 * over neighbouring cells as well. Working buffers are local to each call, and results are written
 * one plane per channel. The two float helpers at the end use column-major buffers instead, and
 * the arccos table is the one piece of state that outlives a call.
 */
#include "HLXVisionLib/Processing/VPreProcGradient.h"

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Base/VWarn.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace HLXVisionLib {

namespace {

const double kPi = 3.141592653589793;

// The plane of one layer, row by row.
inline const double* plane_of(const VArray& image, unsigned int layer)
{
    // The cast comes first so that the whole product is formed in size_t; in unsigned int the
    // offset could wrap for a large image with many layers.
    return image.inq_data_ptr() + static_cast<size_t>(layer) * image.inq_no_rows() * image.inq_no_cols();
}

// The 3 x 3 Sobel derivatives of one plane, the border replicated.
void sobel_plane(const double* in, unsigned int rows, unsigned int cols, double* gx, double* gy)
{
    // Signed copies, because r - 1 and c - 1 must reach -1 at the border for the clamps below to
    // work; in unsigned arithmetic they would wrap to a huge index.
    const long long R = rows, C = cols;
    for (long long r = 0; r < R; ++r) {
        const double* up = in + std::max(r - 1, 0LL) * C;
        const double* mid = in + r * C;
        const double* down = in + std::min(r + 1, R - 1) * C;
        for (long long c = 0; c < C; ++c) {
            // At the border the clamped neighbour is the pixel itself, so the difference spans one
            // pixel instead of two. On a ramp rising by 1 per column gx is 2 + 4 + 2 = 8 inside
            // but 1 + 2 + 1 = 4 in the first and last column.
            const long long l = std::max(c - 1, 0LL), q = std::min(c + 1, C - 1);
            gx[r * C + c] = (up[q] - up[l]) + 2.0 * (mid[q] - mid[l]) + (down[q] - down[l]);
            gy[r * C + c] = (down[l] - up[l]) + 2.0 * (down[c] - up[c]) + (down[q] - up[q]);
        }
    }
}

// atan2(gy, gx) wrapped into [0, range).
inline double wrapped_angle(double gy, double gx, double range)
{
    // Negative angles are lifted by a full turn before the fold, so that opposite directions meet
    // when range is pi: (gy, gx) = (-1, 0) gives -pi / 2, then 3 pi / 2, then pi / 2, the same as
    // (1, 0).
    double a = std::atan2(gy, gx);
    if (a < 0.0)
        a += 2.0 * kPi;
    a = std::fmod(a, range);
    // Keeps the half-open range, so that an angle scaled to bins does not start at a bin past the
    // last one.
    return a >= range || a < 0.0 ? 0.0 : a;
}

// Per pixel, the centred differences of the layer with the strongest
// gradient (on a tie the first, or with later_on_tie the last); each
// difference zero where a neighbour it needs is outside.
void strongest_centred(const VArray& image, std::vector<double>* gx, std::vector<double>* gy,
                       bool later_on_tie = false)
{
    const unsigned int rows = image.inq_no_rows(), cols = image.inq_no_cols(), layers = image.inq_no_layers();
    const size_t n = static_cast<size_t>(rows) * cols;
    gx->assign(n, 0.0);
    gy->assign(n, 0.0);
    // Starting below zero lets the first layer win even where it is flat, since its m of 0 exceeds
    // -1. Starting at 0 would leave the choice between flat layers to later_on_tie alone.
    std::vector<double> best(n, -1.0);
    for (unsigned int l = 0; l < layers; ++l) {
        const double* p = plane_of(image, l);
        for (unsigned int r = 0; r < rows; ++r)
            for (unsigned int c = 0; c < cols; ++c) {
                const size_t i = static_cast<size_t>(r) * cols + c;
                // The tests are written as c + 1 < cols, not c < cols - 1, to stay clear of
                // unsigned wrap-around. Unlike the Sobel border, a pixel in the first or last
                // column gets dx = 0, yet it can still have a dy.
                const double dx = c >= 1 && c + 1 < cols ? p[i + 1] - p[i - 1] : 0.0;
                const double dy = r >= 1 && r + 1 < rows ? p[i + cols] - p[i - cols] : 0.0;
                const double m = dx * dx + dy * dy;
                if (m > best[i] || (later_on_tie && m == best[i])) {
                    best[i] = m;
                    (*gx)[i] = dx;
                    (*gy)[i] = dy;
                }
            }
    }
}

// The common entry check of the three cell features; who only names the caller in the warning. It
// must run before any cell arithmetic, because bin_size is a divisor and orientations a modulus
// further on.
bool histogram_arguments_ok(const char* who, const VArray& image, int bin_size, int orientations)
{
    if (bin_size < 1 || orientations < 1) {
        VWarn("VPreProcGradient::%s -- bin size %d and %d orientations must be at least 1\n", who, bin_size,
              orientations);
        return false;
    }
    if (image.inq_is_empty()) {
        VWarn("VPreProcGradient::%s -- the image is empty\n", who);
        return false;
    }
    return true;
}

// Cell histograms (cells_rows x cells_cols x orientations, one plane per
// bin): the mean magnitude per bin over each cell's pixels.
std::vector<double> cell_histograms(const VArray& image, int bin_size, int orientations, bool soft_bin,
                                    bool or_in_zero_pi, unsigned int* cells_rows, unsigned int* cells_cols)
{
    const unsigned int b = static_cast<unsigned int>(bin_size), cols = image.inq_no_cols();
    // Integer division drops the remainder: 70 columns with a bin size of 8 give 8 cells over the
    // first 64 columns. An image smaller than one cell gives no cells and an empty histogram.
    const unsigned int hr = image.inq_no_rows() / b, hc = cols / b;
    *cells_rows = hr;
    *cells_cols = hc;
    const size_t cells = static_cast<size_t>(hr) * hc;
    std::vector<double> hist(cells * static_cast<size_t>(orientations), 0.0);
    if (cells == 0)
        return hist;
    std::vector<double> gx, gy;
    strongest_centred(image, &gx, &gy);
    const double range = or_in_zero_pi ? kPi : 2.0 * kPi;
    const double per_bin = orientations / range;
    // Votes are divided by the full cell area, flat pixels included, so a cell with a few strong
    // edges gets a small mean rather than the mean over its edges.
    const double area = static_cast<double>(b) * b;
    // The loops stop at the last whole cell, but the pixel index below steps by the full image
    // width; using hc * b there would shear the rows whenever columns are left over.
    for (unsigned int r = 0; r < hr * b; ++r)
        for (unsigned int c = 0; c < hc * b; ++c) {
            const size_t i = static_cast<size_t>(r) * cols + c;
            const double m = std::sqrt(gx[i] * gx[i] + gy[i] * gy[i]);
            if (m == 0.0)
                continue;
            // The angle in bin widths. With 9 bins over pi, 100 degrees becomes t = 5, the lower
            // edge of bin 5.
            const double t = wrapped_angle(gy[i], gx[i], range) * per_bin;
            // Points at this cell in the plane of bin 0; adding k * cells moves to the same cell
            // in bin k.
            double* cell = hist.data() + static_cast<size_t>(r / b) * hc + c / b;
            if (soft_bin) {
                // Bin centres at k + 0.5 bin widths.
                const double u = t - 0.5;
                // Orientation is cyclic, so the first and last bins are neighbours. With 9 bins
                // and t = 0.2, u is -0.3, lower is -1 and w is 0.7: k0 wraps to 8 and takes 0.3 of
                // the magnitude, bin 0 takes 0.7. The second addition of orientations is needed
                // because % keeps the sign of a negative operand.
                const double lower = std::floor(u);
                const double w = u - lower;
                const int k0 = (static_cast<int>(lower) % orientations + orientations) % orientations;
                const int k1 = (k0 + 1) % orientations;
                cell[static_cast<size_t>(k0) * cells] += (1.0 - w) * m / area;
                cell[static_cast<size_t>(k1) * cells] += w * m / area;
            } else {
                // The cap catches an angle just under range whose product with per_bin rounds up
                // to orientations, which would write past the last plane.
                const int k = std::min(static_cast<int>(t), orientations - 1);
                cell[static_cast<size_t>(k) * cells] += m / area;
            }
        }
    return hist;
}

// The cells of the block that holds cell (r, c) at corner `corner` (0 top
// left, 1 bottom left, 2 top right, 3 bottom right): its top row and left
// column.
inline void block_origin(int corner, long long r, long long c, long long* r0, long long* c0)
{
    *r0 = (corner == 1 || corner == 3) ? r - 1 : r;
    *c0 = (corner == 2 || corner == 3) ? c - 1 : c;
}

}  // namespace

VArray VPreProcGradient::inq_gradient_mag_or(const VArray& image, VArray* orientation, bool full_circle)
{
    const unsigned int rows = image.inq_no_rows(), cols = image.inq_no_cols(), layers = image.inq_no_layers();
    if (image.inq_is_empty()) {
        if (orientation)
            *orientation = VArray();
        return VArray();
    }
    // Per pixel the derivatives of the layer whose gradient is strongest
    // there (the first layer on a tie).
    const size_t plane = static_cast<size_t>(rows) * cols;
    // The second pair of buffers is needed only to compare further layers, so it stays empty for a
    // one-layer image.
    std::vector<double> gx(plane), gy(plane), lx(layers > 1 ? plane : 0), ly(layers > 1 ? plane : 0);
    VArray mag = VArray::zeros_array(rows, cols, 1);
    double* m = mag.inq_data_ptr();
    sobel_plane(plane_of(image, 0), rows, cols, gx.data(), gy.data());
    // Until the layer loop is done, m holds squared magnitudes. That is enough to rank the layers,
    // and the root is then taken once per pixel.
    for (size_t i = 0; i < plane; ++i)
        m[i] = gx[i] * gx[i] + gy[i] * gy[i];
    for (unsigned int l = 1; l < layers; ++l) {
        sobel_plane(plane_of(image, l), rows, cols, lx.data(), ly.data());
        for (size_t i = 0; i < plane; ++i) {
            const double s = lx[i] * lx[i] + ly[i] * ly[i];
            // Strictly greater, so an equally strong later layer does not replace an earlier one.
            // The derivatives are replaced together with m because the orientation is computed
            // from them afterwards.
            if (s > m[i]) {
                m[i] = s;
                gx[i] = lx[i];
                gy[i] = ly[i];
            }
        }
    }
    for (size_t i = 0; i < plane; ++i)
        m[i] = std::sqrt(m[i]);
    if (orientation) {
        // Written last: the orientation may be the image itself.
        VArray o = VArray::zeros_array(rows, cols, 1);
        double* po = o.inq_data_ptr();
        const double range = full_circle ? 2.0 * kPi : kPi;
        for (size_t i = 0; i < plane; ++i)
            po[i] = m[i] > 0.0 ? wrapped_angle(gy[i], gx[i], range) : 0.0;
        *orientation = std::move(o);
    }
    return mag;
}

void VPreProcGradient::inq_gradient_x_y(const VArray& image, VArray* gx, VArray* gy)
{
    const unsigned int rows = image.inq_no_rows(), cols = image.inq_no_cols(), layers = image.inq_no_layers();
    if (image.inq_is_empty()) {
        if (gx)
            *gx = VArray();
        if (gy)
            *gy = VArray();
        return;
    }
    // Both results are completed in local arrays before either is handed over, so gx or gy may be
    // the image itself. Either pointer may be null when that derivative is not wanted.
    VArray x = VArray::zeros_array(rows, cols, layers), y = VArray::zeros_array(rows, cols, layers);
    const size_t plane = static_cast<size_t>(rows) * cols;
    for (unsigned int l = 0; l < layers; ++l)
        sobel_plane(plane_of(image, l), rows, cols, x.inq_data_ptr() + l * plane, y.inq_data_ptr() + l * plane);
    if (gx)
        *gx = std::move(x);
    if (gy)
        *gy = std::move(y);
}

VArray VPreProcGradient::inq_gradient_hist(const VArray& image, int bin_size, int orientations, bool soft_bin,
                                           bool or_in_zero_pi)
{
    if (!histogram_arguments_ok("inq_gradient_hist", image, bin_size, orientations))
        return VArray();
    unsigned int hr = 0, hc = 0;
    const std::vector<double> hist =
        cell_histograms(image, bin_size, orientations, soft_bin, or_in_zero_pi, &hr, &hc);
    // The histogram already has one plane per bin in the array's own layout, so a straight copy
    // makes bin k layer k.
    VArray cells = VArray::zeros_array(hr, hc, static_cast<unsigned int>(orientations));
    std::copy(hist.begin(), hist.end(), cells.inq_data_ptr());
    return cells;
}

VArray VPreProcGradient::inq_hog(const VArray& image, int bin_size, int orientations, bool soft_bin,
                                 bool or_in_zero_pi, float clip)
{
    if (!histogram_arguments_ok("inq_hog", image, bin_size, orientations))
        return VArray();
    unsigned int hr = 0, hc = 0;
    const std::vector<double> hist =
        cell_histograms(image, bin_size, orientations, soft_bin, or_in_zero_pi, &hr, &hc);
    const size_t cells = static_cast<size_t>(hr) * hc, no = static_cast<size_t>(orientations);
    VArray out = VArray::zeros_array(hr, hc, static_cast<unsigned int>(4 * orientations));
    double* o = out.inq_data_ptr();
    // The square of the header's eps of 1e-5, added under the root. A block without gradients is
    // then scaled by 1e5 and stays 0 instead of becoming 0 / 0.
    const double eps2 = 1e-10;
    std::vector<double> block(4 * no);
    // Every cell rebuilds each block it belongs to, so an inner block is normalised four times,
    // once per member. That costs time but needs no block storage.
    for (long long r = 0; r < hr; ++r)
        for (long long c = 0; c < hc; ++c)
            for (int corner = 0; corner < 4; ++corner) {
                long long r0 = 0, c0 = 0;
                block_origin(corner, r, c, &r0, &c0);
                // The block's values, cells outside the grid empty.
                std::fill(block.begin(), block.end(), 0.0);
                for (int k = 0; k < 4; ++k) {
                    // The four cells run row by row: k = 0 top left, 1 top right, 2 bottom left, 3
                    // bottom right. This differs from the numbering of corner.
                    const long long br = r0 + k / 2, bc = c0 + k % 2;
                    if (br < 0 || bc < 0 || br >= hr || bc >= hc)
                        continue;
                    for (size_t b = 0; b < no; ++b)
                        block[k * no + b] = hist[b * cells + static_cast<size_t>(br) * hc + static_cast<size_t>(bc)];
                }
                double sum = 0.0;
                for (double v : block)
                    sum += v * v;
                double scale = 1.0 / std::sqrt(sum + eps2);
                double sum_clipped = 0.0;
                // The values cannot be negative, so one upper bound is enough. With clip 0.2, a
                // block holding just 3 and 4 becomes 0.6 and 0.8, then 0.2 and 0.2, and after the
                // second scaling about 0.707 each; final values can therefore exceed clip.
                for (double& v : block) {
                    v = std::min(v * scale, static_cast<double>(clip));
                    sum_clipped += v * v;
                }
                scale = 1.0 / std::sqrt(sum_clipped + eps2);
                // The cell's own place in the block.
                const int k = static_cast<int>((r - r0) * 2 + (c - c0));
                // Only this cell's quarter of the block is written. For corner 1, r0 is r - 1 and
                // c0 is c, so k is 2, the bottom left cell.
                for (size_t b = 0; b < no; ++b)
                    o[(static_cast<size_t>(corner) * no + b) * cells + static_cast<size_t>(r) * hc +
                      static_cast<size_t>(c)] = block[static_cast<size_t>(k) * no + b] * scale;
            }
    return out;
}

VArray VPreProcGradient::inq_fhog(const VArray& image, int bin_size, int orientations, float clip)
{
    if (!histogram_arguments_ok("inq_fhog", image, bin_size, orientations))
        return VArray();
    const unsigned int b = static_cast<unsigned int>(bin_size), cols = image.inq_no_cols();
    // Signed counts, because votes and block corners below take row or column -1 and test for it.
    const long long hr = image.inq_no_rows() / b, hc = cols / b, n = orientations, n2 = 2 * n;
    // Channels 0 to 2 n - 1 are the sensitive bins, 2 n to 3 n - 1 the insensitive ones and 3 n to
    // 3 n + 3 the textures. Channel 3 n + 4 is not written below and keeps its zeros.
    VArray out = VArray::zeros_array(static_cast<unsigned int>(hr), static_cast<unsigned int>(hc),
                                     static_cast<unsigned int>(3 * orientations + 5));
    const size_t cells = static_cast<size_t>(hr) * static_cast<size_t>(hc);
    if (cells == 0)
        return out;
    // Contrast-sensitive histograms (2 n bins, bin j centred on the direction
    // j pi / n, rows growing downwards), each pixel's magnitude shared
    // bilinearly between the four cells whose centres surround it. The
    // pixels of the outermost rows and columns of the whole cells do not vote.
    std::vector<double> gx, gy;
    strongest_centred(image, &gx, &gy, true);
    // The unit directions of the insensitive bins, mirrored exactly about
    // the vertical so that a vertical gradient ties between its two
    // neighbours and goes to the first.
    std::vector<double> ux(static_cast<size_t>(n)), uy(static_cast<size_t>(n));
    for (long long k = 0; k < n; ++k) {
        // For n = 9, k = 5 is built from the angle of k = 4 with the cosine negated, so both have
        // bit-identical sines. Taking cos and sin of each angle directly could differ in the last
        // bit and let rounding decide the tie.
        const long long m = 2 * k > n ? n - k : k;
        const double a = kPi * static_cast<double>(m) / static_cast<double>(n);
        ux[static_cast<size_t>(k)] = m == k ? std::cos(a) : -std::cos(a);
        uy[static_cast<size_t>(k)] = std::sin(a);
    }
    std::vector<double> hist(cells * static_cast<size_t>(n2), 0.0);
    // Adds a share to one cell, dropping it if the cell is outside the grid. Here the bins of one
    // cell lie next to each other, unlike the plane-per-bin layout of cell_histograms, so the two
    // index formulas must not be mixed.
    auto vote = [&](long long r, long long c, long long o, double v) {
        if (r >= 0 && c >= 0 && r < hr && c < hc)
            hist[(static_cast<size_t>(r) * static_cast<size_t>(hc) + static_cast<size_t>(c)) * static_cast<size_t>(n2) +
                 static_cast<size_t>(o)] += v;
    };
    const long long last_row = hr * b - 1, last_col = hc * b - 1;
    for (long long y = 1; y < last_row; ++y) {
        // The row position in units of cells, measured from cell centres. With b = 8, row 3 gives
        // -0.0625, so iy is -1 and wy0 is 0.9375: cell row 0 gets 0.9375 of the vote and the
        // remaining 0.0625 falls outside the grid.
        const double yp = (y + 0.5) / b - 0.5;
        const long long iy = static_cast<long long>(std::floor(yp));
        const double wy0 = yp - static_cast<double>(iy), wy1 = 1.0 - wy0;
        for (long long x = 1; x < last_col; ++x) {
            const size_t i = static_cast<size_t>(y) * cols + static_cast<size_t>(x);
            const double v = std::sqrt(gx[i] * gx[i] + gy[i] * gy[i]);
            if (v == 0.0)
                continue;
            // The nearest of the 2 n directions, the first on a tie.
            long long o = 0;
            double best = 0.0;
            // One dot product serves a direction and its opposite. A gradient of (-1, 0) has dot
            // -1 with direction 0 and so goes to bin n. Strict comparisons keep the earlier
            // direction on a tie.
            for (long long k = 0; k < n; ++k) {
                const double dot = gx[i] * ux[static_cast<size_t>(k)] + gy[i] * uy[static_cast<size_t>(k)];
                if (dot > best) {
                    best = dot;
                    o = k;
                } else if (-dot > best) {
                    best = -dot;
                    o = k + n;
                }
            }
            const double xp = (x + 0.5) / b - 0.5;
            const long long ix = static_cast<long long>(std::floor(xp));
            const double wx0 = xp - static_cast<double>(ix), wx1 = 1.0 - wx0;
            // wy0 and wx0 are distances from the cell at iy, ix, so they weight the cells at + 1,
            // and the complements weight the nearer index. The four weights sum to 1.
            vote(iy, ix, o, wy1 * wx1 * v);
            vote(iy + 1, ix, o, wy0 * wx1 * v);
            vote(iy, ix + 1, o, wy1 * wx0 * v);
            vote(iy + 1, ix + 1, o, wy0 * wx0 * v);
        }
    }
    // Each cell's energy: the squared contrast-insensitive histogram.
    std::vector<double> energy(cells, 0.0);
    for (size_t k = 0; k < cells; ++k)
        for (long long o = 0; o < n; ++o) {
            // Bins o and o + n are opposite directions; their sum ignores the sign of the
            // contrast.
            const double h = hist[k * static_cast<size_t>(n2) + static_cast<size_t>(o)] +
                             hist[k * static_cast<size_t>(n2) + static_cast<size_t>(o + n)];
            energy[k] += h * h;
        }
    auto energy_at = [&](long long r, long long c) {
        return r >= 0 && c >= 0 && r < hr && c < hc ? energy[static_cast<size_t>(r * hc + c)] : 0.0;
    };
    // Per cell, four normalisations by the 2 x 2 blocks holding it (below
    // right, above right, below left, above left; cells outside the grid
    // empty), each value truncated at clip: the sensitive and insensitive
    // features are half the sum of the four, the four texture features
    // 0.2357 times the sum over the sensitive bins of one each.
    double* p = out.inq_data_ptr();
    const double eps = 1e-4, cut = clip;
    // Offsets from the cell to the top left cell of each block: q = 1 starts one row up and
    // therefore covers rows r - 1 and r, columns c and c + 1.
    const long long dr[4] = {0, -1, 0, -1}, dc[4] = {0, 0, -1, -1};
    for (long long r = 0; r < hr; ++r)
        for (long long c = 0; c < hc; ++c) {
            const size_t k = static_cast<size_t>(r * hc + c);
            const double* h = hist.data() + k * static_cast<size_t>(n2);
            double scale[4];
            for (int q = 0; q < 4; ++q) {
                const long long r0 = r + dr[q], c0 = c + dc[q];
                scale[q] = 1.0 / std::sqrt(energy_at(r0, c0) + energy_at(r0, c0 + 1) + energy_at(r0 + 1, c0) +
                                           energy_at(r0 + 1, c0 + 1) + eps);
            }
            double texture[4] = {0.0, 0.0, 0.0, 0.0};
            for (long long o = 0; o < n2; ++o) {
                double sum = 0.0;
                for (int q = 0; q < 4; ++q) {
                    // Each of the four terms is at most clip, so with clip 0.2 a sensitive feature
                    // cannot exceed 0.5 * 0.8 = 0.4.
                    const double t = std::min(h[o] * scale[q], cut);
                    sum += t;
                    texture[q] += t;
                }
                p[static_cast<size_t>(o) * cells + k] = 0.5 * sum;
            }
            // The two opposite bins are added before truncation. Scaled values of 0.15 and 0.15
            // under a clip of 0.2 give 0.2, not 0.3, so these channels cannot be derived from the
            // sensitive ones already written.
            for (long long o = 0; o < n; ++o) {
                double sum = 0.0;
                for (int q = 0; q < 4; ++q)
                    sum += std::min((h[o] + h[o + n]) * scale[q], cut);
                p[static_cast<size_t>(n2 + o) * cells + k] = 0.5 * sum;
            }
            for (int q = 0; q < 4; ++q)
                p[static_cast<size_t>(3 * n + q) * cells + k] = 0.2357 * texture[q];
        }
    return out;
}

// The returned pointer is at entry 10010, so negative indices are valid: the usable range is
// -10010 to 10009, and the arccos of 0.5 is at index 5000.
float* acosTable()
{
    static float table[20020];
    static bool filled = false;
    if (!filled) {
        // The margins at both ends absorb cosines that rounding pushes slightly outside -1 to 1. A
        // cosine of exactly 1, index 10000, already reads from the upper margin.
        for (int k = 0; k < 10; ++k)
            table[k] = 3.1415927f;
        for (int k = 0; k < 20000; ++k)
            table[10 + k] = std::acos((k - 10000) / 10000.0f);
        for (int k = 20010; k < 20020; ++k)
            table[k] = 0.0f;
        // Keeps the largest angles strictly below pi, so that scaling by bins / pi does not land
        // on the bin count itself. Only entries near a cosine of -1 are large enough to change.
        for (int k = 0; k < 11010; ++k)
            if (table[k] > 3.1415918f)
                table[k] = 3.1415918f;
        filled = true;
    }
    return table + 10010;
}

// Types 1 and 2 add to H, so the caller must initialise it; type 0 overwrites. H needs 4 *
// orientations * nb floats for type 0, orientations * nb for type 1 and 4 * nb for type 2.
void hogChannels(float* H, const float* R, const float* N, int hb, int wb, int orientations, float clip, int type)
{
    const int nb = hb * wb, hb1 = hb + 1;
    // N has one more row and column than the cells, (hb + 1) x (wb + 1) entries. The offsets step
    // back from N1 to the four entries around a cell: with hb = 2, cell (0, 0) uses N[4], N[3],
    // N[1] and N[0].
    const int d[4] = {0, 1, hb1, hb1 + 1};
    for (int o = 0; o < orientations; ++o)
        for (int x = 0; x < wb; ++x) {
            const float* R1 = R + o * nb + x * hb;
            const float* N1 = N + x * hb1 + hb1 + 1;
            for (int y = 0; y < hb; ++y)
                for (int c = 0; c < 4; ++c) {
                    const float t = std::min(R1[y] * N1[y - d[c]], clip);
                    if (type == 0)
                        H[o * nb + x * hb + c * orientations * nb + y] = t;
                    else if (type == 1)
                        H[o * nb + x * hb + y] += 0.5f * t;
                    else if (type == 2)
                        H[x * hb + c * nb + y] += 0.2357f * t;
                }
        }
}

}  // namespace HLXVisionLib
