/*
 * Feeds hand-made streams and single objects to KYReader and checks what arrives in the face and,
 * where one is attached, in the project around it. A Python script builds the sixteen streams once
 * for the fixture, and the tests pick them by number; the later tests write their payloads in C++
 * and call decode_object or one of the read functions directly. Results are return codes: 0 for
 * success, 1 for input that ends early and 5 for malformed content. A mask read as raw bytes stays
 * undecoded until complete_ky_read sizes it from the photograph.
 */
#include "Beautifier/FaceProject/KYReader.h"

#include "Beautifier/FaceEditor/ZSectionNode.h"
#include "Beautifier/FaceProject/KYProject.h"
#include "Beautifier/FaceProject/KYReaderKeyVals.h"
#include "Beautifier/FaceProject/KYSuperProject.h"
#include "Beautifier/FaceProject/PhotoImage.h"
#include "ZLibrary/Core/ZFileException.h"
#include "ZLibrary/Core/ZRMemory.h"
#include "ZLibrary/Core/ZWMemory.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "tests/Beautifier/FaceProject/FaceStreamFixtures.h"
#include "tests/TestSupport.h"
#include "tests/ZLibrary/Core/QtLogCapture.h"
#include "ZLibrary/Core/ZString.h"

#include <opencv2/imgcodecs.hpp>

#include <QFile>
#include <QFileInfo>

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// The legacy and current objects, one stream per case, in the order the
// tests below take them.
const char* legacy_script =
    "def zstr(s): return s.encode() + b'\\0'\n"
    "def svec(v): return struct.pack('>i', len(v)) + b''.join(struct.pack('>h', x) for x in v)\n"
    "def le32(s): return struct.pack('>i', len(s)) + b''.join(struct.pack('<I', ord(c)) for c in s)\n"
    "def img(w, h, b, data): return struct.pack('>iii', w, h, b) + bytes(data)\n"
    // 0: one of each older object
    "emit(stream([\n"
    "  obj(0x1000, zstr('KY3') + struct.pack('>HHH', 7, 4, 2)),\n"
    "  obj(0x1200, struct.pack('>bB', 4, 1) + svec([160, 320, -48, 16]) + svec([]) + svec([1, 2])),\n"
    "  obj(0x1300, bytes([1, 1, 2, 3, 4, 5, 6])),\n"
    "  obj(0x1300, bytes([2, 9, 9])),\n"
    "  obj(0x1301, bytes([0]) + img(1, 1, 3, [10, 20, 30])),\n"
    "  obj(0x1401, struct.pack('>iiiii', 1001, 33, 1968, 44, -1)),\n"
    "  obj(0x1500, struct.pack('>Bh', 1, -5) + struct.pack('>H', 9)),\n"
    "  obj(0x1502, le32('cl.png')),\n"
    "  obj(0x1510, le32('sk.jpg')),\n"
    "  obj(0x1512, struct.pack('>h', 21)),\n"
    "  obj(0x1518, struct.pack('>iiii', 3, 5, -7, 11)),\n"
    "  obj(0x1520, struct.pack('>i', 2)),\n"
    "  obj(0x1700, struct.pack('>i', 3)),\n"
    "  obj(0x1900, struct.pack('>H', 1)),\n"
    "  obj(0x1A00, struct.pack('>iB', 103, 0) + struct.pack('>iB', 105, 0) + struct.pack('>iB', 1001, 0)),\n"
    "  obj(0x1B00, struct.pack('>i', 3) + packed(2) + packed(200) + packed(20000)),\n"
    "  obj(0x2000, struct.pack('>H', 1)),\n"
    "  obj(0x2200, zstr('proc') + bytes([1, 2, 3])),\n"
    "  obj(0x300E, wstr('Grease')),\n"
    "  obj(0x300C, wstr('nothing')),\n"
    "  obj(0x3009, wstr('Heart')),\n"
    "  obj(0x1511, wstr('tex.png')),\n"
    "]))\n"
    // 1-3: the three iris forms
    "emit(stream([obj(0x1501, struct.pack('>iiii', 40, 80, 20, 8) + struct.pack('>iiii', 120, 80, 16, 4))]))\n"
    "emit(stream([obj(0x1503, struct.pack('>7i', 40, 80, 20, 0, 0, 12, 40) + struct.pack('>7i', 8, 4, 4, 0, 0, 4, 50))]))\n"
    "emit(stream([obj(0x1506, struct.pack('>9i', 40, 80, 8, 4, 20, 0, 0, 12, 40) + struct.pack('>9i', 0, 0, 0, 0, 4, 0, 0, 4, 25))]))\n"
    // 4: a compressed object
    "emit(stream([zobj(0x1504, wstr('zl.png'))]))\n"
    // 5: what presets may and may not change
    "emit(stream([\n"
    "  obj(0x1000, zstr('KY3') + struct.pack('>HHH', 7, 4, 2)),\n"
    "  obj(0x1200, struct.pack('>bB', 0, 0) + svec([1, 2]) + svec([]) + svec([])),\n"
    "  obj(0x1A00, struct.pack('>iB', 105, 0)),\n"
    "  obj(0x1301, bytes([0]) + img(1, 1, 1, [7])),\n"
    "  obj(0x1506, struct.pack('>9i', 40, 80, 8, 4, 20, 0, 0, 12, 40) + struct.pack('>9i', 0, 0, 0, 0, 4, 0, 0, 4, 25)),\n"
    "  obj(0x1401, struct.pack('>iii', 1001, 12, -1)),\n"
    "  obj(0x3000, wstr('lip.png')),\n"
    "  obj(0x1500, struct.pack('>Bh', 1, 8) + struct.pack('>H', 2)),\n"
    "]))\n"
    // 6: a key-value object of 6 bytes, keys twice, then another object
    "emit(stream([obj(0x1505, b'SP' + struct.pack('>H', 7) + b'RE' + struct.pack('>H', 1) + b'RE' + struct.pack('>H', 0) + b'GL' + struct.pack('>H', 1) + b'xy'),\n"
    "             obj(0x1507, wstr('lens.tif'))]))\n"
    // 7-13: counts beyond the object, a wrapping image, no end marker
    "emit(stream([obj(0x1502, struct.pack('>i', 0x7fffffff) + b'abcd')]))\n"
    "emit(stream([obj(0x1510, struct.pack('>i', 1000) + b'abcdefgh')]))\n"
    "emit(stream([obj(0x1518, struct.pack('>i', 0x40000000) + b'abcd')]))\n"
    "emit(stream([obj(0x1B00, struct.pack('>i', 100000) + bytes([1, 2, 3]))]))\n"
    "emit(stream([obj(0x2200, b'abc')]))\n"
    "emit(stream([obj(0x1301, bytes([0]) + img(65536, 65536, 1, [1, 2, 3, 4])), obj(0x1520, struct.pack('>i', 3))]))\n"
    "emit(stream([obj(0x1401, struct.pack('>ii', 1001, 5))]))\n"
    // 14: an object longer than the stream
    "emit(b'!#KY  \\n\\0' + struct.pack('>H', 0) + struct.pack('>H', 0x1300) + packed(5000) + bytes([0, 1, 2]))\n"
    // 15: 48-bit pixels widened
    "emit(stream([obj(0x1301, bytes([1]) + img(1, 1, 6, [1, 2, 3, 4, 5, 6]))]))\n";

// The streams are static, so Python runs once for the whole suite and each test reads the same
// bytes into a new face. Tests refer to streams by position, so a new one belongs at the end of
// the script, and the expected count in SetUp has to grow with it.
class KYReaderTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        std::string err;
        streams = facestream::python_streams(legacy_script, &err);
        error = err;
    }
    // Checked before each test, because a script that stopped halfway would leave fewer streams
    // and read would index past the end of the vector.
    void SetUp() override { SHAPETEST_REQUIRE(streams.size() == 16, error); }
    // Each call makes its own reader and input, so no state passes from one stream to the next.
    // Preset mode has to be chosen before read_stream, as it decides which objects are applied.
    static int read(KYProject* face, int i, bool preset = false)
    {
        KYReader r(face);
        r.set_preset_mode(preset);
        ZRMemory in(streams[static_cast<size_t>(i)]);
        return r.read_stream(&in);
    }
    static std::vector<ZData> streams;
    static std::string error;
};

std::vector<ZData> KYReaderTest::streams;
std::string KYReaderTest::error;

// Stream 0 holds one of nearly each older object, and later objects overwrite earlier ones that
// set the same property. The expected values are traced from the numbers packed in the script.
TEST_F(KYReaderTest, OlderObjectsDecodeAsTabled)
{
    KYProject f;
    ASSERT_EQ(read(&f, 0), 0);
    // The gender does not follow from the model: model 4 is a man in the model table, while the
    // face is female as stored.
    EXPECT_EQ(f.inq_gender(), gender_female);
    EXPECT_TRUE(f.inq_gender_confirmed());
    EXPECT_EQ(f.inq_model(), 4);
    ASSERT_EQ(f.inq_markup_shape().inq_size(), 4);
    // Coordinates are stored as 16-bit integers in sixteenths, so 160, 320, -48 and 16 become 10,
    // 20, -3 and 1.
    EXPECT_EQ(f.inq_markup_shape()[0], 10.0);
    EXPECT_EQ(f.inq_markup_shape()[1], 20.0);
    EXPECT_EQ(f.inq_markup_shape()[2], -3.0);
    EXPECT_EQ(f.inq_markup_shape()[3], 1.0);
    EXPECT_TRUE(f.inq_shape_flag());
    EXPECT_TRUE(f.inq_markup_set());
    // The first byte of the object is the slot and the other six are mask data, kept raw because
    // this object carries no width or height.
    ASSERT_EQ(f.inq_selection_mask_data(1)->inq_nbytes(), 6);
    EXPECT_EQ(f.inq_selection_mask_data(1)->inq_data()[5], 6);
    EXPECT_EQ(f.inq_selection_mask_data(2)->inq_nbytes(), 0) << "slot 2 is beyond the two counted";
    const ZGeneralPixelMap* m = f.inq_selection_mask(0);
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->inq_pixelformat(), zpf_bgra8);
    EXPECT_EQ(m->inq_width(), 1);
    const unsigned char want[4] = {10, 20, 30, 255};
    EXPECT_EQ(std::memcmp(m->inq_row(0), want, 4), 0) << "three bytes widened with full alpha";
    // Sliders are stored as pairs of id and value that end at an id of -1: 1001 gets 33 and 1968
    // gets 44.
    EXPECT_EQ(f.inq_controls()->find_slider_with_id(1001)->inq_value(), 33);
    EXPECT_EQ(f.inq_controls()->find_slider_with_id(1968)->inq_value(), 44);
    EXPECT_TRUE(f.inq_remove_redeye());
    // The first spot object stored -5. The 21 replaces it, while the red-eye flag and the height
    // extension from the first object remain.
    EXPECT_EQ(f.inq_detect_spots_threshold(), 21) << "the later spot object";
    EXPECT_EQ(f.inq_mask_height_extension(), 9);
    EXPECT_TRUE(f.inq_catch_light_name() == ZUString(L"cl.png"));
    EXPECT_TRUE(f.inq_skin_texture_name() == ZUString(L"tex.png")) << "the later name object";
    ASSERT_EQ(f.inq_color_match_data().inq_size(), 3);
    EXPECT_EQ(f.inq_color_match_data()[1], -7);
    EXPECT_EQ(f.inq_hair_recolor(), 2);
    EXPECT_TRUE(f.inq_detailed_markup_skipped());
    EXPECT_TRUE(f.inq_is_child());
    // Each entry is an id and an enabled byte. 103 and 105 were stored with 0, and 101 is not
    // listed, so it keeps its default. The list also names 1001, which is a slider, and the read
    // still succeeds.
    EXPECT_FALSE(dynamic_cast<ZSectionNode*>(f.inq_controls()->find_node_with_id(103))->inq_is_enabled());
    EXPECT_FALSE(dynamic_cast<ZSectionNode*>(f.inq_controls()->find_node_with_id(105))->inq_is_enabled());
    EXPECT_TRUE(dynamic_cast<ZSectionNode*>(f.inq_controls()->find_node_with_id(101))->inq_is_enabled());
    ASSERT_EQ(f.inq_point_set_states().inq_size(), 3);
    EXPECT_EQ(f.inq_point_set_states()[0], 2);
    EXPECT_EQ(f.inq_point_set_states()[1], 200);
    EXPECT_EQ(f.inq_point_set_states()[2], 20000);
    EXPECT_FALSE(f.inq_is_visible_face());
    // The block's name ends at its zero byte, and whatever is left of the object is the block,
    // here three bytes.
    ASSERT_NE(f.get_settings("proc"), nullptr);
    ASSERT_EQ(f.get_settings("proc")->inq_nbytes(), 3);
    EXPECT_EQ(f.get_settings("proc")->inq_data()[2], 3);
    EXPECT_TRUE(f.inq_list_value(static_cast<B3ListParamType>(14)) == ZUString("")) << "grease has no control";
    // The object id is not the list type: 0x3009 fills type 10. It follows 0x300C in the stream,
    // so finding it shows that an object the reader does not handle is stepped over by its length.
    EXPECT_TRUE(f.inq_list_value(static_cast<B3ListParamType>(10)) == ZUString(L"Heart")) << "read past 0x300C";
    EXPECT_TRUE(f.inq_skin_mask_user_touched());
}

// Three layouts describe the same first iris, all with coordinates in quarters: 40, 80 is the
// centre (10, 20) and 20 is a length of 5. The oldest form stores two radii, giving a pupil ratio
// of 8 / 20 = 0.4. The later two store axis vectors and the ratio as a percentage, 40 for 0.4.
TEST_F(KYReaderTest, ThreeIrisForms)
{
    KYProject f1, f2, f3;
    ASSERT_EQ(read(&f1, 1), 0);
    ASSERT_EQ(read(&f2, 2), 0);
    ASSERT_EQ(read(&f3, 3), 0);
    for (KYProject* f : {&f1, &f2, &f3}) {
        const Iris& i = f->inq_iris(0);
        EXPECT_TRUE(i.inq_valid());
        EXPECT_EQ(i.inq_centre().x, 10.0);
        EXPECT_EQ(i.inq_centre().y, 20.0);
        EXPECT_EQ(i.inq_axis_a().x, 5.0);
        EXPECT_EQ(i.inq_axis_a().y, 0.0);
        EXPECT_NEAR(i.inq_pupil_ratio(), 0.4, 1e-7);
    }
    // With only a radius stored, the second axis is as long as the first. The second layout has
    // its own second axis, 12 / 4 = 3.
    EXPECT_EQ(f1.inq_iris(0).inq_axis_b().y, 5.0);
    EXPECT_NEAR(f1.inq_iris(1).inq_pupil_ratio(), 0.25, 1e-7);
    EXPECT_EQ(f1.inq_iris(1).inq_centre().x, 30.0);
    EXPECT_EQ(f2.inq_iris(0).inq_axis_b().y, 3.0);
    EXPECT_EQ(f2.inq_iris(0).inq_spare().x, 0.0) << "no third vector before version 3";
    EXPECT_NEAR(f2.inq_iris(1).inq_pupil_ratio(), 0.5, 1e-12);
    // The newest layout puts an additional vector between the centre and the axes: 8, 4 becomes
    // (2, 1). Reading it with the older order would shift all the values after it.
    EXPECT_EQ(f3.inq_iris(0).inq_spare().x, 2.0);
    EXPECT_EQ(f3.inq_iris(0).inq_spare().y, 1.0);
    EXPECT_EQ(f3.inq_iris(0).inq_axis_b().y, 3.0);
    EXPECT_NEAR(f3.inq_iris(1).inq_pupil_ratio(), 0.25, 1e-12);
}

// The payload is inflated before the object is decoded, so the decoder sees the same bytes as for
// an uncompressed object.
TEST_F(KYReaderTest, CompressedObjectsAreInflatedFirst)
{
    KYProject f;
    ASSERT_EQ(read(&f, 4), 0);
    EXPECT_TRUE(f.inq_catch_light_name() == ZUString(L"zl.png"));
}

// A preset may change how a face is retouched but not what the face is. Sliders, list values,
// red-eye and spots are applied, while gender, markup, section switches, masks and irides are
// passed over. Skipped objects still have to be consumed, or those after them would be misread.
TEST_F(KYReaderTest, PresetModeLeavesMarkupMasksAndIrides)
{
    KYProject p;
    ASSERT_EQ(read(&p, 5, true), 0);
    EXPECT_EQ(p.inq_controls()->find_slider_with_id(1001)->inq_value(), 12);
    EXPECT_TRUE(p.inq_list_value(static_cast<B3ListParamType>(1)) == ZUString(L"lip.png"));
    EXPECT_TRUE(p.inq_remove_redeye());
    EXPECT_EQ(p.inq_detect_spots_threshold(), 8);
    EXPECT_FALSE(p.inq_markup_set());
    EXPECT_EQ(p.inq_markup_shape().inq_size(), 0);
    EXPECT_TRUE(dynamic_cast<ZSectionNode*>(p.inq_controls()->find_node_with_id(105))->inq_is_enabled());
    EXPECT_EQ(p.inq_selection_mask(0), nullptr);
    EXPECT_FALSE(p.inq_iris(0).inq_valid());
    EXPECT_EQ(p.inq_gender(), gender_unknown);

    // The same stream without preset mode sets all that was left alone above, which proves the
    // data was there to be skipped.
    KYProject f;
    ASSERT_EQ(read(&f, 5, false), 0);
    EXPECT_TRUE(f.inq_markup_set());
    EXPECT_FALSE(dynamic_cast<ZSectionNode*>(f.inq_controls()->find_node_with_id(105))->inq_is_enabled());
    EXPECT_NE(f.inq_selection_mask(0), nullptr);
    EXPECT_TRUE(f.inq_iris(0).inq_valid());
    EXPECT_EQ(f.inq_gender(), gender_female);
}

// The object holds four entries of four bytes and then two spare bytes, too few for another entry.
// These must be skipped, as the reader would otherwise take them for the start of the next object
// and lose the lens name.
TEST_F(KYReaderTest, KeyValueRecordsStayInTheirObject)
{
    KYProject f;
    ASSERT_EQ(read(&f, 6), 0);
    EXPECT_EQ(f.inq_detect_spots_threshold(), 7);
    EXPECT_TRUE(f.inq_remove_redeye()) << "the first of two keys";
    EXPECT_TRUE(f.inq_fix_glasses());
    EXPECT_TRUE(f.inq_contact_lens_name() == ZUString(L"lens.tif")) << "the next object is read whole";
}

// Each of these counts promises more than its object holds, or lacks the terminator that ends a
// list or name. A count has to be compared without multiplying in 32 bits: 0x40000000 four-byte
// integers are 2^32 bytes, which wraps to 0 and would seem to fit. Stream 12 is absent because an
// unusable image is not treated as an error.
TEST_F(KYReaderTest, UnboundedCountsAreMalformed)
{
    for (const int i : {7, 8, 9, 10, 11, 13}) {
        KYProject f;
        EXPECT_EQ(read(&f, i), 5) << "stream " << i;
    }
    // Here the object's own length is too large, 5000 for three bytes, so the input ends early and
    // the answer is 1, not 5. No partial mask data may stay in the face.
    KYProject g;
    EXPECT_EQ(read(&g, 14), 1) << "an object longer than the stream";
    EXPECT_EQ(g.inq_selection_mask_data(0)->inq_nbytes(), 0);
}

TEST_F(KYReaderTest, ImageBlocks)
{
    // 65536 * 65536 is 2^32 and wraps to 0 in 32 bits, so the size has to be worked out more
    // widely. The bad image costs only its own mask: the read returns 0 and goes on.
    KYProject f;
    ASSERT_EQ(read(&f, 12), 0);
    EXPECT_EQ(f.inq_selection_mask(0), nullptr) << "65536 x 65536 rows do not fit in the object";
    EXPECT_EQ(f.inq_hair_recolor(), 3) << "the next object is still read";

    KYProject g;
    ASSERT_EQ(read(&g, 15), 0);
    const ZGeneralPixelMap* m = g.inq_selection_mask(1);
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->inq_pixelformat(), zpf_bgra16);
    // Six bytes a pixel are three 16-bit channels. The fourth is added as 0xffff, full alpha at
    // that depth.
    const unsigned char want[8] = {1, 2, 3, 4, 5, 6, 0xff, 0xff};
    EXPECT_EQ(std::memcmp(m->inq_row(0), want, 8), 0);

    // Blocks made here: each size and depth, cut and wrong ones.
    struct Case
    {
        int w, h, b, bytes;
        bool image;
    };
    // A block is accepted when width, height and bytes per pixel are usable and their product is
    // present: 2 x 3 x 1 needs 6 bytes, so 5 are refused. The other refusals are a zero or
    // negative side, depths of 5 and 0 bytes, and products that overflow 32 bits.
    const Case cases[] = {{2, 3, 1, 6, true},   {2, 3, 2, 12, true}, {2, 1, 4, 8, true}, {1, 1, 8, 8, true},
                          {2, 3, 1, 5, false},  {0, 3, 1, 0, false}, {2, -1, 1, 0, false},
                          {1, 1, 5, 5, false},  {1, 1, 0, 0, false}, {0x7fffffff, 2, 4, 8, false},
                          {0x7fffffff, 0x7fffffff, 8, 8, false}, {65536, 65536, 1, 4, false}};
    for (const Case& c : cases) {
        ZData d;
        ZWMemory w(&d);
        w.put(c.w);
        w.put(c.h);
        w.put(c.b);
        for (int k = 0; k < c.bytes; ++k)
            w.put(static_cast<unsigned char>(k));
        ZRMemory in(d);
        // The count goes in as the object's length and is lowered by what is read. For the first
        // case that is 12 header bytes and 6 pixels, 18 in all, which leaves 0. The returned map
        // belongs to the caller, hence the unique_ptr.
        int remaining = d.inq_nbytes();
        std::unique_ptr<ZGeneralPixelMap> map(KYReader::read_image_uncompressed(in, remaining));
        EXPECT_EQ(map != nullptr, c.image) << c.w << "x" << c.h << "x" << c.b;
        if (map) {
            EXPECT_EQ(remaining, 0);
        }
    }
}

// Adding a key twice keeps both entries, and a lookup returns the earlier one. Writing puts out
// both as well, so three entries of four bytes make 12: two key characters, then the value with
// its high byte first.
TEST(KYReaderKeyVals, FirstKeyWinsAndWholeEntriesOnly)
{
    KYReaderKeyVals kv;
    kv.add("SP", 3);
    kv.add("SP", 9);
    kv.add("RE", 1);
    unsigned short v = 0;
    ASSERT_TRUE(kv.find_keyval("SP", &v));
    EXPECT_EQ(v, 3);
    EXPECT_FALSE(kv.find_keyval("GL", &v));
    ZData d;
    ZWMemory w(&d);
    kv.write(w);
    ASSERT_EQ(d.inq_nbytes(), 12);
    const unsigned char want[4] = {'S', 'P', 0, 3};
    EXPECT_EQ(std::memcmp(d.inq_data(), want, 4), 0);
    // Lengths 12 to 15 hold the same three whole entries. The reader takes 12 bytes and leaves the
    // remainder to the caller, which has to skip it.
    for (const int length : {12, 13, 14, 15}) {
        ZData more(d);
        more.append(reinterpret_cast<const unsigned char*>("xyz"), 3);
        ZRMemory in(more);
        KYReaderKeyVals back;
        EXPECT_EQ(back.read(in, length), 0);
        EXPECT_EQ(back.inq_no_entries(), 3) << length;
        EXPECT_EQ(in.inq_nbytes_left(), 3) << "stops with fewer than 4 bytes left";
    }
    // The length claims 12 bytes but only 6 are there. The second entry breaks off after its key,
    // and that is input ending early, not a malformed object.
    ZData cut(d.inq_data(), 6);
    ZRMemory in(cut);
    KYReaderKeyVals back;
    EXPECT_EQ(back.read(in, 12), 1);
}

// The original image object's content for a photograph: the extension gets
// its full stop, and one that is not a plain extension is refused.
TEST(KYReader, OriginalImageObjectChecksItsExtension)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The working copies are to land in a directory of this test's own, so the final check cannot
    // be upset by other files. The old value is copied to a string because setenv may invalidate
    // the pointer from getenv.
    const char* old = std::getenv("TMPDIR");
    const std::string saved = old ? old : "";
    setenv("TMPDIR", dir.path().toStdString().c_str(), 1);
    struct Case
    {
        const char* ext;
        int rc;
    };
    // The extension is accepted with or without its full stop. Path characters, spaces, an empty
    // string and an eleven-letter word are refused as malformed.
    const Case cases[] = {{"jpg", 0}, {".png", 0}, {"../../x", 5}, {"a b", 5}, {"", 5}, {"abcdefghijk", 5}};
    for (const Case& c : cases) {
        ZData d;
        ZWMemory w(&d);
        w.put(static_cast<unsigned char>(0));
        w.put(ZString(c.ext));
        w.put(reinterpret_cast<const unsigned char*>("bytes"), 5);
        KYProject face;
        KYReader r(&face);
        // The photograph is rebuilt for each case and destroyed at its end, so a working copy
        // cannot carry over from an accepted extension to a refused one.
        PhotoImage photo(ZFileLocation{});
        ZRMemory in(d);
        EXPECT_EQ(r.read_orig_image_data_obj(in, d.inq_nbytes(), &photo), c.rc) << c.ext;
        EXPECT_EQ(photo.inq_has_working_copy(), c.rc == 0) << c.ext;
    }
    {
        // No bytes after the extension.
        ZData d;
        ZWMemory w(&d);
        w.put(static_cast<unsigned char>(0));
        w.put(ZString("jpg"));
        KYProject face;
        KYReader r(&face);
        PhotoImage photo(ZFileLocation{});
        ZRMemory in(d);
        EXPECT_EQ(r.read_orig_image_data_obj(in, d.inq_nbytes(), &photo), 5);
    }
    // A variable that was not set must be removed again, since an empty TMPDIR is not the same as
    // none.
    if (old)
        setenv("TMPDIR", saved.c_str(), 1);
    else
        unsetenv("TMPDIR");
    // All photographs are gone by now, so any KY- file still here would be a working copy that
    // outlived its owner.
    EXPECT_TRUE(QDir(dir.path()).entryList({"KY-*"}, QDir::Files).isEmpty());
}

// Older names hold 32-bit characters; one the current 16-bit form cannot
// hold leaves no name, so that what is read can be written as it was.
TEST(KYReader, OlderNamesBeyondSixteenBits)
{
    struct Case
    {
        std::vector<unsigned> codes;
        const wchar_t* name;
    };
    // A zero character ends the name, so five stored characters can give "a.p". 0x10000 is the
    // first code that needs more than 16 bits; one such character voids the entire name, though
    // the object still reads as correct.
    const Case cases[] = {{{'a', '.', 'p', 'n', 'g'}, L"a.png"},
                          {{'a', '.', 'p', 0, 'x'}, L"a.p"},
                          {{'a', '.', 0x1F600u, 'g'}, L""},
                          {{'b', '.', 0x10000u}, L""}};
    for (const Case& c : cases) {
        ZData d;
        ZWMemory w(&d);
        w.put(static_cast<int>(c.codes.size()));
        // The count goes out high byte first but each character low byte first, as in the le32
        // helper of the script.
        for (const unsigned code : c.codes)
            for (int k = 0; k < 4; ++k)
                w.put(static_cast<unsigned char>(code >> (8 * k)));
        KYProject face;
        KYReader r(&face);
        ZRMemory in(d);
        EXPECT_EQ(r.read_catch_lights_obj(in, d.inq_nbytes()), 0);
        EXPECT_TRUE(face.inq_catch_light_name() == ZUString(c.name)) << c.codes.size();
    }
}

// The photograph, turn and crop objects belong to a project, and this reader was given only a
// face. It answers 4 for them, as for ids it does not handle, and must leave the input untouched
// so that the skip by length starts at the right place.
TEST(KYReader, ProjectObjectsWithoutAProjectAreNotThisReaders)
{
    KYProject face;
    KYReader r(&face);
    ZData d("abcd");
    for (const unsigned short id : {0x1100, 0x1102, 0x1600, 0x300C, 0x7777}) {
        ZRMemory in(d);
        EXPECT_EQ(r.decode_object(in, id, 4), 4) << std::hex << id;
        EXPECT_EQ(in.inq_nbytes_left(), 4) << "the container skips it";
    }
    // An object withheld by preset mode is different: it is consumed and reported as success.
    r.set_preset_mode(true);
    ZRMemory in(d);
    EXPECT_EQ(r.decode_object(in, 0x1200, 4), 0) << "skipped by the preset reader itself";
    EXPECT_EQ(in.inq_nbytes_left(), 0);
}

// Gives empty data when the file cannot be opened; the caller checks beforehand that it exists.
ZData file_bytes_of(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return ZData();
    return ZData(f.readAll());
}

// 0x1100: u8 0, the extension as a ZString, the file's bytes.
ZData orig_image_payload(const char* ext, const ZData& file)
{
    ZData d;
    ZWMemory out(&d);
    out.put(static_cast<unsigned char>(0));
    out.put(ZString(ext));
    out.put(file);
    return d;
}

ZData ints_payload(std::initializer_list<int> values)
{
    ZData d;
    ZWMemory out(&d);
    for (int v : values)
        out.put(v);
    return d;
}

// The parts share one project and depend on their order: the photograph loaded first is needed by
// the turns at the end, which do nothing without one.
TEST(KYReader, ProjectObjectsWithAProject)
{
    const QString path = QString(KY_OPENCV_SAMPLES) + "/messi5.jpg";
    KYTEST_REQUIRE(QFileInfo::exists(path), "opencv-doc's messi5.jpg is missing");
    const ZData file = file_bytes_of(path);
    KYSuperProject project;
    project.set_project_path(ZFileLocation(QDir::tempPath() + "/project.kyx", false));
    KYProject face;
    KYReader r(&face, &project);
    for (const char* ext : {"jpg", ".jpg"}) {
        const ZData d = orig_image_payload(ext, file);
        ZRMemory in(d);
        ASSERT_EQ(r.decode_object(in, 0x1100, d.inq_nbytes()), 0) << ext;
        ASSERT_NE(project.inq_original_image(), nullptr);
        ZData back;
        ZUString back_ext;
        // The bytes must come back exactly as stored, so the photograph is kept as its original
        // file and not encoded again. Both spellings of the extension come back with the full
        // stop.
        project.inq_original_image()->get_original_image_data(&back, &back_ext);
        EXPECT_EQ(back.inq_nbytes(), file.inq_nbytes());
        EXPECT_EQ(std::memcmp(back.inq_data(), file.inq_data(), static_cast<size_t>(file.inq_nbytes())), 0);
        EXPECT_TRUE(back_ext == ZUString(L".jpg")) << ext;
    }
    // A refused extension leaves the photograph as it was.
    const auto kept = project.inq_original_image();
    const ZData bad = orig_image_payload("../x", file);
    ZRMemory bad_in(bad);
    EXPECT_EQ(r.decode_object(bad_in, 0x1100, bad.inq_nbytes()), 5);
    EXPECT_EQ(project.inq_original_image(), kept);

    // Crops: a rectangle, and the four zeros of the null rectangle.
    struct Crop { std::initializer_list<int> stored; bool null; };
    // The four integers are left, top, right and bottom. {7, 2, 7, 40} has no width, so it counts
    // as null too, and it is stored as the zero rectangle: x0 reads 0 afterwards, not 7.
    for (const Crop& c : {Crop{{3, 4, 50, 60}, false}, Crop{{0, 0, 0, 0}, true}, Crop{{7, 2, 7, 40}, true}}) {
        const ZData d = ints_payload(c.stored);
        ZRMemory in(d);
        ASSERT_EQ(r.decode_object(in, 0x1600, d.inq_nbytes()), 0);
        EXPECT_EQ(project.inq_cropped_image_bounds().inq_is_null(), c.null);
    }
    EXPECT_EQ(project.inq_cropped_image_bounds().x0, 0) << "the null rectangle's zeros";
    const ZData crop = ints_payload({3, 4, 50, 60});
    ZRMemory crop_in(crop);
    ASSERT_EQ(r.decode_object(crop_in, 0x1600, crop.inq_nbytes()), 0);
    EXPECT_TRUE(project.inq_cropped_image_bounds() == ZIntRect(ZIntVector2(3, 4), ZIntVector2(50, 60)));
    const ZData short_crop = ints_payload({1, 2, 3});
    ZRMemory short_in(short_crop);
    EXPECT_EQ(r.decode_object(short_in, 0x1600, short_crop.inq_nbytes()), 1);

    // Turns: 0-3 add up and make the crop the whole photograph; any other
    // stored value is malformed and changes nothing.
    struct Turn { int r, rc, rotation; };
    // Turns accumulate modulo 4: 1, then 1 + 2 = 3, then after the refused values 3 + 3 = 6, which
    // is 2. Adding 4 or 7 is refused and not reduced. The lowest int is written as a difference
    // because its literal would not fit in an int.
    const Turn turns[] = {{1, 0, 1}, {2, 0, 3}, {4, 5, 3}, {-1, 5, 3}, {7, 5, 3}, {-2147483647 - 1, 5, 3}, {3, 0, 2}, {0, 0, 2}};
    for (const Turn& t : turns) {
        // A real crop is put back before each turn, so a null one afterwards must come from this
        // turn. Even a turn of 0 clears it.
        project.set_cropped_image_bounds(ZIntRect(ZIntVector2(1, 1), ZIntVector2(9, 9)));
        const ZData d = ints_payload({t.r});
        ZRMemory in(d);
        EXPECT_EQ(r.decode_object(in, 0x1102, d.inq_nbytes()), t.rc) << t.r;
        EXPECT_EQ(project.inq_image_rotate(), t.rotation) << t.r;
        EXPECT_EQ(project.inq_cropped_image_bounds().inq_is_null(), t.rc == 0) << t.r;
    }
    // Without a photograph a turn changes nothing.
    KYSuperProject bare;
    KYReader r2(&face, &bare);
    bare.set_cropped_image_bounds(ZIntRect(ZIntVector2(1, 1), ZIntVector2(9, 9)));
    const ZData two = ints_payload({2});
    ZRMemory two_in(two);
    EXPECT_EQ(r2.decode_object(two_in, 0x1102, two.inq_nbytes()), 0);
    EXPECT_EQ(bare.inq_image_rotate(), 0);
    EXPECT_FALSE(bare.inq_cropped_image_bounds().inq_is_null());
}

TEST(KYReader, CompleteKyReadSizesMasksFromThePhotograph)
{
    QTemporaryDir tmp;
    const std::string wide = (tmp.path() + "/wide.png").toStdString();
    // OpenCV takes rows before columns, so this is 5 wide and 3 high. Its 16-bit channels are what
    // make the masks two bytes a sample.
    cv::Mat sixteen(3, 5, CV_16UC3, cv::Scalar(1000, 2000, 3000));
    ASSERT_TRUE(cv::imwrite(wide, sixteen));
    const QString messi = QString(KY_OPENCV_SAMPLES) + "/messi5.jpg";
    KYTEST_REQUIRE(QFileInfo::exists(messi), "opencv-doc's messi5.jpg is missing");
    const cv::Mat m = cv::imread(messi.toStdString());
    ASSERT_FALSE(m.empty());
    // {photograph, width, height, bytes per mask sample}
    struct Case { QString path; int w, h, bytes; };
    // A project with no photograph, or with a path that leads to no file, falls back to a size of
    // 1 x 1 and 8-bit masks.
    const Case cases[] = {{QString::fromStdString(wide), 5, 3, 2}, {messi, m.cols, m.rows, 1}, {QString(), 1, 1, 1},
                          {tmp.path() + "/missing.png", 1, 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        KYSuperProject project;
        if (!c.path.isEmpty())
            project.set_original_image(std::make_shared<PhotoImage>(ZFileLocation(c.path, false)));
        KYProject face;
        KYReader r(&face, &project);
        // The buffer has exactly the length the expected size and depth call for, 5 * 3 * 2 = 30
        // for the first case. A size taken wrongly from the photograph would not match it, and the
        // mask would be dropped.
        const int n = c.w * c.h * c.bytes;
        *face.inq_selection_mask_data(0) = ZData(n);
        std::memset(face.inq_selection_mask_data(0)->inq_data(), 7, static_cast<size_t>(n));
        r.complete_ky_read();
        ASSERT_NE(face.inq_selection_mask(0), nullptr);
        EXPECT_EQ(face.inq_selection_mask(0)->inq_width(), c.w);
        EXPECT_EQ(face.inq_selection_mask(0)->inq_height(), c.h);
        EXPECT_EQ(face.inq_selection_mask(0)->inq_bytes_per_pixel(), c.bytes);
        EXPECT_TRUE(face.inq_is_processed());
        EXPECT_TRUE(face.inq_markup_checked());
    }
    KYProject face;
    KYReader lone(&face);
    // The capture has to exist before the call to catch its message. Without a project the reader
    // logs once and leaves the face unprocessed.
    spinetest::QtLogCapture log;
    lone.complete_ky_read();
    EXPECT_FALSE(face.inq_is_processed()) << "no project: nothing done";
    ASSERT_EQ(log.messages().size(), 1u);
    EXPECT_NE(log.messages()[0].text.find("KYReader::complete_ky_read"), std::string::npos);
}

}  // namespace
