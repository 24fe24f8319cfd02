#include "ZLibrary/Image/ZDisplayProfile.h"
#include "ZLibrary/Image/ZICC.h"

#include "ZLibrary/Core/ZFileLocation.h"
#include "tests/TestSupport.h"

#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>
#include <lcms2.h>
#include <xcb/xcb.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

const char* kColordDir = "/usr/share/color/icc/colord/";

std::shared_ptr<ZICC> load(const std::string& name)
{
    auto icc = std::make_shared<ZICC>();
    if (!icc->read(ZFileLocation((std::string(kColordDir) + name).c_str(), false)))
        return nullptr;
    return icc;
}

std::string text(const ZString& s)
{
    return s.is_null() ? std::string() : std::string(static_cast<const char*>(s));
}

void write_file(const std::string& path, const std::string& bytes)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

}  // namespace

TEST(ZICC, NullProfilesAndSharedPointerMatching)
{
    ZICC a, b;
    EXPECT_TRUE(a.inq_is_null());
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a.is_rgb());
    EXPECT_EQ(a.open(), nullptr);
    EXPECT_EQ(text(a.product_description()), "");
    EXPECT_EQ(text(a.manufacturer()), "");
    EXPECT_EQ(text(a.product_info()), "");
    EXPECT_EQ(a.inq_exif_color_space(), 0xFFFF);

    std::shared_ptr<const ZICC> none;
    std::shared_ptr<const ZICC> null_profile = ZICC::get_srgb();
    ASSERT_TRUE(null_profile);
    EXPECT_TRUE(null_profile->inq_is_null());
    EXPECT_TRUE(ZICC::inq_match(none, none));
    EXPECT_FALSE(ZICC::inq_match(none, null_profile));
    EXPECT_FALSE(ZICC::inq_match(null_profile, none));
    EXPECT_TRUE(ZICC::inq_match(null_profile, ZICC::get_srgb()));
}

TEST(ZICC, RealProfilesDescribeThemselves)
{
    auto srgb = load("sRGB.icc");
    auto adobe = load("AdobeRGB1998.icc");
    ASSERT_TRUE(srgb && adobe) << "colord-data profiles are missing";
    EXPECT_TRUE(srgb->is_rgb());
    EXPECT_TRUE(adobe->is_rgb());
    EXPECT_NE(text(srgb->product_description()).find("sRGB"), std::string::npos);
    EXPECT_NE(text(adobe->product_description()).find("Adobe RGB"), std::string::npos);
    EXPECT_EQ(srgb->inq_exif_color_space(), 1);
    EXPECT_EQ(adobe->inq_exif_color_space(), 2);
    EXPECT_FALSE(*srgb == *adobe);

    // Copies compare by bytes; a handle opens and is the caller's to close.
    ZICC copy(*adobe);
    EXPECT_TRUE(copy == *adobe);
    copy = copy;
    EXPECT_TRUE(copy == *adobe);
    void* h = copy.open();
    ASSERT_NE(h, nullptr);
    cmsCloseProfile(static_cast<cmsHPROFILE>(h));

    auto other = load("ProPhotoRGB.icc");
    ASSERT_TRUE(other);
    EXPECT_EQ(other->inq_exif_color_space(), 0xFFFF);
}

TEST(ZICC, BytesThatAreNoProfile)
{
    const char junk[] = "this is not an ICC profile at all, just some bytes";
    ZICC p(ZData(reinterpret_cast<const unsigned char*>(junk), sizeof(junk)));
    EXPECT_FALSE(p.inq_is_null());
    EXPECT_EQ(p.open(), nullptr);
    EXPECT_FALSE(p.is_rgb());
    EXPECT_EQ(text(p.product_description()), "");
    EXPECT_EQ(p.inq_exif_color_space(), 0xFFFF);
    EXPECT_TRUE(p == ZICC(ZData(reinterpret_cast<const unsigned char*>(junk), sizeof(junk))));
}

TEST(ZICC, ReadFailuresLeaveNoOldProfile)
{
    kytest::ScratchDir dir;
    ASSERT_TRUE(dir.ok());
    auto srgb = load("sRGB.icc");
    ASSERT_TRUE(srgb);

    ZICC p(*srgb);
    EXPECT_FALSE(p.read(ZFileLocation(dir.file("missing.icc").c_str(), false)));
    EXPECT_TRUE(p.inq_is_null());

    write_file(dir.file("empty.icc"), "");
    p = *srgb;
    EXPECT_FALSE(p.read(ZFileLocation(dir.file("empty.icc").c_str(), false)));
    EXPECT_TRUE(p.inq_is_null());

    write_file(dir.file("three.icc"), "abc");
    EXPECT_TRUE(p.read(ZFileLocation(dir.file("three.icc").c_str(), false)));
    EXPECT_EQ(p.inq_data().inq_nbytes(), 3);
}

TEST(ZICC, LongDescriptionIsCutToTheBuffer)
{
    cmsHPROFILE h = cmsCreate_sRGBProfile();
    ASSERT_NE(h, nullptr);
    std::string longtext(2000, 'x');
    longtext.replace(0, 4, "sRGB");
    cmsMLU* mlu = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(mlu, cmsNoLanguage, cmsNoCountry, longtext.c_str());
    cmsWriteTag(h, cmsSigProfileDescriptionTag, mlu);
    cmsMLUfree(mlu);
    cmsUInt32Number n = 0;
    ASSERT_TRUE(cmsSaveProfileToMem(h, nullptr, &n));
    ZData bytes(static_cast<int>(n));
    ASSERT_TRUE(cmsSaveProfileToMem(h, bytes.inq_data(), &n));
    cmsCloseProfile(h);

    ZICC p(bytes);
    const std::string d = text(p.product_description());
    EXPECT_EQ(d.size(), 511u);
    EXPECT_EQ(d.substr(0, 4), "sRGB");
    EXPECT_EQ(p.inq_exif_color_space(), 1);
}

// The display profile comes from the X server's root window; with no
// display at all it is the null profile (sRGB).
TEST(ZDisplayProfile, ReadsTheRootWindowPropertyOfAnXServer)
{
    EXPECT_EQ(ZDisplayProfile::inq_x11_profile(":7391").inq_nbytes(), 0);  // nothing listens there

    QProcess xvfb;
    xvfb.start("Xvfb", {":7392", "-nolisten", "tcp", "-screen", "0", "64x64x24"});
    if (!xvfb.waitForStarted(5000))
        KYTEST_REQUIRE(false, "Xvfb is not available");
    xcb_connection_t* c = nullptr;
    for (int i = 0; i < 100; ++i) {
        c = xcb_connect(":7392", nullptr);
        if (!xcb_connection_has_error(c))
            break;
        xcb_disconnect(c);
        c = nullptr;
        QThread::msleep(50);
    }
    ASSERT_NE(c, nullptr) << "Xvfb did not come up";

    EXPECT_EQ(ZDisplayProfile::inq_x11_profile(":7392").inq_nbytes(), 0);  // no property yet

    auto adobe = load("AdobeRGB1998.icc");
    ASSERT_TRUE(adobe);
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, 12, "_ICC_PROFILE"), nullptr);
    ASSERT_NE(atom, nullptr);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, screen->root, atom->atom, XCB_ATOM_CARDINAL, 8,
                        static_cast<uint32_t>(adobe->inq_data().inq_nbytes()), adobe->inq_data().inq_data());
    std::free(atom);
    xcb_flush(c);
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));  // round trip

    ZData got = ZDisplayProfile::inq_x11_profile(":7392");
    EXPECT_TRUE(got == adobe->inq_data());
    EXPECT_EQ(ZICC(got).inq_exif_color_space(), 2);

    xcb_disconnect(c);
    xvfb.terminate();
    xvfb.waitForFinished(5000);
}
