/*
 * Checks how a VXmlNode moves through a document, reads text attributes and adds to elements, and
 * which warnings it gives. Two kinds of node behave differently here. Nodes reached from a loaded
 * document can be read, and additions made through them change that document. Nodes built from a
 * name accept properties and children but read as empty until set_root puts them into a document
 * and they are reached again through inq_root. Nodes with no element at all answer with empty
 * results and refuse additions.
 */
#include "HLXVisionLib/InputOutput/VXmlNode.h"

#include "HLXVisionLib/InputOutput/VXmlDoc.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using HLXVisionLib::VString;
using HLXVisionLib::VXmlDoc;
using HLXVisionLib::VXmlNode;
using visiontest::Messages;

namespace {

// The document
//   <Model kind="tree" size="3">
//     <Value v="1"/> <Leaf/> <Value v="2" w=""/>
//   </Model>
// loaded from text.
class VXmlNodeTest : public ::testing::Test
{
protected:
    // The comment and the loose text between the elements are there on purpose, to show that
    // navigation steps over them. Each test gets a fresh fixture, so tests that add to the loaded
    // document don't disturb the others. If the load fails, the assertion keeps the test body from
    // running.
    void SetUp() override
    {
        const std::string text = "<?xml version=\"1.0\"?>\n"
                                 "<Model kind=\"tree\" size=\"3\">\n"
                                 "  <!-- a comment -->\n"
                                 "  <Value v=\"1\"/>text<Leaf/>\n"
                                 "  <Value v=\"2\" w=\"\"/>\n"
                                 "</Model>\n";
        ASSERT_TRUE(loaded.load_data(text.data(), text.size()));
    }

    // Walks the direct children; the end of the list is an empty node, not a null pointer.
    static std::vector<std::string> child_names(const VXmlNode& node)
    {
        std::vector<std::string> names;
        for (VXmlNode c = node.inq_first_child(); !c.is_empty(); c = c.inq_next_sibling())
            names.push_back(c.inq_name().to_std_string());
        return names;
    }

    // The preset text separates two outcomes: "unchanged" means that the read did not touch its
    // output, as with an empty node, while "" means that the attribute was absent or empty and the
    // output was cleared.
    static std::string prop(const VXmlNode& node, const char* name)
    {
        VString value("unchanged");
        node.inq_prop_val(name, &value);
        return value.to_std_string();
    }

    VXmlDoc loaded;
    // Serves as the document argument that building a node requires. The tests never read it,
    // since built nodes end up in whichever document takes them.
    VXmlDoc scratch;
};

TEST_F(VXmlNodeTest, NavigationVisitsElementsOnlyInDocumentOrder)
{
    const VXmlNode root = loaded.inq_root();
    EXPECT_FALSE(root.is_empty());
    EXPECT_EQ(root.inq_name().to_std_string(), "Model");
    EXPECT_EQ(child_names(root), (std::vector<std::string>{"Value", "Leaf", "Value"}));
    const VXmlNode leaf = root.inq_first_child().inq_next_sibling();
    EXPECT_TRUE(leaf.inq_first_child().is_empty());
    EXPECT_TRUE(root.inq_next_sibling().is_empty());
    // An empty node gives empty nodes and reads nothing.
    const VXmlNode none = leaf.inq_first_child();
    EXPECT_TRUE(none.inq_first_child().is_empty());
    EXPECT_TRUE(none.inq_next_sibling().is_empty());
    EXPECT_EQ(none.inq_name().to_std_string(), "");
    EXPECT_EQ(prop(none, "v"), "unchanged");
    EXPECT_FALSE(none.inq_field_exists("v"));
}

TEST_F(VXmlNodeTest, PropertiesReadTheFirstAttributeAndEmptyReadsAsMissing)
{
    const VXmlNode root = loaded.inq_root();
    VString value;
    EXPECT_TRUE(root.inq_prop_val("kind", &value));
    EXPECT_EQ(value.to_std_string(), "tree");
    EXPECT_EQ(root.inq_property_names().size(), 2u);

    // Looking up "Value" gives the first of the two, so the second is reached by going to Leaf and
    // stepping on.
    const VXmlNode second = root.inq_child("Leaf").inq_next_sibling();
    EXPECT_EQ(prop(second, "v"), "2");
    // Present but empty, and absent: false, and the text is emptied.
    EXPECT_FALSE(second.inq_prop_val("w", &value));
    EXPECT_EQ(value.to_std_string(), "");
    EXPECT_EQ(prop(second, "missing"), "");
    EXPECT_FALSE(second.inq_field_exists("w"));
    EXPECT_TRUE(second.inq_field_exists("v"));
    // Names are case-sensitive.
    EXPECT_FALSE(root.inq_field_exists("Kind"));
}

TEST_F(VXmlNodeTest, ChildLookupIsExactAndWarnsWithThePlainName)
{
    const VXmlNode root = loaded.inq_root();
    {
        Messages messages;
        const VXmlNode value = root.inq_child("Value");
        EXPECT_EQ(prop(value, "v"), "1");
        EXPECT_TRUE(root.inq_child_exists("Leaf"));
        EXPECT_EQ(messages.count(), 0u);
    }
    // Near misses (other case, a mere prefix) must not match. The name with percent signs must
    // come out in the warning as it stands, which it would not if it were used as a format string.
    struct Case {
        const char* name;
        const char* warning;
    };
    const Case cases[] = {
        {"value", "VXmlNode::inq_child -- could not find nodevalue\n"},
        {"Val", "VXmlNode::inq_child -- could not find nodeVal\n"},
        {"%s%n", "VXmlNode::inq_child -- could not find node%s%n\n"},
    };
    for (const Case& c : cases) {
        Messages messages;
        // Asking whether a child exists is silent; the exact comparison below allows just the one
        // warning from inq_child.
        EXPECT_FALSE(root.inq_child_exists(c.name));
        const VXmlNode found = root.inq_child(c.name);
        EXPECT_TRUE(found.is_empty());
        EXPECT_EQ(messages.texts(), std::vector<std::string>{c.warning}) << c.name;
    }
    Messages messages;
    const VXmlNode none;
    EXPECT_TRUE(none.inq_child("Value").is_empty());
    EXPECT_FALSE(none.inq_child_exists("Value"));
    EXPECT_EQ(messages.texts(), std::vector<std::string>{"VXmlNode::inq_child -- could not find nodeValue\n"});
}

TEST_F(VXmlNodeTest, BuiltNodeAddsButReadsNothingBack)
{
    VXmlNode built(scratch, "Built");
    EXPECT_FALSE(built.is_empty());
    EXPECT_TRUE(built.add_property("a", "1"));
    VXmlNode child(scratch, "Child");
    EXPECT_TRUE(built.add_child(child));
    // Reads on a built node find nothing, not even the name or the attribute just added, although
    // is_empty says false.
    EXPECT_EQ(built.inq_name().to_std_string(), "");
    EXPECT_EQ(prop(built, "a"), "");
    EXPECT_TRUE(built.inq_first_child().is_empty());
    EXPECT_TRUE(built.inq_property_names().empty());
    // Its element went into the document that takes it.
    VXmlDoc doc;
    // From here on the same content can be read, through the document's root and not through
    // built.
    EXPECT_TRUE(doc.set_root(built));
    const VXmlNode root = doc.inq_root();
    EXPECT_EQ(root.inq_name().to_std_string(), "Built");
    EXPECT_EQ(prop(root, "a"), "1");
    EXPECT_EQ(child_names(root), std::vector<std::string>{"Child"});
}

TEST_F(VXmlNodeTest, CopiesOfBuiltNodesOwnTheirOwnDocument)
{
    VXmlNode original(scratch, "Node");
    original.add_property("a", "1");
    // The copy is taken after a and before b, so it shares a while b must not reach the original.
    VXmlNode copy(original);
    copy.add_property("b", "2");
    VXmlNode assigned;
    assigned = original;
    assigned.add_property("c", "3");
    const VXmlNode& same = assigned;
    // Self-assignment must leave the element as it is: c is still there afterwards, next to d.
    assigned = same;
    assigned.add_property("d", "4");
    VXmlNode moved(std::move(copy));

    VXmlDoc doc;
    // Each set_root call adds another top-level element instead of replacing the one before.
    // inq_root gives the first, and the others follow as its siblings, which lets one loop compare
    // all three nodes.
    doc.set_root(original);
    doc.set_root(moved);
    doc.set_root(assigned);
    VXmlNode n = doc.inq_root();
    std::vector<std::vector<std::string>> attributes;
    for (; !n.is_empty(); n = n.inq_next_sibling()) {
        std::vector<std::string> names;
        for (const VString& a : n.inq_property_names())
            names.push_back(a.to_std_string());
        attributes.push_back(names);
    }
    EXPECT_EQ(attributes, (std::vector<std::vector<std::string>>{{"a"}, {"a", "b"}, {"a", "c", "d"}}));
}

TEST_F(VXmlNodeTest, CopyTakenIntoAParentIsNotChangedLater)
{
    VXmlNode parent(scratch, "Parent");
    VXmlNode child(scratch, "Child");
    child.add_property("early", "1");
    // add_child takes the child as it is at this moment, so early goes along and late, added
    // afterwards, does not.
    parent.add_child(child);
    child.add_property("late", "2");
    parent.add_child(parent);  // a copy of itself, taken before the append
    VXmlDoc doc;
    doc.set_root(parent);
    const VXmlNode root = doc.inq_root();
    EXPECT_EQ(child_names(root), (std::vector<std::string>{"Child", "Parent"}));
    EXPECT_EQ(root.inq_first_child().inq_property_names().size(), 1u);
    // The inner Parent holds Child alone and no further Parent, so adding a node to itself does
    // not nest without end.
    EXPECT_EQ(child_names(root.inq_child("Parent")), std::vector<std::string>{"Child"});
}

TEST_F(VXmlNodeTest, AddingThroughANavigatedNodeGoesToTheFirstElement)
{
    VXmlNode leaf = loaded.inq_root().inq_child("Leaf");
    // The addition does not land on Leaf, although it is made through leaf: it goes to the
    // document's first element, Model. The same holds for the child added next, which becomes the
    // last child of Model.
    EXPECT_TRUE(leaf.add_property("added", "yes"));
    EXPECT_TRUE(leaf.add_child(VXmlNode(scratch, "Extra")));
    const VXmlNode root = loaded.inq_root();
    EXPECT_EQ(prop(root, "added"), "yes");
    EXPECT_EQ(prop(leaf, "added"), "");
    EXPECT_EQ(child_names(root), (std::vector<std::string>{"Value", "Leaf", "Value", "Extra"}));
    // Repeated names keep both attributes; reading gives the first.
    VXmlNode again = root;
    again.add_property("kind", "second");
    EXPECT_EQ(prop(root, "kind"), "tree");
    // kind, size, added and the second kind make four, so repeated names are counted separately.
    EXPECT_EQ(root.inq_property_names().size(), 4u);
}

TEST_F(VXmlNodeTest, NodesWithoutAnElementRefuseToAdd)
{
    Messages messages;
    VXmlNode none;
    EXPECT_FALSE(none.add_property("a", "1"));
    EXPECT_FALSE(none.add_child(VXmlNode(scratch, "Child")));
    VXmlNode built(scratch, "Built");
    // It is enough that one side lacks an element: the warning is the same whether parent or child
    // is the empty one.
    EXPECT_FALSE(built.add_child(none));
    VXmlDoc doc;
    EXPECT_FALSE(doc.set_root(none));
    // The root node of an empty document has a document but no element.
    VXmlNode root = doc.inq_root();
    EXPECT_FALSE(root.add_property("a", "1"));
    EXPECT_TRUE(none.is_empty());
    // The list is compared as a whole, so each refusal must give exactly one warning, in call
    // order, and is_empty must give none.
    EXPECT_EQ(messages.texts(), (std::vector<std::string>{
                                    "VXmlNode::add_property -- the node has no element to add to\n",
                                    "VXmlNode::add_child -- both nodes need an element\n",
                                    "VXmlNode::add_child -- both nodes need an element\n",
                                    "VXmlDoc::set_root -- the node has no element\n",
                                    "VXmlNode::add_property -- the node has no element to add to\n",
                                }));
}

}  // namespace
