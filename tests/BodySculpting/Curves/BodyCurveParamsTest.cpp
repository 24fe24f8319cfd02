#include "BodySculpting/Curves/BodyCurveParams.h"

#include "tests/BodySculpting/Curves/BodyCurveTestSupport.h"
#include "tests/HLXVisionLib/ExternalTools.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <QList>

#include <string>

using namespace BodySculpting;
using namespace HLXVisionLib;

namespace {

BodyCurveParams varied_params()
{
    BodyCurveParams p;
    p.bone_name = "left_upper_leg";
    p.no_splines = 25;
    p.left_of_bone = false;
    p.start_parameter = -0.125;
    p.end_parameter = 1.375;
    p.type = neither_perp;
    p.mean_dist = 0.3;
    p.max_dist = 1.5;
    return p;
}

bool read_stream(const QByteArray& bytes, BodyCurveParams* p, bool* good = nullptr)
{
    return bodytest::read_stream_bytes(bytes, [p](ZRStream& s) { return p->read_from_stream(s); }, good);
}

QByteArray file_bytes(const BodyCurveParams& p, const std::string& path)
{
    return bodytest::file_bytes_written(path, [&p](VFile& f) { return p.write_binary(f); });
}

bool read_file(const QByteArray& bytes, const std::string& path, BodyCurveParams* p)
{
    return bodytest::read_file_bytes(bytes, path, [p](VFile& f) { return p->read_binary(f); });
}

bool read_xml(const std::string& text, BodyCurveParams* p)
{
    return bodytest::read_xml_text(text, [p](VXmlNode& n) { return p->read_from_xml(n); });
}

// The byte forms of varied_params(), spelled out by Python's struct module.
const char* const golden_script = R"(
import struct
name = b'left_upper_leg'
word = b'neither_perp'
s = name + b'\0' + struct.pack('>f?iff', 0.3, False, 25, -0.125, 1.375) + word + b'\0'
f = struct.pack('<ii', 1, len(name)) + name + struct.pack('<diiddi', 0.3, 0, 25, -0.125, 1.375, len(word)) + word
print(s.hex())
print(f.hex())
)";

}  // namespace

TEST(BodyCurveParams, DefaultsAndTypeWords)
{
    const BodyCurveParams p;
    EXPECT_TRUE(p.bone_name == "right_lower_arm");
    EXPECT_EQ(p.no_splines, 15);
    EXPECT_TRUE(p.left_of_bone);
    EXPECT_EQ(p.start_parameter, 0.0);
    EXPECT_EQ(p.end_parameter, 1.0);
    EXPECT_EQ(p.type, both_ends_perp);
    EXPECT_EQ(p.mean_dist, 0.3);
    EXPECT_EQ(p.max_dist, 2.0);

    struct Row {
        BodyCurveType type;
        const char* word;
        bool start_joined, end_joined;
    };
    const Row rows[] = {{both_ends_perp, "both_ends_perp", false, false},
                        {start_only_perp, "start_only_perp", false, true},
                        {end_only_perp, "end_only_perp", true, false},
                        {neither_perp, "neither_perp", true, true}};
    for (const Row& r : rows) {
        EXPECT_STREQ(BodyCurveParams::type_word(r.type), r.word);
        BodyCurveType t = both_ends_perp;
        EXPECT_TRUE(BodyCurveParams::type_from_word(r.word, &t));
        EXPECT_EQ(t, r.type);
        BodyCurveParams q;
        q.type = r.type;
        EXPECT_EQ(q.inq_start_joined(), r.start_joined) << r.word;
        EXPECT_EQ(q.inq_end_joined(), r.end_joined) << r.word;
    }
    BodyCurveType t = start_only_perp;
    EXPECT_FALSE(BodyCurveParams::type_from_word("Neither_perp", &t));
    EXPECT_EQ(t, start_only_perp);
}

TEST(BodyCurveParams, GoldenBytesFromPythonStruct)
{
    const QString python = visiontest::python_with_numpy();
    KYTEST_REQUIRE(!python.isEmpty(), "no Python");
    const visiontest::ProcessResult r = visiontest::run_process(python, {"-c", golden_script});
    ASSERT_EQ(r.code, 0) << r.err;
    const QList<QByteArray> lines = QByteArray::fromStdString(r.out).trimmed().split('\n');
    ASSERT_EQ(lines.size(), 2);
    const BodyCurveParams p = varied_params();
    kytest::ScratchDir dir;
    EXPECT_EQ(bodytest::stream_bytes_of(p).toHex(), lines[0].trimmed());
    EXPECT_EQ(file_bytes(p, dir.file("p.bin")).toHex(), lines[1].trimmed());
}

TEST(BodyCurveParams, RoundTripsKeepMaxDistAndNarrowTheStreamToFloats)
{
    const BodyCurveParams p = varied_params();
    kytest::ScratchDir dir;
    BodyCurveParams a, b, c;
    a.max_dist = b.max_dist = c.max_dist = 0.75;
    ASSERT_TRUE(read_stream(bodytest::stream_bytes_of(p), &a));
    ASSERT_TRUE(read_file(file_bytes(p, dir.file("p.bin")), dir.file("r.bin"), &b));
    ASSERT_TRUE(bodytest::xml_round_trip(
        dir.file("p.xml"), [&p](VXmlDoc& d) { return p.write_to_xml(d); },
        [&c](VXmlNode& n) { return c.read_from_xml(n); }));
    for (const BodyCurveParams* q : {&a, &b, &c}) {
        EXPECT_TRUE(q->bone_name == p.bone_name);
        EXPECT_EQ(q->no_splines, 25);
        EXPECT_FALSE(q->left_of_bone);
        EXPECT_EQ(q->type, neither_perp);
        EXPECT_EQ(q->start_parameter, -0.125);
        EXPECT_EQ(q->end_parameter, 1.375);
        EXPECT_EQ(q->max_dist, 0.75);  // no encoding carries it
    }
    EXPECT_EQ(a.mean_dist, static_cast<double>(0.3f));
    EXPECT_NE(a.mean_dist, 0.3);
    EXPECT_EQ(b.mean_dist, 0.3);
    EXPECT_EQ(c.mean_dist, 0.3);
}

TEST(BodyCurveParams, XmlReaderPrefersSplinesPerBoneAndFallsBackToBoneNames)
{
    BodyCurveParams p;
    ASSERT_TRUE(read_xml(R"(<BodyCurveParams bone_name="neck" no_splines_per_bone="25" no_splines="15"/>)", &p));
    EXPECT_EQ(p.no_splines, 25);
    EXPECT_TRUE(p.bone_name == "neck");

    BodyCurveParams q;
    ASSERT_TRUE(read_xml(R"(<BodyCurveParams no_splines="12"><bone_names><bone_names_element_0 element_name="spine"/>)"
                         R"(<bone_names_element_1 element_name="neck"/></bone_names></BodyCurveParams>)",
                         &q));
    EXPECT_EQ(q.no_splines, 12);
    EXPECT_TRUE(q.bone_name == "spine") << q.bone_name.to_q_string().toStdString();

    // Missing properties keep their fields; an unknown word keeps the type.
    BodyCurveParams r = varied_params();
    ASSERT_TRUE(read_xml(R"(<BodyCurveParams type="sideways" mean_dist="0.5"/>)", &r));
    EXPECT_EQ(r.type, neither_perp);
    EXPECT_EQ(r.mean_dist, 0.5);
    EXPECT_EQ(r.no_splines, 25);
    EXPECT_TRUE(r.bone_name == "left_upper_leg");
    EXPECT_EQ(r.start_parameter, -0.125);
}

TEST(BodyCurveParams, SegmentCountsOutOfRangeAreRefused)
{
    for (const char* n : {"0", "-3", "4097", "2147483647"}) {
        visiontest::Messages m;
        BodyCurveParams p = varied_params();
        const std::string xml = std::string(R"(<BodyCurveParams mean_dist="0.25" no_splines=")") + n + "\"/>";
        EXPECT_TRUE(read_xml(xml, &p));
        EXPECT_EQ(p.no_splines, 25) << n;
        EXPECT_EQ(p.mean_dist, 0.25);
        EXPECT_EQ(m.count(), 1u) << n;
    }
    // The stream and file readers fail and keep the whole record.
    BodyCurveParams big = varied_params();
    big.no_splines = 100000;
    kytest::ScratchDir dir;
    BodyCurveParams a, b;
    visiontest::Messages m;
    bool good = true;
    EXPECT_FALSE(read_stream(bodytest::stream_bytes_of(big), &a, &good));
    EXPECT_FALSE(good);
    EXPECT_FALSE(read_file(file_bytes(big, dir.file("b.bin")), dir.file("r.bin"), &b));
    EXPECT_TRUE(a == BodyCurveParams());
    EXPECT_TRUE(b == BodyCurveParams());
    EXPECT_GE(m.count(), 2u);
}

TEST(BodyCurveParams, TruncatedRecordsFailAndChangeNothing)
{
    const BodyCurveParams p = varied_params();
    kytest::ScratchDir dir;
    const QByteArray s = bodytest::stream_bytes_of(p);
    const QByteArray f = file_bytes(p, dir.file("p.bin"));
    for (int n = 0; n < s.size(); ++n) {
        BodyCurveParams a;
        EXPECT_FALSE(read_stream(s.left(n), &a)) << n;
        EXPECT_TRUE(a == BodyCurveParams()) << n;
    }
    for (int n = 0; n < f.size(); ++n) {
        BodyCurveParams b;
        EXPECT_FALSE(read_file(f.left(n), dir.file("cut.bin"), &b)) << n;
        EXPECT_TRUE(b == BodyCurveParams()) << n;
    }
}

TEST(BodyCurveParams, PrintForDebugListsTheFields)
{
    testing::internal::CaptureStdout();
    varied_params().print_for_debug();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Body Curve Params: left_upper_leg"), std::string::npos);
    EXPECT_NE(out.find("No splines : 25\n"), std::string::npos);
    EXPECT_NE(out.find("Left of bone: 0\n"), std::string::npos);
    EXPECT_NE(out.find("Start parameter: -0.125000\n"), std::string::npos);
    EXPECT_NE(out.find("End parameter: 1.375000\n"), std::string::npos);
    EXPECT_NE(out.find("Body Curve Type: 3\n"), std::string::npos);
    EXPECT_NE(out.find("Mean distance: 0.300000\n"), std::string::npos);
    EXPECT_NE(out.find("Max distance: 1.500000\n"), std::string::npos);
}
