// The LittleCMS colour engine behind the facade, checked against LittleCMS
// called directly on the same values.

#include <gtest/gtest.h>

#include <lcms2.h>

#include <QFile>
#include <QImage>
#include <QRect>

#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "ZLibrary/Core/ZData.h"
#include "ZLibrary/Geometry/ZVector.h"
#include "ZLibrary/Image/ZColorConvertor.h"
#include "ZLibrary/Image/ZColorConvertorEngineLCMS.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "ZLibrary/Image/ZICC.h"
#include "ZLibrary/Image/ZRGBColour.h"
#include "tests/TestSupport.h"

namespace {

typedef std::shared_ptr<ZICC const> icc_ptr;

// Gives an empty pointer when the file cannot be opened. Each call builds a new profile object,
// even for the same path.
icc_ptr load(const char* path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return nullptr;
    return std::make_shared<ZICC const>(ZData(f.readAll()));
}

// One direct transform Adobe RGB -> sRGB in a given layout.
void direct(const ZICC& from, const ZICC& to, uint32_t format, const void* in, void* out, int n)
{
    cmsHPROFILE a = cmsOpenProfileFromMem(from.inq_data().inq_data(),
                                          cmsUInt32Number(from.inq_data().inq_nbytes()));
    // A null target profile stands for LittleCMS's built-in sRGB, so callers can ask for sRGB
    // without having a profile file.
    cmsHPROFILE b = to.inq_is_null()
                        ? cmsCreate_sRGBProfile()
                        : cmsOpenProfileFromMem(to.inq_data().inq_data(),
                                                cmsUInt32Number(to.inq_data().inq_nbytes()));
    // Results are compared exactly with the engine's, so the intent and flags matter: changing
    // them here can change the expected values. The same layout is used on both sides.
    cmsHTRANSFORM t = cmsCreateTransform(a, format, b, format, INTENT_PERCEPTUAL, 0);
    // The count is in pixels, not bytes or channels. Input and output may be the same buffer, as
    // in the single-colour check below.
    cmsDoTransform(t, in, out, cmsUInt32Number(n));
    cmsDeleteTransform(t);
    cmsCloseProfile(a);
    cmsCloseProfile(b);
}

// The engine is shared by the whole process, so it is installed before each test and removed
// afterwards; otherwise it would still be active in tests that expect none.
class ZColorConvertorEngineLCMSTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        adobe = load("/usr/share/color/icc/colord/AdobeRGB1998.icc");
        srgb = load("/usr/share/color/icc/colord/sRGB.icc");
        KYTEST_REQUIRE(!(!adobe || !srgb), "colour profiles not installed");
        ZColorConvertor::set_engine(std::make_unique<ZColorConvertorEngineLCMS>());
    }
    void TearDown() override { ZColorConvertor::set_engine(nullptr); }
    icc_ptr adobe, srgb;
};

}  // namespace

TEST_F(ZColorConvertorEngineLCMSTest, TransformNeededComparesProfiles)
{
    icc_ptr null = std::make_shared<ZICC const>();
    EXPECT_TRUE(ZColorConvertor::inq_transform_needed(adobe, srgb));
    // The profile is loaded a second time, giving another object with the same bytes. No transform
    // is needed, so profiles are compared by content and not by pointer.
    EXPECT_FALSE(ZColorConvertor::inq_transform_needed(adobe, load("/usr/share/color/icc/colord/AdobeRGB1998.icc")));
    // An empty pointer and a profile without data count as the same profile here.
    EXPECT_FALSE(ZColorConvertor::inq_transform_needed(nullptr, null));
    EXPECT_TRUE(ZColorConvertor::inq_transform_needed(nullptr, adobe));
}

TEST_F(ZColorConvertorEngineLCMSTest, EightBitMapsAndImagesMatchDirectTransform)
{
    const int w = 37, h = 11;
    std::vector<unsigned char> buf(size_t(w * h * 4));
    // The fixed seed gives the same pixels on every run, so a mismatch can be repeated.
    std::mt19937 rng(4);
    for (auto& b : buf)
        b = static_cast<unsigned char>(rng());
    std::vector<unsigned char> expect(buf.size());
    direct(*adobe, *srgb, TYPE_BGRA_8, buf.data(), expect.data(), w * h);
    // The direct transform is not asked to copy the extra channel, so the expected alpha is taken
    // from the source pixels. The engine must leave alpha as it was.
    for (int i = 0; i < w * h; ++i)
        expect[size_t(i * 4 + 3)] = buf[size_t(i * 4 + 3)];

    // a strided wrap over the pixels, converted row by row
    std::vector<unsigned char> strided(size_t((w * 4 + 12) * h), 0xEE);
    for (int y = 0; y < h; ++y)
        std::memcpy(&strided[size_t(y * (w * 4 + 12))], &buf[size_t(y * w * 4)], size_t(w * 4));
    ZGeneralPixelMap m;
    // The map works directly on the vector's memory, so the vector must outlive it and the
    // converted pixels can be checked in either.
    m.wrap(w, h, strided.data(), w * 4 + 12, zpf_bgra8, false);
    ZColorConvertor::transform(m, adobe, srgb);
    for (int y = 0; y < h; ++y) {
        ASSERT_EQ(std::memcmp(m.inq_row(y), &expect[size_t(y * w * 4)], size_t(w * 4)), 0) << y;
        ASSERT_EQ(strided[size_t(y * (w * 4 + 12) + w * 4)], 0xEE);  // padding untouched
    }

    // the same pixels in a QImage, through the facade's image entry
    QImage img(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y)
        std::memcpy(img.scanLine(y), &buf[size_t(y * w * 4)], size_t(w * 4));
    // An empty rectangle stands for the whole image.
    ZColorConvertor::transform(img, adobe, srgb, QRect());
    for (int y = 0; y < h; ++y)
        ASSERT_EQ(std::memcmp(img.constScanLine(y), &expect[size_t(y * w * 4)], size_t(w * 4)), 0) << y;
}

TEST_F(ZColorConvertorEngineLCMSTest, SixteenBitMapsMatchDirectTransform)
{
    const int w = 19, h = 3;
    ZGeneralPixelMap m(w, h, zpf_bgra16);
    std::mt19937 rng(9);
    // Holds only the three colour channels, packed without alpha, so that the direct transform can
    // use a plain three-channel layout.
    std::vector<unsigned short> bgr(size_t(w * h * 3));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int k = 0; k < 4; ++k) {
                unsigned short v = static_cast<unsigned short>(rng());
                m.inq_row_as<uint16_t>(y)[x * 4 + k] = v;
                if (k < 3)
                    bgr[size_t((y * w + x) * 3 + k)] = v;
            }
    ZGeneralPixelMap before(m);
    std::vector<unsigned short> expect(bgr.size());
    direct(*adobe, *srgb, TYPE_BGR_16, bgr.data(), expect.data(), w * h);
    // The map passed in is a copy wrapped as const, and the converted pixels come back in the
    // returned map.
    auto out = ZColorConvertor::get_transformed(std::shared_ptr<ZGeneralPixelMap const>(
                                                    std::make_shared<ZGeneralPixelMap>(m)),
                                                adobe, srgb);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            for (int k = 0; k < 3; ++k)
                ASSERT_EQ(out->inq_row_as<uint16_t>(y)[x * 4 + k], expect[size_t((y * w + x) * 3 + k)]);
            // Alpha is compared with the values before conversion, since the direct result has
            // none.
            ASSERT_EQ(out->inq_row_as<uint16_t>(y)[x * 4 + 3], before.inq_row_as<uint16_t>(y)[x * 4 + 3]);
        }
}

TEST_F(ZColorConvertorEngineLCMSTest, ColoursAndVectors)
{
    ZRGBColour c(0.2, 0.7, 0.4, 0.5);
    unsigned short px[3] = {13107, 45874, 26214};  // 0.2f, 0.7f, 0.4f through 16 bits, halves down
    // An empty ZICC makes the helper use built-in sRGB, matching transform_to_srgb below. The
    // pixel is converted in place.
    direct(*adobe, ZICC(), TYPE_RGB_16, px, px, 1);
    ZColorConvertor::transform_to_srgb(c, adobe);
    // The colour goes through 16-bit integers both ways, so the expected result is the integer
    // divided by 65535 and the comparison can be exact.
    EXPECT_EQ(c.red, float(px[0] / 65535.0));
    EXPECT_EQ(c.green, float(px[1] / 65535.0));
    EXPECT_EQ(c.blue, float(px[2] / 65535.0));
    EXPECT_EQ(c.alpha, 0.5f);

    // Six components are two RGB triples, hence the pixel count of 2 in the direct call. Doubles
    // are used throughout, so there is no rounding to 16 bits here.
    ZVector v(6);
    const double in[6] = {0.1, 0.2, 0.3, 0.9, 0.5, 0.0};
    for (int i = 0; i < 6; ++i)
        v[i] = in[i];
    double expect[6];
    direct(*adobe, *srgb, TYPE_RGB_DBL, in, expect, 2);
    ZColorConvertor::transform(v, adobe, srgb);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(v[i], expect[i]) << i;

    // Four components do not divide into triples. The first stays at 0.5, so the leading triple is
    // not converted on its own either.
    ZVector odd(4);
    odd[0] = 0.5;
    ZColorConvertor::transform(odd, adobe, srgb);
    EXPECT_EQ(odd[0], 0.5);
}

TEST_F(ZColorConvertorEngineLCMSTest, UnreadableProfilesAndOtherFormatsStayUnchanged)
{
    const unsigned char junk[] = "not a profile, not at all, only some bytes here";
    icc_ptr bad = std::make_shared<ZICC const>(ZData(junk, int(sizeof junk)));
    ZGeneralPixelMap m(4, 2, zpf_bgra8);
    std::memset(m.inq_data(), 0x64, size_t(m.inq_bytes_per_row() * 2));
    // The unreadable profile is tried first as the source and then as the target; both leave the
    // pixels as they were.
    ZColorConvertor::transform(m, bad, srgb);
    ZColorConvertor::transform(m, adobe, bad);
    for (int i = 0; i < 4 * 2 * 4; ++i)
        ASSERT_EQ(m.inq_data()[i], 0x64);
    ZRGBColour c(0.3);
    ZColorConvertor::transform(c, bad, srgb);
    EXPECT_EQ(c, ZRGBColour(0.3));

    // These layouts are left alone even with two good profiles, unlike zpf_bgra8 and zpf_bgra16 in
    // the tests above. Callers cannot count on a conversion having taken place.
    for (zpixelformat_t f : {zpf_y8, zpf_y16, zpf_bgrx8, zpf_bgraf}) {
        ZGeneralPixelMap g(3, 3, f);
        std::memset(g.inq_data(), 0x21, size_t(g.inq_bytes_per_row() * 3));
        ZColorConvertor::transform(g, adobe, srgb);
        for (int i = 0; i < g.inq_bytes_per_row() * 3; ++i)
            ASSERT_EQ(g.inq_data()[i], 0x21) << int(f);
    }
}
