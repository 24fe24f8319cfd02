// Integer rectangle operations and mesh warping on arbitrary values:
// extreme coordinates, NaN and infinite mesh points, triangle indices out of
// range, point sets of different sizes. Nothing may read out of bounds or
// overflow.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "ZLibrary/Core/ZProgramErrorOutput.h"
#include "ZLibrary/Core/ZUString.h"
#include "ZLibrary/Geometry/ZIntRect.h"
#include "ZLibrary/Geometry/ZIntVector.h"
#include "ZLibrary/Geometry/ZRect.h"
#include "ZLibrary/Geometry/ZVector.h"
#include "ZLibrary/Geometry/ZWarpGeometry.h"

namespace {

class QuietSink : public ZProgramErrorOutput
{
public:
    int warn_impl(const ZUString&, const char*, int) override { return 0; }
};

struct Reader
{
    const std::uint8_t* p;
    std::size_t n;
    // When fewer than sizeof(T) bytes remain, the result is zero and nothing is consumed, so a
    // later, smaller take can still use them: with 3 bytes left an int reads as 0, but the next
    // byte-sized take gets real data. The copy through memcpy allows any alignment of p.
    template <class T>
    T take()
    {
        T v{};
        if (n >= sizeof(T))
        {
            std::memcpy(&v, p, sizeof(T));
            p += sizeof(T);
            n -= sizeof(T);
        }
        return v;
    }
    // The coordinates are unrestricted, so the second point may lie before the first.
    ZIntRect rect()
    {
        ZIntRect r(ZIntVector2(take<int>(), take<int>()), ZIntVector2(take<int>(), take<int>()));
        if (take<std::uint8_t>() & 1)
            r.set_null();
        return r;
    }
};

// No result is compared; the operations only have to finish. Resetting c to a starts the next
// chain from the raw values again.
void rect_ops(Reader& in)
{
    ZIntRect a = in.rect();
    ZIntRect const b = in.rect();
    int const k = in.take<int>();
    ZIntRect out[4];
    a.get_subtraction(b, out);
    ZIntRect c = a;
    c.extend_if_possible(b);
    c = a.get_union(b);
    c.set_intersection(b);
    c = a;
    c.add_border(k);
    c.scale(in.take<double>());
    c = a;
    c.scale_down_by_power_of_two_roundout(k, b);
    c.scale_up_by_power_of_two(k, b);
    c.scale_down_by_power_of_two(k);
    // The mask keeps the first argument in 0 to 3 even for negative k; -1 gives 3.
    c.rotate(k & 3, in.take<int>(), in.take<int>());
    c.mirror_x(k);
    c.mirror_y(k);
    c.normalise();
    (void)c.inq_size();
    // A braced list is evaluated left to right, so the doubles are taken in a fixed order. They
    // may be NaN or infinite when rounded to integers.
    double const d[4] = {in.take<double>(), in.take<double>(), in.take<double>(), in.take<double>()};
    ZRect const r(ZVector2(d[0], d[1]), ZVector2(d[2], d[3]));
    (void)ZIntRect::roundout(r);
    (void)ZIntRect::roundin(r);
    (void)ZIntRect::roundoff(r);
}

void mesh_ops(Reader& in)
{
    // The three counts are independent, so from and to can differ in length and ni need not be a
    // multiple of three.
    int const nf = in.take<std::uint8_t>() % 24;
    int const nt = in.take<std::uint8_t>() % 24;
    int const ni = in.take<std::uint8_t>() % 40;
    ZVector from(nf), to(nt);
    for (int i = 0; i < nf; ++i)
        from[i] = in.take<double>();
    for (int i = 0; i < nt; ++i)
        to[i] = in.take<double>();
    ZIntVector tris(ni);
    for (int i = 0; i < ni; ++i)
    {
        std::uint8_t const sel = in.take<std::uint8_t>();
        // A selector below 0x80 gives a small index, 29 giving 5, so that some triangles can be
        // usable; the others take any int.
        tris[i] = (sel & 0x80) ? in.take<int>() : sel % 12;
    }
    ZVector2 const p(in.take<double>(), in.take<double>());
    ZIntVector2 const off(in.take<int>(), in.take<int>());
    ZIntRect const region = in.rect();
    (void)ZWarpGeometry::warp_point(p, from, to, tris);
    (void)ZWarpGeometry::warp_point(p, from, to, tris, off, region);
    // The last argument of the first warp_rect call ranges from -1 to 6.
    ZIntRect const r = in.rect();
    (void)ZWarpGeometry::warp_rect(r, from, to, tris, in.take<std::uint8_t>() % 8 - 1);
    (void)ZWarpGeometry::warp_rect(r, from, to, tris, off, region);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static QuietSink sink;
    ZProgramErrorOutput::set_output(&sink);
    // Empty input needs no test: take returns zeros, which leads to mesh_ops with empty arrays.
    Reader in{data, size};
    if (in.take<std::uint8_t>() & 1)
        rect_ops(in);
    else
        mesh_ops(in);
    ZProgramErrorOutput::set_output(nullptr);
    return 0;
}
