// Pixel values (8-bit, 16-bit, double) and ZRGBColour.
#include "ZLibrary/Image/Z16_Pixel_tag.h"
#include "ZLibrary/Image/Z8_Pixel_tag.h"
#include "ZLibrary/Image/ZF_Pixel.h"
#include "ZLibrary/Image/ZRGBColour.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

#include <gtest/gtest.h>

#include "ZLibrary/Core/ZData.h"
#include "ZLibrary/Core/ZException.h"
#include "ZLibrary/Core/ZKVD.h"
#include "ZLibrary/Core/ZKVDReader.h"
#include "ZLibrary/Core/ZKVDWriter.h"
#include "ZLibrary/Core/ZKVFloat.h"
#include "ZLibrary/Core/ZKVInteger.h"
#include "ZLibrary/Core/ZRMemory.h"
#include "ZLibrary/Core/ZWMemory.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "tests/ZLibrary/Image/ImageTestSupport.h"

namespace {

// Colours come first as expected, then as found. ZRGBColour holds floats while the expected values
// are doubles, so the default tolerance absorbs the narrowing: 0.1f is about 1.5e-9 away from 0.1.
// A tolerance of 0 demands an exact match.
void expect_colour(ZRGBColour const& c, double r, double g, double b, double a, double tol = 1e-6)
{
    EXPECT_NEAR(r, c.red, tol);
    EXPECT_NEAR(g, c.green, tol);
    EXPECT_NEAR(b, c.blue, tol);
    EXPECT_NEAR(a, c.alpha, tol);
}

}  // namespace

// ---- Z8_Pixel_tag and Z16_Pixel_tag --------------------------------------------

TEST(Z8_Pixel_tag, MemoryOrderIsBlueGreenRedAlpha)
{
    // Three different values make a swapped component visible. The constructor without alpha fills
    // in 255, the opaque value.
    Z8_Pixel_tag p(10, 20, 30);
    unsigned char bytes[4];
    std::memcpy(bytes, &p, 4);
    EXPECT_EQ(30, bytes[0]);
    EXPECT_EQ(20, bytes[1]);
    EXPECT_EQ(10, bytes[2]);
    EXPECT_EQ(255, bytes[3]);
    EXPECT_EQ(4u, sizeof(Z8_Pixel_tag));
    // It reads a zpf_bgra8 pixel of a map as it lies.
    ZGeneralPixelMap m = imgtest::make_map(zpf_bgra8, imgtest::Pic{{imgtest::Px{1, 2, 3, 4}}});
    // Px lists its components in memory order, so the bytes 1, 2, 3, 4 mean blue 1, green 2, red 3
    // and alpha 4. The copy works only while the type has that layout and no padding.
    Z8_Pixel_tag q;
    std::memcpy(&q, m.data, 4);
    EXPECT_EQ(Z8_Pixel_tag(3, 2, 1, 4), q);
}

TEST(Z16_Pixel_tag, MemoryOrderIsBlueGreenRedAlpha)
{
    // The order holds for whole 16-bit words, not for single bytes. The alpha left out becomes
    // 65535, the full value at this depth.
    Z16_Pixel_tag p(0x1111, 0x2222, 0x3333);
    uint16_t w[4];
    std::memcpy(w, &p, 8);
    EXPECT_EQ(0x3333, w[0]);
    EXPECT_EQ(0x2222, w[1]);
    EXPECT_EQ(0x1111, w[2]);
    EXPECT_EQ(65535, w[3]);
    EXPECT_EQ(8u, sizeof(Z16_Pixel_tag));
}

TEST(Z8_Pixel_tag, ConstructionSetAndComparison)
{
    // A default pixel is transparent, with alpha 0, whereas one built from three components is
    // opaque.
    Z8_Pixel_tag z;
    EXPECT_EQ(0, z.red);
    EXPECT_EQ(0, z.alpha);
    Z8_Pixel_tag p(1, 2, 3, 4);
    EXPECT_EQ(1, p.red);
    EXPECT_EQ(2, p.green);
    EXPECT_EQ(3, p.blue);
    EXPECT_EQ(4, p.alpha);
    Z8_Pixel_tag q;
    // Setting three components also overwrites alpha: it goes from 0 to 255 here, which is why q
    // still differs from p with its alpha 4.
    q.set(1, 2, 3);
    EXPECT_EQ(255, q.alpha);
    EXPECT_NE(p, q);
    q.set(1, 2, 3, 4);
    EXPECT_EQ(p, q);
    // Flipping the lowest bit of one byte at a time shows that equality looks at all four
    // components, alpha included.
    for (int i = 0; i < 4; ++i) {
        Z8_Pixel_tag r(p);
        reinterpret_cast<uint8_t*>(&r)[i] ^= 1;
        EXPECT_NE(p, r) << i;
        EXPECT_FALSE(p == r) << i;
    }
    Z8_Pixel_tag c;
    c.set(p);
    EXPECT_EQ(p, c);

    Z16_Pixel_tag s;
    s.set(7, 8, 9);
    EXPECT_EQ(65535, s.alpha);
    s.set(7, 8, 9, 10);
    EXPECT_EQ(Z16_Pixel_tag(7, 8, 9, 10), s);
    Z16_Pixel_tag t;
    t.set(s);
    EXPECT_EQ(s, t);
    t.alpha = 11;
    EXPECT_NE(s, t);
}

TEST(Z8_Pixel_tag, DepthConversions)
{
    // Narrowing keeps the high byte and does not round: 0x00FF gives 0, though 255 / 257 is nearly
    // 1.
    Z16_Pixel_tag w(0x1234, 0xFFFF, 0x00FF, 0x8000);
    Z8_Pixel_tag n = w.to_8();
    EXPECT_EQ(0x12, n.red);
    EXPECT_EQ(0xFF, n.green);
    EXPECT_EQ(0x00, n.blue);
    EXPECT_EQ(0x80, n.alpha);
    // Widening multiplies by 257, which repeats the byte in both halves: 2 becomes 514, or 0x0202.
    // So 255 reaches 65535 exactly, and narrowing afterwards gives back the old value.
    EXPECT_EQ(Z16_Pixel_tag(257, 514, 771, 1028), Z8_Pixel_tag(1, 2, 3, 4).to_16());
    EXPECT_EQ(Z8_Pixel_tag(1, 2, 3, 4), Z8_Pixel_tag(1, 2, 3, 4).to_8());
    EXPECT_EQ(w, w.to_16());
    EXPECT_EQ(Z8_Pixel_tag(9, 8, 7, 6), Z8_Pixel_tag(9, 8, 7, 6).to_16().to_8());
    EXPECT_EQ(200, Z8_Pixel_tag::component_to_8(200));
    EXPECT_EQ(51400, Z8_Pixel_tag::component_to_16(200));
    EXPECT_EQ(0xAB, Z16_Pixel_tag::component_to_8(0xABCD));
    EXPECT_EQ(0xABCD, Z16_Pixel_tag::component_to_16(0xABCD));
}

TEST(Z8_Pixel_tag, Grey)
{
    EXPECT_EQ(255, Z8_Pixel_tag(255, 255, 255, 0).to_grey());
    EXPECT_EQ(65535, Z16_Pixel_tag(65535, 65535, 65535, 0).to_grey());
    // The weights are 0.299, 0.587 and 0.114, and the result is cut, not rounded: 0.587 * 255 =
    // 149.685 gives 149, and 0.299 * 65535 = 19594.965 gives 19594. White must still reach the
    // full value, and alpha has no influence.
    EXPECT_EQ(76, Z8_Pixel_tag(255, 0, 0).to_grey());
    EXPECT_EQ(19594, Z16_Pixel_tag(65535, 0, 0).to_grey());
    EXPECT_EQ(149, Z8_Pixel_tag(0, 255, 0).to_grey());
    EXPECT_EQ(29, Z8_Pixel_tag(0, 0, 255).to_grey());
    EXPECT_EQ(7470, Z16_Pixel_tag(0, 0, 65535).to_grey());
    EXPECT_EQ(0, Z8_Pixel_tag(0, 0, 0, 255).to_grey());
}

// ---- ZF_Pixel -----------------------------------------------------------------

TEST(ZF_Pixel, ConstructionAndOrder)
{
    ZF_Pixel z;
    EXPECT_EQ(0.0, z.red);
    EXPECT_EQ(0.0, z.alpha);
    ZF_Pixel p(0.1, 0.2, 0.3, 0.4);
    EXPECT_EQ(0.1, p.red);
    EXPECT_EQ(0.2, p.green);
    EXPECT_EQ(0.3, p.blue);
    EXPECT_EQ(0.4, p.alpha);
    double d[4];
    std::memcpy(d, &p, sizeof d);
    EXPECT_EQ(0.3, d[0]);  // blue first in memory
    EXPECT_EQ(0.1, d[2]);
    ZF_Pixel q;
    q.set(0.1, 0.2, 0.3, 0.4);
    EXPECT_EQ(p, q);
    ZF_Pixel r;
    r.set(p);
    EXPECT_EQ(p, r);
    EXPECT_EQ(p, p.to_F());
    EXPECT_EQ(0.25, ZF_Pixel::component_to_F(0.25));
}

TEST(ZF_Pixel, EqualityWithinTolerance)
{
    // The limit lies between 0.9e-5 and 1.2e-5 and applies to the absolute difference, so it works
    // in both directions. Such equality does not carry over: two values can each equal a third one
    // and still differ from each other.
    EXPECT_TRUE(ZF_Pixel::inq_components_equal(0.5, 0.5 + 0.9e-5));
    EXPECT_FALSE(ZF_Pixel::inq_components_equal(0.5, 0.5 + 2e-5));
    EXPECT_FALSE(ZF_Pixel::inq_components_equal(0.5, 0.5 + 1.2e-5));
    EXPECT_FALSE(ZF_Pixel::inq_components_equal(0.3 - 1.2e-5, 0.3));
    ZF_Pixel a(0.5, 0.5, 0.5, 0.5);
    // Each component is judged on its own. The four differences add up to 2.8e-5, which is over
    // the limit, yet the pixels are equal.
    ZF_Pixel b(0.5 + 5e-6, 0.5 - 5e-6, 0.5 + 9e-6, 0.5 - 9e-6);
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a != b);
    for (int i = 0; i < 4; ++i) {
        ZF_Pixel c = a;
        reinterpret_cast<double*>(&c)[i] += 2e-5;
        EXPECT_FALSE(a == c) << i;
        EXPECT_TRUE(a != c) << i;
    }
}

TEST(ZF_Pixel, ToEightBits)
{
    // The value is multiplied by 255, 0.5 is added and the fraction is dropped: 0.5 gives 127.5 +
    // 0.5 = 128, and 0.1 gives 25.5 + 0.5 = 26.
    EXPECT_EQ(Z8_Pixel_tag(128, 128, 128, 255), ZF_Pixel(0.5, 0.5, 0.5, 1).to_8());
    EXPECT_EQ(Z8_Pixel_tag(0, 255, 26, 0), ZF_Pixel(0, 1, 0.1, 0).to_8());
    EXPECT_EQ(Z8_Pixel_tag(1, 2, 3, 4), ZF_Pixel(1 / 255.0, 2 / 255.0, 3 / 255.0, 4 / 255.0).to_8());
    // Nothing is clipped here, so 1.2 wraps round to 306 - 256 = 50 instead of stopping at 255. A
    // caller that wants 255 has to clip first.
    EXPECT_EQ(50, ZF_Pixel::component_to_8(1.2));  // 306 keeps its low 8 bits
    EXPECT_EQ(0, ZF_Pixel::component_to_8(0.0));
    EXPECT_EQ(255, ZF_Pixel::component_to_8(1.0));
    // These two lie on either side of the first step: 255 / 512 + 0.5 is about 0.998, while 255 /
    // 510 + 0.5 is 1.
    EXPECT_EQ(0, ZF_Pixel::component_to_8(1.0 / 512.0));   // 0.498 truncates to 0
    EXPECT_EQ(1, ZF_Pixel::component_to_8(1.0 / 510.0));   // exactly 1.0
    // Values no integer holds give 0 instead of an undefined conversion.
    EXPECT_EQ(0, ZF_Pixel::component_to_8(std::numeric_limits<double>::quiet_NaN()));
    EXPECT_EQ(0, ZF_Pixel::component_to_8(1e300));
    EXPECT_EQ(0, ZF_Pixel::component_to_8(-std::numeric_limits<double>::infinity()));
}

TEST(ZF_Pixel, GreyAndColourConversion)
{
    EXPECT_DOUBLE_EQ(0.299, ZF_Pixel(1, 0, 0, 0).to_grey());
    EXPECT_DOUBLE_EQ(0.587, ZF_Pixel(0, 1, 0, 0).to_grey());
    EXPECT_DOUBLE_EQ(0.114, ZF_Pixel(0, 0, 1, 1).to_grey());
    // The weights add up to 1 only within double rounding, hence the small tolerance.
    EXPECT_NEAR(1.0, ZF_Pixel(1, 1, 1, 0).to_grey(), 1e-15);
    // Quarters are exact in float, so this conversion can be compared exactly.
    ZRGBColour c = ZF_Pixel(0.25, 0.5, 0.75, 1.0);
    EXPECT_EQ(ZRGBColour(0.25, 0.5, 0.75, 1.0), c);
    ZF_Pixel back = ZRGBColour(0.1, 0.2, 0.3, 0.4);
    // The components went through float on the way, so red is the double value of 0.1f and not
    // 0.1.
    EXPECT_EQ(double(0.1f), back.red);
    EXPECT_EQ(double(0.2f), back.green);
    EXPECT_EQ(double(0.3f), back.blue);
    EXPECT_EQ(double(0.4f), back.alpha);
}

// ---- ZRGBColour -----------------------------------------------------------------

TEST(ZRGBColour, Constructors)
{
    expect_colour(ZRGBColour(), 0, 0, 0, 0);
    // With one or two arguments the first is a grey for all three colours. The second is then
    // alpha, which is 1 when left out.
    expect_colour(ZRGBColour(0.5), 0.5, 0.5, 0.5, 1);
    expect_colour(ZRGBColour(0.5, 0.25), 0.5, 0.5, 0.5, 0.25);
    expect_colour(ZRGBColour(0.1, 0.2, 0.3), 0.1, 0.2, 0.3, 1);
    expect_colour(ZRGBColour(0.1, 0.2, 0.3, 0.4), 0.1, 0.2, 0.3, 0.4);
    ZRGBColour c(0.1, 0.2, 0.3, 0.4);
    float f[4];
    // This is the reverse of the pixel types, which put blue first, so raw memory cannot be copied
    // between them.
    std::memcpy(f, &c, sizeof f);
    EXPECT_EQ(0.1f, f[0]);  // red first in memory
    EXPECT_EQ(0.4f, f[3]);
    // The colour components are cleared along with alpha, otherwise c would not equal a default
    // colour.
    c.set_transparent();
    EXPECT_EQ(ZRGBColour(), c);
}

TEST(ZRGBColour, ComparisonIsExact)
{
    ZRGBColour a(0.5, 0.5, 0.5, 0.5);
    ZRGBColour b = a;
    EXPECT_TRUE(a == b);
    // The smallest possible float step is enough to make two colours differ, unlike the tolerance
    // that ZF_Pixel allows.
    b.blue = std::nextafter(b.blue, 1.0f);
    EXPECT_FALSE(a == b);
    EXPECT_TRUE(a != b);
    ZRGBColour& self = a;
    a = self;
    EXPECT_EQ(ZRGBColour(0.5, 0.5, 0.5, 0.5), a);
}

TEST(ZRGBColour, Grey)
{
    // The weights are 0.3, 0.6 and 0.1, not those of the pixel types. Only this case needs a
    // tolerance, because 0.4 has no exact float while 0 and 1 do.
    EXPECT_NEAR(0.4, ZRGBColour(0.4).inq_gray(), 1e-7);
    EXPECT_DOUBLE_EQ(0.6, ZRGBColour(0, 1, 0).inq_gray());
    EXPECT_DOUBLE_EQ(0.3, ZRGBColour(1, 0, 0).inq_gray());
    EXPECT_DOUBLE_EQ(0.1, ZRGBColour(0, 0, 1).inq_gray());
}

TEST(ZRGBColour, Interpolation)
{
    ZRGBColour a(0, 0.5, 1, 1), b(1, 0.5, 0, 0);
    expect_colour(a.inq_interpolate_to(b, 0.25), 0.25, 0.5, 0.75, 0.75);
    expect_colour(a.inq_interpolate_to(b, 0), 0, 0.5, 1, 1);
    expect_colour(a.inq_interpolate_to(b, 1), 1, 0.5, 0, 0);
    expect_colour(a, 0, 0.5, 1, 1);  // unchanged
    // This form changes the object itself, while inq_interpolate_to returns a new colour.
    ZRGBColour c = a;
    c.interpolate_to(b, 0.5);
    expect_colour(c, 0.5, 0.5, 0.5, 0.5);
    // The two forms differ in precision only: double then float, or float.
    ZRGBColour d(0.1, 0.2, 0.3, 0.4), e(0.9, 0.7, 0.3, 0.1);
    double t = 1.0 / 3.0;
    ZRGBColour viad = d.inq_interpolate_to(e, t);
    // The difference is taken in float, scaled in double and narrowed only at the end. The other
    // form narrows t first. As both are compared exactly, a reordered calculation may fail in the
    // last bit.
    EXPECT_EQ(float(double(e.red - d.red) * t + double(d.red)), viad.red);
    ZRGBColour viaf = d;
    viaf.interpolate_to(e, t);
    EXPECT_EQ(d.red + float(t) * (e.red - d.red), viaf.red);
}

TEST(ZRGBColour, OverlayWith)
{
    ZRGBColour base(0.2, 0.4, 0.6, 0.8);
    ZRGBColour c = base;
    c.overlay_with(ZRGBColour(1, 1, 1, 0));
    EXPECT_EQ(base, c);
    // So small an alpha counts as none. Blending it would move red 0.2 by about 1e-7, which the
    // exact comparison would notice.
    c.overlay_with(ZRGBColour(1, 1, 1, 1e-7));
    EXPECT_EQ(base, c);
    c.overlay_with(ZRGBColour(0.9, 0.1, 0.3, 1));
    expect_colour(c, 0.9, 0.1, 0.3, 1);
    ZRGBColour black(0, 0, 0, 1);
    black.overlay_with(ZRGBColour(1, 1, 1, 0.5));
    expect_colour(black, 0.5, 0.5, 0.5, 1);
    // Half over half: alpha 0.75, colour weighted 0.5 : 0.25.
    ZRGBColour h(0, 0, 0.6, 0.5);
    h.overlay_with(ZRGBColour(0.9, 0, 0, 0.5));
    // Alpha is 0.5 + 0.5 * 0.5 = 0.75. The weighted colours are divided by it: red 0.9 * 0.5 /
    // 0.75 = 0.6, blue 0.6 * 0.25 / 0.75 = 0.2.
    expect_colour(h, 0.6, 0, 0.2, 0.75);
    // Onto a transparent colour the top is taken as it is.
    ZRGBColour t;
    t.overlay_with(ZRGBColour(0.3, 0.6, 0.9, 0.4));
    expect_colour(t, 0.3, 0.6, 0.9, 0.4);
}

TEST(ZRGBColour, AddAndClipRange)
{
    ZRGBColour a(0.7, 0.7, 0.7, 1);
    // The argument is the object itself, so no component may be changed before it has been read.
    // The sum 1.4 is clipped to 1.
    a.add(a);
    EXPECT_EQ(ZRGBColour(1, 1, 1, 1), a);
    ZRGBColour b(0.2, 0.3, 0.1, 0.25);
    // The sum is clipped at 0 as well: green is 0.3 - 0.5. The constructor lets -0.5 through,
    // since a value clipped there would leave green at 0.3.
    b.add(ZRGBColour(0.1, -0.5, 0.2, 0.25));
    expect_colour(b, 0.3, 0, 0.3, 0.5);
    ZRGBColour c(-0.1, 1.5, 0.5, 2);
    c.clip_range();
    EXPECT_EQ(ZRGBColour(0, 1, 0.5, 1), c);
}

TEST(ZRGBColour, StoredKeyValue)
{
    // These fractions are exact in binary, so the stored numbers can be compared without a
    // tolerance.
    ZRGBColour c(0.25, 0.5, 0.125, 0.75);
    std::unique_ptr<ZKV> kv(c.store("tint"));
    ASSERT_TRUE(kv);
    EXPECT_EQ(ZString("tint"), kv->inq_name());
    EXPECT_EQ(ZKV_FLOAT, kv->inq_type());
    ZKVFloat const* f = kv->cast_to_kvfloat(4);
    EXPECT_EQ(0.25, f->inq_raw(0));
    EXPECT_EQ(0.5, f->inq_raw(1));
    EXPECT_EQ(0.125, f->inq_raw(2));
    EXPECT_EQ(0.75, f->inq_raw(3));
    EXPECT_EQ(0, f->inq_format());
    // Six digits of precision is what limits the text form of a document in the next test.
    EXPECT_EQ(6, f->inq_precision());
    EXPECT_EQ(c, ZRGBColour(kv.get()));
}

TEST(ZRGBColour, StoredColourSurvivesBothDocumentForms)
{
    ZRGBColour c(0.1, 0.9, 0.333333, 1);
    for (bool binary : {false, true}) {
        SCOPED_TRACE(binary);
        ZKVD doc;
        ASSERT_TRUE(doc.add_kv(c.store("tint")).second);
        ZData bytes;
        {
            // The writer and then its stream are destroyed at the end of this block, before the
            // bytes are read back.
            ZWMemory out(&bytes);
            ZKVDWriter w(out, binary);
            ASSERT_TRUE(w.write(&doc));
        }
        ZRMemory in(bytes);
        ZKVDReader r(in);
        std::unique_ptr<ZKVD> back(r.read());
        ASSERT_TRUE(back);
        ZRGBColour d(back->find_kv("tint"));
        // The text form keeps 6 significant digits.
        expect_colour(d, c.red, c.green, c.blue, c.alpha, binary ? 0.0 : 1e-6);
        // The binary form must bring back the very same floats, so here the exact operator applies
        // too.
        if (binary) {
            EXPECT_EQ(c, d);
        }
    }
}

TEST(ZRGBColour, WrongKindOrCountThrows)
{
    ZKVFloat three("c", 0.1, 0.2, 0.3);
    // The braces matter: with parentheses the statement would declare a reference named three
    // instead of building a colour from its address. This value has the right type but only three
    // numbers.
    EXPECT_THROW(ZRGBColour{&three}, ZException);
    ZKVInteger ints("c", 1);
    EXPECT_THROW(ZRGBColour{&ints}, ZException);
    try {
        ZRGBColour c(&ints);
        FAIL() << "no exception";
    } catch (ZException const& e) {
        ZUString d = e.get_description();
        std::string s;
        // The description is copied character by character into a std::string. Narrowing to char
        // does not matter for the plain ASCII text searched for.
        for (int i = 0; i < d.inq_nchars(); ++i)
            s += char(d.inq_char_at(i));
        EXPECT_NE(std::string::npos, s.find("Wrong type '")) << s;
    }
}

TEST(ZRGBColour, NoKeyValueIsReportedAndGivesTransparentBlack)
{
    imgtest::WarnCapture cap;
    // The capture has to exist before this call to count its warning. Unlike a value of the wrong
    // kind, a missing one does not throw.
    ZRGBColour c(static_cast<ZKV const*>(nullptr));
    EXPECT_EQ(ZRGBColour(), c);
    EXPECT_EQ(1, cap.count());
}
