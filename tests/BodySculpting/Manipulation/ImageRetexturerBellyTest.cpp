// The belly tuck and the belly-button choice on the standing test person:
// the tuck at opacity 0, 1 and one half, the feathered belly-button square,
// a stored belly button that does not exist, removing the tuck, a belly
// button near the torso's edge, a write while the tuck is on, and the tuck
// off without torso exemplars.
#include "BodySculpting/Estimation/PhotometricExemplarPart.h"
#include "BodySculpting/Estimation/PhotometricParameters.h"
#include "BodySculpting/Manipulation/ImageRetexturer.h"
#include "BodySculpting/Model/BodyModel.h"
#include "BodySculpting/Project/BodyModelProject.h"
#include "tests/BodySculpting/Estimation/PhotometricExemplarTestSupport.h"
#include "tests/BodySculpting/Manipulation/RetexturerTestSupport.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace BodySculpting;
using namespace HLXVisionLib;
using namespace retexturetest;

namespace {

// Fixture with one person whose torso exemplar is noise, and a retexturer that reads it from a
// temporary folder. A test sets opacity and choice through tuck() and then compares the brushed
// layer byte by byte with the original picture or with the retextured belly.
class ImageRetexturerBellyTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A torso exemplar of noise, so the tuck visibly retextures.
        auto person = exemplartest::person();
        {
            // The inner block ends the life of the output file before the retexturer is given the
            // folder, so the exemplar is completely written when it is read.
            PhotometricTargetMakerPart maker(2);
            maker.add_exemplar(std::make_unique<PhotometricExemplarPart>(noise_picture(760, 460, 3), person.get(), 2, 0.0));
            VFile out(VString(folder.file("torso_female.bin")), VFile::WRITE);
            ASSERT_TRUE(maker.write_to_file(&out));
        }
        project = std::make_unique<BodyModelProject>(exemplartest::pattern(760, 460));
        ASSERT_TRUE(project->add_new_body(person.get()));
        model = project->inq_body_model(0);
        // Takes a plain pointer to the project and the folder just filled. The project is declared
        // before the retexturer, so it is destroyed after it.
        retexturer = std::make_unique<ImageRetexturer>(project.get(), 4.0, true, folder.path());
        retexturer->init(true);
        // Points into the project's image data and is not owned here. It is the reference for an
        // untouched layer.
        original = project->inq_image_data()->inq_p_original_image_z();
        torso = retexturer->inq_part_rectangle(model, 2);
        ASSERT_FALSE(torso.inq_is_empty());
        // The tests rely on the belly-button square fitting into the torso. At 4 px per cm its 8
        // cm are 32 px, which leaves ample room around the centre in a width over 80.
        ASSERT_GT(torso.width, 80.0);
        place_belly_button(torso.center);
    }

    void place_belly_button(const VPoint2D& p) { model->set_belly_button(p, true); }

    // The parameters come first because both following calls work from the model. The precompute
    // prepares the belly images and the update then writes them into the layer. Choice 0 keeps the
    // person's own belly button.
    void tuck(double opacity, int choice)
    {
        model->inq_photometric_parameters()->set_replace_belly_opacity(opacity);
        model->inq_photometric_parameters()->belly_button_choice = choice;
        retexturer->precompute_tuck_belly_exemplar(model);
        retexturer->update_tuck_belly(model);
    }

    // The conversion from the model's rectangle to pixels needs the picture height, and both
    // helpers pass the same one, so their results can be compared.
    ZIntRect torso_pixels() const { return torso.to_z_int_rect(original->inq_height()); }
    ZIntRect square_pixels() const { return retexturer->inq_belly_button_rect().to_z_int_rect(original->inq_height()); }

    // Whether the layer's pixels under rect equal map's.
    static bool layer_shows(const ZGeneralPixelMap* layer, const ZIntRect& rect, const ZGeneralPixelMap* map,
                            const ZIntVector2& from)
    {
        for (int y = 0; y < rect.inq_height(); ++y)
            if (std::memcmp(layer->inq_pixel(rect.inq_bottom_left().x, rect.inq_bottom_left().y + y),
                            map->inq_pixel(from.x, from.y + y), static_cast<size_t>(4 * rect.inq_width())) != 0)
                return false;
        return true;
    }

    ExemplarFolder folder;
    std::unique_ptr<BodyModelProject> project;
    BodyModel* model = nullptr;
    std::unique_ptr<ImageRetexturer> retexturer;
    const ZGeneralPixelMap* original = nullptr;
    VRect torso;
    // Built with the fixture, ahead of SetUp, so it is in place when the tests look for the
    // warning about the belly button's position.
    visiontest::Messages messages;
};

// The precompute still runs and keeps the belly's original pixels, but blending with weight 0 and
// the person's own belly button must not change a byte.
TEST_F(ImageRetexturerBellyTest, OpacityZeroLeavesTheLayerAsItWas)
{
    tuck(0.0, 0);
    ASSERT_NE(retexturer->inq_p_belly_original(), nullptr);
    EXPECT_TRUE(same_bytes(retexturer->inq_p_brushed_image(), original));
    EXPECT_TRUE(retexturer->find_brushed_rect().inq_is_empty());
}

// A data folder without torso exemplars: the retexturer is made and the
// tuck at full opacity leaves the layer as it was, with a warning.
TEST_F(ImageRetexturerBellyTest, WithoutTorsoExemplarsTheTuckIsOff)
{
    // A second retexturer on the same project, given an empty folder. The fixture's own retexturer
    // and its exemplar are not involved.
    QTemporaryDir none;
    ImageRetexturer bare(project.get(), 4.0, true, VString(none.path().toStdString()));
    bare.init(true);
    EXPECT_FALSE(bare.inq_has_torso_exemplars());
    model->inq_photometric_parameters()->set_replace_belly_opacity(1.0);
    visiontest::Messages m;
    bare.precompute_tuck_belly_exemplar(model);
    bare.update_tuck_belly(model);
    EXPECT_TRUE(m.has("ImageRetexturer::precompute_tuck_belly_exemplar -- the torso exemplars are not installed\n"));
    EXPECT_EQ(bare.inq_p_retextured_belly(), nullptr);
    EXPECT_TRUE(same_bytes(bare.inq_p_brushed_image(), original));
    EXPECT_TRUE(bare.find_brushed_rect().inq_is_empty());
}

// The retextured belly is as large as the torso rectangle, so its pixel (0, 0) lies on the torso's
// lower left corner.
TEST_F(ImageRetexturerBellyTest, FullOpacityShowsTheRetexturedBellyAroundTheOwnBellyButton)
{
    tuck(1.0, 0);
    const ZGeneralPixelMap* layer = retexturer->inq_p_brushed_image();
    const ZGeneralPixelMap* belly = retexturer->inq_p_retextured_belly();
    ASSERT_NE(belly, nullptr);
    const ZIntRect t = torso_pixels();
    ASSERT_EQ(belly->inq_width(), t.inq_width());
    EXPECT_TRUE(layer_shows(layer, t, belly, ZIntVector2(0, 0)));
    // The tuck changed the torso: the exemplar's texture went in.
    EXPECT_FALSE(same_bytes(layer, original));
    // The brushed rectangle is that of the layer without the tuck.
    EXPECT_TRUE(retexturer->find_brushed_rect().inq_is_empty());
    EXPECT_TRUE(same_bytes(layer, original));

    // Inside the middle half of the square the person's own pixels.
    tuck(1.0, 0);
    const ZIntRect s = square_pixels();
    ASSERT_TRUE(t.inq_contains(s));
    // For a 32 px square half is 16 and quarter is 8. The tested part starts at 16 - 8 + 1 = 9 and
    // is 15 px wide, so it covers pixels 9 to 23 and stays a pixel clear of where the feathering
    // begins.
    const int half = s.inq_height() / 2, quarter = half / 2;
    const ZIntRect middle(ZIntVector2(s.inq_bottom_left().x + half - quarter + 1, s.inq_bottom_left().y + half - quarter + 1),
                          2 * quarter - 1, 2 * quarter - 1);
    EXPECT_TRUE(layer_shows(layer, middle, original, middle.inq_bottom_left()));
    EXPECT_FALSE(messages.has("belly button outside torso region!!\n"));
}

TEST_F(ImageRetexturerBellyTest, HalfOpacityMixesTuckedAndUntouchedPixels)
{
    tuck(0.5, 0);
    const ZGeneralPixelMap* layer = retexturer->inq_p_brushed_image();
    const ZGeneralPixelMap* belly = retexturer->inq_p_retextured_belly();
    const ZGeneralPixelMap* untucked = retexturer->inq_p_belly_original();
    const ZIntRect t = torso_pixels();
    int mixed = 0;
    for (int y = 0; y < t.inq_height(); ++y)
        for (int x = 0; x < t.inq_width(); ++x)
            for (int s = 0; s < 4; ++s) {
                // The mix is cut down to a whole number and not rounded: 101 and 200 give 150.5,
                // stored as 150.
                const int want = static_cast<int>(belly->inq_pixel(x, y)[s] * 0.5 + untucked->inq_pixel(x, y)[s] * 0.5);
                const int got = layer->inq_pixel(t.inq_bottom_left().x + x, t.inq_bottom_left().y + y)[s];
                ASSERT_EQ(got, want) << x << ", " << y;
                // Counts channel values where the two sources differ, because equal ones would
                // pass at any opacity.
                mixed += belly->inq_pixel(x, y)[s] != untucked->inq_pixel(x, y)[s];
            }
    EXPECT_GT(mixed, 100);
}

TEST_F(ImageRetexturerBellyTest, AStoredBellyButtonThatDoesNotExistKeepsTheOwn)
{
    tuck(1.0, 0);
    // A copy of the pixels, since the reset and the second tuck write to the same layer.
    const ZGeneralPixelMap own(*retexturer->inq_p_brushed_image());
    retexturer->reset_tuck_belly(false);
    // Choice 3 matches no stored belly button, so the result must equal that of choice 0 byte for
    // byte.
    tuck(1.0, 3);
    EXPECT_TRUE(same_bytes(retexturer->inq_p_brushed_image(), &own));
}

TEST_F(ImageRetexturerBellyTest, RemovingTheTuckRestoresTheBellyButton)
{
    for (const int choice : {1, 2}) {
        SCOPED_TRACE(choice);
        // Opacity 0 removes the retexturing from the comparison, so a difference inside the square
        // comes from the replaced belly button.
        tuck(0.0, choice);
        // The changed belly button shows at opacity 0 too.
        const ZIntRect s = square_pixels();
        EXPECT_FALSE(layer_shows(retexturer->inq_p_brushed_image(), s, original, s.inq_bottom_left()));
        // Besides the tuck this must take back the replaced belly button. The second pass of the
        // loop then starts from an unchanged layer again.
        retexturer->reset_tuck_belly(true);
        EXPECT_TRUE(same_bytes(retexturer->inq_p_brushed_image(), original));
    }
}

TEST_F(ImageRetexturerBellyTest, ABellyButtonByTheTorsoEdgeIsLeftOutOfTheTuck)
{
    // 2 cm inside the torso's left edge: the 8 cm square reaches outside.
    place_belly_button(VPoint2D(torso.inq_min_x() + 8.0, torso.center.y));
    tuck(1.0, 1);
    EXPECT_TRUE(messages.has("belly button outside torso region!!\n"));
    const ZGeneralPixelMap* belly = retexturer->inq_p_retextured_belly();
    ASSERT_NE(belly, nullptr);
    // The whole torso shows the plain retextured belly, so no belly button was blended in, neither
    // the person's own nor the chosen one.
    EXPECT_TRUE(layer_shows(retexturer->inq_p_brushed_image(), torso_pixels(), belly, ZIntVector2(0, 0)));
    EXPECT_FALSE(same_bytes(retexturer->inq_p_brushed_image(), original));
    // Pixels beside the torso are not the tuck's to restore.
    retexturer->reset_tuck_belly(true);
    EXPECT_TRUE(same_bytes(retexturer->inq_p_brushed_image(), original));
}

// The stored section must hold the layer without the tuck, while the live retexturer looks the
// same before and after the write.
TEST_F(ImageRetexturerBellyTest, AWriteDuringTheTuckStoresTheUntuckedLayerAndKeepsTheTuck)
{
    tuck(0.8, 0);
    // Copied before the write, because a live pointer would follow a layer that changed and the
    // comparison would prove nothing.
    const ZGeneralPixelMap tucked(*retexturer->inq_p_brushed_image());
    ASSERT_FALSE(same_bytes(&tucked, original));
    const QByteArray section = bytes_of(section_of(*retexturer, model));
    EXPECT_TRUE(same_bytes(retexturer->inq_p_brushed_image(), &tucked));

    // A fresh retexturer on the same project, so what it shows after reading comes from the
    // section and not from earlier brushing.
    ImageRetexturer back(project.get(), 4.0, true, folder.path());
    ASSERT_TRUE(read_section(back, section));
    EXPECT_TRUE(same_bytes(back.inq_p_brushed_image(), original));
    // The blurred belly went with it, so the tuck can be rebuilt alike.
    ASSERT_NE(back.inq_p_blurred_belly(), nullptr);
    EXPECT_TRUE(same_bytes(back.inq_p_blurred_belly(), retexturer->inq_p_blurred_belly()));
    // The model still carries opacity 0.8 and choice 0, so rebuilding from the restored blur must
    // give the same bytes as before.
    back.precompute_tuck_belly_exemplar(model);
    back.update_tuck_belly(model);
    EXPECT_TRUE(same_bytes(back.inq_p_brushed_image(), &tucked));
}

TEST_F(ImageRetexturerBellyTest, BellyRectanglesAndTheRestoredBlur)
{
    tuck(1.0, 0);
    const ZIntRect t = torso_pixels();
    const ZIntVector2 c = t.inq_bottom_left();
    // Six pixels from c - 5 end at c and share one corner pixel with the belly. Starting at c - 8
    // they end at c - 3 and miss it.
    EXPECT_TRUE(retexturer->inq_intersects_belly(ZIntRect(ZIntVector2(c.x - 5, c.y - 5), 6, 6)));
    EXPECT_FALSE(retexturer->inq_intersects_belly(ZIntRect(ZIntVector2(c.x - 8, c.y - 8), 6, 6)));
    // Eight pixels from c - 5 reach c + 2, an overlap of 3 by 3. With true the result is measured
    // from the belly's corner, giving (0, 0); with false from the passed rectangle's corner,
    // giving (5, 5).
    EXPECT_EQ(retexturer->inq_intersection_with_belly(ZIntRect(ZIntVector2(c.x - 5, c.y - 5), 8, 8), true),
              ZIntRect(ZIntVector2(0, 0), 3, 3));
    EXPECT_EQ(retexturer->inq_intersection_with_belly(ZIntRect(ZIntVector2(c.x - 5, c.y - 5), 8, 8), false),
              ZIntRect(ZIntVector2(5, 5), 3, 3));

    // Undoing a change of the blurred belly with its own pixels.
    std::unique_ptr<ZGeneralPixelMap> part(retexturer->inq_blurred_belly_rect(ZIntRect(ZIntVector2(3, 4), 10, 12)));
    ASSERT_NE(part, nullptr);
    const ZGeneralPixelMap tucked(*retexturer->inq_p_brushed_image());
    ZGeneralPixelMap grey(10, 12, zpf_bgra8);
    grey.fill(static_cast<unsigned char>(90));
    // Changing the blur also renews the layer: it differs at once, with no separate call to update
    // the tuck.
    retexturer->set_blurred_belly_rect(&grey, ZIntRect(ZIntVector2(3, 4), 10, 12), model);
    EXPECT_FALSE(same_bytes(retexturer->inq_p_brushed_image(), &tucked));
    // Putting the saved pixels back must restore the layer exactly, which is what an undo step
    // depends on.
    retexturer->set_blurred_belly_rect(part.get(), ZIntRect(ZIntVector2(3, 4), 10, 12), model);
    EXPECT_TRUE(same_bytes(retexturer->inq_p_brushed_image(), &tucked));

    // The reset blur is the stored one while nothing was brushed.
    const ZGeneralPixelMap reset = retexturer->inq_reset_blurred_belly();
    EXPECT_TRUE(same_bytes(&reset, retexturer->inq_p_blurred_belly()));
    // After this the blur is gone and the torso rectangle is empty, so the pointer from
    // inq_p_blurred_belly must be fetched again and not kept across the call.
    retexturer->delete_all_precomputed_belly();
    EXPECT_EQ(retexturer->inq_p_blurred_belly(), nullptr);
    EXPECT_TRUE(retexturer->inq_torso_rect().inq_is_empty());
}

}  // namespace
