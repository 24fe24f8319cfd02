// Fuzzes the colour code with arbitrary bytes: the first bytes choose map
// formats, sizes, rectangles and offsets for the HSV region conversions and
// the QImage copies and wraps (which must stay inside both maps and images
// whatever they are given); the rest is taken as an ICC profile for the
// profile converter, which must fail cleanly on bytes LittleCMS refuses.
#include "ZLibrary/Core/ZData.h"
#include "ZLibrary/Core/ZProgramErrorOutput.h"
#include "ZLibrary/Core/ZUString.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "ZLibrary/Image/ZICC.h"
#include "ZLibrary/Image/ZICCColorConvert.h"
#include "ZLibrary/Image/ZPixelMapHSVConverter.h"
#include "ZLibrary/Image/ZQImageFuncs.h"
#include "ZLibrary/Image/ZRGBColour.h"

#include <QImage>
#include <QRect>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// Returning 0 without printing swallows the warnings that malformed input would otherwise raise on
// run after run.
class QuietErrors : public ZProgramErrorOutput
{
public:
    int warn_impl(const ZUString&, const char*, int) override { return 0; }
};

// Hands out the input one byte at a time. Once it is used up, next() yields 0 instead of failing,
// so a short input still runs every step, and m_pos never passes m_n.
class Bytes
{
public:
    Bytes(const uint8_t* d, size_t n) : m_d(d), m_n(n) {}
    // A modulo of 0 returns the raw byte, 0 to 255; a positive one gives 0 to modulo - 1.
    int next(int modulo)
    {
        int v = m_pos < m_n ? m_d[m_pos++] : 0;
        return modulo > 0 ? v % modulo : v;
    }
    // Ranges from -24 to 39: byte 10 gives -14, and an exhausted input gives -24.
    int signed_small() { return next(64) - 24; }
    const uint8_t* rest() const { return m_d + m_pos; }
    size_t rest_size() const { return m_pos < m_n ? m_n - m_pos : 0; }

private:
    const uint8_t* m_d;
    size_t m_n;
    size_t m_pos = 0;
};

// make_map picks with next(10), so that number must change with the length of this table.
const zpixelformat_t k_formats[] = {zpf_y8, zpf_y16, zpf_rgb16, zpf_bgra8, zpf_bgra16,
                                    zpf_bgrx8, zpf_yf, zpf_yd, zpf_bgraf, zpf_bgrad};

// Sides run from 0 to 16, so empty maps occur too. Filling takes one input byte per row byte, so a
// large first map can use up the input and leave the second as an empty zpf_y8.
ZGeneralPixelMap make_map(Bytes& b)
{
    zpixelformat_t f = k_formats[b.next(10)];
    int w = b.next(17), h = b.next(17);
    ZGeneralPixelMap m(w, h, f);
    if (!m.inq_is_empty())
        for (int y = 0; y < h; ++y)
            for (int i = 0; i < m.inq_row_bytes(); ++i)
                m.inq_row(y)[i] = static_cast<unsigned char>(b.next(0) * 37 + i);
    return m;
}

// The second corner is the first plus an offset that may be negative, so rectangles can be
// inverted, empty or outside the map.
ZIntRect make_rect(Bytes& b)
{
    int x0 = b.signed_small(), y0 = b.signed_small();
    return ZIntRect(ZIntVector2(x0, y0), ZIntVector2(x0 + b.signed_small(), y0 + b.signed_small()));
}

const QImage::Format k_qformats[] = {QImage::Format_RGB32, QImage::Format_ARGB32,
                                     QImage::Format_Alpha8, QImage::Format_Grayscale8,
                                     QImage::Format_Indexed8, QImage::Format_RGB888};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Static because set_output receives its address and the object must outlive this call.
    static QuietErrors quiet;
    ZProgramErrorOutput::set_output(&quiet);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Bytes b(data, size);

    // HSV region conversions between any two maps
    ZGeneralPixelMap src = make_map(b), dst = make_map(b);
    ZIntRect r = make_rect(b);
    ZIntVector2 at(b.signed_small(), b.signed_small());
    switch (b.next(3)) {
    case 0: ZPixelMapHSVConverter::rgb_to_hsv(&src, &dst, r, at); break;
    case 1: ZPixelMapHSVConverter::rgb_to_v(&src, &dst, r, at); break;
    default: ZPixelMapHSVConverter::hsv_to_rgb(&src, &dst, r, at); break;
    }
    int h, s, v;
    ZPixelMapHSVConverter::rgb_to_hsv(b.next(0), b.next(0), b.next(0), h, s, v);

    // QImage copies and wraps
    QImage img(b.next(17), b.next(17), k_qformats[b.next(6)]);
    // A zero side makes a null QImage; otherwise the pixels start uninitialised, and filling them
    // keeps runs repeatable.
    if (!img.isNull())
        img.fill(0);
    ZQImageFuncs::copy(src, img, make_rect(b));
    // The third argument spans -0.5 to 2.05, going beyond 0 to 1 at both ends.
    ZQImageFuncs::copyAlpha(src, img, b.next(0) / 100.0 - 0.5, b.next(2) == 1, make_rect(b));
    ZQImageFuncs::make_compatible(dst, img);
    QImage q = ZQImageFuncs::toQImage(src);
    QImage nf = ZQImageFuncs::toQImageNoFlip(src, b.next(2) == 1);
    QRect qr(b.signed_small(), b.signed_small(), b.signed_small(), b.signed_small());
    ZGeneralPixelMap wrap = ZQImageFuncs::wrap(img, qr);
    // Writing every row in full exposes a wrap that reaches outside the image.
    if (!wrap.inq_is_empty())
        for (int y = 0; y < wrap.inq_height(); ++y)
            std::memset(wrap.inq_row(y), 0x5A, size_t(wrap.inq_row_bytes()));

    // the rest as a profile
    ZICC profile(ZData(b.rest(), int(b.rest_size())));
    ZICCColorConvert c;
    c.set(profile, ZICC());
    // The 256 bytes hold 64 four-byte pixels, and also the 8 triples of doubles used last (8 * 3 *
    // 8 = 192).
    std::vector<unsigned char> px(64 * 4, 0x80);
    c.convert_bgra8(px.data(), 64);
    c.convert_rgb8(px.data(), 64);
    ZRGBColour col(0.2, 0.4, 0.6);
    c.convert(col);
    c.set_convert_from_srgb(profile);
    c.convert_rgb_dbl(reinterpret_cast<double*>(px.data()), 8);
    return 0;
}
