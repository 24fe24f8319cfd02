/*
 * Checks how typed properties written through a VXmlNode look in a saved file, whether they read
 * back as the same values, and how the typed reads treat XML written elsewhere. The round trips go
 * through SavedDoc: a callback fills a root node, the document is saved and loaded again, and the
 * test looks first at the raw text and then at the values read from the loaded root. Foreign input
 * skips the file and goes straight into load_data. Output variables mostly start with a value that
 * differs from the expected one, so a read that changes nothing, or appends where it should
 * replace, shows up. What a failed read leaves in its output differs by type, and the tests pin
 * that down type by type.
 */
#include "HLXVisionLib/InputOutput/VXmlNode.h"

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Base/VStringVector.h"
#include "HLXVisionLib/Geometry/VContour.h"
#include "HLXVisionLib/Geometry/VContourVec.h"
#include "HLXVisionLib/Geometry/VLineSegment2D.h"
#include "HLXVisionLib/Geometry/VPoint2DVec.h"
#include "HLXVisionLib/Geometry/VRect.h"
#include "HLXVisionLib/InputOutput/VXmlDoc.h"
#include "HLXVisionLib/Models/VProbModelGauss.h"
#include "tests/HLXVisionLib/Arrays/ArrayTestSupport.h"
#include "tests/HLXVisionLib/ExternalTools.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cmath>
#include <functional>
#include <limits>

using namespace HLXVisionLib;

namespace {

// A document whose root is built by fill, saved and loaded again, so the
// reads see what a file holds.
class SavedDoc
{
public:
    // The root is handed to the document after fill has run, so the callback's additions are in
    // place when the file is written. The raw text is taken from the file itself, before the load,
    // so it shows what was stored and not what the reader made of it. fill runs inside the
    // constructor, which is why callbacks may capture a test's locals by reference.
    explicit SavedDoc(const std::function<void(VXmlNode&, VXmlDoc&)>& fill)
    {
        VXmlDoc doc;
        VXmlNode root(doc, "Root");
        fill(root, doc);
        doc.set_root(root);
        path = dir.filePath("doc.xml").toStdString();
        doc.save(VString(path));
        text = visiontest::file_bytes(path).toStdString();
        loaded.load(VString(path));
    }
    VXmlNode root() { return loaded.inq_root(); }

    // The directory and the file in it are removed when this object is destroyed, so path can be
    // used, for example by another process, only while the SavedDoc lives.
    QTemporaryDir dir;
    std::string path;
    std::string text;
    VXmlDoc loaded;
};

// A plain substring match: expectations can stop after the last attribute of interest and need not
// spell out how the tag ends.
bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

}  // namespace

TEST(VXmlNodeProperties, NumberAndTruthTexts)
{
    SavedDoc d([](VXmlNode& n, VXmlDoc&) {
        n.add_property("i", -7);
        n.add_property("u", 3000000000u);
        n.add_property("all", 4294967295u);
        n.add_property("half", 0.5);
        n.add_property("long", 1.23456789);
        n.add_property("tiny", 1e-9);
        n.add_property("t", true);
        n.add_property("f", false);
        n.add_property("s", "text");
        // A second property of the same name does not replace the first. The read of i below must
        // still give -7, not 9.
        n.add_property("i", 9);
    });
    EXPECT_TRUE(contains(d.text, "i=\"-7\""));
    // Unsigned values are stored as the signed 32-bit number with the same bits: 3000000000 -
    // 4294967296 = -1294967296, and 4294967295 becomes -1. Reading into an unsigned int turns them
    // back, so the text has to be read with the type it was written with.
    EXPECT_TRUE(contains(d.text, "u=\"-1294967296\""));
    EXPECT_TRUE(contains(d.text, "all=\"-1\""));
    // Six decimals are used where they read back as the same double, as 0.500000 does for 0.5.
    EXPECT_TRUE(contains(d.text, "half=\"0.500000\""));
    EXPECT_TRUE(contains(d.text, "t=\"true\""));
    EXPECT_TRUE(contains(d.text, "s=\"text\""));
    // "%f" would write 1.234568 and 0.000000, which read back as other
    // numbers: the shortest exact text is written instead.
    EXPECT_TRUE(contains(d.text, "long=\"1.23456789\""));
    EXPECT_TRUE(contains(d.text, "tiny=\"1e-09\""));

    VXmlNode r = d.root();
    int i = 0;
    unsigned int u = 0, all = 0;
    double half = 0, lng = 0, tiny = 0;
    // Each flag starts as the opposite of what the file holds, so both reads have to write their
    // result.
    bool t = false, f = true;
    ASSERT_TRUE(r.inq_prop_val("i", &i));
    EXPECT_EQ(i, -7);  // the first of two
    ASSERT_TRUE(r.inq_prop_val("u", &u));
    EXPECT_EQ(u, 3000000000u);
    ASSERT_TRUE(r.inq_prop_val("all", &all));
    EXPECT_EQ(all, 4294967295u);
    ASSERT_TRUE(r.inq_prop_val("half", &half));
    EXPECT_EQ(half, 0.5);
    ASSERT_TRUE(r.inq_prop_val("long", &lng));
    // The doubles are compared exactly, without a tolerance: the text must give back the very same
    // number.
    EXPECT_EQ(lng, 1.23456789);
    ASSERT_TRUE(r.inq_prop_val("tiny", &tiny));
    EXPECT_EQ(tiny, 1e-9);
    ASSERT_TRUE(r.inq_prop_val("t", &t));
    ASSERT_TRUE(r.inq_prop_val("f", &f));
    EXPECT_TRUE(t);
    EXPECT_FALSE(f);
    // A numeric read of an absent attribute returns false and leaves the target alone, so a caller
    // can preset a default.
    double keep = 42;
    EXPECT_FALSE(r.inq_prop_val("missing", &keep));
    EXPECT_EQ(keep, 42);
}

// A true result means that the attribute was there with some text, not that the text was a valid
// value of the requested type. Each conversion has a fallback for text it can't use, and that
// fallback overwrites the output.
TEST(VXmlNodeProperties, ReadingForeignTexts)
{
    // Texts written by other programs.
    VXmlDoc doc;
    const std::string xml = "<Root one=\"1\" zero=\"0\" yes=\"yes\" frac=\"2.5\" space=\" 12.75 \" word=\"abc\""
                            " neg=\"-3.9\" big=\"1e300\"/>";
    ASSERT_TRUE(doc.load_data(xml.data(), xml.size()));
    VXmlNode r = doc.inq_root();
    bool b = false;
    ASSERT_TRUE(r.inq_prop_val("one", &b));
    EXPECT_TRUE(b);
    ASSERT_TRUE(r.inq_prop_val("zero", &b));
    EXPECT_FALSE(b);
    // A word that is neither a number nor "true" reads as false, while a nonzero number such as
    // 2.5 reads as true.
    ASSERT_TRUE(r.inq_prop_val("yes", &b));
    EXPECT_FALSE(b);
    ASSERT_TRUE(r.inq_prop_val("frac", &b));
    EXPECT_TRUE(b);
    double v = 0;
    // Blanks around the number are ignored.
    ASSERT_TRUE(r.inq_prop_val("space", &v));
    EXPECT_EQ(v, 12.75);
    // Text that is no number gives 0 and still counts as read: the 12.75 from the line before is
    // overwritten.
    ASSERT_TRUE(r.inq_prop_val("word", &v));
    EXPECT_EQ(v, 0);
    int i = 0;
    // The fraction is cut off towards zero, so -3.9 gives -3 and not -4.
    ASSERT_TRUE(r.inq_prop_val("neg", &i));
    EXPECT_EQ(i, -3);
    // A number beyond the int range is clamped to the nearest limit. Converting 1e300 to int
    // directly would be undefined behaviour in C++.
    ASSERT_TRUE(r.inq_prop_val("big", &i));
    EXPECT_EQ(i, std::numeric_limits<int>::max());
}

// A point is spread over the attributes name_x, name_y and name_set_flag of the node itself. Both
// coordinates are required; the flag may be absent and then counts as true. With r_x alone the
// read fails and leaves the point as it was.
TEST(VXmlNodeProperties, PointAttributes)
{
    VXmlDoc doc;
    const std::string xml = "<Root p_x=\"1.5\" p_y=\"2\" p_set_flag=\"false\" q_x=\"3\" q_y=\"4\" r_x=\"5\"/>";
    ASSERT_TRUE(doc.load_data(xml.data(), xml.size()));
    VXmlNode r = doc.inq_root();
    VPoint2D p(9, 9), q, keep(7, 7);
    ASSERT_TRUE(r.inq_prop_val("p", &p));
    EXPECT_EQ(p, VPoint2D(1.5, 2));
    // Comparing points does not look at set_flag: the line above passes although the flags differ,
    // so the flag needs its own check. In this attribute form an unset point keeps its
    // coordinates, whereas in a point vector it comes back as (0, 0).
    EXPECT_FALSE(p.set_flag);
    ASSERT_TRUE(r.inq_prop_val("q", &q));
    EXPECT_TRUE(q.set_flag);
    EXPECT_FALSE(r.inq_prop_val("r", &keep));
    EXPECT_EQ(keep, VPoint2D(7, 7));

    SavedDoc d([](VXmlNode& n, VXmlDoc&) { n.add_property("c", VPoint2D(0.25, -1, false)); });
    EXPECT_TRUE(contains(d.text, "c_x=\"0.250000\" c_y=\"-1.000000\" c_set_flag=\"false\""));
}

// A vector becomes a child element with the property's name and a no_elements attribute, holding
// one child per item named name_element_index. Plain values sit in element_value; points have x, y
// and set_flag attributes instead.
TEST(VXmlNodeProperties, Vectors)
{
    SavedDoc d([](VXmlNode& n, VXmlDoc& doc) {
        n.add_property("indices", std::vector<int>{4, 7}, doc);
        n.add_property("none", std::vector<double>{}, doc);
        n.add_property("big", std::vector<unsigned int>{3000000000u}, doc);
        n.add_property("names", VStringVector(VString("a"), VString("b c")), doc);
        n.add_property("pts", VPoint2DVec(VPoint2D(1, 2), VPoint2D(3, 4, false)), doc);
        n.add_property("weights", std::vector<double>{1e-12, 0.5}, doc);
    });
    EXPECT_TRUE(contains(d.text, "<indices no_elements=\"2\">"));
    EXPECT_TRUE(contains(d.text, "<indices_element_0 element_value=\"4\""));
    EXPECT_TRUE(contains(d.text, "<indices_element_1 element_value=\"7\""));
    // Items follow the same rule as single unsigned properties and are stored as the signed number
    // with the same bits.
    EXPECT_TRUE(contains(d.text, "<big_element_0 element_value=\"-1294967296\""));
    EXPECT_TRUE(contains(d.text, "<pts_element_1 x=\"3.000000\" y=\"4.000000\" set_flag=\"false\""));

    VXmlNode r = d.root();
    std::vector<int> ints;
    ASSERT_TRUE(r.inq_prop_val("indices", &ints));
    EXPECT_EQ(ints, (std::vector<int>{4, 7}));
    // Starts with one item: reading an empty vector succeeds and must clear what was there.
    std::vector<double> none{1};
    ASSERT_TRUE(r.inq_prop_val("none", &none));
    EXPECT_TRUE(none.empty());
    std::vector<unsigned int> big;
    ASSERT_TRUE(r.inq_prop_val("big", &big));
    EXPECT_EQ(big, (std::vector<unsigned int>{3000000000u}));
    VStringVector names;
    ASSERT_TRUE(r.inq_prop_val("names", &names));
    EXPECT_EQ(names.inq_no_strings(), 2u);
    EXPECT_EQ(names[1], VString("b c"));
    std::vector<double> weights;
    ASSERT_TRUE(r.inq_prop_val("weights", &weights));
    // 1e-12 would be 0.000000 with six decimals, so items need the exact number text as much as
    // single properties do.
    EXPECT_EQ(weights, (std::vector<double>{1e-12, 0.5}));
    VPoint2DVec pts;
    ASSERT_TRUE(r.inq_prop_val("pts", &pts));
    ASSERT_EQ(pts.inq_no_points(), 2u);
    EXPECT_EQ(pts[0], VPoint2D(1, 2));
    EXPECT_EQ(pts[1], VPoint2D(0, 0));  // set_flag false: the unset point at (0, 0)
    EXPECT_FALSE(pts[1].set_flag);

    visiontest::Messages messages;
    std::vector<int> keep{5};
    EXPECT_FALSE(r.inq_prop_val("absent", &keep));
    EXPECT_EQ(keep, (std::vector<int>{5}));
    EXPECT_TRUE(messages.has("VXmlNode::inq_prop_val -- Could not find absent in xml file\n"));
    // Unlike std::vector above, a point vector is emptied even when the property is absent. The
    // old points can't serve as a default.
    VPoint2DVec emptied(VPoint2D(1, 1));
    EXPECT_FALSE(r.inq_prop_val("absent", &emptied));
    EXPECT_EQ(emptied.inq_no_points(), 0u);

    // Any child is an item, whatever its name; no_elements is not used.
    VXmlDoc foreign;
    const std::string xml = "<Root><v no_elements=\"9\"><other element_value=\"3\"/><v_element_1/></v></Root>";
    ASSERT_TRUE(foreign.load_data(xml.data(), xml.size()));
    std::vector<double> items;
    ASSERT_TRUE(foreign.inq_root().inq_prop_val("v", &items));
    // The child without element_value still counts and gives 0, so the result has two items
    // although nine were announced.
    EXPECT_EQ(items, (std::vector<double>{3, 0}));
}

// The third model is chosen for the number text: neither 1e-9 nor 1234567.1234567891 survives
// being cut to six decimals, so its mean and variance come back equal only if the exact text is
// written.
TEST(VXmlNodeProperties, VectorsOfGaussians)
{
    // The attribute standard_deviation holds the variance, for the vector as
    // for the single model, so what is written reads back unchanged.
    const std::vector<VProbModelGauss> models{VProbModelGauss(0.25, 4), VProbModelGauss(-3, 0.1),
                                              VProbModelGauss(1e-9, 1234567.1234567891)};
    SavedDoc d([&](VXmlNode& n, VXmlDoc& doc) {
        EXPECT_TRUE(n.add_property("skin", models, doc));
        EXPECT_TRUE(n.add_property("one", models[0], doc));
        EXPECT_TRUE(n.add_property("none", std::vector<VProbModelGauss>{}, doc));
    });
    EXPECT_TRUE(contains(d.text, "<skin no_elements=\"3\">")) << d.text;
    EXPECT_TRUE(contains(d.text, "<skin_element_0 mean=\"0.250000\" standard_deviation=\"4.000000\"")) << d.text;
    EXPECT_TRUE(contains(d.text, "<skin_element_1 mean=\"-3.000000\" standard_deviation=\"0.100000\"")) << d.text;
    EXPECT_TRUE(contains(d.text, "<one mean=\"0.250000\" standard_deviation=\"4.000000\"")) << d.text;
    EXPECT_TRUE(contains(d.text, "<none no_elements=\"0\""));

    VXmlNode r = d.root();
    // Holds one model beforehand. If the read appended instead of replacing, the size would be 4
    // and not 3.
    std::vector<VProbModelGauss> back{VProbModelGauss(7, 7)};
    ASSERT_TRUE(r.inq_prop_val("skin", &back));
    ASSERT_EQ(back.size(), models.size());
    for (size_t i = 0; i < models.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(back[i].inq_mean(), models[i].inq_mean());
        EXPECT_EQ(back[i].inq_variance(), models[i].inq_variance());
        EXPECT_EQ(back[i].inq_fit_type(), VProbModelGauss::FIT_ML);
    }
    // The single model and an item of the vector agree on the same text.
    VProbModelGauss single;
    ASSERT_TRUE(r.inq_prop_val("one", &single));
    EXPECT_EQ(single.inq_variance(), back[0].inq_variance());
    std::vector<VProbModelGauss> none{VProbModelGauss()};
    ASSERT_TRUE(r.inq_prop_val("none", &none));
    EXPECT_TRUE(none.empty());

    // Written again, the models read back give the same text.
    SavedDoc again([&](VXmlNode& n, VXmlDoc& doc) { n.add_property("skin", back, doc); });
    // The two files hold different sets of properties, so just the skin element is compared. The
    // blank in "<skin " keeps the search from matching "<skin_element_0". The position checks that
    // follow must stay ahead of substr, which throws when its start is npos.
    const size_t a = d.text.find("<skin "), b = again.text.find("<skin ");
    ASSERT_NE(a, std::string::npos);
    ASSERT_NE(b, std::string::npos);
    EXPECT_EQ(d.text.substr(a, d.text.find("</skin>") - a), again.text.substr(b, again.text.find("</skin>") - b));

    visiontest::Messages messages;
    // As with vectors of numbers, an absent property returns false, leaves a warning and keeps the
    // old items.
    std::vector<VProbModelGauss> keep{VProbModelGauss(5, 6)};
    EXPECT_FALSE(r.inq_prop_val("absent", &keep));
    ASSERT_EQ(keep.size(), 1u);
    EXPECT_EQ(keep[0].inq_mean(), 5.0);
    EXPECT_TRUE(messages.has("VXmlNode::inq_prop_val -- Could not find absent in xml file\n"));

    // Items of any name count; a missing attribute gives mean 0 or variance 1.
    VXmlDoc foreign;
    const std::string xml = "<Root><g no_elements=\"1\"><other mean=\"2\"/><g_element_1 standard_deviation=\"9\"/>"
                            "<g_element_2 mean=\"\" standard_deviation=\"x\"/></g></Root>";
    ASSERT_TRUE(foreign.load_data(xml.data(), xml.size()));
    std::vector<VProbModelGauss> items;
    ASSERT_TRUE(foreign.inq_root().inq_prop_val("g", &items));
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].inq_mean(), 2.0);
    EXPECT_EQ(items[0].inq_variance(), 1.0);
    EXPECT_EQ(items[1].inq_mean(), 0.0);
    EXPECT_EQ(items[1].inq_variance(), 9.0);
    // Unreadable is not the same as missing: the text "x" is converted to 0 and replaces the
    // default variance of 1. The mean is 0 whether its empty text counts as missing or as
    // unreadable.
    EXPECT_EQ(items[2].inq_mean(), 0.0);
    EXPECT_EQ(items[2].inq_variance(), 0.0);
}

// An array becomes an element with its three dimensions as attributes and one child per value, in
// an attribute spelled _element_value with a leading underscore. A rectangle becomes an element
// with one child for each of its five numbers.
TEST(VXmlNodeProperties, ArraysAndRectangles)
{
    const VArray a = arraytest::make(2, 3, {1, 2.5, -3, 4e-10, 5, 6});
    SavedDoc d([&](VXmlNode& n, VXmlDoc& doc) {
        n.add_property("point_1", VArray(VPoint2D(1.5, 2)), doc);
        n.add_property("a", a, doc);
        n.add_property("face", VRect(VPoint2D(10, 20), 30, 40, 0.5), doc);
    });
    // A point turned into an array is a column, x above y, hence two rows and one column.
    EXPECT_TRUE(contains(d.text, "<point_1 no_rows=\"2\" no_cols=\"1\" no_layers=\"1\">"));
    EXPECT_TRUE(contains(d.text, "<point_1_element_0 _element_value=\"1.500000\""));
    const size_t cx = d.text.find("face_center_x"), cy = d.text.find("face_center_y"),
                 w = d.text.find("face_width"), h = d.text.find("face_height"), an = d.text.find("face_angle");
    // The order of the parts matters because the reader depends on it, as the element s further
    // down shows. A part that is not found gives npos, the largest size_t, so the rising chain
    // together with the last comparison also proves that all five are present.
    EXPECT_TRUE(cx < cy && cy < w && w < h && h < an && an != std::string::npos);

    VXmlNode r = d.root();
    VArray back;
    ASSERT_TRUE(r.inq_prop_val("a", &back));
    EXPECT_EQ(arraytest::shape(back), arraytest::shape(a));
    EXPECT_EQ(arraytest::values(back), arraytest::values(a));
    VRect face;
    ASSERT_TRUE(r.inq_prop_val("face", &face));
    EXPECT_EQ(face, VRect(VPoint2D(10, 20), 30, 40, 0.5));

    VXmlDoc foreign;
    const std::string xml =
        "<Root>"
        "<neg no_rows=\"-2\" no_cols=\"1\" no_layers=\"1\"><x _element_value=\"1\"/></neg>"
        "<huge no_rows=\"100000\" no_cols=\"100000\" no_layers=\"100\"><x _element_value=\"1\"/></huge>"
        "<extra no_rows=\"1\" no_cols=\"2\" no_layers=\"1\"><x _element_value=\"1\"/><x _element_value=\"2\"/>"
        "<x _element_value=\"3\"/></extra>"
        "<r><r_center_x value=\"1\"/><r_center_y value=\"2\"/><r_width value=\"-3\"/><r_height value=\"4\"/>"
        "<r_angle value=\"0\"/></r>"
        "<s><s_center_y value=\"1\"/><s_center_x value=\"2\"/><s_width value=\"3\"/><s_height value=\"4\"/>"
        "<s_angle value=\"0\"/></s>"
        "</Root>";
    ASSERT_TRUE(foreign.load_data(xml.data(), xml.size()));
    VXmlNode f = foreign.inq_root();
    visiontest::Messages messages;
    VArray keep = arraytest::make(1, 1, {9});
    EXPECT_FALSE(f.inq_prop_val("neg", &keep));
    // These dimensions announce 100000 * 100000 * 100 = 10^12 values for a single child. Such an
    // array is refused, as is one with a negative dimension, and the target keeps its 9.
    EXPECT_FALSE(f.inq_prop_val("huge", &keep));
    EXPECT_EQ(arraytest::values(keep), (std::vector<double>{9}));
    EXPECT_TRUE(messages.has("VXmlNode::inq_prop_val (VArray) -- array dimensions not valid\n"));
    // The dimensions decide how many values are taken: 1 * 2 * 1 = 2, so the third child is
    // ignored. This is the reverse of the vectors, where the children count and the announced
    // number does not.
    ASSERT_TRUE(f.inq_prop_val("extra", &keep));
    EXPECT_EQ(arraytest::values(keep), (std::vector<double>{1, 2}));
    VRect rect;
    ASSERT_TRUE(f.inq_prop_val("r", &rect));
    // A negative width is read as 0 and does not make the read fail; the other parts keep their
    // values.
    EXPECT_EQ(rect.width, 0);
    EXPECT_EQ(rect.height, 4);
    VRect unchanged(5, 5);
    // All five parts are present, but center_y comes before center_x. That is enough to fail the
    // read, and the rectangle stays as it was.
    EXPECT_FALSE(f.inq_prop_val("s", &unchanged));
    EXPECT_EQ(unchanged, VRect(5, 5));
}

TEST(VXmlNodeProperties, GeometryObjects)
{
    VContour triangle(VPoint2D(0, 0), VPoint2D(4, 0), VPoint2D(0, 3), true);
    VContourVec list(triangle, VContour(VPoint2D(1, 1), VPoint2D(2, 2, false), false));
    // 0.1 and 1e-7 make the round trip depend on exact number text: 1e-7 would be stored as
    // 0.000000 with six decimals and the end point would move.
    const VLineSegment2D seg(VPoint2D(0.1, 2), VPoint2D(3, 1e-7));
    const std::vector<VLineSegment2D> segs{seg, VLineSegment2D(VPoint2D(1, 1), VPoint2D(2, 2))};
    SavedDoc d([&](VXmlNode& n, VXmlDoc& doc) {
        n.add_property("outline", triangle, doc);
        n.add_property("outlines", list, doc);
        n.add_property("edge", seg, doc);
        n.add_property("edges", segs, doc);
    });
    // A contour is nested one level deeper than a point vector: a Contour element carries the
    // closed flag, and its points are stored inside it like any point vector, under the name
    // contour_points.
    EXPECT_TRUE(contains(d.text, "<Contour closed_flag=\"true\">"));
    EXPECT_TRUE(contains(d.text, "<contour_points no_elements=\"3\">"));
    EXPECT_TRUE(contains(d.text, "<contour_points_element_2 x=\"0.000000\" y=\"3.000000\" set_flag=\"true\""));
    // Segment vectors announce their length in no_line_segments, not in no_elements, and here the
    // reader does take the number into account.
    EXPECT_TRUE(contains(d.text, "<edges no_line_segments=\"2\">"));

    VXmlNode r = d.root();
    VContour c;
    EXPECT_TRUE(r.inq_prop_val("outline", &c));
    EXPECT_EQ(c, triangle);
    VContourVec l;
    EXPECT_TRUE(r.inq_prop_val("outlines", &l));
    ASSERT_EQ(l.inq_size(), 2u);
    EXPECT_EQ(l[0], triangle);
    EXPECT_FALSE(l[1].closed);
    // An unset point is stored as a placeholder: it reads as the unset (0, 0).
    EXPECT_EQ(l[1].inq_point(0), VPoint2D(1, 1));
    EXPECT_EQ(l[1].inq_point(1), VPoint2D(0, 0));
    EXPECT_FALSE(l[1].inq_point(1).set_flag);
    VLineSegment2D s;
    EXPECT_TRUE(r.inq_prop_val("edge", &s));
    EXPECT_EQ(s, seg);
    EXPECT_EQ(s.inq_length(), seg.inq_length());
    std::vector<VLineSegment2D> e;
    EXPECT_TRUE(r.inq_prop_val("edges", &e));
    EXPECT_EQ(e, segs);

    // A missing contour property: the reader gets an empty node and keeps
    // the flag; its points are emptied.
    visiontest::Messages messages;
    VContour missing(VPoint2D(1, 1), VPoint2D(2, 2), true);
    // True even though the property is absent, so the result can't be used to tell whether a
    // contour was stored; the empty point list is the sign.
    EXPECT_TRUE(r.inq_prop_val("nothing", &missing));
    EXPECT_TRUE(missing.closed);
    EXPECT_EQ(missing.inq_no_points(), 0u);
    // Here absence is reported as false, but the old segments are dropped, unlike the vectors of
    // numbers and models.
    std::vector<VLineSegment2D> gone{seg};
    EXPECT_FALSE(r.inq_prop_val("nothing", &gone));
    EXPECT_TRUE(gone.empty());

    // More segments announced than present: those present, false; fewer
    // announced: only those, true.
    VXmlDoc foreign;
    // A segment holds its two end points as 2 x 1 x 1 arrays, the same form that a point turned
    // into an array is written in.
    const std::string seg_xml = "<LineSegment2D><point_1 no_rows=\"2\" no_cols=\"1\" no_layers=\"1\">"
                                "<a _element_value=\"1\"/><a _element_value=\"2\"/></point_1>"
                                "<point_2 no_rows=\"2\" no_cols=\"1\" no_layers=\"1\"><a _element_value=\"3\"/>"
                                "<a _element_value=\"4\"/></point_2></LineSegment2D>";
    const std::string xml = "<Root><more no_line_segments=\"1000000000\">" + seg_xml +
                            "</more><fewer no_line_segments=\"1\">" + seg_xml + seg_xml + "</fewer></Root>";
    ASSERT_TRUE(foreign.load_data(xml.data(), xml.size()));
    std::vector<VLineSegment2D> more, fewer;
    // The announced billion must not be trusted as a size to fill: the one segment present is
    // delivered, and false reports the shortfall.
    EXPECT_FALSE(foreign.inq_root().inq_prop_val("more", &more));
    ASSERT_EQ(more.size(), 1u);
    EXPECT_EQ(more[0], VLineSegment2D(VPoint2D(1, 2), VPoint2D(3, 4)));
    EXPECT_TRUE(foreign.inq_root().inq_prop_val("fewer", &fewer));
    EXPECT_EQ(fewer.size(), 1u);
}

// Runs an independent parser over a saved file, because VXmlDoc reading its own output would not
// reveal a mistake shared by writer and reader. The property names are kept distinct: a repeated
// attribute is not well-formed XML and would be rejected.
TEST(VXmlNodeProperties, SavedDocumentsAreWellFormed)
{
    const QString xmllint = visiontest::find_tool("xmllint");
    KYTEST_REQUIRE(!xmllint.isEmpty(), "xmllint is not installed");
    VContour triangle(VPoint2D(0, 0), VPoint2D(4, 0), VPoint2D(0, 3), true);
    VContourVec list(triangle, triangle);
    SavedDoc d([&](VXmlNode& n, VXmlDoc& doc) {
        n.add_property("outlines", list, doc);
        n.add_property("a", arraytest::make(2, 2, {1, 2, 3, 4}), doc);
        n.add_property("box", VRect(3, 4), doc);
        // The characters <, & and the double quote can't stand as they are in a double-quoted
        // attribute, so they have to be escaped on writing. The read at the end shows that the
        // escapes are undone again.
        n.add_property("name", VString("a <b> & \"c\""));
    });
    // With --noout the tool prints no document, and an exit code of 0 means that it parsed the
    // file without error. Its error output is added to the failure text.
    const visiontest::ProcessResult result =
        visiontest::run_process(xmllint, {"--noout", QString::fromStdString(d.path)});
    EXPECT_EQ(result.code, 0) << result.err;
    VString name;
    ASSERT_TRUE(d.root().inq_prop_val("name", &name));
    EXPECT_EQ(name, VString("a <b> & \"c\""));
}
