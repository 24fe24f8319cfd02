// Image metadata: sharing of the parts, the EXIF colour space kept in step
// with the profile, and the removal of thumbnails from Photoshop resource
// blocks.
#include "ZLibrary/Core/ZData.h"
#include "ZLibrary/Core/ZFileLocation.h"
#include "ZLibrary/Image/ZExifData.h"
#include "ZLibrary/Image/ZICC.h"
#include "ZLibrary/Image/ZImageExtraInformation.h"
#include "ZLibrary/Image/ZImageMetaData.h"
#include "tests/TestSupport.h"
#include "tests/ZLibrary/Image/ExifTestSupport.h"

#include <QFile>
#include <gtest/gtest.h>

#include <string>

using namespace exiftest;

namespace {

TEST(ZImageExtraInformationTest, Defaults)
{
    ZImageExtraInformation d;
    EXPECT_EQ(ZImageExtraInformation::density_none, d.density_unit);
    EXPECT_EQ(96.0, d.x_density);
    EXPECT_EQ(96.0, d.y_density);
    ZImageExtraInformation c(ZImageExtraInformation::density_per_cm, 118.0, 59.0);
    EXPECT_EQ(2, int(c.inq_density_unit()));
    EXPECT_EQ(118.0, c.inq_x_density());
    EXPECT_EQ(59.0, c.inq_y_density());
}

TEST(ZImageMetaDataTest, CopiesShareTheParts)
{
    auto extra = std::make_shared<ZImageExtraInformation>();
    auto xmp = std::make_shared<ZData>(ZString("<xmp/>"));
    ZImageMetaData a(extra, std::shared_ptr<const ZICC>(), std::shared_ptr<ZData>(), xmp);
    EXPECT_FALSE(a.exif);
    ZImageMetaData b(a);
    ZImageMetaData c;
    c = a;
    const ZImageMetaData& same = c;
    c = same;
    EXPECT_EQ(extra.get(), b.extra_information.get());
    EXPECT_EQ(xmp.get(), c.xmp_data.get());
    EXPECT_EQ(4, extra.use_count());
    ZImageMetaData empty;
    EXPECT_FALSE(empty.extra_information || empty.icc || empty.iptc_data || empty.xmp_data || empty.exif);
}

class ZImageMetaDataProfileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        KYTEST_REQUIRE(QFile::exists("/usr/share/color/icc/colord/sRGB.icc"), "colord profiles missing");
    }
    static std::shared_ptr<const ZICC> profile(const char* name)
    {
        auto p = std::make_shared<ZICC>();
        EXPECT_TRUE(p->read(ZFileLocation((std::string("/usr/share/color/icc/colord/") + name).c_str(), false)));
        return p;
    }
};

TEST_F(ZImageMetaDataProfileTest, ExifColourSpaceFollowsTheProfile)
{
    auto exif = std::make_shared<ZExifData>();
    ZImageMetaData m(std::shared_ptr<ZImageExtraInformation>(), profile("AdobeRGB1998.icc"), exif);
    EXPECT_EQ(2, exif->get_colorspace());
    m.set_icc(profile("sRGB.icc"));
    EXPECT_EQ(1, exif->get_colorspace());
    m.set_icc(profile("ProPhotoRGB.icc"));
    EXPECT_EQ(0xFFFF, exif->get_colorspace());
    m.set_icc(std::shared_ptr<const ZICC>());
    EXPECT_EQ(0, exif->get_colorspace());

    auto other = std::make_shared<ZExifData>();
    other->set_color_space(1);
    m.set_icc(profile("AdobeRGB1998.icc"));
    m.set_exif_data(other);
    EXPECT_EQ(2, other->get_colorspace());
    // Without EXIF nothing is made up.
    ZImageMetaData none;
    none.set_icc(profile("sRGB.icc"));
    EXPECT_FALSE(none.exif);
}

// Photoshop resource blocks.
Bytes resource(unsigned id, const std::string& name, const Bytes& data)
{
    Bytes b{'8', 'B', 'I', 'M', uint8_t(id >> 8), uint8_t(id)};
    b.push_back(uint8_t(name.size()));
    b.insert(b.end(), name.begin(), name.end());
    if ((name.size() + 1) % 2)
        b.push_back(0);
    Order{true}.u32(b, uint32_t(data.size()));
    b.insert(b.end(), data.begin(), data.end());
    if (data.size() % 2)
        b.push_back(0);
    return b;
}

Bytes photoshop(const std::vector<Bytes>& resources)
{
    std::string h("Photoshop 3.0");
    Bytes b(h.begin(), h.end());
    b.push_back(0);
    for (const Bytes& r : resources)
        b.insert(b.end(), r.begin(), r.end());
    return b;
}

struct IptcCase
{
    const char* name;
    Bytes in;
    Bytes out;
};

class ZImageMetaDataIptcTest : public ::testing::TestWithParam<IptcCase>
{
};

TEST_P(ZImageMetaDataIptcTest, ThumbnailsAreRemovedInPlace)
{
    const IptcCase& c = GetParam();
    auto iptc = std::make_shared<ZData>(to_zdata(c.in));
    std::shared_ptr<ZData> holder = iptc;  // another holder sees the result
    ZImageMetaData m(std::shared_ptr<ZImageExtraInformation>(), std::shared_ptr<const ZICC>(), iptc,
                     std::shared_ptr<ZData>());
    EXPECT_EQ(to_zdata(c.out), *holder);
    EXPECT_EQ(iptc.get(), m.iptc_data.get());
}

const Bytes caption = resource(0x0404, "", Bytes{0x1C, 0x02, 0x78, 0x00, 0x03, 'a', 'b', 'c'});
const Bytes thumb = resource(0x040C, "", Bytes(9, 0xAB));
const Bytes old_thumb = resource(0x0409, "th", Bytes(4, 0xCD));

Bytes cut_bytes(Bytes b, size_t drop)
{
    b.resize(b.size() - drop);
    return b;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ZImageMetaDataIptcTest,
    ::testing::Values(IptcCase{"ThumbnailThenCaption", photoshop({thumb, caption}), photoshop({caption})},
                      IptcCase{"BothThumbnails", photoshop({old_thumb, caption, thumb}), photoshop({caption})},
                      IptcCase{"HeaderOnly", photoshop({}), photoshop({})},
                      IptcCase{"SecondResourceCutShort", cut_bytes(photoshop({thumb, caption}), 3),
                               cut_bytes(photoshop({thumb, caption}), 3)},
                      IptcCase{"NotPhotoshop", Bytes{'P', 'h', 'o', 't', 'o', 's', 'h', 'o', 'p', ' ', '2', '.', '0', 0, 1},
                               Bytes{'P', 'h', 'o', 't', 'o', 's', 'h', 'o', 'p', ' ', '2', '.', '0', 0, 1}},
                      IptcCase{"TooShort", Bytes{'P', 'h', 'o'}, Bytes{'P', 'h', 'o'}},
                      IptcCase{"BadSignature", photoshop({Bytes{'8', 'B', 'X', 'M', 4, 4, 0, 0, 0, 0, 0, 0}}),
                               photoshop({Bytes{'8', 'B', 'X', 'M', 4, 4, 0, 0, 0, 0, 0, 0}})},
                      IptcCase{"OddDataPaddingMissingAtTheEnd",
                               cut_bytes(photoshop({thumb, resource(0x0404, "", Bytes{1, 2, 3})}), 1),
                               cut_bytes(photoshop({resource(0x0404, "", Bytes{1, 2, 3})}), 1)},
                      IptcCase{"HugeSize",
                               photoshop({Bytes{'8', 'B', 'I', 'M', 4, 4, 0, 0, 0x7F, 0xFF, 0xFF, 0xFF, 1, 2}}),
                               photoshop({Bytes{'8', 'B', 'I', 'M', 4, 4, 0, 0, 0x7F, 0xFF, 0xFF, 0xFF, 1, 2}})}),
    [](const ::testing::TestParamInfo<IptcCase>& i) { return std::string(i.param.name); });

TEST(ZImageMetaDataTest, SetIptcDataCleansIt)
{
    ZImageMetaData m;
    auto iptc = std::make_shared<ZData>(to_zdata(photoshop({caption, thumb})));
    m.set_iptc_data(iptc);
    EXPECT_EQ(to_zdata(photoshop({caption})), *m.iptc_data);
    auto xmp = std::make_shared<ZData>(ZString("<x/>"));
    m.set_xmp_data(xmp);
    EXPECT_EQ(xmp.get(), m.inq_xmp_data().get());
}

}  // namespace
