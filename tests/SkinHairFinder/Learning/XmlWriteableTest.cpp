// Model documents: write makes the typed root with drwnVersion 1.1 and an
// indented document; read finds the element, warns on a missing or other
// version and still loads, and refuses unparsable text or a missing element
// with its error, load not called.
#include "SkinHairFinder/Learning/XmlWriteable.h"

#include "tests/SkinHairFinder/Learning/LearningTestSupport.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace SkinHair;

namespace {

// Smallest model that can exercise the base class: one attribute, one child element, and a load
// that can be made to fail by leaving the attribute out.
class Sample : public XmlWriteable
{
public:
    const char* type() const override { return "sample"; }
    bool save(XmlNode& node) const override
    {
        node.add_attribute("value", std::to_string(value));
        node.add_child("child").set_text("text");
        return true;
    }
    bool load(const XmlNode& node) override
    {
        // Counted before the attribute is looked up, so a load that returns false still shows as
        // one call, apart from a read that never reached load.
        ++loads;
        const char* v = node.inq_attribute("value");
        value = v ? std::atoi(v) : -1;
        return v != nullptr;
    }
    int value = 0;
    int loads = 0;
};

}  // namespace

TEST(XmlWriteableFile, WriteThenReadBack)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string file = dir.path().toStdString() + "/sample.xml";
    Sample s;
    s.value = 17;
    ASSERT_TRUE(s.write(file));
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    // A substring search, so text before the root element does not matter, but attribute order,
    // the two-space indent and the line breaks do.
    EXPECT_NE(text.str().find("<sample value=\"17\" drwnVersion=\"1.1\">\n  <child>text</child>\n</sample>"),
              std::string::npos)
        << text.str();
    Sample back;
    learningtest::Warnings warnings;
    ASSERT_TRUE(back.read(file));
    EXPECT_EQ(back.value, 17);
    EXPECT_EQ(warnings.count(), 0);
    // The folder does not exist, so write returns false and adds the first warning to a counter
    // that the good read left at 0.
    EXPECT_FALSE(back.write(dir.path().toStdString() + "/no/such/folder/x.xml"));
    EXPECT_EQ(warnings.count(), 1);
}

TEST(XmlWriteableFile, VersionWarningsAndFailedReads)
{
    struct Case {
        const char* document;
        bool loaded;           // load called and true
        int loads;             // calls of load
        const char* warning;   // part of the one warning expected
    };
    // 1.1.2 passes silently while 1.0 warns, and a sample nested in outer is still found. In the
    // last row load runs once and returns false for want of value, and read adds no warning of its
    // own.
    const Case cases[] = {
        {"<sample value='3' drwnVersion='1.1'/>", true, 1, nullptr},
        {"<sample value='3' drwnVersion='1.1.2'/>", true, 1, nullptr},
        {"<sample value='3'/>", true, 1, "m.xml is missing Darwin version number"},
        {"<sample value='3' drwnVersion='1.0'/>", true, 1, "m.xml was created by a different version of Darwin"},
        {"<outer><sample value='3' drwnVersion='1.1'/></outer>", true, 1, nullptr},
        {"<other value='3'/>", false, 0, "failed to read sample from \"m.xml\""},
        {"<sample value='3'", false, 0, "failed to read sample from \"m.xml\""},
        {"", false, 0, "failed to read sample from \"m.xml\""},
        {"<sample drwnVersion='1.1'/>", false, 1, nullptr},
    };
    for (const Case& c : cases) {
        // Made anew for each row, like the Sample, so both counts start at 0.
        learningtest::Warnings warnings;
        Sample s;
        EXPECT_EQ(s.read_text(c.document, "m.xml"), c.loaded) << c.document;
        EXPECT_EQ(s.loads, c.loads) << c.document;
        if (c.warning) {
            // The total and the count by text must both be 1, so the expected warning is also the
            // only one.
            EXPECT_EQ(warnings.count(), 1) << c.document;
            EXPECT_EQ(warnings.count(c.warning), 1) << c.document;
        } else {
            EXPECT_EQ(warnings.count(), 0) << c.document;
        }
    }
    learningtest::Warnings warnings;
    Sample s;
    // Here the message quotes the path itself, where read_text quotes the name it was handed.
    EXPECT_FALSE(s.read("/nonexistent/folder/model.xml"));
    EXPECT_EQ(warnings.count("failed to read sample from \"/nonexistent/folder/model.xml\""), 1);
}
