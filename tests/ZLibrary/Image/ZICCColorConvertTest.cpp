// Conversions between ICC profiles, checked against LittleCMS called
// directly with the same profiles, intent and flags, and against the
// LittleCMS command-line tool for TIFF files when it is installed.

#include <gtest/gtest.h>

#include <lcms2.h>

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "tests/TestSupport.h"
#include "ZLibrary/Core/ZData.h"
#include "ZLibrary/Image/ZICC.h"
#include "ZLibrary/Image/ZICCColorConvert.h"
#include "ZLibrary/Image/ZRGBColour.h"

namespace {

// These paths are also passed to the command-line tool in the last test, so both sides read the
// same profile files.
const char* const kAdobePath = "/usr/share/color/icc/colord/AdobeRGB1998.icc";
const char* const kSrgbPath = "/usr/share/color/icc/colord/sRGB.icc";

// A file that cannot be opened gives a null ZICC, which the fixture checks for. The check matters
// because a null profile otherwise stands for sRGB and the tests would run with the wrong colours.
ZICC profile_from_file(const char* path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return ZICC();
    return ZICC(ZData(f.readAll()));
}

// Reference: a fresh LittleCMS transform over the same bytes, run from one
// buffer into another.
class DirectTransform
{
public:
    // Uses the perceptual intent and no flags, with the same pixel format on both sides. If either
    // profile fails to open, m_t stays null and ok() returns false.
    DirectTransform(const ZICC& from, const ZICC& to, uint32_t format)
    {
        cmsHPROFILE in = open(from);
        cmsHPROFILE out = open(to);
        if (in && out)
            m_t = cmsCreateTransform(in, format, out, format, INTENT_PERCEPTUAL, 0);
        // LittleCMS lets the profiles be closed once the transform exists, so only m_t has to live
        // on until the destructor.
        if (in)
            cmsCloseProfile(in);
        if (out)
            cmsCloseProfile(out);
    }
    ~DirectTransform()
    {
        if (m_t)
            cmsDeleteTransform(m_t);
    }
    bool ok() const { return m_t != nullptr; }
    // n counts pixels, not bytes or samples. The buffers may be the same one, as the single-colour
    // tests use it.
    void run(const void* in, void* out, int n) { cmsDoTransform(m_t, in, out, cmsUInt32Number(n)); }

private:
    // A null profile opens the built-in sRGB, the same meaning the converter gives it. The caller
    // closes the returned handle.
    static cmsHPROFILE open(const ZICC& p)
    {
        if (p.inq_is_null())
            return cmsCreate_sRGBProfile();
        return cmsOpenProfileFromMem(p.inq_data().inq_data(),
                                     cmsUInt32Number(p.inq_data().inq_nbytes()));
    }
    cmsHTRANSFORM m_t = nullptr;
};

// Draws from 0 to max inclusive; the same seed gives the same samples on each run, so a failure
// can be repeated. The distribution works on unsigned because the standard does not define it for
// character types.
template <class T> std::vector<T> random_samples(size_t n, unsigned seed, T max)
{
    std::mt19937 rng(seed);
    std::uniform_int_distribution<unsigned> d(0, unsigned(max));
    std::vector<T> v(n);
    for (auto& x : v)
        x = T(d(rng));
    return v;
}

// Loads both profiles afresh for each test and stops at the requirement when either one is absent.
class ZICCColorConvertTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        adobe = profile_from_file(kAdobePath);
        srgb = profile_from_file(kSrgbPath);
        KYTEST_REQUIRE(!(adobe.inq_is_null() || srgb.inq_is_null()), "colour profiles not installed");
    }
    ZICC adobe;
    ZICC srgb;
};

// The result must not be a null ZICC, since null means sRGB and set() would then succeed. The
// bytes are kept, and opening them as a profile is what fails.
ZICC garbage_profile()
{
    const unsigned char junk[] = "this is not an ICC profile at all, only some bytes";
    return ZICC(ZData(junk, int(sizeof junk)));
}

}  // namespace

// --- every byte layout against a direct transform ------------------------------

struct ByteLayout
{
    const char* name;
    // Serves both to build the reference and as the value inq_format() must report after the
    // conversion.
    uint32_t format;
    int channels;  // bytes per pixel
    // Lets one loop drive all four methods, called as (c.*l.op)(data, pixels).
    bool (ZICCColorConvert::*op)(unsigned char*, int);
};

TEST_F(ZICCColorConvertTest, ByteLayoutsMatchDirectTransform)
{
    const ByteLayout layouts[] = {
        {"rgb8", TYPE_RGB_8, 3, &ZICCColorConvert::convert_rgb8},
        {"bgr8", TYPE_BGR_8, 3, &ZICCColorConvert::convert_bgr8},
        {"rgba8", TYPE_RGBA_8, 4, &ZICCColorConvert::convert_rgba8},
        {"bgra8", TYPE_BGRA_8, 4, &ZICCColorConvert::convert_bgra8},
    };
    const int n = 997;
    for (const ByteLayout& l : layouts) {
        SCOPED_TRACE(l.name);
        std::vector<unsigned char> buf = random_samples<unsigned char>(size_t(n * l.channels), 7, 255);
        std::vector<unsigned char> expect(buf.size());
        DirectTransform ref(adobe, srgb, l.format);
        ASSERT_TRUE(ref.ok());
        // The reference has to run first, because the converter overwrites buf in place.
        ref.run(buf.data(), expect.data(), n);
        // expect starts out zeroed, so without this its alpha would be 0 while buf keeps its own.
        // For pixel 1 the byte copied is at index 1 * 4 + 3 = 7.
        if (l.channels == 4)  // LittleCMS leaves extra channels of the output alone
            for (int i = 0; i < n; ++i)
                expect[size_t(i * 4 + 3)] = buf[size_t(i * 4 + 3)];

        ZICCColorConvert c(adobe, srgb);
        std::vector<unsigned char> before = buf;
        EXPECT_TRUE((c.*l.op)(buf.data(), n));
        EXPECT_EQ(buf, expect);
        // Rules out a converter that reports success without touching the pixels.
        EXPECT_NE(buf, before);
        EXPECT_EQ(c.inq_format(), l.format);
    }
}

TEST_F(ZICCColorConvertTest, SixteenBitAndDoubleLayoutsMatchDirectTransform)
{
    const int n = 513;
    {
        std::vector<unsigned short> a = random_samples<unsigned short>(size_t(n * 3), 11, 65535);
        // Both layouts start from equal samples: a is read as red first, b as blue first, and each
        // gets its own reference.
        std::vector<unsigned short> b = a, ea(a.size()), eb(a.size());
        DirectTransform rgb(adobe, srgb, TYPE_RGB_16), bgr(adobe, srgb, TYPE_BGR_16);
        rgb.run(a.data(), ea.data(), n);
        bgr.run(b.data(), eb.data(), n);
        ZICCColorConvert c(adobe, srgb);
        EXPECT_TRUE(c.convert_rgb16(a.data(), n));
        EXPECT_EQ(a, ea);
        EXPECT_TRUE(c.convert_bgr16(b.data(), n));
        EXPECT_EQ(b, eb);
    }
    {
        std::vector<double> a(size_t(n * 3));
        std::mt19937 rng(5);
        // Floating-point RGB samples in LittleCMS run from 0 to 1, so the test values are drawn
        // from that range.
        std::uniform_real_distribution<double> d(0.0, 1.0);
        for (double& x : a)
            x = d(rng);
        std::vector<double> b = a, ea(a.size()), eb(a.size());
        DirectTransform rgb(adobe, srgb, TYPE_RGB_DBL), bgr(adobe, srgb, TYPE_BGR_DBL);
        rgb.run(a.data(), ea.data(), n);
        bgr.run(b.data(), eb.data(), n);
        ZICCColorConvert c(adobe, srgb);
        EXPECT_TRUE(c.convert_rgb_dbl(a.data(), n));
        // Doubles are compared for exact equality, without a tolerance, so the converter has to
        // give the very values the direct transform gives.
        EXPECT_EQ(a, ea);
        EXPECT_TRUE(c.convert_bgr_dbl(b.data(), n));
        EXPECT_EQ(b, eb);
    }
}

TEST_F(ZICCColorConvertTest, SwappedLayoutsAgree)
{
    // The same colours given red first and blue first convert alike.
    const int n = 300;
    std::vector<unsigned char> rgb = random_samples<unsigned char>(size_t(n * 3), 3, 255);
    std::vector<unsigned char> bgra(size_t(n * 4));
    for (int i = 0; i < n; ++i) {
        // Bytes 0 and 2 trade places: blue, at offset 2 of an rgb pixel, goes to offset 0 of the
        // bgra pixel, and red the other way.
        bgra[size_t(i * 4 + 0)] = rgb[size_t(i * 3 + 2)];
        bgra[size_t(i * 4 + 1)] = rgb[size_t(i * 3 + 1)];
        bgra[size_t(i * 4 + 2)] = rgb[size_t(i * 3 + 0)];
        // The alpha is the pixel index cut to a byte, so pixel 299 gets 43; the check below
        // applies the same cast.
        bgra[size_t(i * 4 + 3)] = static_cast<unsigned char>(i);
    }
    ZICCColorConvert c(adobe, srgb);
    ASSERT_TRUE(c.convert_rgb8(rgb.data(), n));
    ASSERT_TRUE(c.convert_bgra8(bgra.data(), n));
    for (int i = 0; i < n; ++i) {
        ASSERT_EQ(bgra[size_t(i * 4 + 0)], rgb[size_t(i * 3 + 2)]) << i;
        ASSERT_EQ(bgra[size_t(i * 4 + 1)], rgb[size_t(i * 3 + 1)]) << i;
        ASSERT_EQ(bgra[size_t(i * 4 + 2)], rgb[size_t(i * 3 + 0)]) << i;
        ASSERT_EQ(bgra[size_t(i * 4 + 3)], static_cast<unsigned char>(i)) << i;
    }
}

TEST_F(ZICCColorConvertTest, AlphaBytesStayAsTheyWere)
{
    const int n = 256;
    // With 256 pixels the alpha 255 - i takes each byte value once. The same bytes are then
    // converted as bgra and as rgba, so both paths are tested for leaving alpha alone.
    std::vector<unsigned char> a(size_t(n * 4)), b;
    for (int i = 0; i < n; ++i) {
        a[size_t(i * 4 + 0)] = 200;
        a[size_t(i * 4 + 1)] = 30;
        a[size_t(i * 4 + 2)] = static_cast<unsigned char>(i);
        a[size_t(i * 4 + 3)] = static_cast<unsigned char>(255 - i);
    }
    b = a;
    ZICCColorConvert c(adobe, srgb);
    ASSERT_TRUE(c.convert_bgra8(a.data(), n));
    ASSERT_TRUE(c.convert_rgba8(b.data(), n));
    for (int i = 0; i < n; ++i) {
        EXPECT_EQ(a[size_t(i * 4 + 3)], 255 - i);
        EXPECT_EQ(b[size_t(i * 4 + 3)], 255 - i);
    }
}

TEST_F(ZICCColorConvertTest, AdobeGreenIsClippedIntoSrgb)
{
    // Adobe RGB's green lies outside sRGB: red and blue come out at 0, green
    // at full. Grey stays grey.
    unsigned char px[6] = {0, 255, 0, 128, 128, 128};
    ZICCColorConvert c(adobe, srgb);
    ASSERT_TRUE(c.convert_rgb8(px, 2));
    EXPECT_EQ(px[0], 0);
    EXPECT_EQ(px[1], 255);
    EXPECT_EQ(px[2], 0);
    // Only equality of the three channels is required, not the value 128, since the two profiles
    // need not share a tone curve.
    EXPECT_EQ(px[3], px[4]);
    EXPECT_EQ(px[4], px[5]);
}

TEST_F(ZICCColorConvertTest, NullProfileStandsForSrgb)
{
    const int n = 400;
    std::vector<unsigned char> a = random_samples<unsigned char>(size_t(n * 3), 9, 255);
    std::vector<unsigned char> b = a, expect(a.size());
    // A null ZICC makes the reference use the sRGB profile built into LittleCMS, not the one
    // loaded from file. The converter must choose that same profile for the bytes to match.
    DirectTransform ref(ZICC(), adobe, TYPE_RGB_8);
    ref.run(a.data(), expect.data(), n);

    ZICCColorConvert from_srgb;
    ASSERT_TRUE(from_srgb.set_convert_from_srgb(adobe));
    ASSERT_TRUE(from_srgb.convert_rgb8(a.data(), n));
    EXPECT_EQ(a, expect);

    // and back: to sRGB with the built-in profile
    std::vector<unsigned char> back = expect, eback(expect.size());
    // The input here is the output of the first direction, but the result is compared with a
    // reference for the way back, not with the starting pixels: 8-bit rounding and clipping need
    // not be reversible.
    DirectTransform ref_back(adobe, ZICC(), TYPE_RGB_8);
    ref_back.run(back.data(), eback.data(), n);
    ZICCColorConvert to_srgb;
    ASSERT_TRUE(to_srgb.set_convert_to_srgb(adobe));
    ASSERT_TRUE(to_srgb.convert_rgb8(back.data(), n));
    EXPECT_EQ(back, eback);
    (void)b;
}

// --- profiles that need no conversion or cannot be opened ------------------------

TEST_F(ZICCColorConvertTest, EqualProfilesConvertNothing)
{
    const ZICC* pairs[][2] = {{&adobe, &adobe}, {&srgb, &srgb}};
    for (auto& p : pairs) {
        ZICCColorConvert c;
        // Equal profiles count as success, not as an error: set() returns true and later
        // conversions succeed without changing anything.
        EXPECT_TRUE(c.set(*p[0], *p[1]));
        std::vector<unsigned char> buf = random_samples<unsigned char>(64 * 4, 1, 255), before = buf;
        EXPECT_TRUE(c.convert_bgra8(buf.data(), 64));
        // Runs over the same buffer with three bytes a pixel, so it covers the first 192 of the
        // 256 bytes.
        EXPECT_TRUE(c.convert_rgb8(buf.data(), 64));
        EXPECT_EQ(buf, before);
        ZRGBColour col(0.25, 0.5, 0.75, 0.4);
        EXPECT_TRUE(c.convert(col));
        EXPECT_EQ(col, ZRGBColour(0.25, 0.5, 0.75, 0.4));
        // Checked after the conversions, so it shows that they succeeded without building a
        // transform at all, rather than by running one that happens to change nothing.
        EXPECT_FALSE(c.inq_has_transform());
    }
    ZICCColorConvert both_null;
    // Two null profiles are equal too, both standing for sRGB.
    EXPECT_TRUE(both_null.set(ZICC(), ZICC()));
    unsigned short w[3] = {1, 2, 3};
    EXPECT_TRUE(both_null.convert_rgb16(w, 1));
    EXPECT_EQ(w[2], 3);
}

TEST_F(ZICCColorConvertTest, UnreadableSourceFailsEveryConversion)
{
    ZICCColorConvert c;
    EXPECT_FALSE(c.set(garbage_profile(), srgb));
    EXPECT_TRUE(c.inq_failed());
    std::vector<unsigned char> buf = random_samples<unsigned char>(32 * 4, 2, 255), before = buf;
    // A failed set() is remembered: conversions return false instead of passing pixels through as
    // if none were needed, which is how equal profiles behave.
    EXPECT_FALSE(c.convert_bgra8(buf.data(), 32));
    EXPECT_FALSE(c.convert_rgb8(buf.data(), 32));
    // Asking for the transform directly must fail as well, not only the conversions that need one.
    EXPECT_FALSE(c.create_transform(TYPE_RGB_8));
    EXPECT_EQ(buf, before);
    ZRGBColour col(0.1, 0.2, 0.3);
    EXPECT_FALSE(c.convert(col));
    EXPECT_EQ(col, ZRGBColour(0.1, 0.2, 0.3));

    // a later good set() recovers
    EXPECT_TRUE(c.set(adobe, srgb));
    EXPECT_FALSE(c.inq_failed());
    // buf still holds its first contents, as checked above, so the difference found on the next
    // line can only come from this call.
    EXPECT_TRUE(c.convert_bgra8(buf.data(), 32));
    EXPECT_NE(buf, before);
}

TEST_F(ZICCColorConvertTest, UnreadableDestinationFailsEveryConversion)
{
    ZICCColorConvert c(adobe, garbage_profile());
    // The constructor has no return value, so this query is how its caller learns that a profile
    // could not be opened.
    EXPECT_TRUE(c.inq_failed());
    std::vector<unsigned char> buf = random_samples<unsigned char>(32 * 3, 2, 255), before = buf;
    EXPECT_FALSE(c.convert_rgb8(buf.data(), 32));
    EXPECT_EQ(buf, before);
    // Setting a second bad profile, this time as the source, must leave the converter failed.
    EXPECT_FALSE(c.set_convert_to_srgb(garbage_profile()));
    EXPECT_FALSE(c.convert_rgb8(buf.data(), 32));
    EXPECT_EQ(buf, before);
}

TEST_F(ZICCColorConvertTest, EmptyConverterDoesNothingAndSucceeds)
{
    // With no profiles set the converter is not in the failed state; it acts as if no conversion
    // were needed.
    ZICCColorConvert c;
    unsigned char px[3] = {10, 20, 30};
    EXPECT_TRUE(c.convert_rgb8(px, 1));
    EXPECT_EQ(px[0], 10);
    EXPECT_EQ(px[2], 30);
    // A null pointer is accepted together with a count of zero.
    EXPECT_TRUE(c.convert_rgb8(nullptr, 0));
}

// --- the cached transform --------------------------------------------------------

TEST_F(ZICCColorConvertTest, TransformIsCachedPerFormatAndRebuiltOnSwitch)
{
    ZICCColorConvert c(adobe, srgb);
    // The constructor only takes the profiles; the transform is built when create_transform() or a
    // first conversion asks for a format.
    EXPECT_FALSE(c.inq_has_transform());
    ASSERT_TRUE(c.create_transform(TYPE_RGB_8));
    EXPECT_EQ(c.inq_format(), uint32_t(TYPE_RGB_8));

    DirectTransform r8(adobe, srgb, TYPE_RGB_8), r16(adobe, srgb, TYPE_RGB_16);
    // 90 samples make 30 pixels of three channels. a2 is a second input because a has already been
    // converted by the time the 8-bit format is used again.
    std::vector<unsigned char> a = random_samples<unsigned char>(90, 4, 255), ea(90);
    std::vector<unsigned short> w = random_samples<unsigned short>(90, 4, 65535), ew(90);
    std::vector<unsigned char> a2 = random_samples<unsigned char>(90, 5, 255), ea2(90);
    r8.run(a.data(), ea.data(), 30);
    r16.run(w.data(), ew.data(), 30);
    r8.run(a2.data(), ea2.data(), 30);

    ASSERT_TRUE(c.convert_rgb8(a.data(), 30));
    EXPECT_EQ(a, ea);
    // The cached 8-bit transform does not fit these samples, so it has to be replaced;
    // inq_format() reports the switch.
    ASSERT_TRUE(c.convert_rgb16(w.data(), 30));
    EXPECT_EQ(c.inq_format(), uint32_t(TYPE_RGB_16));
    EXPECT_EQ(w, ew);
    // Going back to 8 bits needs another rebuild. A transform left over from the 16-bit call would
    // read the bytes as words and miss the reference.
    ASSERT_TRUE(c.convert_rgb8(a2.data(), 30));
    EXPECT_EQ(c.inq_format(), uint32_t(TYPE_RGB_8));
    EXPECT_EQ(a2, ea2);

    // a new set() drops the cached transform
    ASSERT_TRUE(c.set(srgb, adobe));
    // Keeping the old transform would make later conversions still run from adobe to srgb.
    EXPECT_FALSE(c.inq_has_transform());
}

// --- single colours --------------------------------------------------------------

TEST_F(ZICCColorConvertTest, ColourGoesThroughSixteenBitsRoundedHalfDown)
{
    struct Case
    {
        // The value sent is v * 65535 rounded to nearest, with exact halves going down. 0.5 gives
        // 32767.5 and is sent as 32767, while 0.1f lies slightly above 0.1, gives just over 6553.5
        // and is sent as 6554.
        float in[3];
        unsigned short sent[3];
    } cases[] = {
        {{0.5f, 0.25f, 1.0f}, {32767, 16384, 65535}},  // 32767.0 exactly; 16383.25 -> 16384
        {{1.5f, -0.2f, 0.0f}, {65535, 0, 0}},          // clamped
        {{0.1f, 0.9f, 0.333f}, {6554, 58981, 21823}},
    };
    for (const Case& k : cases) {
        // Starts as the values sent and is converted in place, so after run() it holds the
        // reference result.
        unsigned short expect[3] = {k.sent[0], k.sent[1], k.sent[2]};
        DirectTransform ref(adobe, srgb, TYPE_RGB_16);
        ref.run(expect, expect, 1);
        // Alpha 0.625 is exact in a float, so the check that it passes through unchanged can use
        // plain equality.
        ZRGBColour col(k.in[0], k.in[1], k.in[2], 0.625);
        ZICCColorConvert c(adobe, srgb);
        ASSERT_TRUE(c.convert(col));
        // The division is done in double and narrowed to float once; dividing in float could
        // differ in the last bit and break the exact comparison.
        EXPECT_EQ(col.red, float(double(expect[0]) / 65535.0));
        EXPECT_EQ(col.green, float(double(expect[1]) / 65535.0));
        EXPECT_EQ(col.blue, float(double(expect[2]) / 65535.0));
        EXPECT_EQ(col.alpha, 0.625f);
    }
}

TEST_F(ZICCColorConvertTest, ColourHalfStepIsSentDown)
{
    // 0.5 * 65535 - 0.5 = 32767 exactly: nearest with halves going down
    // sends 32767, not 32768. Through equal-looking but different transforms
    // the two inputs must be told apart, so compare with both.
    unsigned short down[3] = {32767, 32767, 32767}, up[3] = {32768, 32768, 32768};
    DirectTransform ref(srgb, adobe, TYPE_RGB_16);
    ref.run(down, down, 1);
    ref.run(up, up, 1);
    ZRGBColour col(0.5, 0.5, 0.5);
    ZICCColorConvert c(srgb, adobe);
    ASSERT_TRUE(c.convert(col));
    EXPECT_EQ(col.red, float(double(down[0]) / 65535.0));
    // Neighbouring inputs may convert to the same output, and then the wrong rounding could not be
    // told from the right one, so the check is made only when they differ.
    if (down[0] != up[0]) {
        EXPECT_NE(col.red, float(double(up[0]) / 65535.0));
    }
}

// --- the rendering intent ----------------------------------------------------------

namespace {

// An sRGB-like profile whose perceptual table differs from its colorimetric
// matrix and curves, so the chosen intent shows in the result.
ZICC profile_with_own_perceptual_table()
{
    // Starts from a complete sRGB profile, which keeps its matrix and curves; the loop below only
    // adds the two tables.
    cmsHPROFILE hp = cmsCreate_sRGBProfile();
    // Gamma 1.0 is a straight line, so the curves around each table leave values unchanged. The
    // same curve serves all three channels.
    cmsToneCurve* curve = cmsBuildGamma(nullptr, 1.0);
    cmsToneCurve* curves[3] = {curve, curve, curve};
    // Device values scaled and taken straight as PCS XYZ, by a different
    // factor for the perceptual table (0) than for the colorimetric one (1).
    const cmsTagSignature tags[2] = {cmsSigAToB0Tag, cmsSigAToB1Tag};
    // The second factor is twice the first, so the two intents give clearly different colours for
    // the same device values.
    const cmsUInt16Number scale[2] = {0x3000, 0x6000};
    for (int t = 0; t < 2; ++t) {
        cmsUInt16Number table[8 * 3];
        // The 8 entries are the corners of a grid with two points per channel, the first channel
        // varying slowest. For i = 5, binary 101, the entry is {scale, 0, scale}.
        for (int i = 0; i < 8; ++i) {
            table[i * 3 + 0] = (i & 4) ? scale[t] : 0;
            table[i * 3 + 1] = (i & 2) ? scale[t] : 0;
            table[i * 3 + 2] = (i & 1) ? scale[t] : 0;
        }
        cmsPipeline* lut = cmsPipelineAlloc(nullptr, 3, 3);
        cmsPipelineInsertStage(lut, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, curves));
        cmsPipelineInsertStage(lut, cmsAT_END, cmsStageAllocCLut16bit(nullptr, 2, 3, 3, table));
        cmsPipelineInsertStage(lut, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, curves));
        cmsWriteTag(hp, tags[t], lut);
        // cmsWriteTag keeps its own copy, so the pipeline is freed in each pass.
        cmsPipelineFree(lut);
    }
    // Freed once although the array names it three times; the stages hold duplicates of it.
    cmsFreeToneCurve(curve);
    cmsUInt32Number n = 0;
    std::vector<unsigned char> bytes;
    // The first call, without a buffer, only reports the size needed; the second fills a buffer of
    // that size. If either fails n is 0, and the profile is built from no bytes.
    if (cmsSaveProfileToMem(hp, nullptr, &n) && n > 0) {
        bytes.resize(n);
        if (!cmsSaveProfileToMem(hp, bytes.data(), &n))
            n = 0;
    }
    cmsCloseProfile(hp);
    return ZICC(ZData(bytes.data(), int(n)));
}

}  // namespace

TEST_F(ZICCColorConvertTest, ConvertsWithThePerceptualIntent)
{
    ZICC special = profile_with_own_perceptual_table();
    // Without this check a null profile would be taken as sRGB, and the test would no longer
    // concern the intent.
    ASSERT_FALSE(special.inq_is_null());
    const int n = 200;
    std::vector<unsigned char> buf = random_samples<unsigned char>(size_t(n * 3), 31, 255);
    std::vector<unsigned char> perceptual(buf.size()), colorimetric(buf.size());
    {
        cmsHPROFILE in = cmsOpenProfileFromMem(special.inq_data().inq_data(),
                                               cmsUInt32Number(special.inq_data().inq_nbytes()));
        // The same built-in sRGB that set_convert_to_srgb() must use as destination, so the intent
        // is the only thing left that can differ.
        cmsHPROFILE out = cmsCreate_sRGBProfile();
        ASSERT_NE(in, nullptr);
        cmsHTRANSFORM tp = cmsCreateTransform(in, TYPE_RGB_8, out, TYPE_RGB_8, INTENT_PERCEPTUAL, 0);
        cmsHTRANSFORM tc = cmsCreateTransform(in, TYPE_RGB_8, out, TYPE_RGB_8,
                                              INTENT_RELATIVE_COLORIMETRIC, 0);
        ASSERT_NE(tp, nullptr);
        ASSERT_NE(tc, nullptr);
        cmsDoTransform(tp, buf.data(), perceptual.data(), cmsUInt32Number(n));
        cmsDoTransform(tc, buf.data(), colorimetric.data(), cmsUInt32Number(n));
        cmsDeleteTransform(tp);
        cmsDeleteTransform(tc);
        cmsCloseProfile(in);
        cmsCloseProfile(out);
    }
    ASSERT_NE(perceptual, colorimetric);  // the profile tells the intents apart
    ZICCColorConvert c;
    ASSERT_TRUE(c.set_convert_to_srgb(special));
    // Converts in place, so both references above had to be computed from buf beforehand.
    ASSERT_TRUE(c.convert_rgb8(buf.data(), n));
    EXPECT_EQ(buf, perceptual);
}

// --- the command-line tool on the same pixels -----------------------------------

namespace {

// A minimal uncompressed 8-bit RGB TIFF.
QByteArray make_rgb_tiff(int w, int h, const std::vector<unsigned char>& px)
{
    QByteArray b;
    // Writes the low byte first, as the "II" mark at the start of the file promises; u32 builds on
    // it with the low half first.
    auto u16 = [&](unsigned v) { b.append(char(v & 0xFF)); b.append(char((v >> 8) & 0xFF)); };
    auto u32 = [&](unsigned v) { u16(v & 0xFFFF); u16(v >> 16); };
    const int n = 10;
    // Offsets follow from the sizes: the directory starts at 8, its count, 10 entries of 12 bytes
    // and closing link end at 134, the three bit depths take 6 bytes, and the pixels start at 140.
    // n must match the number of entry() calls below, or these offsets are wrong.
    const unsigned ifd = 8, bps = ifd + 2 + n * 12 + 4, data = bps + 6;
    b.append("II*", 3);
    b.append('\0');
    u32(ifd);
    u16(n);
    auto entry = [&](unsigned tag, unsigned type, unsigned count, unsigned value) {
        u16(tag);
        u16(type);
        u32(count);
        // A single 16-bit value sits in the first two bytes of the four-byte field and is padded
        // with zero; anything else is written as a full 32-bit value or offset.
        if (type == 3 && count == 1) {
            u16(value);
            u16(0);
        } else {
            u32(value);
        }
    };
    // TIFF wants the entries in ascending order of tag, so a new one has to go in its place and
    // not at the end.
    entry(256, 3, 1, unsigned(w));
    entry(257, 3, 1, unsigned(h));
    // Three 16-bit depths need 6 bytes and do not fit the field, so it holds their offset, 134,
    // instead.
    entry(258, 3, 3, bps);
    entry(259, 3, 1, 1);
    entry(262, 3, 1, 2);
    entry(273, 4, 1, data);
    entry(277, 3, 1, 3);
    entry(278, 3, 1, unsigned(h));
    entry(279, 4, 1, unsigned(px.size()));
    entry(284, 3, 1, 1);
    // A zero link ends the list of directories; the three depths follow directly, at the offset
    // given above.
    u32(0);
    u16(8);
    u16(8);
    u16(8);
    b.append(reinterpret_cast<const char*>(px.data()), int(px.size()));
    return b;
}

// The pixels of a single-strip uncompressed little-endian TIFF.
bool read_rgb_tiff(const QByteArray& b, size_t nbytes, std::vector<unsigned char>& px)
{
    // The cast to uint8_t stops a byte of 0x80 or more from being sign-extended where char is
    // signed.
    auto at16 = [&](int o) { return unsigned(uint8_t(b[o])) | unsigned(uint8_t(b[o + 1])) << 8; };
    auto at32 = [&](int o) { return at16(o) | at16(o + 2) << 16; };
    if (b.size() < 8 || !b.startsWith("II"))
        return false;
    int ifd = int(at32(4));
    if (ifd + 2 > b.size())
        return false;
    int n = int(at16(ifd));
    // Offset 0 marks a strip that was not found. Compression starts at 1, the TIFF default, so a
    // file without that tag is read as uncompressed.
    unsigned offset = 0, compression = 1;
    for (int i = 0; i < n; ++i) {
        int e = ifd + 2 + i * 12;
        if (e + 12 > b.size())
            return false;
        unsigned tag = at16(e), type = at16(e + 2), count = at32(e + 4);
        // A 16-bit value fills only the first half of the field, so reading all four bytes could
        // pick up padding.
        unsigned value = type == 3 ? at16(e + 8) : at32(e + 8);
        // Pixels split over several strips have a count above 1; offset then stays 0 and the
        // function returns false rather than reading part of the image.
        if (tag == 273 && count == 1)
            offset = value;
        if (tag == 259)
            compression = value;
    }
    if (compression != 1 || offset == 0 || offset + nbytes > size_t(b.size()))
        return false;
    px.assign(b.begin() + offset, b.begin() + offset + nbytes);
    return true;
}

}  // namespace

TEST_F(ZICCColorConvertTest, MatchesTificcOnTheSamePixels)
{
    const QString tool = QStandardPaths::findExecutable("tificc");
    KYTEST_REQUIRE(!tool.isEmpty(), "tificc not installed");
    kytest::ScratchDir dir;
    ASSERT_TRUE(dir.ok());
    const int w = 64, h = 16;
    std::vector<unsigned char> px = random_samples<unsigned char>(size_t(w * h * 3), 21, 255);
    // a few saturated and grey pixels among the random ones
    const unsigned char special[][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {0, 0, 0},
                                        {255, 255, 255}, {128, 128, 128}};
    // Overwrites the first six random pixels, so the image keeps its size of 64 * 16.
    for (int i = 0; i < 6; ++i)
        std::memcpy(&px[size_t(i * 3)], special[i], 3);
    const QString in = QString::fromStdString(dir.file("in.tif"));
    const QString out = QString::fromStdString(dir.file("out.tif"));
    {
        // The inner block closes the file at its end, so all the data is written before the tool
        // opens it.
        QFile f(in);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(make_rgb_tiff(w, h, px));
    }
    QProcess p;
    // -t0 selects the perceptual intent, the one the converter uses; another intent could give
    // other pixels.
    p.start(tool, {"-t0", "-i", kAdobePath, "-o", kSrgbPath, in, out});
    ASSERT_TRUE(p.waitForFinished(30000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    std::vector<unsigned char> expect;
    ASSERT_TRUE(read_rgb_tiff(f.readAll(), px.size(), expect));

    // our converter, over the pixels as a blue-first map with alpha would hold them
    std::vector<unsigned char> bgra(size_t(w * h * 4));
    // Has to happen before px is converted in place below, so that both layouts start from the
    // same colours.
    for (int i = 0; i < w * h; ++i) {
        bgra[size_t(i * 4 + 0)] = px[size_t(i * 3 + 2)];
        bgra[size_t(i * 4 + 1)] = px[size_t(i * 3 + 1)];
        bgra[size_t(i * 4 + 2)] = px[size_t(i * 3 + 0)];
        bgra[size_t(i * 4 + 3)] = 255;
    }
    ZICCColorConvert c(adobe, srgb);
    ASSERT_TRUE(c.convert_bgra8(bgra.data(), w * h));
    ASSERT_TRUE(c.convert_rgb8(px.data(), w * h));
    int worst = 0;
    for (int i = 0; i < w * h; ++i)
        for (int k = 0; k < 3; ++k) {
            int tool_v = expect[size_t(i * 3 + k)];
            worst = std::max(worst, std::abs(int(px[size_t(i * 3 + k)]) - tool_v));
            // 2 - k turns the red-first channel into its blue-first offset: red, k = 0, is at byte
            // 2 and blue, k = 2, at byte 0.
            worst = std::max(worst, std::abs(int(bgra[size_t(i * 4 + 2 - k)]) - tool_v));
        }
    // No deviation is tolerated; keeping the largest difference means a failure also tells how far
    // off the pixels are.
    EXPECT_EQ(worst, 0);
}
