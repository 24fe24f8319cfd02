// The engine's finder factory: empty until installed, then a new finder of
// the application's kind for each engine, which clears the masks it is
// given for a face that is not visible and answers with the face matte of
// the engine's face otherwise; the static helpers for vision-image finders.
#include "Beautifier/SkinHairFinderThirdParty.h"

#include "Beautifier/B3Config.h"
#include "Beautifier/Beautifier3.h"
#include "Beautifier/MarkupData.h"
#include "Beautifier/ModelData/ZbDataCache.h"
#include "HLXVisionLib/Image/VImage.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>

namespace {

bool all_zero(const ZGeneralPixelMap& map)
{
    for (int y = 0; y < map.inq_height(); ++y)
        for (int x = 0; x < map.inq_row_bytes(); ++x)
            if (map.inq_row(y)[x] != 0)
                return false;
    return true;
}

}  // namespace

TEST(SkinHairFinderThirdPartyTest, InstallGivesEachEngineItsOwnFinderThatClearsBothMasks)
{
    Beautifier3::s_skin_hair_mask_creator = nullptr;
    ASSERT_FALSE(Beautifier3::s_skin_hair_mask_creator);
    SkinHairFinderThirdParty::install();
    ASSERT_TRUE(Beautifier3::s_skin_hair_mask_creator);

    // Faces that are not visible: no model data, so the masks are cleared.
    Beautifier3 first, second;
    first.set_is_visible_face(false);
    second.set_is_visible_face(false);
    std::unique_ptr<SkinHairFinderBase> a = Beautifier3::s_skin_hair_mask_creator(&first);
    std::unique_ptr<SkinHairFinderBase> b = Beautifier3::s_skin_hair_mask_creator(&second);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a.get(), b.get());
    auto* finder = dynamic_cast<SkinHairFinderThirdParty*>(a.get());
    ASSERT_NE(finder, nullptr);
    EXPECT_EQ(finder->inq_engine(), &first);
    EXPECT_EQ(dynamic_cast<SkinHairFinderThirdParty*>(b.get())->inq_engine(), &second);

    for (bool skin : {true, false}) {
        ZGeneralPixelMap mask(37, 21, zpf_y8);
        mask.fill(static_cast<unsigned char>(255));
        ASSERT_FALSE(all_zero(mask));
        if (skin)
            a->get_skin_mask(&mask);
        else
            a->get_hair_mask(&mask);
        EXPECT_TRUE(all_zero(mask)) << (skin ? "skin" : "hair");
        EXPECT_EQ(mask.inq_width(), 37);
        EXPECT_EQ(mask.inq_height(), 21);
    }
    // A null mask is nothing to fill.
    a->get_skin_mask(nullptr);

    EXPECT_FALSE(finder->inq_has_model_data());
    // Installing again replaces the factory; it still makes finders.
    SkinHairFinderThirdParty::install();
    EXPECT_NE(Beautifier3::s_skin_hair_mask_creator(&first), nullptr);
}

TEST(SkinHairFinderThirdPartyTest, VisibleFaceGetsTheWarpedPriorOfItsModel)
{
    const QString folder = QDir(QString::fromStdString(kytest::data_dir())).filePath("data");
    KYTEST_REQUIRE(QFile::exists(QDir(folder).filePath("female.zb")),
                   "the build's face model data is missing (target face_model_data_files, which needs the face networks)");
    const bool hair = B3Config::inq_hair_processing_enabled();
    B3Config::set_hair_processing_enabled(false);
    ZbDataCache cache(ZFileLocation(folder, true));
    auto engine = std::make_unique<Beautifier3>();
    engine->set_model_cache(&cache);
    const FaceInfo info(FaceInfo::GENDER_FEMALE, FaceInfo::AGE_ADULT, FaceInfo::ORIENT_FRONT);
    engine->load_models(info, nullptr);
    // The model's own markup as the face, on a grey picture around it.
    ZVector face;
    ASSERT_TRUE(engine->inq_shape_model().inq_markup());
    engine->inq_shape_model().inq_markup()->get_points(&face);
    ASSERT_GE(face.inq_size(), 2);
    double x1 = 0, y1 = 0;
    for (int i = 0; i + 1 < face.inq_size(); i += 2)
        x1 = std::max(x1, face[i]), y1 = std::max(y1, face[i + 1]);
    const int w = int(x1 * 1.5) + 50, h = int(y1 * 1.5) + 50;
    auto photo = std::make_shared<ZGeneralPixelMap>(w, h, zpf_bgra8);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            unsigned char* p = photo->inq_pixel(x, y);
            p[0] = 90, p[1] = 120, p[2] = 170, p[3] = 255;
        }
    engine->set_image_to_process(photo, nullptr);
    engine->inq_shape_model().set_image_size(w, h);
    engine->inq_shape_model().set_shape_data(face, true);
    SkinHairFinderThirdParty finder(engine.get());
    ASSERT_TRUE(finder.inq_has_model_data());
    ZGeneralPixelMap mask(w, h, zpf_y8);
    mask.fill(static_cast<unsigned char>(200));
    finder.get_skin_mask(&mask);
    int inside = 0, highest = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int v = mask.inq_row(y)[x];
            inside += v >= 64;
            highest = std::max(highest, v);
        }
    EXPECT_GT(inside, 100) << "the face's skin is in the matte";
    EXPECT_LE(highest, 254) << "the stretched matte stops at 254";
    EXPECT_EQ(mask.inq_row(h - 1)[w - 1], 0) << "far from the face";
    B3Config::set_hair_processing_enabled(hair);
}

TEST(SkinHairFinderThirdPartyTest, VisionImageHelpers)
{
    // A 3 x 2 one-layer image, rows top-down: 10 20 30 / 255 0 7.
    const unsigned char bytes[6] = {10, 20, 30, 255, 0, 7};
    const HLXVisionLib::VImage image(bytes, 2, 3, 1);
    ZGeneralPixelMap m8(3, 2, zpf_y8), m16(3, 2, zpf_y16);
    SkinHairFinderBase::copy_and_scale_skin_mask(image, &m8);
    SkinHairFinderBase::copy_and_scale_skin_mask(image, &m16);
    // The image's top row lands in the mask's last row.
    EXPECT_EQ(m8.inq_row(1)[0], 5);
    EXPECT_EQ(m8.inq_row(0)[0], 127) << "255 becomes 127";
    EXPECT_EQ(m16.inq_row_as<std::uint16_t>(0)[0], 255 * 128);
    EXPECT_EQ(m16.inq_row_as<std::uint16_t>(1)[2], 30 * 128);
    SkinHairFinderBase::copy_mask(image, &m8);
    SkinHairFinderBase::copy_mask(image, &m16);
    EXPECT_EQ(m8.inq_row(0)[0], 255);
    EXPECT_EQ(m8.inq_row(1)[1], 20);
    EXPECT_EQ(m16.inq_row_as<std::uint16_t>(0)[2], 7 * 256);
    // Three layers or another size: nothing changes.
    ZGeneralPixelMap other(3, 2, zpf_y8), small(2, 2, zpf_y8);
    other.fill(static_cast<unsigned char>(9));
    small.fill(static_cast<unsigned char>(9));
    const unsigned char colour[18] = {};
    SkinHairFinderBase::copy_mask(HLXVisionLib::VImage(colour, 2, 3, 3), &other);
    SkinHairFinderBase::copy_and_scale_skin_mask(image, &small);
    SkinHairFinderBase::copy_mask(image, nullptr);
    EXPECT_EQ(other.inq_row(0)[0], 9);
    EXPECT_EQ(small.inq_row(1)[1], 9);

    const HLXVisionLib::VPoint2DVec none = SkinHairFinderBase::get_points49_from_markup(nullptr, 100);
    ASSERT_EQ(none.inq_no_points(), 49u);
    MarkupData empty;
    const HLXVisionLib::VPoint2DVec unset = SkinHairFinderBase::get_points49_from_markup(&empty, 100);
    ASSERT_EQ(unset.inq_no_points(), 49u);
    for (unsigned i = 0; i < 49; ++i)
        EXPECT_FALSE(unset[i].inq_is_set()) << i;
}
