/*
 * Builds XML documents with VXmlDoc and VXmlNode, saves them, and checks the result by exact
 * bytes, by loading it again and with two outside readers, xmllint and Python. Other tests feed in
 * text and files to pin what loads, what a failed load leaves behind, and how set_root and loading
 * treat existing content. Several save tests share sample_model; its nodes are made for a given
 * VXmlDoc, so the same doc goes to sample_model, then to set_root, and then to save.
 */
#include "HLXVisionLib/InputOutput/VXmlDoc.h"

#include "HLXVisionLib/InputOutput/VXmlNode.h"
#include "tests/HLXVisionLib/ExternalTools.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"


#include <gtest/gtest.h>

#include <string>
#include <vector>

using HLXVisionLib::VString;
using HLXVisionLib::VXmlDoc;
using HLXVisionLib::VXmlNode;
using visiontest::file_bytes;
using visiontest::find_tool;
using visiontest::ProcessResult;
using visiontest::python_with_numpy;
using visiontest::run_process;
using visiontest::Messages;
using visiontest::put_file_bytes;

namespace {

// "é ж": Latin-1 and beyond.
const QString k_accented = QString::fromUtf8("\xC3\xA9 \xD0\xB6");

// A model element: attributes in a chosen order, a nested child with
// non-ASCII text, an empty element and a value that needs escaping.
VXmlNode sample_model(VXmlDoc& doc)
{
    // The order zeta, alpha, mid is neither alphabetical nor its reverse, so a writer that sorted
    // would be caught. The tree is put together from the inside out, leaf into part and then part
    // into model, so nothing depends on whether add_child copies or links.
    VXmlNode model(doc, "Model");
    model.add_property("zeta", "1");
    model.add_property("alpha", "2");
    model.add_property("mid", "a<b & \"c\"");
    VXmlNode part(doc, "Part");
    part.add_property("label", VString(k_accented));
    VXmlNode leaf(doc, "Leaf");
    part.add_child(leaf);
    model.add_child(part);
    model.add_child(VXmlNode(doc, VString(QString::fromUtf8("N\xC3\xA9"))));
    return model;
}

class VXmlDocTest : public ::testing::Test
{
protected:
    VString path(const std::string& name) const { return VString(dir.file(name)); }

    kytest::ScratchDir dir;
};

TEST_F(VXmlDocTest, SavesWithDeclarationTabsAndAttributesInOrder)
{
    VXmlDoc doc;
    doc.set_root(sample_model(doc));
    ASSERT_TRUE(doc.save(path("m.xml")));
    // One tab per level, a space before the slash of an empty element, and a final newline. In mid
    // the less-than sign, the ampersand and the quotes are escaped. Letters beyond ASCII stay raw
    // UTF-8, which XML assumes when the declaration names no encoding.
    const std::string expected = "<?xml version=\"1.0\"?>\n"
                                 "<Model zeta=\"1\" alpha=\"2\" mid=\"a&lt;b &amp; &quot;c&quot;\">\n"
                                 "\t<Part label=\"\xC3\xA9 \xD0\xB6\">\n"
                                 "\t\t<Leaf />\n"
                                 "\t</Part>\n"
                                 "\t<N\xC3\xA9 />\n"
                                 "</Model>\n";
    EXPECT_EQ(file_bytes(dir.file("m.xml")).toStdString(), expected);
}

TEST_F(VXmlDocTest, ReloadsWhatItSaved)
{
    // A path outside ASCII too.
    const VString file(QString::fromStdString(dir.path()) + "/" + k_accented + ".xml");
    {
        VXmlDoc doc;
        doc.set_root(sample_model(doc));
        ASSERT_TRUE(doc.save(file));
    }
    VXmlDoc in(file);
    ASSERT_TRUE(in.is_ok());
    const VXmlNode root = in.inq_root();
    EXPECT_EQ(root.inq_name().to_std_string(), "Model");
    VString value;
    EXPECT_TRUE(root.inq_prop_val("mid", &value));
    EXPECT_EQ(value.to_std_string(), "a<b & \"c\"");
    const VXmlNode part = root.inq_child("Part");
    EXPECT_TRUE(part.inq_prop_val("label", &value));
    EXPECT_EQ(value.to_q_string(), k_accented);
    EXPECT_EQ(part.inq_first_child().inq_name().to_std_string(), "Leaf");
    // Stepping past the last sibling gives an empty node, which is how a walk finds its end.
    EXPECT_EQ(part.inq_next_sibling().inq_name().to_q_string(), QString::fromUtf8("N\xC3\xA9"));
    EXPECT_TRUE(part.inq_next_sibling().inq_next_sibling().is_empty());
}

TEST_F(VXmlDocTest, SavedFilePassesXmllint)
{
    const QString xmllint = find_tool("xmllint");
    KYTEST_REQUIRE(!xmllint.isEmpty(), "xmllint (libxml2-utils) is not installed");
    VXmlDoc doc;
    doc.set_root(sample_model(doc));
    ASSERT_TRUE(doc.save(path("lint.xml")));
    // --noout stops xmllint from printing the document, so what it does print is a complaint.
    // Warnings can leave the exit code at 0, hence the separate check of the error text.
    const ProcessResult r = run_process(xmllint, {"--noout", QString::fromStdString(dir.file("lint.xml"))});
    ASSERT_TRUE(r.started);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");
}

TEST_F(VXmlDocTest, PythonElementTreeReadsAttributeOrderAndText)
{
    const QString python = python_with_numpy();
    KYTEST_REQUIRE(!python.isEmpty(), "no python3 with numpy");
    VXmlDoc doc;
    doc.set_root(sample_model(doc));
    ASSERT_TRUE(doc.save(path("py.xml")));
    // Each element as its tag, then its attributes in file order, as
    // UTF-8 lines.
    const QString script = "import sys, xml.etree.ElementTree as ET\n"
                           "out = []\n"
                           "for e in ET.parse(sys.argv[1]).getroot().iter():\n"
                           "    out.append(e.tag + ' ' + ' '.join(k + '=' + v for k, v in e.attrib.items()))\n"
                           "sys.stdout.buffer.write(('\\n'.join(out) + '\\n').encode('utf-8'))\n";
    const ProcessResult r = run_process(python, {"-c", script, QString::fromStdString(dir.file("py.xml"))});
    ASSERT_TRUE(r.started);
    ASSERT_EQ(r.code, 0) << r.err;
    // An element without attributes still prints the joining space, so the last two lines end in a
    // blank.
    EXPECT_EQ(r.out, "Model zeta=1 alpha=2 mid=a<b & \"c\"\n"
                     "Part label=\xC3\xA9 \xD0\xB6\n"
                     "Leaf \n"
                     "N\xC3\xA9 \n");
}

TEST_F(VXmlDocTest, ReadsLatin1DeclaredFilesAsTheirCharacters)
{
    // E9 before a space, a t or a quote is not valid UTF-8, so the names come out right just when
    // the declared encoding is followed.
    const QByteArray latin1 = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<Caf\xE9 name=\"\xE9t\xE9\"/>\n";
    ASSERT_TRUE(put_file_bytes(dir.file("l1.xml"), latin1));
    VXmlDoc doc(path("l1.xml"));
    ASSERT_TRUE(doc.is_ok());
    VXmlNode root = doc.inq_root();
    EXPECT_EQ(root.inq_name().to_q_string(), QString::fromUtf8("Caf\xC3\xA9"));
    VString value;
    EXPECT_TRUE(root.inq_prop_val("name", &value));
    EXPECT_EQ(value.to_q_string(), QString::fromUtf8("\xC3\xA9t\xC3\xA9"));
    // Saved again, it is UTF-8 under a declaration without an encoding.
    ASSERT_TRUE(doc.save(path("l1-again.xml")));
    EXPECT_EQ(file_bytes(dir.file("l1-again.xml")).toStdString(),
              "<?xml version=\"1.0\"?>\n<Caf\xC3\xA9 name=\"\xC3\xA9t\xC3\xA9\" />\n");
}

TEST_F(VXmlDocTest, LoadingFollowsDefaultParseRules)
{
    // The comment and the processing instruction must not be taken for the root, nor the CDATA
    // text for the first child. In the attribute, character reference 65 becomes A, the entity an
    // ampersand, and the tab and the newline a space each, as XML normalises attribute values.
    const std::string text = "<?xml version=\"1.0\"?>\n<!-- lead -->\n<?pi x?>\n"
                             "<Root a=\"x&#65;&amp;\ty\nz\"><![CDATA[<raw>]]><Child/></Root>\n";
    VXmlDoc doc;
    ASSERT_TRUE(doc.load_data(text.data(), text.size()));
    const VXmlNode root = doc.inq_root();
    EXPECT_EQ(root.inq_name().to_std_string(), "Root");
    VString value;
    EXPECT_TRUE(root.inq_prop_val("a", &value));
    EXPECT_EQ(value.to_std_string(), "xA& y z");
    EXPECT_EQ(root.inq_first_child().inq_name().to_std_string(), "Child");
}

TEST_F(VXmlDocTest, DefaultDocumentGivesARootWithoutElement)
{
    Messages messages;
    VXmlDoc doc;
    EXPECT_TRUE(doc.is_ok());
    const VXmlNode root = doc.inq_root();
    // The root here is a nameless node that can be queried without a warning, unlike the empty
    // node that inq_root returns after a failed load.
    EXPECT_FALSE(root.is_empty());
    EXPECT_EQ(root.inq_name().to_std_string(), "");
    EXPECT_FALSE(root.inq_field_exists("a"));
    EXPECT_TRUE(root.inq_first_child().is_empty());
    EXPECT_EQ(messages.count(), 0u);
}

TEST_F(VXmlDocTest, SetRootAppendsAndTheFirstStaysRoot)
{
    VXmlDoc doc;
    EXPECT_TRUE(doc.set_root(VXmlNode(doc, "First")));
    EXPECT_TRUE(doc.set_root(VXmlNode(doc, "Second")));
    const VXmlNode root = doc.inq_root();
    EXPECT_EQ(root.inq_name().to_std_string(), "First");
    EXPECT_EQ(root.inq_next_sibling().inq_name().to_std_string(), "Second");
    // A root taken from the document itself is copied after it.
    EXPECT_TRUE(doc.set_root(doc.inq_root()));
    // The siblings are now First, Second, First: the copy went to the end and the original kept
    // its place.
    EXPECT_EQ(doc.inq_root().inq_next_sibling().inq_next_sibling().inq_name().to_std_string(), "First");
}

TEST_F(VXmlDocTest, FailedLoadsMakeTheDocumentUnusableUntilOneSucceeds)
{
    const std::string good = "<A/>";
    const std::string bad = "<A><B></A>";
    VXmlDoc doc;
    ASSERT_TRUE(doc.load_data(good.data(), good.size()));
    // Lambdas without captures convert to this plain function pointer, so the folder and the text
    // come in as arguments.
    struct Case {
        const char* what;
        bool (*load)(VXmlDoc&, const std::string&, const std::string&);
    };
    const Case cases[] = {
        {"missing file", [](VXmlDoc& d, const std::string& folder, const std::string&) {
             return d.load(VString(folder + "/none.xml"));
         }},
        {"malformed text", [](VXmlDoc& d, const std::string&, const std::string& text) {
             return d.load_data(text.data(), text.size());
         }},
        {"folder", [](VXmlDoc& d, const std::string& folder, const std::string&) { return d.load(VString(folder)); }},
        {"empty text", [](VXmlDoc& d, const std::string&, const std::string&) { return d.load_data("", 0); }},
    };
    // The last step reloads the good text, so each case begins with a usable document and a false
    // is_ok is its own doing. It also shows that one successful load is enough to recover.
    for (const Case& c : cases) {
        EXPECT_FALSE(c.load(doc, dir.path(), bad)) << c.what;
        EXPECT_FALSE(doc.is_ok()) << c.what;
        // Created after the load, so the one expected message comes from inq_root.
        Messages messages;
        EXPECT_TRUE(doc.inq_root().is_empty()) << c.what;
        EXPECT_EQ(messages.texts(), std::vector<std::string>{"VXmlDoc: inq_root - problem with document\n"})
            << c.what;
        ASSERT_TRUE(doc.load_data(good.data(), good.size()));
    }
    VXmlDoc missing(path("none.xml"));
    EXPECT_FALSE(missing.is_ok());
}

TEST_F(VXmlDocTest, LoadingReplacesTheContent)
{
    // Both a built root and a loaded one have to give way. The empty sibling at the end shows that
    // nothing old is left behind the new root, as it would be if loading appended like set_root.
    const std::string first = "<First><Child/></First>";
    const std::string second = "<Second/>";
    VXmlDoc doc;
    doc.set_root(VXmlNode(doc, "Built"));
    ASSERT_TRUE(doc.load_data(first.data(), first.size()));
    EXPECT_EQ(doc.inq_root().inq_name().to_std_string(), "First");
    ASSERT_TRUE(doc.load_data(second.data(), second.size()));
    EXPECT_EQ(doc.inq_root().inq_name().to_std_string(), "Second");
    EXPECT_TRUE(doc.inq_root().inq_next_sibling().is_empty());
}

TEST_F(VXmlDocTest, SaveToAnUnwritablePlaceFailsQuietly)
{
    Messages messages;
    VXmlDoc doc;
    doc.set_root(VXmlNode(doc, "A"));
    // One target lacks its parent folder, the other is itself a folder. The false result is the
    // whole report, so callers have to check it.
    EXPECT_FALSE(doc.save(path("no-such-folder/a.xml")));
    EXPECT_FALSE(doc.save(VString(dir.path())));
    EXPECT_EQ(messages.count(), 0u);
}

// The seeds of the XML fuzz harness and what it found: every one loads or
// fails without harm, and what loads reads and saves back the same.
TEST_F(VXmlDocTest, FuzzCorpusAndFindingsLoadAndRoundTrip)
{
    const std::string root = kytest::source_dir();
    // The corpus must hold files, or the loop could pass without doing anything; the findings
    // folder may be empty.
    std::vector<std::string> files = kytest::files_in(root + "/fuzz/corpus/fuzz_vision_xml");
    EXPECT_FALSE(files.empty());
    for (const std::string& f : kytest::files_in(root + "/fuzz/findings/fuzz_vision_xml"))
        files.push_back(f);
    // Inputs that do not load are skipped, so this count guards against a run in which all were
    // refused.
    int loaded = 0;
    for (const std::string& f : files) {
        const QByteArray bytes = file_bytes(f);
        VXmlDoc doc;
        if (!doc.load_data(bytes.constData(), static_cast<size_t>(bytes.size())))
            continue;
        ++loaded;
        ASSERT_TRUE(doc.save(path("again.xml"))) << f;
        VXmlDoc again(path("again.xml"));
        ASSERT_TRUE(again.is_ok()) << f;
        // Element by element, in document order.
        std::vector<VXmlNode> a{doc.inq_root()}, b{again.inq_root()};
        while (!a.empty()) {
            const VXmlNode x = a.back(), y = b.back();
            a.pop_back();
            b.pop_back();
            ASSERT_EQ(x.inq_name(), y.inq_name()) << f;
            // Compared as whole vectors, so a change in attribute order fails too.
            const std::vector<VString> names = x.inq_property_names();
            ASSERT_EQ(names, y.inq_property_names()) << f;
            for (const VString& n : names) {
                VString u, v;
                x.inq_prop_val(n, &u);
                y.inq_prop_val(n, &v);
                ASSERT_EQ(u, v) << f;
            }
            // The sibling goes on the stack before the child, so the child comes off first. For A
            // with child B and sibling C the pops are A, B, C.
            const VXmlNode xs = x.inq_next_sibling(), ys = y.inq_next_sibling();
            ASSERT_EQ(xs.is_empty(), ys.is_empty()) << f;
            if (!xs.is_empty()) {
                a.push_back(xs);
                b.push_back(ys);
            }
            const VXmlNode xc = x.inq_first_child(), yc = y.inq_first_child();
            ASSERT_EQ(xc.is_empty(), yc.is_empty()) << f;
            if (!xc.is_empty()) {
                a.push_back(xc);
                b.push_back(yc);
            }
        }
    }
    EXPECT_GT(loaded, 0);
}

}  // namespace
