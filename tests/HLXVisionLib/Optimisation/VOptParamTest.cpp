#include "HLXVisionLib/Optimisation/VOptParam.h"

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Base/VRandom.h"
#include "HLXVisionLib/InputOutput/VXmlDoc.h"
#include "HLXVisionLib/Optimisation/VOptObject.h"
#include "tests/HLXVisionLib/Arrays/NumpyReference.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

using namespace HLXVisionLib;
using visiontest::Messages;

namespace {

VString vs(const std::string& s)
{
    return VString(s.c_str());
}

// A built element placed in a document of its own, where it reads back.
struct Readable {
    VXmlDoc doc;
    VXmlNode node;
    explicit Readable(const VXmlNode& built)
    {
        doc.set_root(built);
        node = doc.inq_root();
    }
};

VString property(const VXmlNode& node, const char* name)
{
    VString v;
    node.inq_prop_val(name, &v);
    return v;
}

VArray column(const std::vector<double>& v)
{
    VArray a(static_cast<unsigned int>(v.size()), 1);
    for (size_t i = 0; i < v.size(); ++i)
        a.inq_data_ptr()[i] = v[i];
    return a;
}

void expect_same(const VOptParam& a, const VOptParam& b)
{
    EXPECT_EQ(a.inq_name(), b.inq_name());
    EXPECT_EQ(a.inq_quant_flag(), b.inq_quant_flag());
    EXPECT_EQ(a.inq_no_values(), b.inq_no_values());
    EXPECT_EQ(a.inq_values(), b.inq_values());
    EXPECT_EQ(a.inq_text_values(), b.inq_text_values());
    // Only the initial value of the parameter's own type is written.
    if (b.inq_quant_flag())
        EXPECT_EQ(a.inq_initial_value(), b.inq_initial_value());
    else
        EXPECT_EQ(a.inq_initial_text(), b.inq_initial_text());
    EXPECT_EQ(a.inq_state(), b.inq_state());
}

// A component-like object with two registered parameters.
class TwoParams : public VOptObject
{
public:
    VString inq_opt_object_name() override { return VString("TwoParams"); }
    unsigned int inq_opt_no_params() override { return 2; }
    bool register_opt_parameters() override
    {
        no_opt_params = 2;
        opt_params.resize(2);
        opt_params[0].initialise("rate", 0.5, 2.0, 0.5, 1.0);
        opt_params[1].initialise("kind", std::vector<VString>{"linear", "cubic"}, "cubic");
        return true;
    }
};

}  // namespace

// Ranges and lists give the values, the positions of the initial values and
// the current values the search reads in each type.
TEST(VOptParamTest, ValuesPositionsAndCurrentValues)
{
    struct RangeCase {
        double min, max, step, initial;
        std::vector<double> values;
        unsigned int initial_state;
    };
    const RangeCase ranges[] = {
        {0, 1, 0.25, 0.3, {0, 0.25, 0.5, 0.75, 1}, 2},
        // Equally near to 0.25 and 0.5: the first.
        {0, 1, 0.25, 0.375, {0, 0.25, 0.5, 0.75, 1}, 2},
        // The count is rounded, so the last value may pass the maximum.
        {1, 200, 10, 10, {1, 11, 21, 31, 41, 51, 61, 71, 81, 91, 101, 111, 121, 131, 141, 151, 161, 171, 181,
                          191, 201},
         2},
        {-2, -2, 1, 5, {-2}, 1},
    };
    for (const RangeCase& c : ranges) {
        SCOPED_TRACE(c.min);
        VOptParam p;
        p.initialise("p", c.min, c.max, c.step, c.initial);
        EXPECT_TRUE(p.inq_quant_flag());
        ASSERT_EQ(p.inq_no_values(), c.values.size());
        for (size_t i = 0; i < c.values.size(); ++i)
            EXPECT_NEAR(p.inq_values()[i], c.values[i], 1e-12);
        EXPECT_EQ(p.inq_opt_initial_state(), c.initial_state);
        EXPECT_EQ(p.inq_state(), c.initial_state);
        EXPECT_EQ(p.inq_opt_min(), 1.0);
        EXPECT_EQ(p.inq_opt_max(), static_cast<double>(c.values.size()));
        EXPECT_EQ(p.inq_opt_quant(), 1.0);
    }

    VOptParam p;
    p.initialise("p", column({-2.7, 0.0, 3.9, 5e9}), 3.9);
    EXPECT_EQ(p.inq_state(), 3u);
    const struct {
        unsigned int position;
        int as_int;
        unsigned int as_unsigned;
        bool as_bool;
        const char* as_text;
    } reads[] = {
        {1, -2, 0u, false, "-2.700000"},
        {2, 0, 0u, false, "0.000000"},
        {3, 3, 3u, true, "3.900000"},
        {4, std::numeric_limits<int>::max(), 4294967295u, true, "5000000000.000000"},
    };
    for (const auto& r : reads) {
        SCOPED_TRACE(r.position);
        ASSERT_TRUE(p.set_state_from_opt(r.position + 0.9));
        double d = 0;
        int i = 0;
        unsigned int u = 0;
        bool b = !r.as_bool;
        VString t;
        EXPECT_TRUE(p.inq_current_val(&d));
        EXPECT_EQ(d, p.inq_values()[r.position - 1]);
        EXPECT_TRUE(p.inq_current_val(&i));
        EXPECT_EQ(i, r.as_int);
        EXPECT_TRUE(p.inq_current_val(&u));
        EXPECT_EQ(u, r.as_unsigned);
        EXPECT_TRUE(p.inq_current_val(&b));
        EXPECT_EQ(b, r.as_bool);
        EXPECT_TRUE(p.inq_current_val(&t));
        EXPECT_EQ(t, r.as_text);
        EXPECT_EQ(p.inq_current_val_as_string(), r.as_text);
    }

    // Positions outside the values are refused and the old one stays.
    Messages m;
    for (double x : {0.0, 0.99, 5.0, -1.0, std::nan("")})
        EXPECT_FALSE(p.set_state_from_opt(x));
    EXPECT_EQ(m.count(), 5u);
    EXPECT_EQ(p.inq_state(), 4u);

    // A range that gives no list keeps the initial value as its one value.
    VOptParam bad;
    bad.initialise("bad", 0, 1, 0, 0.5);
    EXPECT_TRUE(m.has("VOptParam::initialise -- the range and step do not give a list of candidates\n"));
    EXPECT_EQ(bad.inq_values(), std::vector<double>{0.5});
    EXPECT_EQ(bad.inq_state(), 1u);

    // An empty list has no current value.
    VOptParam none;
    none.initialise("none", VArray());
    double d = 7;
    EXPECT_EQ(none.inq_no_values(), 0u);
    EXPECT_EQ(none.inq_opt_initial_state(), 1u);
    EXPECT_FALSE(none.inq_current_val(&d));
    EXPECT_EQ(d, 7);
    EXPECT_EQ(none.inq_current_val_as_string(), "");
}

TEST(VOptParamTest, TextualValuesAndTheirInitialState)
{
    VOptParam p;
    const VString names[] = {"sift", "hog", "sift", "lbp"};
    p.initialise("descriptor", names, 4, "sift");
    EXPECT_FALSE(p.inq_quant_flag());
    // The last of equal texts.
    EXPECT_EQ(p.inq_opt_initial_state(), 3u);
    VString t;
    EXPECT_TRUE(p.inq_current_val(&t));
    EXPECT_EQ(t, "sift");
    double d = 1.5;
    EXPECT_FALSE(p.inq_current_val(&d));
    EXPECT_EQ(d, 1.5);
    ASSERT_TRUE(p.set_state_from_opt(4));
    EXPECT_EQ(p.inq_current_val_as_string(), "lbp");

    Messages m;
    VOptParam missing;
    missing.initialise("descriptor", std::vector<VString>{"a", "b"}, "c");
    EXPECT_EQ(m.count(), 0u);
    EXPECT_EQ(missing.inq_opt_initial_state(), 1u);
    EXPECT_TRUE(m.has("VOptParam::GetInitialState -- Could not find parameter: c"));
}

// Random starts: the array, range and text-array forms draw with the C
// library's rand(), the text-vector form with the library's VRandInt. Each
// draw is replayed here from the same seed of its own generator, with the
// other generator seeded differently between the two runs.
TEST(VOptParamTest, RandomStartsDrawFromTheirGenerators)
{
    const VString names[3] = {"p", "q", "r"};
    for (unsigned int seed : {41u, 7u, 1234u}) {
        std::srand(seed);
        std::vector<int> expected;
        for (int i = 0; i < 20; ++i)
            expected.push_back(std::rand());
        VSRand(static_cast<int>(seed) + 1);
        std::vector<unsigned int> expected_vrand;
        for (int i = 0; i < 20; ++i)
            expected_vrand.push_back(VRandInt(3u));

        for (int run = 0; run < 2; ++run) {
            std::srand(seed);
            VSRand(static_cast<int>(seed) + 1 + 100 * run);
            size_t next = 0;
            for (int i = 0; i < 5; ++i) {
                // (max - min) / step + 1 = 20.9 positions, truncated to 20,
                // of the 21 values 1, 11, ..., 201.
                VOptParam range;
                range.initialise("r", 1, 200, 10);
                EXPECT_EQ(range.inq_initial_value(), 1.0 + 10.0 * (expected[next++] % 20));
                EXPECT_EQ(range.inq_no_values(), 21u);
                EXPECT_LE(range.inq_initial_value(), 191.0);
                VOptParam list;
                list.initialise("l", column({4, 8, 15}));
                EXPECT_EQ(list.inq_initial_value(), (std::vector<double>{4, 8, 15})[expected[next++] % 3]);
                EXPECT_EQ(list.inq_values()[list.inq_state() - 1], list.inq_initial_value());
                VOptParam counted;
                counted.initialise("c", names, 3);
                EXPECT_EQ(counted.inq_initial_text(), names[expected[next++] % 3]);
                EXPECT_EQ(counted.inq_current_val_as_string(), counted.inq_initial_text());
                if (run == 1) {
                    // The text vector alone follows VSRand, here reseeded.
                    continue;
                }
                VOptParam texts;
                texts.initialise("t", std::vector<VString>{"w", "x", "y", "z"});
                EXPECT_EQ(texts.inq_initial_text(), (std::vector<VString>{"w", "x", "y", "z"})[expected_vrand[i]]);
            }
            // The text vector drew nothing from rand(): the sequence goes on
            // where the other three forms left it.
            EXPECT_EQ(std::rand(), expected[next]);
        }
    }
}

// The parameter's element, read by Python's ElementTree from the saved
// document, and read back by the parameter itself.
TEST(VOptParamTest, XmlFormRoundTripsAndPythonReadsIt)
{
    kytest::ScratchDir dir;
    VOptParam numeric;
    numeric.initialise("step_size", 0, 1, 0.25, 0.3);
    VOptParam textual;
    textual.initialise("method", std::vector<VString>{"brute", "climb", "sa"}, "climb");
    ASSERT_TRUE(textual.set_state_from_opt(3));

    VXmlDoc doc;
    VXmlNode root(doc, "params");
    root.add_child(numeric.write_opt_to_xml(doc));
    root.add_child(textual.write_opt_to_xml(doc));
    doc.set_root(root);
    const std::string path = dir.file("params.xml");
    ASSERT_TRUE(doc.save(vs(path)));

    const arraytest::NumpyResult parsed = arraytest::numpy_run(
        "import xml.etree.ElementTree as ET\n"
        "r = ET.parse('" + path + R"(').getroot()
n, t = list(r)
out([float(n.get('quantitative')), float(n.get('initial_value'))],
    [float(v) for v in n.get('possible_values').split(';')],
    [float(t.get('quantitative'))],
    [1.0 if n.tag == 'step_size' else 0.0, 1.0 if t.tag == 'method' else 0.0,
     1.0 if t.get('initial_value') == 'climb' else 0.0,
     1.0 if t.get('possible_values') == 'brute;climb;sa' else 0.0,
     1.0 if n.get('possible_values') == ';'.join('%f' % v for v in [0, 0.25, 0.5, 0.75, 1]) else 0.0])
)");
    ASSERT_TRUE(parsed.ok) << parsed.error;
    EXPECT_EQ(parsed.rows[0], (std::vector<double>{1, 0.3}));
    EXPECT_EQ(parsed.rows[1], (std::vector<double>{0, 0.25, 0.5, 0.75, 1}));
    EXPECT_EQ(parsed.rows[2], (std::vector<double>{0}));
    EXPECT_EQ(parsed.rows[3], (std::vector<double>{1, 1, 1, 1, 1}));

    VXmlDoc loaded;
    ASSERT_TRUE(loaded.load(vs(path)));
    const VXmlNode first = loaded.inq_root().inq_first_child();
    VOptParam n2, t2;
    t2.initialise("old", column({1, 2}), 2);
    ASSERT_TRUE(n2.read_opt_from_xml(first));
    ASSERT_TRUE(t2.read_opt_from_xml(first.inq_next_sibling()));
    expect_same(n2, numeric);
    // Reading puts the position on the initial value.
    EXPECT_EQ(t2.inq_state(), 2u);
    ASSERT_TRUE(t2.set_state_from_opt(3));
    expect_same(t2, textual);

    // Missing properties: no values, the flag and number as they were, the
    // text empty; an empty node is refused.
    VXmlDoc bare;
    ASSERT_TRUE(bare.load_data("<x/>", 4));
    VOptParam kept;
    kept.initialise("kept", 0, 2, 1, 2);
    ASSERT_TRUE(kept.read_opt_from_xml(bare.inq_root()));
    EXPECT_EQ(kept.inq_name(), "x");
    EXPECT_TRUE(kept.inq_quant_flag());
    EXPECT_EQ(kept.inq_initial_value(), 2.0);
    EXPECT_EQ(kept.inq_no_values(), 0u);
    Messages m;
    EXPECT_FALSE(kept.read_opt_from_xml(VXmlNode()));
    EXPECT_EQ(m.count(), 1u);
    EXPECT_EQ(kept.inq_name(), "x");
}

// Numbers with more decimals than their written form keeps read as that
// form holds them (Python's float('%f' % x) of each), so a parameter read
// writes and reads back the same, state included.
TEST(VOptParamTest, NumbersReadAsTheirWrittenFormHoldsThem)
{
    const std::vector<std::string> tokens = {"0.5000001", "0.5000004", "1e-7", "-4e-7", "2.5", "123456789.1234567",
                                             "1e300", "-7.25000049", "0.0000005"};
    std::string list, py;
    for (const std::string& t : tokens) {
        list += (list.empty() ? "" : ";") + t;
        py += (py.empty() ? "'" : ", '") + t + "'";
    }
    const arraytest::NumpyResult ref =
        arraytest::numpy_run("out([float('%f' % float(t)) for t in [" + py + "]], [float('%f' % 0.5000003)])\n");
    ASSERT_TRUE(ref.ok) << ref.error;
    ASSERT_EQ(ref.rows.size(), 2u);

    const std::string xml =
        "<rate quantitative=\"1\" initial_value=\"0.5000003\" possible_values=\"" + list + "\"/>";
    VXmlDoc doc;
    ASSERT_TRUE(doc.load_data(xml.c_str(), static_cast<unsigned int>(xml.size())));
    VOptParam p;
    ASSERT_TRUE(p.read_opt_from_xml(doc.inq_root()));
    EXPECT_EQ(p.inq_values(), ref.rows[0]);
    EXPECT_EQ(p.inq_initial_value(), ref.rows[1][0]);
    // 0.5000001, 0.5000004 and the initial 0.5000003 all hold 0.5: the first
    // of the equally near values.
    EXPECT_EQ(p.inq_state(), 1u);

    Readable written(p.write_opt_to_xml(doc));
    VOptParam again;
    ASSERT_TRUE(again.read_opt_from_xml(written.node));
    expect_same(again, p);
    Readable twice(again.write_opt_to_xml(doc));
    EXPECT_EQ(property(twice.node, "possible_values"), property(written.node, "possible_values"));
    EXPECT_EQ(property(twice.node, "initial_value"), property(written.node, "initial_value"));

    // Numbers that are not finite, and tokens that are not numbers, read back
    // as they were first read.
    VXmlDoc odd;
    const char* odd_xml = "<x quantitative=\"1\" initial_value=\"inf\" possible_values=\"nan;inf;-inf;1.x;abc\"/>";
    ASSERT_TRUE(odd.load_data(odd_xml, static_cast<unsigned int>(std::strlen(odd_xml))));
    VOptParam q;
    ASSERT_TRUE(q.read_opt_from_xml(odd.inq_root()));
    ASSERT_EQ(q.inq_no_values(), 5u);
    EXPECT_EQ(q.inq_values()[3], 0.0);
    EXPECT_EQ(q.inq_values()[4], 0.0);
    Readable q_written(q.write_opt_to_xml(odd));
    VOptParam q_again;
    ASSERT_TRUE(q_again.read_opt_from_xml(q_written.node));
    ASSERT_EQ(q_again.inq_no_values(), 5u);
    for (unsigned int i = 0; i < 5; ++i) {
        const double a = q.inq_values()[i], b = q_again.inq_values()[i];
        EXPECT_TRUE(a == b || (std::isnan(a) && std::isnan(b))) << i;
    }
    EXPECT_EQ(q_again.inq_state(), q.inq_state());
}

// The object's element: the count, the parameters in order; a count that
// disagrees with the children is refused and changes nothing.
TEST(VOptParamTest, ObjectXmlKeepsOrReplacesTheListAndRefusesBadCounts)
{
    TwoParams source;
    source.register_opt_parameters();
    ASSERT_TRUE(source.opt_params[0].set_state_from_opt(4));
    VXmlDoc doc;
    const Readable element(source.write_opt_to_xml(doc));
    EXPECT_EQ(element.node.inq_name(), "TwoParams");
    EXPECT_EQ(property(element.node, "number_parameters"), "2");
    EXPECT_EQ(element.node.inq_first_child().inq_name(), "rate");
    EXPECT_EQ(element.node.inq_first_child().inq_next_sibling().inq_name(), "kind");

    // Same count: the registered entries are read over in order.
    TwoParams same;
    same.register_opt_parameters();
    ASSERT_TRUE(same.read_opt_from_xml(element.node));
    ASSERT_EQ(same.opt_params.size(), 2u);
    EXPECT_EQ(same.opt_params[0].inq_values(), source.opt_params[0].inq_values());
    EXPECT_EQ(same.opt_params[1].inq_text_values(), source.opt_params[1].inq_text_values());
    EXPECT_EQ(same.opt_params[1].inq_current_val_as_string(), "cubic");

    // Another count: the list is replaced.
    TwoParams other;
    other.no_opt_params = 5;
    other.opt_params.resize(5);
    ASSERT_TRUE(other.read_opt_from_xml(element.node));
    EXPECT_EQ(other.no_opt_params, 2u);
    ASSERT_EQ(other.opt_params.size(), 2u);
    EXPECT_EQ(other.opt_params[0].inq_name(), "rate");

    const char* damaged[] = {
        "<TwoParams number_parameters=\"3\"><a quantitative=\"1\"/><b quantitative=\"1\"/></TwoParams>",
        "<TwoParams number_parameters=\"1\"><a quantitative=\"1\"/><b quantitative=\"1\"/></TwoParams>",
        "<TwoParams number_parameters=\"2000000000\"><a/></TwoParams>",
        "<TwoParams number_parameters=\"-1\"/>",
        "<TwoParams number_parameters=\"99999999999999999999\"/>",
    };
    for (const char* text : damaged) {
        SCOPED_TRACE(text);
        Messages m;
        VXmlDoc bad;
        ASSERT_TRUE(bad.load_data(text, std::string(text).size()));
        TwoParams target;
        target.register_opt_parameters();
        EXPECT_FALSE(target.read_opt_from_xml(bad.inq_root()));
        EXPECT_EQ(m.count(), 1u);
        EXPECT_EQ(target.no_opt_params, 2u);
        ASSERT_EQ(target.opt_params.size(), 2u);
        EXPECT_EQ(target.opt_params[0].inq_name(), "rate");
        EXPECT_EQ(target.opt_params[1].inq_name(), "kind");
    }

    // Without the count the current one stands.
    VXmlDoc uncounted;
    const std::string text = "<T><a quantitative=\"1\" possible_values=\"1;2\"/><b/></T>";
    ASSERT_TRUE(uncounted.load_data(text.data(), text.size()));
    TwoParams target;
    target.register_opt_parameters();
    ASSERT_TRUE(target.read_opt_from_xml(uncounted.inq_root()));
    EXPECT_EQ(target.opt_params[0].inq_name(), "a");
    EXPECT_EQ(target.opt_params[0].inq_values(), (std::vector<double>{1, 2}));
}
