/*
 * Forwards queries and edits to pugixml after testing the handle, so that lookups can be chained
 * through elements that do not exist without a check at each step.
 */
#include "SkinHairFinder/Learning/XmlNode.h"

namespace SkinHair {

int XmlNode::no_child_nodes(const char* name) const
{
    int count = 0;
    if (!n)
        return 0;
    for (pugi::xml_node c = n.child(name); c; c = c.next_sibling(name))
        ++count;
    return count;
}

XmlNode XmlNode::child_node(const char* name) const
{
    return n ? XmlNode(n.child(name)) : XmlNode();
}

XmlNode XmlNode::add_child(const char* name)
{
    return n ? XmlNode(n.append_child(name)) : XmlNode();
}

void XmlNode::add_attribute(const char* name, const std::string& value)
{
    if (!n)
        return;
    pugi::xml_attribute a = n.attribute(name);
    // pugixml would append a second attribute of the same name, so an existing one is looked up
    // and reused.
    if (!a)
        a = n.append_attribute(name);
    a.set_value(value.c_str());
}

const char* XmlNode::inq_attribute(const char* name) const
{
    if (!n)
        return nullptr;
    const pugi::xml_attribute a = n.attribute(name);
    // An attribute present without a value gives empty text, so null means absence alone.
    return a ? a.value() : nullptr;
}

std::string XmlNode::inq_text() const
{
    return n ? std::string(n.text().get()) : std::string();
}

void XmlNode::set_text(const std::string& text)
{
    if (n)
        n.text().set(text.c_str());
}

}  // namespace SkinHair
