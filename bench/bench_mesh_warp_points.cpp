// Mesh warping of a point vector: 1,000 points through a 2,000-triangle mesh
// (a regular grid of 1,000 cells, two triangles each, with jittered
// destination vertices). A baseline for the linear triangle search.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "ZLibrary/Geometry/ZIntVector.h"
#include "ZLibrary/Geometry/ZVector.h"
#include "ZLibrary/Geometry/ZWarpGeometry.h"

namespace {

// Small deterministic generator, so every run warps the same data.
struct Lcg
{
    std::uint64_t s = 0x9E3779B97F4A7C15ull;
    double next()  // [0, 1)
    {
        s = s * 6364136223846793005ull + 1442695040888963407ull;
        // The top 53 bits fit a double exactly, and scaling by 2^-53 keeps the result below 1.
        return double(s >> 11) * (1.0 / 9007199254740992.0);
    }
};

struct Mesh
{
    ZVector from;
    ZVector to;
    ZIntVector tris;
    ZVector points;
};

Mesh make_mesh()
{
    int const cols = 40, rows = 25;  // 1,000 cells, 2,000 triangles
    int const nx = cols + 1, ny = rows + 1;
    Mesh m;
    // Two coordinates per vertex: 41 * 26 = 1,066 vertices, so 2,132 values.
    m.from = ZVector(2 * nx * ny);
    m.to = ZVector(2 * nx * ny);
    Lcg rng;
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i)
        {
            int const k = j * nx + i;
            m.from.set_point(k, ZVector2(10.0 * i, 10.0 * j));
            // Each coordinate moves by at most 1.5 against a spacing of 10, so no triangle flips
            // or collapses.
            m.to.set_point(k, ZVector2(10.0 * i + 3.0 * (rng.next() - 0.5),
                                       10.0 * j + 3.0 * (rng.next() - 0.5)));
        }
    m.tris = ZIntVector(6 * cols * rows);
    int t = 0;
    for (int j = 0; j < rows; ++j)
        for (int i = 0; i < cols; ++i)
        {
            // The corners of one cell, split along the diagonal a-d. The first cell has a = 0, b =
            // 1, c = 41, d = 42, giving triangles (0, 1, 42) and (0, 42, 41); the last has d =
            // 1,065, the final vertex.
            int const a = j * nx + i, b = a + 1, c = a + nx, d = c + 1;
            m.tris[t++] = a; m.tris[t++] = b; m.tris[t++] = d;
            m.tris[t++] = a; m.tris[t++] = d; m.tris[t++] = c;
        }
    m.points = ZVector(2 * 1000);
    // The range 400 by 250 is the extent of the undistorted grid, so every point falls inside the
    // source mesh.
    for (int p = 0; p < 1000; ++p)
        m.points.set_point(p, ZVector2(400.0 * rng.next(), 250.0 * rng.next()));
    return m;
}

void BM_MeshWarpPoints(benchmark::State& state)
{
    Mesh const m = make_mesh();
    // Sized once before timing and overwritten by each iteration.
    ZVector out(m.points.inq_size());
    for (auto _ : state)
    {
        for (int p = 0; p < m.points.no_points(); ++p)
            out.set_point(p, ZWarpGeometry::warp_point(m.points.inq_point(p), m.from, m.to, m.tris));
        benchmark::DoNotOptimize(out.inq_data());
        // Together with the escaped data pointer, this makes the compiler treat the stored points
        // as read, so the writes cannot be dropped.
        benchmark::ClobberMemory();
    }
    // An item is one warped point, so the rate is points per second.
    state.SetItemsProcessed(state.iterations() * m.points.no_points());
}

BENCHMARK(BM_MeshWarpPoints)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
