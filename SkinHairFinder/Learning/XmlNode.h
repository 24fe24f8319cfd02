// XmlNode: an element of a model document (a handle over a pugixml node;
// the document owns it). An empty node stands for an element that does not
// exist: its queries answer 0, empty or null, and adding to it does nothing.
#pragma once

#include <pugixml.hpp>

#include <string>

namespace SkinHair {

class XmlNode
{
public:
    XmlNode() = default;
    explicit XmlNode(pugi::xml_node node) : n(node) {}

    bool is_empty() const { return !n; }
    std::string inq_name() const { return n ? n.name() : ""; }

    int no_child_nodes(const char* name) const;
    // The first child of that name, or an empty node.
    XmlNode child_node(const char* name) const;
    XmlNode add_child(const char* name);

    // Adds (or replaces) the attribute.
    void add_attribute(const char* name, const std::string& value);
    // The attribute's text, or null when the element has none of that name.
    const char* inq_attribute(const char* name) const;

    // The element's text (its first text child), empty without one.
    std::string inq_text() const;
    void set_text(const std::string& text);

    pugi::xml_node inq_pugi() const { return n; }

private:
    pugi::xml_node n;
};

}  // namespace SkinHair
