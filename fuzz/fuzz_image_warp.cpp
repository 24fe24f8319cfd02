// Fuzz harness for the triangle-mesh warp and the pyramid: arbitrary formats,
// sizes, flags, clip rectangles, point positions (also far outside and at
// the fixed-point limits) and triangle indices (also missing points). The
// destination lies inside a guarded buffer; any byte written outside it
// traps, as does any out-of-bounds read under the sanitizers.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "ZLibrary/Core/ZProgramErrorOutput.h"
#include "ZLibrary/Geometry/ZIntRect.h"
#include "ZLibrary/Geometry/ZIntVector.h"
#include "ZLibrary/Geometry/ZTransform2.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "ZLibrary/Image/ZMipMap.h"

namespace {

struct Input
{
    const uint8_t* p;
    size_t n;
    uint8_t byte() { return n ? (--n, *p++) : 0; }
    int32_t word()
    {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v = (v << 8) | byte();
        return int32_t(v);
    }
};

// Warnings are expected; keep the output quiet.
class Quiet : public ZProgramErrorOutput
{
public:
    int warn_impl(const ZUString&, const char*, int) override { return 0; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Quiet quiet;
    ZProgramErrorOutput::set_output(&quiet);
    Input in{data, size};

    const zpixelformat_t df = zpixelformat_t(in.byte() % 10);
    const zpixelformat_t sf = (in.byte() & 1) ? df : zpixelformat_t(in.byte() % 10);
    const int dw = in.byte() % 33, dh = in.byte() % 33;
    const int sw = in.byte() % 40, sh = in.byte() % 40;
    const int flags = in.byte() & 31;
    const uint8_t mode = in.byte();

    // Destination inside a guarded buffer with a wider stride.
    const int bpp = ZGeneralPixelMap::inq_bytes_per_pixel(df);
    const int stride = dw * bpp + 5;
    const size_t guard = 64;
    std::vector<uint8_t> buf(guard * 2 + size_t(stride) * size_t(dh), 0xA5);
    ZGeneralPixelMap dst;
    dst.wrap(dw, dh, buf.data() + guard, stride, df, false);
    dst.set_flags(flags);

    ZGeneralPixelMap src(sw, sh, sf);
    for (int y = 0; y < sh; ++y)
        for (int x = 0; x < src.inq_row_bytes(); ++x)
            src.inq_row(y)[x] = uint8_t(x * 31 + y * 17);
    ZMipMap mip(&src, (mode & 1) != 0, false);
    if (mode & 2)
        mip.ensure_all_levels();

    const int np = in.byte() % 12;
    ZIntVector sp(2 * np), dp(2 * np);
    for (int i = 0; i < 2 * np; ++i) {
        const uint8_t kind = in.byte();
        // Mostly positions near the maps, sometimes anything at all.
        sp[i] = (kind & 1) ? in.word() : int(int8_t(in.byte())) * 96;
        dp[i] = (kind & 2) ? in.word() : int(int8_t(in.byte())) * 96;
    }
    const int nt = in.byte() % 40;
    ZIntVector tri(nt);
    for (int i = 0; i < nt; ++i)
        tri[i] = int(int8_t(in.byte()));

    if (mode & 4) {
        ZIntRect clip(ZIntVector2(int(int8_t(in.byte())), int(int8_t(in.byte()))),
                      ZIntVector2(int(int8_t(in.byte())), int(int8_t(in.byte()))));
        dst.warp(&mip, sp, dp, tri, clip);
    } else {
        dst.warp(&mip, sp, dp, tri, ZGeneralPixelMap::zwinding_t(mode >> 6));
    }
    if (mode & 8) {
        const double a = double(int8_t(in.byte())) / 16.0;
        const double s = double(in.byte()) / 32.0;
        dst.copy(&mip, ZTransform2(ZVector2(double(int8_t(in.byte())), double(int8_t(in.byte()))), a, s));
    }
    if (mode & 16) {
        mip.update(ZIntRect(ZIntVector2(int(int8_t(in.byte())), int(int8_t(in.byte()))),
                            ZIntVector2(int(int8_t(in.byte())), int(int8_t(in.byte())))));
        mip.ensure_one_by_one_level();
        mip.inq_pixmap(in.byte() % 12);
    }

    // Nothing outside the destination's pixels may change.
    for (size_t i = 0; i < guard; ++i)
        if (buf[i] != 0xA5 || buf[buf.size() - 1 - i] != 0xA5)
            __builtin_trap();
    for (int y = 0; y < dh; ++y)
        for (int x = dw * bpp; x < stride; ++x)
            if (buf[guard + size_t(y) * size_t(stride) + size_t(x)] != 0xA5)
                __builtin_trap();
    ZProgramErrorOutput::set_output(nullptr);
    return 0;
}
