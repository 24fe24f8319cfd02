/*
 * Writes super projects to byte streams, reads them back and compares the two, and also feeds the
 * reader streams built by Python or patched by hand. The tests go through write_project and
 * read_project or the two static calls without images, while objects_of splits a stream into typed
 * objects so that ids, order and the compressed bit can be checked apart from the reader.
 * fill_project sets up the rich project, and the expect_ helpers spell out the values it must have
 * given, so a change in that fixture needs the same change here. A read result of 0 means success.
 * Tests that depend on messages put a log capture in scope before the read they watch.
 */
#include "Beautifier/FaceProject/KYSuperProjectReader.h"

#include "Beautifier/FaceProject/KYReader.h"
#include "tests/Beautifier/FaceProject/FaceStreamFixtures.h"
#include "tests/Beautifier/FaceProject/SuperProjectFixtures.h"
#include "tests/TestSupport.h"
#include "tests/ZLibrary/Core/QtLogCapture.h"
#include "ZLibrary/Core/ZRFile.h"

#include <QFileInfo>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

using namespace superproject;

namespace {

// Strips the two top bits of each type, among them 0x8000, which marks a compressed object: 0xA300
// and 0x2300 both give 0x2300. The closing object of type 0 is not in the list, which is why the
// exact lists in the tests below end with a real id.
std::vector<unsigned> ids_of(const ZData& s)
{
    std::vector<unsigned> ids;
    for (const Object& o : objects_of(s))
        ids.push_back(o.type & 0x3FFF);
    return ids;
}

int count_of(const std::vector<unsigned>& ids, unsigned id)
{
    int n = 0;
    for (unsigned i : ids)
        n += i == id ? 1 : 0;
    return n;
}

// The folder comes from a build-time macro. Tests that use a sample check that the file exists
// before they open it.
std::string sample(const char* name)
{
    return std::string(KY_OPENCV_SAMPLES) + "/" + name;
}

// Reads the whole file without reporting a failure, so the caller must already know that the file
// is there.
ZData file_bytes(const std::string& path)
{
    ZData d;
    ZRFile in(ZFileLocation(QString::fromStdString(path), false));
    in.get_to_eos(&d);
    in.close();
    return d;
}

// Every face value the fixture set on processed face `seed` is there.
void expect_processed_face(const KYProject* f, int seed)
{
    // The same checks run for two faces, so the trace is what tells in a failure report which one
    // was wrong.
    SCOPED_TRACE("face " + std::to_string(seed));
    // A fatal assertion in a helper returns from this helper alone; the calling test carries on
    // with its next check.
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->inq_model(), 3 + seed);
    EXPECT_EQ(f->inq_gender(), seed == 0 ? gender_female : gender_male);
    EXPECT_EQ(f->inq_gender_confirmed(), seed == 0);
    EXPECT_EQ(f->inq_is_child(), seed == 1);
    EXPECT_EQ(f->inq_detailed_markup_skipped(), seed == 1);
    EXPECT_TRUE(f->inq_is_processed());
    EXPECT_TRUE(f->inq_markup_checked());
    EXPECT_TRUE(f->inq_markup_set());
    EXPECT_EQ(f->inq_shape_flag(), seed == 1);
    // Face 0 expects 10.25 and 40.0 where face 1 expects 11.25 and 41.0. Each value is a whole
    // number of sixteenths (10.25 is 164/16), so the stored form loses nothing and exact
    // comparison is right.
    const double shape[6] = {10.25 + seed, 20.5, 30.75, 40.0 + seed, 55.5, 60.0};
    ASSERT_EQ(f->inq_markup_shape().inq_size(), 6);
    for (int i = 0; i < 6; ++i)
        EXPECT_DOUBLE_EQ(f->inq_markup_shape()[i], shape[i]) << "sixteenths hold these exactly, " << i;
    // The size is asserted before the loop so that the indexing below stays within the vector.
    ASSERT_EQ(f->inq_point_set_states().inq_size(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(f->inq_point_set_states()[i], i * 100 + seed);
    // Only the second iris moves with the seed: its centre x is 40.75 on face 0 and 41.75 on face
    // 1. Swapped eyes or swapped faces therefore show up.
    const Iris want[2] = {make_iris(12.25, 30.5, 4.5, 0.42), make_iris(40.75 + seed, 31.0, 4.25, 0.38)};
    for (int e = 0; e < 2; ++e) {
        const Iris& got = f->inq_iris(e);
        EXPECT_TRUE(got.inq_valid());
        // Quarter pixels hold the fixture's values exactly; the ratio in
        // hundredths.
        EXPECT_DOUBLE_EQ(got.inq_centre().x, want[e].inq_centre().x);
        EXPECT_DOUBLE_EQ(got.inq_centre().y, want[e].inq_centre().y);
        EXPECT_DOUBLE_EQ(got.inq_axis_a().x, want[e].inq_axis_a().x);
        EXPECT_DOUBLE_EQ(got.inq_axis_b().y, want[e].inq_axis_b().y);
        EXPECT_DOUBLE_EQ(got.inq_spare().y, -1.25);
        // The ratio is the one iris value compared with a tolerance, since hundredths such as 0.42
        // have no exact binary form.
        EXPECT_NEAR(got.inq_pupil_ratio(), want[e].inq_pupil_ratio(), 1e-12);
    }
    // Face 1 has its first eye off and its second on, so the two flags cannot be exchanged
    // unnoticed.
    EXPECT_EQ(f->inq_eye_enabled(0), seed != 1);
    EXPECT_TRUE(f->inq_eye_enabled(1));
    // Sliders are expected at the fixture's value plus the seed, with one exception: on face 1
    // makeup_slider must read 0.
    for (const auto& [id, v] : slider_values)
        EXPECT_EQ(f->inq_controls()->find_slider_with_id(id)->inq_value(),
                  id == makeup_slider && seed == 1 ? 0 : v + seed)
            << id;
    // Both ids must name section nodes, because the result of the cast is used at once.
    EXPECT_FALSE(dynamic_cast<ZSectionNode*>(f->inq_controls()->find_node_with_id(section_off))->inq_is_enabled());
    EXPECT_TRUE(dynamic_cast<ZSectionNode*>(f->inq_controls()->find_node_with_id(101))->inq_is_enabled());
    EXPECT_EQ(f->inq_fix_glasses(), seed == 0);
    EXPECT_EQ(f->inq_detect_spots_threshold(), -12 + seed);
    EXPECT_EQ(f->inq_mask_height_extension(), 3 + seed);
    EXPECT_EQ(f->inq_remove_redeye(), seed == 1);
    EXPECT_EQ(f->inq_skin_mask_user_touched(), seed == 0);
    EXPECT_TRUE(f->inq_catch_light_name() == ZUString(L"cl.png"));
    EXPECT_TRUE(f->inq_contact_lens_name() == ZUString(L"lens.tif"));
    EXPECT_TRUE(f->inq_skin_texture_name() == ZUString(L"skin.jpg"));
    EXPECT_EQ(f->inq_hair_recolor(), 2 + seed);
    for (const auto& [t, v] : list_values)
        EXPECT_TRUE(f->inq_list_value(static_cast<B3ListParamType>(t)) == ZUString(v)) << t;
    ASSERT_EQ(f->inq_color_match_data().inq_size(), 5);
    // Runs from 0 down to -4000 on face 0 and from 1 down to -3999 on face 1, so the sign has to
    // survive as well as the size.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(f->inq_color_match_data()[i], -1000 * i + seed);
    // pattern_map rebuilds the expected pixels from the same size, format and seed that the
    // fixture used. The seed differs between the faces and the second mask adds 5 to it, so a mask
    // that lands on the wrong face or index does not match.
    EXPECT_TRUE(same_pixels(f->inq_selection_mask(0), pattern_map(21, 17, zpf_y8, seed).get()));
    EXPECT_TRUE(same_pixels(f->inq_selection_mask(1), pattern_map(9, 12, zpf_y16, seed + 5).get()));
    // The third mask was not set and must come back as null, not as an empty map.
    EXPECT_EQ(f->inq_selection_mask(2), nullptr);
    ASSERT_EQ(f->inq_all_settings().size(), 2u);
    EXPECT_TRUE(same_bytes(*f->get_settings("alpha"), ZData("first block")));
    // A block without bytes keeps its entry under its name; it is not dropped on the way.
    EXPECT_EQ(f->get_settings("beta")->inq_nbytes(), 0);
}

// Compares the background read with fixed values and, layer by layer, with the one that was
// written. The fixed values catch a fault that would change both sides alike.
void expect_background(const KYBackground* bg, const KYBackground* original)
{
    using BG = KYBackground;
    ASSERT_NE(bg, nullptr);
    // Each of the four maps has its own seed, 11 to 14, so two maps stored under each other's ids
    // would be noticed even where size and format agree.
    EXPECT_TRUE(same_pixels(bg->inq_alpha_mask().get(), pattern_map(40, 30, zpf_y8, 11).get()));
    EXPECT_TRUE(same_pixels(bg->inq_unmixed_background_image().get(), pattern_map(40, 30, zpf_bgra8, 12).get()));
    EXPECT_TRUE(same_pixels(bg->inq_unmixed_foreground_image().get(), pattern_map(40, 30, zpf_bgra16, 13).get()));
    EXPECT_TRUE(same_pixels(bg->inq_alpha_mask_without_global_sliders().get(), pattern_map(40, 30, zpf_y16, 14).get()));
    EXPECT_TRUE(bg->inq_unmixed_images_partial());
    EXPECT_EQ(bg->inq_global_slider_value(BG::global_slider_b), 3);
    EXPECT_EQ(bg->inq_global_slider_value(BG::global_slider_e), -2);
    EXPECT_EQ(bg->inq_global_slider_value(BG::global_slider_s), 7);
    // These doubles can be compared exactly: the record holds multiples of 1/65536, and 12.5, 3.0,
    // -7.25 and 0.5 are all such multiples.
    EXPECT_EQ(bg->inq_slider_value(static_cast<BG::slider_t>(0)), 12.5);
    EXPECT_EQ(bg->inq_slider_value(BG::slider_blur_strength), 3.0);
    EXPECT_EQ(bg->inq_slider_value(BG::slider_fg_first), -7.25);
    EXPECT_EQ(bg->inq_slider_value(BG::slider_auto_b), 0.5);
    // Just the four sliders that were given a value come back; the others do not appear as zero
    // entries.
    EXPECT_EQ(bg->inq_sliders().size(), 4u);
    EXPECT_TRUE(bg->inq_is_enabled());
    EXPECT_TRUE(bg->inq_make_background_transparent());
    // Sections: the original-photograph layer of a new model, then those
    // read, in order; each record as the original's.
    const int want_types[3][3] = {{BGLayer::type_original_image, BGLayer::type_flat_color, BGLayer::type_gradient_color},
                                  {BGLayer::type_original_image, BGLayer::type_image, -1},
                                  {BGLayer::type_flat_color, -1, -1}};
    for (int s = 0; s < 3; ++s) {
        const auto& layers = bg->inq_layers(static_cast<BG::layer_section_t>(s));
        const auto& was = original->inq_layers(static_cast<BG::layer_section_t>(s));
        // Has to be fatal, because the loop below indexes the original's layers with the same i.
        ASSERT_EQ(layers.size(), was.size()) << "section " << s;
        for (size_t i = 0; i < layers.size(); ++i) {
            EXPECT_EQ(layers[i]->inq_type(), want_types[s][i]) << s << " " << i;
            // The owner is the address of the new background. A layer still pointing at the one it
            // was written from would pass the record comparison below but fail here.
            EXPECT_EQ(layers[i]->inq_owner(), bg) << "owned by the model read into";
            EXPECT_TRUE(same_bytes(layer_record(*layers[i]), layer_record(*was[i]))) << s << " " << i;
        }
    }
    EXPECT_EQ(bg->inq_layers(BG::section_background)[1]->inq_opacity(), 0.5);
    EXPECT_EQ(bg->inq_layers(BG::section_overlays)[0]->inq_opacity(), 0.75);
    // The cast also proves the class of the object, where the type check above proves no more than
    // the number it reports.
    const auto* gradient = dynamic_cast<const BGGradientColorLayer*>(bg->inq_layers(BG::section_background)[2].get());
    ASSERT_NE(gradient, nullptr);
    EXPECT_EQ(gradient->inq_position(1).y, 27.5);
    EXPECT_EQ(gradient->inq_color(0).blue, 0.5f);
    const auto* image = dynamic_cast<const BGImageLayer*>(bg->inq_layers(BG::section_foreground)[1].get());
    ASSERT_NE(image, nullptr);
    // No file is expected at this path, so the layer has to read back with its path, height and
    // rotation without the picture being there to open.
    EXPECT_TRUE(image->inq_image_path() == ZUString(L"/nonexistent/backdrop.png"));
    EXPECT_EQ(image->inq_image_height(), 30.0);
    EXPECT_EQ(image->inq_image_rotation(), 0.25);
}

// Checks everything that must survive with or without images. The photograph, the thumbnail and
// the turn are left to the callers, because what is expected of them differs between the tests.
void expect_project_state(const KYSuperProject& back, const KYSuperProject& original)
{
    expect_background(back.inq_background().get(), original.inq_background().get());
    EXPECT_EQ(back.inq_current_face_index(), 1);
    EXPECT_TRUE(back.inq_face_mode() == ZString("BODY"));
    EXPECT_TRUE(back.inq_cropped_image_bounds() == ZIntRect(ZIntVector2(4, 6), ZIntVector2(90, 70)));
    ASSERT_NE(back.inq_session_presets_data(), nullptr);
    EXPECT_TRUE(same_bytes(*back.inq_session_presets_data(), ZData("!#KYPR\n")));
    EXPECT_TRUE(same_pixels(back.inq_restore_mask().get(), pattern_map(30, 20, zpf_y8, 9).get()));
    // Fatal, since the lines below ask for faces 0, 1 and 2 by index.
    ASSERT_EQ(back.inq_no_faces(), 3);
    expect_processed_face(back.inq_face(0), 0);
    expect_processed_face(back.inq_face(1), 1);
    // The third face was never processed, so the stream carries just its basic record, shape,
    // point states and irides. It has two shape values where the processed faces have six.
    const KYProject* plain = back.inq_face(2);
    EXPECT_EQ(plain->inq_model(), 2);
    EXPECT_FALSE(plain->inq_is_visible_face());
    EXPECT_FALSE(plain->inq_is_processed());
    EXPECT_EQ(plain->inq_markup_shape().inq_size(), 2);
    EXPECT_EQ(back.inq_n_processed_faces(), 2);
}

// A full round trip with photograph and thumbnail, followed by a second write of the project read
// back. The second write shows that reading lost nothing the writer would store.
TEST(KYSuperProjectStream, ProjectWithImagesReadsBackEqual)
{
    const std::string path = sample("messi5.jpg");
    KYTEST_REQUIRE(QFileInfo::exists(QString::fromStdString(path)), "opencv-doc's messi5.jpg is missing");
    auto photo = std::make_shared<PhotoImage>(ZFileLocation(QString::fromStdString(path), false));
    KYSuperProject p;
    fill_project(&p, photo);
    // A smooth thumbnail, which JPEG keeps within a few levels.
    auto thumb = std::make_unique<ZGeneralPixelMap>(16, 12, zpf_bgra8);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 16; ++x) {
            // Four bytes a pixel. The gradients end at 40 + 8 * 15 = 160 and 60 + 10 * 11 = 170,
            // so no channel wraps round a byte and makes an edge that JPEG would blur.
            unsigned char* px = thumb->inq_row(y) + 4 * x;
            px[0] = static_cast<unsigned char>(40 + 8 * x);
            px[1] = static_cast<unsigned char>(60 + 10 * y);
            px[2] = 128;
            px[3] = 255;
        }
    // release() gives the map to the project and leaves thumb null, so the comparison further down
    // fetches it from the project again.
    p.set_thumbnail_image(thumb.release());
    const ZData bytes = write_project(p, true);
    // The header takes 10 bytes, 8 of magic and 2 of version, so a longer stream has at least
    // something after it.
    ASSERT_GT(bytes.inq_nbytes(), 10);
    // Compares 8 bytes including the closing zero, which a string comparison would stop at.
    EXPECT_EQ(std::memcmp(bytes.inq_data(), "!#KYX \n\0", 8), 0);

    KYSuperProject back;
    ASSERT_EQ(read_project(bytes, &back), 0);
    ASSERT_NE(back.inq_original_image(), nullptr);
    EXPECT_EQ(back.inq_image_rotate(), 1);
    ZData original;
    ZUString ext;
    back.inq_original_image()->get_original_image_data(&original, &ext);
    // The photograph travels as the bytes of its file. Decoding and encoding it again would fail
    // this check even if the picture looked the same.
    EXPECT_TRUE(same_bytes(original, file_bytes(path))) << "the photograph's own file";
    EXPECT_TRUE(ext.inq_is_equal_no_case(ZUString(L".jpg")));
    const ZGeneralPixelMap* t = back.inq_thumbnail_image();
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->inq_width(), 16);
    ASSERT_EQ(t->inq_height(), 12);
    // Averages the difference over 16 * 12 * 3 = 576 samples, so the sum may reach just under
    // 1728. The fourth byte is left out because JPEG carries no alpha.
    double err = 0;
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 16; ++x)
            for (int c = 0; c < 3; ++c) {
                const unsigned char* a = p.inq_thumbnail_image()->inq_row(y) + 4 * x;
                const unsigned char* b = t->inq_row(y) + 4 * x;
                err += std::abs(a[c] - b[c]);
            }
    EXPECT_LT(err / (16 * 12 * 3), 3.0) << "JPEG of quality 90";
    expect_project_state(back, p);

    // Written again, every object but the re-encoded thumbnail is the same.
    std::vector<Object> first = objects_of(bytes), second = objects_of(write_project(back, true));
    ASSERT_EQ(first.size(), second.size());
    for (size_t i = 0; i < first.size(); ++i) {
        EXPECT_EQ(first[i].type, second[i].type) << i;
        // The thumbnail is encoded anew from pixels that already went through JPEG once, so its
        // bytes may differ. Its type, with the compressed bit, is still compared above.
        if ((first[i].type & 0x3FFF) != 0x1001)
            EXPECT_TRUE(same_bytes(first[i].payload, second[i].payload)) << std::hex << first[i].type;
    }
}

// The photograph here is a bare 8 x 8 map without a file, which is enough because its pixels are
// not written. The turn is, and that gives the one difference between the first and the second
// write.
TEST(KYSuperProjectStream, ProjectWithoutImagesLacksPhotographAndThumbnail)
{
    auto photo = std::make_shared<PhotoImage>(std::shared_ptr<ZGeneralPixelMap>(pattern_map(8, 8, zpf_bgra8, 1).release()));
    KYSuperProject p;
    fill_project(&p, photo);
    ZData bytes;
    ASSERT_TRUE(KYSuperProjectWriter::s_write_without_images(&p, &bytes));
    // The static call and the writer with its image flag off must give the same bytes.
    EXPECT_TRUE(same_bytes(bytes, write_project(p, false)));
    const std::vector<unsigned> ids = ids_of(bytes);
    EXPECT_EQ(count_of(ids, 0x1001), 0);
    EXPECT_EQ(count_of(ids, 0x1100), 0);
    EXPECT_EQ(count_of(ids, 0x1102), 1) << "the turn is written";

    KYSuperProject back;
    ASSERT_EQ(KYSuperProjectReader::s_read_without_images(bytes, &back), 0);
    EXPECT_EQ(back.inq_original_image(), nullptr);
    EXPECT_EQ(back.inq_thumbnail_image(), nullptr);
    // The stream does hold a turn, but with no photograph read there is nothing to apply it to, so
    // the project stays at 0 and would not write it again.
    EXPECT_EQ(back.inq_image_rotate(), 0) << "no photograph to turn";
    expect_project_state(back, p);
    // Written again it lacks only the turn, which went with the photograph.
    std::vector<Object> first = objects_of(bytes), second = objects_of(write_project(back, false));
    // Fatal, because the loop below reads first[i + 1] for each i in second.
    ASSERT_EQ(first.size(), second.size() + 1);
    // The turn is the first object, so from there on the two lists match with an offset of one.
    EXPECT_EQ(first[0].type, 0x1102);
    for (size_t i = 0; i < second.size(); ++i) {
        EXPECT_EQ(first[i + 1].type, second[i].type) << i;
        EXPECT_TRUE(same_bytes(first[i + 1].payload, second[i].payload)) << std::hex << second[i].type;
    }
}

// The opposite case to the test above: the stream does contain the photograph and the thumbnail,
// and the reader has to step over both and still find the objects that follow them.
TEST(KYSuperProjectStream, ReaderWithoutImagesSkipsThem)
{
    const std::string path = sample("messi5.jpg");
    KYTEST_REQUIRE(QFileInfo::exists(QString::fromStdString(path)), "opencv-doc's messi5.jpg is missing");
    KYSuperProject p;
    fill_project(&p, std::make_shared<PhotoImage>(ZFileLocation(QString::fromStdString(path), false)));
    const ZData bytes = write_project(p, true);
    // Makes sure both objects are really in the stream; otherwise the null checks below would
    // prove nothing about skipping.
    const std::vector<unsigned> ids = ids_of(bytes);
    EXPECT_EQ(count_of(ids, 0x1001), 1);
    EXPECT_EQ(count_of(ids, 0x1100), 1);
    KYSuperProject back;
    ASSERT_EQ(KYSuperProjectReader::s_read_without_images(bytes, &back), 0);
    EXPECT_EQ(back.inq_original_image(), nullptr);
    EXPECT_EQ(back.inq_thumbnail_image(), nullptr);
    expect_project_state(back, p);
}

// Pins the sequence of ids for a full project: 15 project objects, 31 for each of the two
// processed faces and 4 for the plain one, 81 in all. The project's own objects come before the
// first face, and 0x1010 opens each face, so the reader can assign what follows to the face opened
// last.
TEST(KYSuperProjectStream, ObjectOrder)
{
    auto photo = std::make_shared<PhotoImage>(std::shared_ptr<ZGeneralPixelMap>(pattern_map(8, 8, zpf_bgra8, 1).release()));
    KYSuperProject p;
    fill_project(&p, photo);
    // Each face has 0x1301 twice, once for each selection mask that is set. 0x300C is not among
    // the ids.
    const std::vector<unsigned> face = {0x1010, 0x1200, 0x1B00, 0x1506, 0x1401, 0x1A00, 0x1505, 0x1519, 0x3000,
                                        0x3001, 0x3002, 0x3003, 0x3004, 0x3005, 0x3006, 0x3007, 0x3008, 0x3009,
                                        0x300A, 0x300B, 0x300D, 0x300E, 0x1301, 0x1301, 0x1518, 0x1504, 0x1507,
                                        0x1511, 0x1520, 0x2200, 0x2200};
    // Layers are stored by section: the flat and the gradient layer of the background as two
    // 0x1C21, the image of the foreground as 0x1C22 and the overlay as 0x1C23. The layers of
    // type_original_image get no object, since a new background already has them.
    std::vector<unsigned> want = {0x1102, 0x1103, 0x1104, 0x1600, 0x2100, 0x1C00, 0x1C10, 0x1C11,
                                  0x1C01, 0x1C20, 0x1C21, 0x1C21, 0x1C22, 0x1C23, 0x2300};
    want.insert(want.end(), face.begin(), face.end());
    want.insert(want.end(), face.begin(), face.end());
    // A face that is not processed stops after these four.
    for (unsigned id : {0x1010, 0x1200, 0x1B00, 0x1506})
        want.push_back(id);
    EXPECT_EQ(ids_of(write_project(p, false)), want);

    // Which objects the container compresses (those that shrink).
    for (const Object& o : objects_of(write_project(p, false))) {
        // The compressed bit lies outside the mask, so id and flag can be looked at separately.
        // Ids named in neither condition, such as 0x1200 or 0x1C20, are left open on purpose of
        // this check: either form is accepted.
        const unsigned id = o.type & 0x3FFF;
        if (id == 0x1C00 || id == 0x1C10 || id == 0x1C11 || id == 0x1C01 || id == 0x1301 || id == 0x2300)
            EXPECT_NE(o.type & 0x8000, 0) << std::hex << id << " shrinks";
        if (id == 0x1401 || id == 0x1A00 || id == 0x1505 || id == 0x1506 || id == 0x1010 || id == 0x1600 ||
            (id >= 0x3000 && id <= 0x300E) || id == 0x1519)
            EXPECT_EQ(o.type & 0x8000, 0) << std::hex << id << " is never compressed";
    }
}

// 28.133's edge cases, one row each.
TEST(KYSuperProjectStream, EdgeCases)
{
    // One row of the table. The functions are plain pointers, so the lambdas below must not
    // capture; whatever check needs reaches it through the ids of the stream and the project read
    // back.
    struct Case
    {
        const char* what;
        void (*setup)(KYSuperProject*);
        void (*check)(const std::vector<unsigned>& ids, const KYSuperProject& back);
    };
    const Case cases[] = {
        {"a face never processed: new face, shape, point states and irides; default controls",
         [](KYSuperProject* p) {
             auto* f = new KYProject;
             f->set_markup_shape(ZVector{3.0, 4.0});
             // The value is set on a face that is not processed, so no slider object is written
             // and the face read back has 0 instead of 33.
             f->inq_controls()->find_slider_with_id(1001)->set_value(33);
             p->add_face(f);
         },
         [](const std::vector<unsigned>& ids, const KYSuperProject& back) {
             // 0x1600 belongs to the project and is there even in the smallest stream; the other
             // four belong to the face.
             EXPECT_EQ(ids, (std::vector<unsigned>{0x1600, 0x1010, 0x1200, 0x1B00, 0x1506}));
             ASSERT_EQ(back.inq_no_faces(), 1);
             EXPECT_EQ(back.inq_face(0)->inq_controls()->find_slider_with_id(1001)->inq_value(), 0);
             EXPECT_FALSE(back.inq_face(0)->inq_is_processed());
         }},
        {"rotation 0 and current face -1 are not written and read back so",
         [](KYSuperProject* p) {
             // With a photograph object set, the missing 0x1102 speaks for the turn of 0 and not
             // for a project without a photograph.
             p->set_original_image(std::make_shared<PhotoImage>(std::shared_ptr<ZGeneralPixelMap>()));
             p->set_current_face_index(-1);
         },
         [](const std::vector<unsigned>& ids, const KYSuperProject& back) {
             EXPECT_EQ(count_of(ids, 0x1102) + count_of(ids, 0x1103), 0);
             EXPECT_EQ(back.inq_image_rotate(), 0);
             EXPECT_EQ(back.inq_current_face_index(), -1);
         }},
        {"face mode PHOTO is not written and reads back empty",
         [](KYSuperProject* p) { p->set_face_mode(ZString("PHOTO")); },
         [](const std::vector<unsigned>& ids, const KYSuperProject& back) {
             EXPECT_EQ(count_of(ids, 0x1104), 0);
             // The value does not come back as PHOTO: not writing it means the reader leaves the
             // mode at its empty default.
             EXPECT_EQ(back.inq_face_mode().strlen(), 0);
         }},
        {"another face mode is written",
         [](KYSuperProject* p) { p->set_face_mode(ZString("PHOTOS")); },
         [](const std::vector<unsigned>& ids, const KYSuperProject& back) {
             // PHOTOS begins with PHOTO, so a comparison of the first five letters alone would
             // wrongly leave it out.
             EXPECT_EQ(count_of(ids, 0x1104), 1);
             EXPECT_TRUE(back.inq_face_mode() == ZString("PHOTOS"));
         }},
        {"an all-black restore mask is not written",
         [](KYSuperProject* p) {
             auto m = std::make_shared<ZGeneralPixelMap>(12, 9, zpf_y8);
             // The map is there with its full size and all bytes 0, so it is the content and not a
             // missing map that keeps it out of the stream.
             m->clear();
             p->set_restore_mask(m);
         },
         [](const std::vector<unsigned>& ids, const KYSuperProject& back) {
             EXPECT_EQ(count_of(ids, 0x2300), 0);
             EXPECT_EQ(back.inq_restore_mask(), nullptr);
         }},
        {"one lit pixel makes it written",
         [](KYSuperProject* p) {
             auto m = std::make_shared<ZGeneralPixelMap>(12, 9, zpf_y16);
             m->clear();
             // Row 8 of 9 and byte 23 of 12 * 2 = 24: the very last byte of the map. A scan that
             // ended a row or a pixel early, or looked at one byte of each 16-bit sample, would
             // take the mask for black.
             m->inq_row(8)[23] = 1;
             p->set_restore_mask(m);
         },
         [](const std::vector<unsigned>& ids, const KYSuperProject& back) {
             EXPECT_EQ(count_of(ids, 0x2300), 1);
             ASSERT_NE(back.inq_restore_mask(), nullptr);
             EXPECT_EQ(back.inq_restore_mask()->inq_pixelformat(), zpf_y16);
             EXPECT_EQ(back.inq_restore_mask()->inq_row(8)[23], 1);
         }},
        {"both eyes on: no EY key, both on after reading",
         [](KYSuperProject* p) { p->add_face(new KYProject); },
         [](const std::vector<unsigned>&, const KYSuperProject& back) {
             ASSERT_EQ(back.inq_no_faces(), 1);
             EXPECT_TRUE(back.inq_face(0)->inq_eye_enabled(0));
             EXPECT_TRUE(back.inq_face(0)->inq_eye_enabled(1));
         }},
        {"the second eye off",
         [](KYSuperProject* p) {
             auto* f = new KYProject;
             f->set_eye_enabled(1, false);
             p->add_face(f);
         },
         [](const std::vector<unsigned>&, const KYSuperProject& back) {
             ASSERT_EQ(back.inq_no_faces(), 1);
             EXPECT_TRUE(back.inq_face(0)->inq_eye_enabled(0));
             EXPECT_FALSE(back.inq_face(0)->inq_eye_enabled(1));
         }},
        {"a null crop reads back null",
         [](KYSuperProject* p) { p->set_cropped_bounds_to_full_image(); },
         [](const std::vector<unsigned>& ids, const KYSuperProject& back) {
             EXPECT_EQ(count_of(ids, 0x1600), 1) << "always written";
             // Setting the bounds to the full image stores a null rectangle, and that null has to
             // survive the trip although the object is always present.
             EXPECT_TRUE(back.inq_cropped_image_bounds().inq_is_null());
         }},
    };
    // Each row gets fresh projects, so no setting leaks into the next one. A failed read is fatal
    // and ends the whole table, while a failed check leaves the later rows to run.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KYSuperProject p;
        c.setup(&p);
        const ZData bytes = write_project(p, true);
        KYSuperProject back;
        ASSERT_EQ(read_project(bytes, &back), 0);
        c.check(ids_of(bytes), back);
    }
}

// The new-face record's keys, as the writer orders them.
TEST(KYSuperProjectStream, NewFaceRecord)
{
    // Sets values away from their defaults and compares the record byte for byte, because the
    // order of the keys and not just their values is part of what is checked.
    KYSuperProject p;
    auto* f = new KYProject;
    f->set_model(9);
    f->set_gender(gender_male, true);
    f->set_is_child(true);
    f->set_is_visible_face(false);
    f->set_eye_enabled(0, false);
    f->set_eye_enabled(1, false);
    p.add_face(f);
    const std::vector<Object> objs = objects_of(write_project(p, false));
    // The first object is the project's 0x1600, then come the face's four, so index 1 is the
    // new-face record.
    ASSERT_EQ(objs.size(), 5u);
    const ZData& kv = objs[1].payload;
    // Each entry is two letters and a 16-bit value, high byte first: model 9 is M O 0 9. Eight
    // entries make 32 bytes. EY has a bit for each eye, bit 0 for the first and bit 1 for the
    // second, so with both eyes off it is 0.
    const unsigned char want[] = {'M', 'O', 0, 9, 'G', 'E', 0, static_cast<unsigned char>(gender_male),
                                  'G', 'C', 0, 1, 'C', 'H', 0, 1, 'V', 'I', 0, 0, 'S', 'K', 0, 0,
                                  'P', 'R', 0, 0, 'E', 'Y', 0, 0};
    // Checked first and fatally, so that memcmp does not run past a shorter payload.
    ASSERT_EQ(kv.inq_nbytes(), static_cast<int>(sizeof want));
    EXPECT_EQ(std::memcmp(kv.inq_data(), want, sizeof want), 0);
}

// A stored current face outside -1 ... faces - 1 is none when the read
// ends.
TEST(KYSuperProjectStream, CurrentFaceIndexIsChecked)
{
    // Negative indices are not written: those rows store the object by hand.
    struct Case { int stored, faces, read; };
    // Covers the last valid index, the first one past the end, a project without faces and both
    // extremes. The lowest int is written as -2147483647 - 1 because 2147483648 does not fit an
    // int and cannot be negated into one.
    const Case cases[] = {{1, 2, 1},  {0, 2, 0},  {2, 2, -1},  {5, 2, -1}, {0, 0, -1},
                          {-7, 1, -1}, {-1, 1, -1}, {1 << 30, 3, -1}, {-2147483647 - 1, 0, -1}};
    for (const Case& c : cases) {
        KYSuperProject p;
        for (int i = 0; i < c.faces; ++i)
            p.add_face(new KYProject);
        p.set_current_face_index(c.stored);
        ZData bytes = write_project(p, false);
        if (c.stored < 0) {
            // The unsigned copy makes the shifts below well defined and keeps the bit pattern: -7
            // becomes 0xFFFFFFF9 and is stored as FF FF FF F9.
            const unsigned u = static_cast<unsigned>(c.stored);
            // 17 bytes: the 8 of the magic, 2 of version, the id 0x1103, the length 4 in a single
            // byte and the value with its high byte first.
            const unsigned char head[] = {'!', '#', 'K', 'Y', 'X', ' ', '\n', 0, 0, 0, 0x11, 0x03, 4,
                                          static_cast<unsigned char>(u >> 24), static_cast<unsigned char>(u >> 16),
                                          static_cast<unsigned char>(u >> 8), static_cast<unsigned char>(u)};
            ZData manual(head, sizeof head);
            // Skips the written stream's own 10-byte header, which head already holds, and keeps
            // the rest with its closing object.
            manual.append(bytes.inq_data() + 10, bytes.inq_nbytes() - 10);
            bytes = manual;
        }
        // Starts after the write, so the messages counted below come from the read.
        spinetest::QtLogCapture log;
        KYSuperProject back;
        ASSERT_EQ(read_project(bytes, &back), 0);
        EXPECT_EQ(back.inq_current_face_index(), c.read) << c.stored << " of " << c.faces;
        int warned = 0;
        for (const auto& m : log.messages())
            warned += m.text.find("current face") != std::string::npos ? 1 : 0;
        // A warning is due exactly when the reader changes the value. A stored -1 is already the
        // value for no face and passes in silence.
        EXPECT_EQ(warned, c.read != c.stored ? 1 : 0) << c.stored;
    }
}

// Streams Python builds: objects of every kind (compressed and not, image
// blocks, older face objects), which ours reads.
TEST(KYSuperProjectStream, PythonBuiltStreamReads)
{
    // One stream for many reader rules at once. The body relies on python_streams for obj, zobj,
    // wstr and emit; zobj makes the compressed objects. The unknown id 0x2444 sits in the middle
    // so that the second face can be found only if the reader steps over it.
    const std::string body = R"PY(
def xstream(objs): return b'!#KYX \n\0' + struct.pack('>H', 0) + b''.join(objs) + obj(0, b'')
def kv(pairs): return b''.join(k.encode() + struct.pack('>H', v) for k, v in pairs)
def block(w, h, b, data): return struct.pack('>iii', w, h, b) + data
def svec(v): return struct.pack('>i', len(v)) + b''.join(struct.pack('>h', x) for x in v)
mask = bytes((x * 3 + y) & 255 for y in range(5) for x in range(7))
restore = bytes(range(1, 13))
objs = [
  obj(0x1401, struct.pack('>ii', 1001, 9) + struct.pack('>i', -1)),        # before any face: skipped
  obj(0x1103, struct.pack('>i', 1)),
  obj(0x1104, b'BODY\0'),
  obj(0x1600, struct.pack('>iiii', 1, 2, 30, 40)),
  obj(0x2100, b'!#KYPR\n\0\0\0\0\0'),
  zobj(0x2300, block(4, 3, 1, restore)),
  obj(0x1010, kv([('MO', 5), ('GE', 1), ('GC', 0), ('PR', 1), ('EY', 2)])),
  zobj(0x1200, struct.pack('>bB', 2, 1) + svec([4, 8, -12, 16]) + svec([]) + svec([])),
  obj(0x1401, struct.pack('>ii', 1001, 11) + struct.pack('>i', -1)),
  zobj(0x1301, b'\0' + block(7, 5, 1, mask)),
  obj(0x1501, struct.pack('>iiii', 40, 48, 16, 8) + struct.pack('>iiii', 80, 48, 20, 10)),  # irides, first form
  obj(0x1500, struct.pack('>Bhh', 1, -5, 6)),                                            # older extra parameters
  obj(0x2444, b'unknown'),
  obj(0x1010, kv([('MO', 1), ('CH', 1)])),
  obj(0x1900, struct.pack('>H', 0)),                                                     # child mode (old): off
  obj(0x2000, struct.pack('>H', 1)),                                                     # not a visible face
  obj(0x1504, wstr('old.png')),
]
emit(xstream(objs))
)PY";
    std::string err;
    const std::vector<ZData> streams = facestream::python_streams(body, &err);
    // Each emit gives one stream, so any other count means that the script did not run to its end,
    // and err says why.
    SHAPETEST_REQUIRE(streams.size() == 1, err);
    KYSuperProject back;
    ASSERT_EQ(read_project(streams[0], &back), 0);
    EXPECT_EQ(back.inq_current_face_index(), 1);
    EXPECT_TRUE(back.inq_face_mode() == ZString("BODY"));
    EXPECT_TRUE(back.inq_cropped_image_bounds() == ZIntRect(ZIntVector2(1, 2), ZIntVector2(30, 40)));
    ASSERT_NE(back.inq_session_presets_data(), nullptr);
    // 7 characters of magic and 5 zero bytes: the zeros belong to the data and must not be cut off
    // as the end of a string.
    EXPECT_EQ(back.inq_session_presets_data()->inq_nbytes(), 12);
    ASSERT_NE(back.inq_restore_mask(), nullptr);
    EXPECT_EQ(back.inq_restore_mask()->inq_width(), 4);
    // The mask bytes are 1 to 12 in rows of 4, so the last pixel of the last row holds 12.
    EXPECT_EQ(back.inq_restore_mask()->inq_row(2)[3], 12);
    ASSERT_EQ(back.inq_no_faces(), 2);
    const KYProject* a = back.inq_face(0);
    EXPECT_EQ(a->inq_model(), 5);
    EXPECT_EQ(a->inq_gender(), 1);
    EXPECT_FALSE(a->inq_gender_confirmed());
    EXPECT_TRUE(a->inq_is_processed());
    // EY is 2, which has just bit 1 set: the second eye is on and the first off.
    EXPECT_TRUE(a->inq_eye_enabled(1));
    EXPECT_FALSE(a->inq_eye_enabled(0));
    ASSERT_EQ(a->inq_markup_shape().inq_size(), 4);
    // The first byte of the shape object gives the number of fractional bits, here 2, so values
    // are divided by 4: -12 becomes -3.0. The second byte is the flag checked below.
    EXPECT_DOUBLE_EQ(a->inq_markup_shape()[2], -3.0) << "-12 with 2 fractional bits";
    EXPECT_TRUE(a->inq_shape_flag());
    EXPECT_EQ(a->inq_controls()->find_slider_with_id(1001)->inq_value(), 11) << "the face's own, not the early one";
    ASSERT_NE(a->inq_selection_mask(0), nullptr);
    // The byte before the image block is the index of the mask, 0 here. The expected pixel at x 6,
    // y 4 is 6 * 3 + 4 = 22.
    EXPECT_EQ(a->inq_selection_mask(0)->inq_row(4)[6], (6 * 3 + 4) & 255);
    // The first form stores quarter pixels for both eyes in turn. The second group is 80, 48, 20,
    // 10, so the centre is at 80 / 4 = 20 and the axis is 20 / 4 = 5.
    EXPECT_DOUBLE_EQ(a->inq_iris(1).inq_centre().x, 20.0);
    EXPECT_DOUBLE_EQ(a->inq_iris(1).inq_axis_a().x, 5.0);
    // These three come from the single older object 0x1500, whose fields are 1, -5 and 6.
    EXPECT_TRUE(a->inq_remove_redeye());
    EXPECT_EQ(a->inq_detect_spots_threshold(), -5);
    EXPECT_EQ(a->inq_mask_height_extension(), 6);
    const KYProject* b = back.inq_face(1);
    EXPECT_EQ(b->inq_model(), 1);
    // The face record itself says CH 1. Objects apply in stream order, so the 0 of the later
    // object wins.
    EXPECT_FALSE(b->inq_is_child()) << "the older child-mode object came after";
    EXPECT_FALSE(b->inq_is_visible_face());
    EXPECT_TRUE(b->inq_catch_light_name() == ZUString(L"old.png"));
    EXPECT_TRUE(b->inq_gender_confirmed()) << "GC absent counts as confirmed";
}

// Python reads our stream: magic, version, ids, the compressed bit and the
// image blocks (sizes and CRC-32 of the rows).
TEST(KYSuperProjectStream, PythonReadsOurStream)
{
    KYSuperProject p;
    // Without a photograph there is no turn to write, so the expected list further down begins
    // with 0x1103 and not with 0x1102.
    fill_project(&p, nullptr);
    const ZData bytes = write_project(p, false);
    // The bytes travel as decimal numbers in text, which keeps zeros and line ends intact on the
    // way through standard input.
    std::string input;
    for (int i = 0; i < bytes.inq_nbytes(); ++i)
        input += std::to_string(bytes.inq_data()[i]) + " ";
    // Walks the stream with no help from our reader. A length takes one byte below 0x80, two bytes
    // up to 14 bits and four above that: 81 2C is (1 << 8) | 0x2C = 300. A compressed payload
    // starts with its plain size in the same form. The output is id and flag for each object, and
    // width, height, bytes a pixel and CRC as well for image blocks.
    const std::string script = R"PY(
import struct, sys, zlib
b = bytes(int(x) for x in sys.stdin.read().split())
assert b[:8] == b'!#KYX \n\0'
assert struct.unpack('>H', b[8:10])[0] == 0
pos = 10
def packed(src, at):
    v = src[at]
    if v < 0x80: return v, 1
    if v < 0xC0: return ((v & 0x3F) << 8) | src[at + 1], 2
    return ((v & 0x3F) << 24) | (src[at + 1] << 16) | (src[at + 2] << 8) | src[at + 3], 4
out = []
while True:
    t = struct.unpack('>H', b[pos:pos + 2])[0]; pos += 2
    n, k = packed(b, pos); pos += k
    payload = b[pos:pos + n]; pos += n
    if t == 0:
        assert n == 0 and pos == len(b)
        break
    if t & 0x8000:
        plain, k = packed(payload, 0)
        payload = zlib.decompress(payload[k:])
        assert len(payload) == plain
    id = t & 0x3FFF
    out += [id, 1 if t & 0x8000 else 0]
    if id in (0x2300, 0x1301, 0x1C00, 0x1C01, 0x1C10, 0x1C11):
        at = 1 if id == 0x1301 else 0
        w, h, bpp = struct.unpack('>iii', payload[at:at + 12])
        rows = payload[at + 12:]
        assert len(rows) == w * h * bpp
        out += [w, h, bpp, zlib.crc32(rows)]
print(' '.join(str(x) for x in out))
)PY";
    std::string err;
    const std::vector<double> v = shapetest::run_python(script, input, &err);
    SHAPETEST_REQUIRE(!v.empty(), err);
    // What we expect, from the maps the fixture made.
    // zlib's CRC-32 of the rows (preset to all ones, inverted at the end).
    const auto crc = [](const ZGeneralPixelMap& m) {
        // Runs over the rows as they lie in memory, so a match means that the stream has the same
        // bytes without padding, for the 16-bit formats too.
        unsigned c = 0xFFFFFFFFu;
        for (int y = 0; y < m.inq_height(); ++y)
            for (int i = 0; i < m.inq_row_bytes(); ++i) {
                c ^= m.inq_row(y)[i];
                // 0u - (c & 1u) is all ones when the low bit is set and 0 when it is not, so the
                // polynomial is mixed in only for a set bit. The result fits a double exactly,
                // which has 53 bits for the 32 needed.
                for (int k = 0; k < 8; ++k)
                    c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
            }
        return static_cast<double>(c ^ 0xFFFFFFFFu);
    };
    // Pairs of id and compressed flag; none of these four objects is stored compressed.
    std::vector<double> want = {0x1103, 0, 0x1104, 0, 0x1600, 0, 0x2100, 0};
    // {id, format, seed} of the background maps, in the order written.
    struct Map { unsigned id; zpixelformat_t format; int seed; double bpp; };
    for (const Map& m : {Map{0x1C00, zpf_y8, 11, 1}, Map{0x1C10, zpf_bgra8, 12, 4}, Map{0x1C11, zpf_bgra16, 13, 8},
                         Map{0x1C01, zpf_y16, 14, 2}})
        for (double x : {static_cast<double>(m.id), 1.0, 40.0, 30.0, m.bpp, crc(*pattern_map(40, 30, m.format, m.seed))})
            want.push_back(x);
    // Small records: whether they shrink is the container's business (-1).
    for (double x : {0x1C20 * 1.0, -1.0, 0x1C21 * 1.0, -1.0, 0x1C21 * 1.0, -1.0, 0x1C22 * 1.0, -1.0, 0x1C23 * 1.0, -1.0})
        want.push_back(x);
    for (double x : {0x2300 * 1.0, 1.0, 30.0, 20.0, 1.0, crc(*pattern_map(30, 20, zpf_y8, 9))})
        want.push_back(x);
    // at runs through the script's numbers and keeps its place after this loop, where it points to
    // the first object of the first face.
    size_t at = 0;
    for (size_t i = 0; i < want.size(); ++i, ++at) {
        ASSERT_LT(at, v.size());
        if (want[i] != -1)
            EXPECT_EQ(v[at], want[i]) << "entry " << i;
    }
    // Then the faces: the masks of 8 and 16 bits, compressed.
    std::vector<std::vector<double>> masks;
    // Objects are two numbers apart. For a mask the body moves on by a further 4, past width,
    // height, bytes a pixel and CRC; without that step the numbers of the block would be taken for
    // ids.
    for (; at + 1 < v.size(); at += 2)
        if (v[at] == 0x1301) {
            EXPECT_EQ(v[at + 1], 1);
            masks.push_back({v[at + 2], v[at + 3], v[at + 4], v[at + 5]});
            at += 4;
        }
    // Two masks on each of the two processed faces; the plain face adds none.
    ASSERT_EQ(masks.size(), 4u);
    for (int seed = 0; seed < 2; ++seed) {
        // The order is first by face and then by mask, so face 1 has entries 2 and 3.
        EXPECT_EQ(masks[2 * seed], (std::vector<double>{21, 17, 1, crc(*pattern_map(21, 17, zpf_y8, seed))}));
        EXPECT_EQ(masks[2 * seed + 1], (std::vector<double>{9, 12, 2, crc(*pattern_map(9, 12, zpf_y16, seed + 5))}));
    }
}

// Image blocks are sized in 64 bits: a block whose rows would wrap a 32-bit
// count (65536 x 65537 x 1 is 2^32 + 65536) gives no image, the rest of the
// object is skipped and the read goes on.
TEST(KYSuperProjectStream, ImageBlocksSizedIn64Bits)
{
    // Each bad block comes with exactly the bytes that a careless size check would ask for. 65536
    // * 65537 leaves 65536 in 32 bits, and 65536 bytes follow; -4 * 3 gets 12 bytes; 2 * 2 * 5
    // gets its 20, so there it is the 5 bytes a pixel that must be refused. A good mask goes
    // first, and the current face index last to show that the reader is still in step.
    const std::string body = R"PY(
def xstream(objs): return b'!#KYX \n\0' + struct.pack('>H', 0) + b''.join(objs) + obj(0, b'')
def kv(pairs): return b''.join(k.encode() + struct.pack('>H', v) for k, v in pairs)
rows = bytes(65536)
wrap = struct.pack('>iii', 65536, 65537, 1) + rows
neg = struct.pack('>iii', -4, 3, 1) + bytes(12)
bad_b = struct.pack('>iii', 2, 2, 5) + bytes(20)
good = struct.pack('>iii', 2, 2, 1) + bytes([9, 8, 7, 6])
for restore in (wrap, neg, bad_b):
    emit(xstream([zobj(0x2300, good), zobj(0x2300, restore), obj(0x1010, kv([('PR', 1)])),
                  zobj(0x1301, b'\1' + restore), obj(0x1103, struct.pack('>i', 0))]))
)PY";
    std::string err;
    const std::vector<ZData> streams = facestream::python_streams(body, &err);
    SHAPETEST_REQUIRE(streams.size() == 3, err);
    for (size_t i = 0; i < streams.size(); ++i) {
        SCOPED_TRACE(i);
        spinetest::QtLogCapture log;
        KYSuperProject back;
        ASSERT_EQ(read_project(streams[i], &back), 0) << "the read goes on";
        ASSERT_NE(back.inq_restore_mask(), nullptr);
        EXPECT_EQ(back.inq_restore_mask()->inq_width(), 2) << "the earlier mask stays";
        EXPECT_EQ(back.inq_restore_mask()->inq_row(1)[1], 6);
        ASSERT_EQ(back.inq_no_faces(), 1);
        // The same bad block was offered as mask 1 of the face and must leave nothing behind.
        EXPECT_EQ(back.inq_face(0)->inq_selection_mask(1), nullptr);
        EXPECT_EQ(back.inq_current_face_index(), 0) << "the object after them was read";
        int warned = 0;
        // Counts the messages of the restore mask alone; the bad selection mask is judged by its
        // result above. The good block before it must not add to the count.
        for (const auto& m : log.messages())
            warned += m.text.find("KYSuperProjectReader::read_restore_mask_obj") != std::string::npos ? 1 : 0;
        EXPECT_EQ(warned, 1);
    }
}

// A stream cut inside an image block's rows (uncompressed, so read from the
// stream itself) ends the read with 1 and allocates within what arrived.
TEST(KYSuperProjectStream, CutImageBlockEndsTheRead)
{
    // Noise does not shrink, so the container stores the block plain.
    auto noise = std::make_shared<ZGeneralPixelMap>(64, 64, zpf_y8);
    // A fixed seed gives the same noise on each run, so whether the block shrinks cannot change
    // from one run to the next.
    std::mt19937 random(7);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            noise->inq_row(y)[x] = static_cast<unsigned char>(random() & 0xff);
    KYSuperProject p;
    p.set_restore_mask(noise);
    const ZData whole = write_project(p, false);
    // Object 0 is the 0x1600 that every project writes. The type is compared without masking, so a
    // set compressed bit fails here, before the cuts below would test a different path.
    ASSERT_EQ(objects_of(whole).at(1).type, 0x2300) << "stored plain";
    // The first two cuts fall among the rows. At 40 the stream ends earlier: 10 bytes of header,
    // 19 for 0x1600 and 4 for the next id and length put the block at 33, so just 7 of the 12
    // bytes of its sizes arrive.
    for (int cut : {whole.inq_nbytes() - 40, whole.inq_nbytes() / 2, 40}) {
        const ZData part(whole, 0, cut);
        KYSuperProject back;
        const int rc = read_project(part, &back);
        EXPECT_NE(rc, 0) << cut;
        // No partly filled mask may be handed to the project.
        EXPECT_EQ(back.inq_restore_mask(), nullptr) << cut;
    }
}

TEST(KYSuperProjectStream, ByteBufferApiRefusesNoProject)
{
    // The buffer starts with content so that the check below can show that a refused write empties
    // it.
    ZData out("x");
    spinetest::QtLogCapture log;
    EXPECT_FALSE(KYSuperProjectWriter::s_write_without_images(nullptr, &out));
    EXPECT_EQ(out.inq_nbytes(), 0);
    EXPECT_NE(KYSuperProjectReader::s_read_without_images(ZData("!#KYX \n"), nullptr), 0);
    KYSuperProject p;
    EXPECT_NE(KYSuperProjectReader::s_read_without_images(ZData(), &p), 0) << "no bytes";
    EXPECT_NE(KYSuperProjectReader::s_read_without_images(ZData("!#KY  \n\0\0\0"), &p), 0) << "a face stream's magic";
    // Of the refused calls above, two are expected to leave a message; a new warning on one of
    // these paths changes the count.
    EXPECT_EQ(log.messages().size(), 2u);
}

// The background settings record as older projects and Python write it:
// global sliders rounded to nearest with halves down, the enabled flag
// true and the transparent flag false when absent, and the single layer
// of older projects ("RT") with its replace factor as opacity. A mask
// block that does not decode ends the read with 1.
TEST(KYSuperProjectStream, BackgroundSettingsRecord)
{
    // An entry is two letters, a type byte and the value: 0 for a flag, 1 for a byte, 3 for a
    // number in 1/65536 and 5 for a counted list of such numbers. fx uses math before its import
    // line, which works because the name is looked up when fx is called, after the import has run.
    const std::string body = R"PY(
def xstream(objs): return b'!#KYX \n\0' + struct.pack('>H', 0) + b''.join(objs) + obj(0, b'')
def fx(v): return struct.pack('>i', math.ceil(v * 65536 - 0.5))
def dbl(k, v): return k.encode() + b'\3' + fx(v)
def u8(k, v): return k.encode() + b'\1' + bytes([v])
def bl(k, v): return k.encode() + b'\0' + bytes([v])
def vec(k, vs): return k.encode() + b'\5' + struct.pack('>H', len(vs)) + b''.join(fx(v) for v in vs)
import math
old = dbl('GB', 2.5) + dbl('GE', -1.5) + dbl('GS', 0.49) + dbl('IB', 0.75) + dbl('AB', -3) + \
      u8('RT', 2) + vec('BC', [0.5, 0.25, 1.0, 1.0]) + dbl('BG', 0.625)
emit(xstream([zobj(0x1C20, old)]))
emit(xstream([zobj(0x1C20, u8('RT', 9) + bl('EN', 0) + bl('BT', 1))]))
emit(xstream([zobj(0x1C00, struct.pack('>iii', 0, 5, 1)), obj(0x1103, struct.pack('>i', 0))]))
emit(xstream([zobj(0x1C20, dbl('GB', 1.0)[:5])]))
)PY";
    std::string err;
    const std::vector<ZData> streams = facestream::python_streams(body, &err);
    SHAPETEST_REQUIRE(streams.size() == 4, err);
    using BG = KYBackground;
    {
        KYSuperProject back;
        ASSERT_EQ(read_project(streams[0], &back), 0);
        const BG* bg = back.inq_background().get();
        // Rounding is ceil(v - 0.5): 2.5 gives 2, -1.5 gives -2 and 0.49 gives 0. Rounding halves
        // away from zero would give 3 for the first.
        EXPECT_EQ(bg->inq_global_slider_value(BG::global_slider_b), 2) << "2.5 rounds down";
        EXPECT_EQ(bg->inq_global_slider_value(BG::global_slider_e), -2) << "-1.5 rounds down";
        EXPECT_EQ(bg->inq_global_slider_value(BG::global_slider_s), 0);
        EXPECT_EQ(bg->inq_slider_value(static_cast<BG::slider_t>(0)), 0.75);
        // No entry for this slider is in the record, so it reads as 0.
        EXPECT_EQ(bg->inq_slider_value(BG::slider_auto_a), 0.0);
        EXPECT_EQ(bg->inq_slider_value(BG::slider_auto_b), -3.0);
        EXPECT_TRUE(bg->inq_is_enabled()) << "absent: enabled";
        EXPECT_FALSE(bg->inq_make_background_transparent()) << "absent: not transparent";
        const auto& layers = bg->inq_layers(BG::section_background);
        // Fatal because index 1 is used next. RT 2 makes a flat colour layer, with its colour from
        // BC and its opacity from BG.
        ASSERT_EQ(layers.size(), 2u) << "the original photograph, then the older layer";
        const auto* flat = dynamic_cast<const BGFlatColorLayer*>(layers[1].get());
        ASSERT_NE(flat, nullptr);
        EXPECT_EQ(flat->inq_color().green, 0.25f);
        EXPECT_EQ(flat->inq_opacity(), 0.625);
        EXPECT_EQ(flat->inq_owner(), bg);
    }
    {
        KYSuperProject back;
        ASSERT_EQ(read_project(streams[1], &back), 0);
        const BG* bg = back.inq_background().get();
        EXPECT_FALSE(bg->inq_is_enabled());
        EXPECT_TRUE(bg->inq_make_background_transparent());
        // The one layer left is the original photograph's. An unknown kind is passed over without
        // failing the read.
        EXPECT_EQ(bg->inq_layers(BG::section_background).size(), 1u) << "no older layer of kind 9";
    }
    {
        KYSuperProject back;
        // The block has width 0. A background mask that fails stops the read, whereas a bad
        // restore mask is skipped and the read goes on.
        EXPECT_EQ(read_project(streams[2], &back), 1) << "a mask that does not decode ends the read";
        EXPECT_FALSE(back.inq_background()->inq_mask_set());
        EXPECT_EQ(back.inq_current_face_index(), -1) << "nothing after it was read";
    }
    {
        KYSuperProject back;
        // A number entry takes 2 + 1 + 4 = 7 bytes; cut to 5 it has two of its four value bytes
        // left.
        EXPECT_EQ(read_project(streams[3], &back), 1) << "an entry crossing the record's end";
    }
}

// Without a mask only the layers are written; the layers of a project read
// back behind the original-photograph layers in every section.
TEST(KYSuperProjectStream, LayersWithoutAMask)
{
    KYSuperProject p;
    auto flat = p.inq_background()->add_new_layer(KYBackground::section_overlays, BGLayer::type_flat_color);
    // The static cast is valid because the line above asked for exactly this type of layer.
    std::static_pointer_cast<BGFlatColorLayer>(flat)->set_color(ZRGBColour(0.5, 0.5, 0.5, 1.0));
    const ZData bytes = write_project(p, false);
    // With no mask set, the maps and the settings record 0x1C20 are missing as well; the overlay's
    // 0x1C23 stands alone after the project's 0x1600.
    EXPECT_EQ(ids_of(bytes), (std::vector<unsigned>{0x1600, 0x1C23}));
    KYSuperProject back;
    ASSERT_EQ(read_project(bytes, &back), 0);
    ASSERT_EQ(back.inq_background()->inq_layers(KYBackground::section_overlays).size(), 1u);
    EXPECT_TRUE(same_bytes(layer_record(*back.inq_background()->inq_layers(KYBackground::section_overlays)[0]),
                           layer_record(*flat)));
    // These two sections hold the original-photograph layer that a new background starts with. It
    // is neither written nor doubled by the read.
    EXPECT_EQ(back.inq_background()->inq_layers(KYBackground::section_background).size(), 1u);
    EXPECT_EQ(back.inq_background()->inq_layers(KYBackground::section_foreground).size(), 1u);

    // A project whose background was taken away writes none.
    KYSuperProject none;
    none.set_background(nullptr);
    EXPECT_EQ(ids_of(write_project(none, false)), (std::vector<unsigned>{0x1600}));
}

// A thumbnail whose JPEG header states far more pixels than its bytes can
// hold (a damaged or hostile file) is refused before decoding, which would
// allocate the stated size; the stated size of a real one is kept.
TEST(KYSuperProjectStream, ThumbnailHeaderBeyondItsBytes)
{
    KYSuperProject p;
    p.set_thumbnail_image(pattern_map(16, 12, zpf_bgra8, 4).release());
    const ZData bytes = write_project(p, true);
    std::vector<Object> objs = objects_of(bytes);
    // The type equals the bare id, so the JPEG is stored plain and its payload can be patched
    // directly.
    ASSERT_EQ(objs.at(0).type, 0x1001);
    ZData jpeg = objs[0].payload;
    // The frame header: FF C0, length, precision, height, width.
    int sof = -1;
    // The last byte needed is i + 8: two of marker, two of length, one of precision, two of height
    // and two of width. The bound keeps all nine inside the data.
    for (int i = 0; i + 8 < jpeg.inq_nbytes(); ++i)
        if (jpeg.inq_data()[i] == 0xFF && jpeg.inq_data()[i + 1] == 0xC0) {
            sof = i;
            break;
        }
    ASSERT_GE(sof, 0);
    struct Case { int w, h; bool kept; };
    // The first row writes the true size back and serves as the control: it shows that rebuilding
    // the stream by hand does not itself cost the thumbnail. The rows patch the same buffer, each
    // over the last.
    for (const Case& c : {Case{16, 12, true}, Case{4000, 3000, false}, Case{16000, 16000, false}}) {
        // Height comes before width, each with its high byte first: 3000 is 0B B8 and 4000 is 0F
        // A0.
        unsigned char* q = jpeg.inq_data() + sof + 5;
        q[0] = static_cast<unsigned char>(c.h >> 8);
        q[1] = static_cast<unsigned char>(c.h);
        q[2] = static_cast<unsigned char>(c.w >> 8);
        q[3] = static_cast<unsigned char>(c.w);
        // The stream again with the patched thumbnail.
        ZData s;
        ZWMemory out(&s);
        // A writer that puts out a single object under the project's magic. It borrows the patched
        // bytes through a pointer, which must be set before write_stream calls write_objects.
        struct One : ZBOFStreamWriter
        {
            const ZData* payload;
            ZData inq_magic() const override { return KYSuperProjectWriter::s_magic(); }
            void write_objects() override
            {
                begin_object(0x1001).put(*payload);
                end_object(false, false);
            }
        } one;
        one.payload = &jpeg;
        one.write_stream(&out);
        spinetest::QtLogCapture log;
        KYSuperProject back;
        // Refusing the thumbnail must not fail the read; the rest of a project is still usable
        // without it.
        ASSERT_EQ(read_project(s, &back), 0);
        EXPECT_EQ(back.inq_thumbnail_image() != nullptr, c.kept) << c.w;
        if (c.kept)
            EXPECT_EQ(back.inq_thumbnail_image()->inq_width(), 16);
        int warned = 0;
        for (const auto& m : log.messages())
            warned += m.text.find("more pixels than its bytes") != std::string::npos ? 1 : 0;
        EXPECT_EQ(warned, c.kept ? 0 : 1) << c.w;
    }
}

}  // namespace
