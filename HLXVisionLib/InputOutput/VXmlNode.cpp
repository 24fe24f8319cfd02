/*
 * Builds, copies and walks XML elements through two separate handles. Reading and walking use
 * element, while adding goes through own_element(), which looks up the first element of document
 * afresh. A node built by name owns its document and keeps element null, so it can be filled and
 * then copied elsewhere, but it reads as blank. Nodes reached by walking carry the same document
 * pointer without owning it. Copying, moving and release() together keep one owner for each
 * private document.
 */
#include "HLXVisionLib/InputOutput/VXmlNode.h"

#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/InputOutput/VXmlDoc.h"

#include <string>
#include <utility>

namespace HLXVisionLib {

namespace {

// Text and other non-element nodes between the tags are stepped over. A null or childless parent
// gives a null node, which pugixml lets callers query without a check.
pugi::xml_node first_element(const pugi::xml_node& parent)
{
    pugi::xml_node n = parent.first_child();
    while (n && n.type() != pugi::node_element)
        n = n.next_sibling();
    return n;
}

pugi::xml_node next_element(const pugi::xml_node& node)
{
    pugi::xml_node n = node.next_sibling();
    while (n && n.type() != pugi::node_element)
        n = n.next_sibling();
    return n;
}

}  // namespace

VXmlNode::VXmlNode() = default;

VXmlNode::VXmlNode(pugi::xml_document* doc)
{
    if (doc == nullptr)
        return;
    document = doc;
    element = first_element(*doc);
    // A document without elements still gives a non-empty node, with element null. That is why the
    // walking methods test element separately from empty.
    empty = false;
}

VXmlNode::VXmlNode(VXmlDoc&, VString name)
{
    document = new pugi::xml_document;
    document->append_child(name.to_std_string().c_str());
    // element stays null on purpose of the read methods: only own_element() reaches what was just
    // appended.
    owns_document = true;
    empty = false;
}

VXmlNode::VXmlNode(pugi::xml_document* doc, pugi::xml_node found)
    : document(doc), element(found), empty(!found)
{
}

VXmlNode::VXmlNode(const VXmlNode& other)
    : element(other.element), owns_document(other.owns_document), empty(other.empty)
{
    if (other.owns_document) {
        // Sharing the pointer would make two destructors delete one document. The handle copied
        // above is null for an owning node, so it does not point into the other's tree.
        document = new pugi::xml_document;
        document->reset(*other.document);
    } else {
        document = other.document;
    }
}

VXmlNode::VXmlNode(VXmlNode&& other) noexcept
    : document(other.document), element(other.element), owns_document(other.owns_document), empty(other.empty)
{
    // The source must give up the pointer, otherwise its destructor would delete the document
    // taken here.
    other.document = nullptr;
    other.element = pugi::xml_node();
    other.owns_document = false;
    other.empty = true;
}

VXmlNode& VXmlNode::operator=(const VXmlNode& other)
{
    if (this != &other) {
        // The copy is finished before this node is touched, so a failed allocation leaves the old
        // content in place.
        VXmlNode copy(other);
        *this = std::move(copy);
    }
    return *this;
}

VXmlNode& VXmlNode::operator=(VXmlNode&& other) noexcept
{
    if (this != &other) {
        // Afterwards this node is in the default state, which the swaps then hand to other.
        release();
        std::swap(document, other.document);
        std::swap(element, other.element);
        std::swap(owns_document, other.owns_document);
        std::swap(empty, other.empty);
    }
    return *this;
}

VXmlNode::~VXmlNode()
{
    release();
}

void VXmlNode::release()
{
    if (owns_document)
        delete document;
    document = nullptr;
    element = pugi::xml_node();
    owns_document = false;
    empty = true;
}

pugi::xml_node VXmlNode::own_element() const
{
    if (document == nullptr)
        return pugi::xml_node();
    return first_element(*document);
}

bool VXmlNode::add_property(const VString& name, VString value)
{
    pugi::xml_node target = own_element();
    if (!target) {
        VWarn("VXmlNode::add_property -- the node has no element to add to\n");
        return false;
    }
    pugi::xml_attribute attribute = target.append_attribute(name.to_std_string().c_str());
    attribute.set_value(value.to_std_string().c_str());
    empty = false;
    return true;
}

bool VXmlNode::inq_prop_val(const VString& name, VString* value) const
{
    if (empty)
        return false;
    VString text(element.attribute(name.to_std_string().c_str()).value());
    const bool present = !text.inq_is_empty();
    // The text is stored even when it is empty. The typed readers pass a scratch text here to keep
    // the caller's value unchanged on failure.
    if (value != nullptr)
        *value = std::move(text);
    return present;
}

bool VXmlNode::inq_field_exists(const VString& name) const
{
    VString scratch;
    return inq_prop_val(name, &scratch);
}

std::vector<VString> VXmlNode::inq_property_names() const
{
    std::vector<VString> names;
    if (empty)
        return names;
    for (pugi::xml_attribute a = element.first_attribute(); a; a = a.next_attribute())
        names.emplace_back(a.name());
    return names;
}

bool VXmlNode::add_child(const VXmlNode& child)
{
    pugi::xml_node target = own_element();
    const pugi::xml_node source = child.own_element();
    if (!target || !source) {
        VWarn("VXmlNode::add_child -- both nodes need an element\n");
        return false;
    }
    return static_cast<bool>(target.append_copy(source));
}

VString VXmlNode::inq_name() const
{
    return VString(element.name());
}

VXmlNode VXmlNode::inq_first_child() const
{
    if (empty)
        return VXmlNode();
    return VXmlNode(document, element ? first_element(element) : pugi::xml_node());
}

VXmlNode VXmlNode::inq_next_sibling() const
{
    if (empty)
        return VXmlNode();
    return VXmlNode(document, element ? next_element(element) : pugi::xml_node());
}

VXmlNode VXmlNode::inq_child(const VString& name) const
{
    for (VXmlNode child = inq_first_child(); !child.is_empty(); child = child.inq_next_sibling())
        if (child.inq_name() == name)
            return child;
    // Use inq_child_exists to probe for an optional child, since it makes the same search without
    // this warning.
    VWarn(VString("VXmlNode::inq_child -- could not find node") + name + VString("\n"));
    return VXmlNode();
}

bool VXmlNode::inq_child_exists(const VString& name) const
{
    for (VXmlNode child = inq_first_child(); !child.is_empty(); child = child.inq_next_sibling())
        if (child.inq_name() == name)
            return true;
    return false;
}

}  // namespace HLXVisionLib
