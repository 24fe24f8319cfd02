// The per-person photometric record: its 27 big-endian bytes against
// Python's struct, the round trip, values out of range, short streams and
// the XML form.
#include "BodySculpting/Estimation/PhotometricParameters.h"

#include "HLXVisionLib/InputOutput/VXmlDoc.h"
#include "HLXVisionLib/InputOutput/VXmlNode.h"
#include "ZLibrary/Core/ZData.h"
#include "ZLibrary/Core/ZRMemory.h"
#include "ZLibrary/Core/ZWMemory.h"
#include "tests/HLXVisionLib/ExternalTools.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

using namespace BodySculpting;

namespace {

// Serialises photometric settings into memory and compares the bytes, or the settings read back
// from them, with independently built expectations. record_of turns settings into a byte vector,
// which a test may extend, patch or cut before data_of wraps it for a reader. Expected bytes come
// from a Python script, while the damaged and shortened records all start from sample(). The XML
// test takes a separate path, passing the settings through a document node instead of the byte
// record.
std::vector<unsigned char> record_of(const PhotometricParameters& p)
{
    ZData data;
    {
        // The inner block ends the writer's life before the bytes are copied out, so anything it
        // still does on destruction is done by then.
        ZWMemory out(&data);
        p.write_to_stream(out);
    }
    return std::vector<unsigned char>(data.inq_data(), data.inq_data() + data.inq_nbytes());
}

ZData data_of(const std::vector<unsigned char>& bytes)
{
    return ZData(bytes.data(), static_cast<int>(bytes.size()));
}

// The bytes struct.pack(">ff???ffff", ...) gives for the values, as hex.
std::string python_record(const std::string& values)
{
    // An empty result stands both for a missing interpreter and for a script that failed, so the
    // caller has one condition to test.
    const QString python = visiontest::python_with_numpy();
    if (python.isEmpty())
        return std::string();
    // The values are pasted in as Python source, so flags must be spelt True or False and all nine
    // must be given in record order. The '>' also turns padding off: 4+4 bytes of floats, 3 of
    // flags and 16 of floats make 27.
    const std::string script = "import struct,sys\nsys.stdout.write(struct.pack('>ff???ffff'," + values + ").hex())\n";
    const visiontest::ProcessResult r = visiontest::run_process(python, QStringList{"-c", QString::fromStdString(script)});
    return r.code == 0 ? r.out : std::string();
}

std::string hex_of(const std::vector<unsigned char>& b)
{
    static const char* digits = "0123456789abcdef";
    std::string s;
    // High nibble first and in lower case, as Python's hex() prints: 0xA5 gives 10 and 5, hence
    // "a5".
    for (unsigned char c : b) {
        s += digits[c >> 4];
        s += digits[c & 15];
    }
    return s;
}

// Neighbouring flags differ, so swapping two of them shows. 45 and 0.625 are exact in single
// precision while -12.3 and 0.1 are not, which makes the narrowing visible. The spare flag is
// false because its default is true.
PhotometricParameters sample()
{
    PhotometricParameters p;
    p.left_leg_angle = 45.0;
    p.right_leg_angle = -12.3;
    p.replace_belly_flag = true;
    p.replace_left_leg_flag = false;
    p.replace_right_leg_flag = true;
    p.set_replace_belly_opacity(0.625);
    p.skin_smooth_weight = 0.1;
    p.spare_flag = false;
    p.belly_button_choice = 4;
    return p;
}

}  // namespace

TEST(PhotometricParametersRecord, BytesEqualPythonStruct)
{
    struct C
    {
        PhotometricParameters p;
        std::string values;
    };
    // The spare flag and the belly button choice are expected as floats: the default true is 1.0,
    // the sample's false is 0.0 and choice 4 is 4.0.
    const C cases[] = {
        {PhotometricParameters(), "0.0,0.0,False,False,False,0.0,0.0,1.0,0.0"},
        {sample(), "45.0,-12.3,True,False,True,0.625,0.1,0.0,4.0"},
    };
    for (const C& c : cases) {
        const std::vector<unsigned char> ours = record_of(c.p);
        ASSERT_EQ(ours.size(), static_cast<size_t>(PhotometricParameters::s_record_bytes));
        const std::string ref = python_record(c.values);
        KYTEST_REQUIRE(!ref.empty(), "no Python");
        EXPECT_EQ(hex_of(ours), ref) << c.values;
    }
}

TEST(PhotometricParametersRecord, RoundTripKeepsEveryFieldAtSinglePrecision)
{
    const PhotometricParameters p = sample();
    const std::vector<unsigned char> bytes = record_of(p);
    // A marker after the record: reading consumes exactly 27 bytes.
    std::vector<unsigned char> with_marker = bytes;
    with_marker.push_back(0xA5);
    const ZData data = data_of(with_marker);
    ZRMemory in(&data);
    PhotometricParameters q;
    ASSERT_TRUE(q.read_from_stream(in));
    unsigned char marker = 0;
    ASSERT_TRUE(in.get(&marker));
    EXPECT_EQ(marker, 0xA5);
    // The fields are doubles but the record holds floats, so the expectation takes the same
    // detour: -12.3f widened is not the double -12.3. The opacity needs no cast, as 0.625 is 5/8
    // and survives exactly.
    EXPECT_EQ(q.left_leg_angle, static_cast<double>(45.0f));
    EXPECT_EQ(q.right_leg_angle, static_cast<double>(-12.3f));
    EXPECT_TRUE(q.replace_belly_flag);
    EXPECT_FALSE(q.replace_left_leg_flag);
    EXPECT_TRUE(q.replace_right_leg_flag);
    EXPECT_EQ(q.replace_belly_opacity, 0.625);
    EXPECT_EQ(q.skin_smooth_weight, static_cast<double>(0.1f));
    EXPECT_FALSE(q.spare_flag);
    EXPECT_EQ(q.belly_button_choice, 4);
    EXPECT_EQ(record_of(q), bytes);
}

// Values a damaged record may hold: each reads as its default (opacity and
// weight clipped as the setter clips); the record is still consumed whole.
TEST(PhotometricParametersRecord, OutOfRangeValuesReadAsDefaults)
{
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    struct C
    {
        // Two floats fill bytes 0 to 7 and the three flags 8 to 10, so the later floats start at
        // 11, 15, 19 and 23.
        int offset;  // of the float in the record
        float value;
        const char* field;
        double expected;
    };
    // A choice loses its fraction, so 5.9 reads as 5, while 6.0 is already out of range. 1e30 fits
    // no int, and converting it would be undefined, so the range has to be tested on the float.
    // For the spare flag anything but zero counts as true, NaN included.
    const C cases[] = {
        {0, nan, "left", 0.0},       {4, inf, "right", 0.0},      {11, 2.5f, "opacity", 1.0},
        {11, -1.0f, "opacity", 0.0}, {11, nan, "opacity", 0.0},   {15, 7.0f, "weight", 1.0},
        {15, -inf, "weight", 0.0},   {23, nan, "choice", 0.0},    {23, 1e30f, "choice", 0.0},
        {23, 6.0f, "choice", 0.0},   {23, -1.0f, "choice", 0.0},  {23, 5.9f, "choice", 5.0},
        {23, -0.5f, "choice", 0.0},  {19, nan, "spare", 1.0},     {19, 0.0f, "spare", 0.0},
        {19, -3.0f, "spare", 1.0},
    };
    for (const C& c : cases) {
        std::vector<unsigned char> bytes = record_of(sample());
        unsigned u;
        std::memcpy(&u, &c.value, 4);
        // Shifting the bit pattern puts the most significant byte first whatever the host's byte
        // order: 2.5f is 0x40200000, so bytes 11 to 14 become 40 20 00 00.
        for (int i = 0; i < 4; ++i)
            bytes[static_cast<size_t>(c.offset + i)] = static_cast<unsigned char>(u >> (24 - 8 * i));
        bytes.push_back(0x5A);
        const ZData data = data_of(bytes);
        ZRMemory in(&data);
        PhotometricParameters q;
        ASSERT_TRUE(q.read_from_stream(in)) << c.field;
        const std::string f = c.field;
        // The int choice and the flag are widened to double so one comparison serves all fields.
        // The last branch takes every name not listed above it, so a new field needs its own
        // branch.
        const double got = f == "left"      ? q.left_leg_angle
                           : f == "right"   ? q.right_leg_angle
                           : f == "opacity" ? q.replace_belly_opacity
                           : f == "weight"  ? q.skin_smooth_weight
                           : f == "choice"  ? q.belly_button_choice
                                            : (q.spare_flag ? 1.0 : 0.0);
        EXPECT_EQ(got, c.expected) << c.field << " " << c.value;
        unsigned char marker = 0;
        ASSERT_TRUE(in.get(&marker));
        EXPECT_EQ(marker, 0x5A);
    }
}

TEST(PhotometricParametersRecord, ShortStreamsFail)
{
    const std::vector<unsigned char> bytes = record_of(sample());
    // The cuts fall before the first byte, inside the first float, after the second flag, and one
    // byte short of the end.
    for (size_t n : {size_t(0), size_t(3), size_t(10), size_t(26)}) {
        const ZData data = data_of(std::vector<unsigned char>(bytes.begin(), bytes.begin() + static_cast<long>(n)));
        ZRMemory in(&data);
        PhotometricParameters q;
        EXPECT_FALSE(q.read_from_stream(in)) << n;
    }
}

TEST(PhotometricParametersRecord, XmlFormKeepsItsSixProperties)
{
    HLXVisionLib::VXmlDoc doc, read_doc;
    const PhotometricParameters p = sample();
    read_doc.set_root(p.write_to_xml(doc));
    const HLXVisionLib::VXmlNode node = read_doc.inq_root();
    std::vector<HLXVisionLib::VString> names = node.inq_property_names();
    std::vector<std::string> got;
    for (const auto& n : names)
        got.push_back(n.to_char());
    // Sorting keeps the order of the properties out of the comparison.
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<std::string>{"left_leg_angle", "replace_belly_flag", "replace_left_leg_flag",
                                             "replace_right_leg_flag", "right_leg_angle", "skin_smooth_weight"}));
    PhotometricParameters q;
    // Both values differ from their defaults, so a read that reset them would be noticed.
    q.belly_button_choice = 2;
    q.set_replace_belly_opacity(0.3);
    ASSERT_TRUE(q.read_from_xml(node));
    EXPECT_DOUBLE_EQ(q.left_leg_angle, 45.0);
    // Unlike the byte record, the XML form is held to double precision; -12.3f would fail here.
    EXPECT_DOUBLE_EQ(q.right_leg_angle, -12.3);
    EXPECT_TRUE(q.replace_belly_flag);
    EXPECT_FALSE(q.replace_left_leg_flag);
    EXPECT_TRUE(q.replace_right_leg_flag);
    EXPECT_DOUBLE_EQ(q.skin_smooth_weight, 0.1);
    // Not part of the XML form: kept.
    EXPECT_EQ(q.belly_button_choice, 2);
    EXPECT_DOUBLE_EQ(q.replace_belly_opacity, 0.3);
    // A node with some properties only changes those.
    HLXVisionLib::VXmlNode partial(doc, "photometric_parameters");
    // 3.0 lies above the weight's upper limit, so the same node also shows that the XML read
    // clips, to 1.0.
    partial.add_property("skin_smooth_weight", 3.0);
    HLXVisionLib::VXmlDoc partial_doc;
    partial_doc.set_root(partial);
    PhotometricParameters r = sample();
    ASSERT_TRUE(r.read_from_xml(partial_doc.inq_root()));
    EXPECT_DOUBLE_EQ(r.left_leg_angle, 45.0);
    EXPECT_DOUBLE_EQ(r.skin_smooth_weight, 1.0);
}
