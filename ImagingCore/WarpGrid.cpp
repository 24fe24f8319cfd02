#include "ImagingCore/WarpGrid.h"

#include "HLXVisionLib/Base/VWarn.h"
#include "ZLibrary/Geometry/ZShortVectorN.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

short to_short(long long v)
{
    return static_cast<short>(std::clamp<long long>(v, -32768, 32767));
}

// Swatches gathered into the cells of one lattice level: per cell the sum of
// each component of the differences and the number of swatches.
struct CellSums
{
    int size, comps;
    std::vector<long long> sums;
    std::vector<long long> counts;

    CellSums(int size, int comps)
        : size(size), comps(comps), sums(static_cast<size_t>(size * size * size * comps), 0),
          counts(static_cast<size_t>(size * size * size), 0)
    {
    }
    int index(int i, int j, int k) const { return (i * size + j) * size + k; }
};

// Fills the cells of a level with cell = (scale x + 128) / 256 per old value;
// swatches with an old value outside the level are left out.
void gather(CellSums& cells, int scale, const ZShortVectorN& d, const ZShortVectorN& old_swatches, int n)
{
    for (int s = 0; s < n; ++s) {
        int cell[3];
        bool inside = true;
        for (int h = 0; h < 3; ++h) {
            const int x = old_swatches[3 * s + h];
            if (x < 0) {
                inside = false;
                break;
            }
            cell[h] = (scale * x + 128) / 256;
            if (cell[h] >= cells.size)
                inside = false;
        }
        if (!inside)
            continue;
        const int c = cells.index(cell[0], cell[1], cell[2]);
        for (int h = 0; h < cells.comps; ++h)
            cells.sums[static_cast<size_t>(c * cells.comps + h)] += d[s * cells.comps + h];
        ++cells.counts[static_cast<size_t>(c)];
    }
}

// The weighted mean of the cells within radius of node (I, J, K), blue,
// green, red; the weight falls with the red-mean colour distance, spacing
// being the level distance between nodes. False when no swatch is near.
bool weighted_node(const CellSums& cells, int I, int J, int K, int radius, int spacing, long long* out)
{
    const int comps = cells.comps;
    long long wsum[4] = {0, 0, 0, 0};
    long long wcount = 0;
    const int half = spacing / 2;
    for (int i = std::max(0, I - radius); i <= std::min(cells.size - 1, I + radius); ++i)
        for (int j = std::max(0, J - radius); j <= std::min(cells.size - 1, J + radius); ++j)
            for (int k = std::max(0, K - radius); k <= std::min(cells.size - 1, K + radius); ++k) {
                const int c = cells.index(i, j, k);
                const long long count = cells.counts[static_cast<size_t>(c)];
                if (count == 0)
                    continue;
                const int rbar = half * (K + k);
                const int db = spacing * (I - i), dg = spacing * (J - j), dr = spacing * (K - k);
                const int denom = (((767 - rbar) * db * db) >> 8) + ((dr * dr * (rbar + 512)) >> 8) + 4 * dg * dg + 64;
                const long long w = 64000 / denom;
                for (int h = 0; h < comps; ++h)
                    wsum[h] += w * cells.sums[static_cast<size_t>(c * comps + h)];
                wcount += w * count;
            }
    if (wcount == 0)
        return false;
    for (int h = 0; h < comps; ++h)
        out[h] = wsum[h] / wcount;
    return true;
}

}  // namespace

WarpGrid::WarpGrid(int components) : nodes(nullptr), gain{256, 256, 256}, no_components(components)
{
    if (components != 3 && components != 4) {
        VWarn("WarpGrid::WarpGrid -- %d components asked, a grid has 3 or 4; making 3\n", components);
        no_components = 3;
    }
    nodes = new short[static_cast<size_t>(no_nodes * no_components)];
    reset();
}

WarpGrid::~WarpGrid()
{
    delete[] nodes;
}

void WarpGrid::reset()
{
    std::fill(nodes, nodes + no_nodes * no_components, short(0));
    gain[0] = gain[1] = gain[2] = 256;
}

void WarpGrid::calc(const ZShortVectorN& new_swatches, const ZShortVectorN& old_swatches)
{
    const int c = no_components;
    const int n = new_swatches.inq_size() / c;
    if (n < 1 || old_swatches.inq_size() / 3 < n) {
        VWarn("WarpGrid::calc -- %d new swatches against %d old ones; the grid stays the identity\n", n,
              old_swatches.inq_size() / 3);
        reset();
        return;
    }

    // Gains: only a brightening beyond one in some channel makes a gained grid.
    double g[3];
    bool gained = false;
    for (int h = 0; h < 3; ++h) {
        double s = 0.0;
        for (int i = 0; i < n; ++i)
            s += (old_swatches[3 * i + h] + 4.0) / (new_swatches[c * i + h] + 4.0);
        g[h] = std::clamp(n / s - 0.5, 0.1, 8.0);
        if (g[h] > 1.0)
            gained = true;
    }
    for (int h = 0; h < 3; ++h) {
        if (gained) {
            gain[h] = static_cast<short>(g[h] * 256.0);
        } else {
            gain[h] = 256;
            g[h] = 1.0;
        }
    }

    // What the lattice has to add after the gains.
    ZShortVectorN d(new_swatches);
    long long total = 0;
    for (int i = 0; i < n; ++i)
        for (int h = 0; h < 3; ++h) {
            d[c * i + h] = static_cast<short>(
                static_cast<int>(new_swatches[c * i + h] - old_swatches[3 * i + h] * g[h]));
            total += d[c * i + h];
        }
    const long long mean = total / (static_cast<long long>(n) * c);

    CellSums coarse_cells(5, c), fine_cells(lattice_size, c);
    gather(coarse_cells, 4, d, old_swatches, n);
    gather(fine_cells, 16, d, old_swatches, n);

    std::vector<long long> coarse(static_cast<size_t>(125 * c));
#pragma omp parallel for
    for (int I = 0; I < 5; ++I)
        for (int J = 0; J < 5; ++J)
            for (int K = 0; K < 5; ++K) {
                long long* out = &coarse[static_cast<size_t>(((I * 5 + J) * 5 + K) * c)];
                if (!weighted_node(coarse_cells, I, J, K, 1, 64, out))
                    std::fill(out, out + c, mean);
            }

#pragma omp parallel for
    for (int I = 0; I < lattice_size; ++I)
        for (int J = 0; J < lattice_size; ++J)
            for (int K = 0; K < lattice_size; ++K) {
                long long v[4];
                if (!weighted_node(fine_cells, I, J, K, 4, 16, v)) {
                    const long long* from = &coarse[static_cast<size_t>((((I / 4) * 5 + J / 4) * 5 + K / 4) * c)];
                    std::copy(from, from + c, v);
                }
                short* node = nodes + ((I * lattice_size + J) * lattice_size + K) * c;
                for (int h = 0; h < c; ++h)
                    node[h] = to_short(v[h]);
            }

    if (!gained)
        repair();
}

// Keeps every output channel from falling when an input level rises by a
// cell, in two passes over the colour components.
void WarpGrid::repair()
{
    const int c = no_components;
    auto at = [this, c](int i, int j, int k) { return nodes + ((i * lattice_size + j) * lattice_size + k) * c; };
    auto visit = [&](auto&& compare) {
        return [&, compare](int s) {
            for (int m = 0; m <= s; ++m)
                for (int n = 0; n <= s; ++n) {
                    compare(at(m, n, s), at(m, n, s + 1));
                    compare(at(m, n, s), at(m + 1, n, s + 1));
                    compare(at(m, n, s), at(m, n + 1, s + 1));
                    compare(at(m, n, s), at(m + 1, n + 1, s + 1));
                    compare(at(m, s, n), at(m, s + 1, n));
                    compare(at(m, s, n), at(m + 1, s + 1, n));
                    compare(at(m, s, n), at(m, s + 1, n + 1));
                    compare(at(m, s, n), at(m + 1, s + 1, n + 1));
                    compare(at(s, m, n), at(s + 1, m, n));
                    compare(at(s, m, n), at(s + 1, m + 1, n));
                    compare(at(s, m, n), at(s + 1, m, n + 1));
                    compare(at(s, m, n), at(s + 1, m + 1, n + 1));
                }
        };
    };
    auto lower_node = visit([](short* node, short* nb) {
        for (int h = 0; h < 3; ++h)
            if (nb[h] + 16 < node[h])
                node[h] = static_cast<short>((node[h] + nb[h] + 16) / 2);
    });
    auto raise_neighbour = visit([](short* node, short* nb) {
        for (int h = 0; h < 3; ++h)
            if (nb[h] < node[h] - 16)
                nb[h] = static_cast<short>(node[h] - 16);
    });
    for (int s = lattice_size - 2; s >= 0; --s)
        lower_node(s);
    for (int s = 0; s <= lattice_size - 2; ++s)
        raise_neighbour(s);
}
