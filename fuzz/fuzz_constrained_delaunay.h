// Builds a constrained Delaunay triangulation from arbitrary bytes: four
// corners, then points and constraints, with coordinates on a coarse grid
// (so that coincident, collinear and cocircular cases are common) or, after
// a marker byte, raw doubles (NaN, infinities, huge values). After every
// insertion each triangle must have three distinct indices below the point
// count. Shared by the libFuzzer harness and the regression test over its
// corpus; a violation aborts, an endless walk trips libFuzzer's -timeout.
#pragma once

#include "HLXVisionLib/Graphs/VConstrainedDelaunay.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace fuzz_cd_detail {

struct Reader {
    const uint8_t* data;
    size_t size;
    size_t pos = 0;

    bool more() const { return pos < size; }
    uint8_t byte() { return pos < size ? data[pos++] : 0; }
    double coordinate()
    {
        const uint8_t b = byte();
        if (b >= 250) {
            // The next eight bytes, least significant first, as the bits
            // of a double.
            uint64_t bits = 0;
            for (int k = 0; k < 8; ++k)
                bits |= static_cast<uint64_t>(byte()) << (8 * k);
            double v = 0.0;
            std::memcpy(&v, &bits, sizeof v);
            return v;
        }
        return b / 8.0;
    }
    HLXVisionLib::VPoint2D point()
    {
        const double x = coordinate();
        const double y = coordinate();
        return HLXVisionLib::VPoint2D(x, y);
    }
};

inline void check(HLXVisionLib::VConstrainedDelaunay& cd)
{
    const int n = cd.inq_no_points();
    for (const HLXVisionLib::VMeshTriangle& t : cd.inq_all_triangles()) {
        if (t.i0 < 0 || t.i1 < 0 || t.i2 < 0 || t.i0 >= n || t.i1 >= n || t.i2 >= n)
            std::abort();
        if (t.i0 == t.i1 || t.i1 == t.i2 || t.i0 == t.i2)
            std::abort();
    }
}

}  // namespace fuzz_cd_detail

inline void fuzz_constrained_delaunay_one(const uint8_t* data, size_t size)
{
    fuzz_cd_detail::Reader r{data, size};
    const HLXVisionLib::VPoint2D a = r.point(), b = r.point(), c = r.point(), d = r.point();
    HLXVisionLib::VConstrainedDelaunay cd(a, b, c, d);
    fuzz_cd_detail::check(cd);
    for (int op = 0; op < 400 && r.more(); ++op) {
        if (r.byte() & 1) {
            const HLXVisionLib::VPoint2D p = r.point(), q = r.point();
            cd.insert_edge(p, q);
        } else {
            cd.insert_point(r.point());
        }
        fuzz_cd_detail::check(cd);
    }
}
