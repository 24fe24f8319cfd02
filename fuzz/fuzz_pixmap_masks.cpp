// Run-length mask operations, the opaque box, the similarity test, point
// markers, scaled addition and soft discs on small pixel maps of any format,
// with arbitrary masks (negative runs, masks longer or shorter than the map),
// sample vectors of any size, sample counts, rectangles and offsets. Nothing
// may read or write outside a map or a vector.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "ZLibrary/Core/ZProgramErrorOutput.h"
#include "ZLibrary/Core/ZUString.h"
#include "ZLibrary/Geometry/ZIntRect.h"
#include "ZLibrary/Geometry/ZIntVector.h"
#include "ZLibrary/Geometry/ZRunLengthMask.h"
#include "ZLibrary/Geometry/ZShortVectorN.h"
#include "ZLibrary/Image/Z8_Pixel_tag.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"

namespace {

// Drops each warning sent to it, so inputs full of odd masks and sizes write nothing through this
// sink.
class QuietSink : public ZProgramErrorOutput
{
public:
    int warn_impl(const ZUString&, const char*, int) override { return 0; }
};

// A cursor over the fuzz input, which it does not own. p and n move together, so p + n stays at
// the end of the input.
struct Reader
{
    const std::uint8_t* p;
    std::size_t n;
    template <class T> T take()
    {
        // A value that does not fit in the remaining bytes comes back as zero and consumes
        // nothing: with 3 bytes left an int reads as 0, yet three single bytes can still be taken.
        T v{};
        if (n >= sizeof(T)) {
            // Copied rather than cast, since p may have any alignment.
            std::memcpy(&v, p, sizeof(T));
            p += sizeof(T);
            n -= sizeof(T);
        }
        return v;
    }
    // Small values most of the time, anything now and then.
    int coord()
    {
        // Values of k below 200 give -8 to 31, for example 47 gives -1; the rest take a further
        // int of any size. Exhausted input gives -8.
        const std::uint8_t k = take<std::uint8_t>();
        if (k < 200)
            return int(k % 40) - 8;
        return take<int>();
    }
    ZIntRect rect()
    {
        ZIntRect r(ZIntVector2(coord(), coord()), ZIntVector2(coord(), coord()));
        // Exhausted input reads as 0 here, so a rectangle taken past the end is null.
        if (take<std::uint8_t>() % 16 == 0)
            r.set_null();
        return r;
    }
};

zpixelformat_t format_of(std::uint8_t b)
{
    // Mostly the two colour formats the mask operations serve.
    static const zpixelformat_t common[] = {zpf_bgra8, zpf_bgra8, zpf_bgra16, zpf_y8, zpf_y16};
    if (b < 200)
        return common[b % 5];
    return zpixelformat_t(b % 10);
}

// An owned map, or a wrap with a wider stride over `storage`.
void make_map(Reader& in, ZGeneralPixelMap& m, std::vector<unsigned char>& storage)
{
    // Width and height run from 0 to 23, so empty maps occur too.
    const int w = in.take<std::uint8_t>() % 24;
    const int h = in.take<std::uint8_t>() % 24;
    const zpixelformat_t f = format_of(in.take<std::uint8_t>());
    const int bpp = ZGeneralPixelMap::inq_bytes_per_pixel(f);
    const int extra = in.take<std::uint8_t>() % 9;
    // Five pixels of 4 bytes with extra 3 put the rows 23 bytes apart, so later rows start
    // unaligned.
    const int bpr = w * bpp + extra;
    storage.assign(std::size_t(bpr) * std::size_t(h), 0);
    for (std::size_t i = 0; i < storage.size(); ++i)
        storage[i] = in.take<std::uint8_t>();
    if (extra == 0) {
        // The map has its own row spacing, hence the copy row by row.
        m.init(w, h, f);
        for (int y = 0; y < h && w * bpp > 0; ++y)
            std::memcpy(m.inq_row(y), storage.data() + std::size_t(y) * std::size_t(bpr),
                        std::size_t(w * bpp));
    } else {
        // The map uses the bytes of storage in place, so storage must outlive it and must not be
        // resized.
        m.wrap(w, h, storage.data(), bpr, f, false);
    }
}

ZRunLengthMask make_mask(Reader& in)
{
    const int k = in.take<std::uint8_t>() % 12;
    ZShortVectorN runs(k);
    for (int i = 0; i < k; ++i) {
        const std::uint8_t b = in.take<std::uint8_t>();
        // Mostly runs of 0 to 39, which can exceed the widest row of 23; otherwise any short,
        // negative ones included.
        runs[i] = b < 230 ? short(b % 40) : in.take<short>();
    }
    return ZRunLengthMask(runs);
}

}  // namespace

// No result is compared here: a fault shows only as a crash or a sanitizer report.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static QuietSink sink;
    ZProgramErrorOutput::set_output(&sink);
    Reader in{data, size};

    // Declared before the maps so that they are destroyed after them, as a wrapped map points into
    // its vector.
    std::vector<unsigned char> s1, s2;
    ZGeneralPixelMap a, b;
    make_map(in, a, s1);
    make_map(in, b, s2);

    const int ops = in.take<std::uint8_t>() % 8 + 1;
    // Each operation works on the maps as the earlier ones left them.
    for (int i = 0; i < ops && in.n > 0; ++i) {
        switch (in.take<std::uint8_t>() % 12) {
        case 0: {
            ZRunLengthMask mask;
            a.get_composite_mask(&mask);
            ZRunLengthMask small = make_mask(in);
            a.find_ntp_mask(&small);
            a.find_ntp_mask(nullptr);
            break;
        }
        case 1: {
            ZRunLengthMask mask = make_mask(in);
            a.mask_composite(&b, mask);
            break;
        }
        case 2: {
            ZRunLengthMask mask = make_mask(in);
            a.mask_composite_rect(&b, mask, in.rect(), ZIntVector2(in.coord(), in.coord()));
            break;
        }
        case 3: {
            ZRunLengthMask mask = make_mask(in);
            a.mask_composite_rect16(&b, mask, in.rect(), ZIntVector2(in.coord(), in.coord()));
            a.mask_composite_offset(&b, mask, ZIntVector2(in.coord(), in.coord()));
            break;
        }
        case 4: {
            ZRunLengthMask mask = make_mask(in);
            const int n = int(in.take<std::uint8_t>() % 7) - 1;
            ZShortVectorN samples;
            a.copy_samples_from_image(&samples, n, mask);
            // An odd byte resizes the vector to 0 to 255 entries, so the copy back meets a size
            // unrelated to n and the mask.
            if (in.take<std::uint8_t>() & 1)
                samples.set_size(in.take<std::uint8_t>());
            a.copy_samples_to_image(samples, n, mask);
            break;
        }
        case 5:
            a.inq_opaque_box(double(in.take<std::int8_t>()) / 64.0);
            break;
        case 6:
            a.is_similar(b, double(in.take<std::int8_t>()) / 100.0);
            break;
        case 7:
            a.add_scaled(&b, in.take<std::uint8_t>() < 128 ? in.take<std::int16_t>() : in.take<int>());
            break;
        case 8: {
            const int k = in.take<std::uint8_t>() % 9;
            ZIntVector pts(k);
            // Unsigned arithmetic lets a huge coordinate wrap instead of overflowing a signed int;
            // coordinate 3 with byte 128 gives 896.
            for (int j = 0; j < k; ++j)
                pts[j] = static_cast<int>(static_cast<unsigned int>(in.coord()) * 256u + in.take<std::uint8_t>());
            const std::uint8_t sz = in.take<std::uint8_t>();
            a.draw_points(pts, Z8_Pixel_tag(1, 2, 3, in.take<std::uint8_t>()),
                          sz < 240 ? int(sz % 12) - 2 : in.take<int>());
            break;
        }
        case 9:
            a.soft_circle8(in.take<std::uint8_t>(), in.rect());
            break;
        case 10:
            a.soft_circle16(in.take<std::uint16_t>(), in.rect());
            break;
        // Only 11 lands here; the roles swap, so b is changed too.
        default: {
            ZRunLengthMask mask = make_mask(in);
            b.mask_composite(&a, mask);
            break;
        }
        }
    }
    ZProgramErrorOutput::set_output(nullptr);
    return 0;
}
