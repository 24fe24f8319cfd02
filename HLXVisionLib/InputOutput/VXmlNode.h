// VXmlNode: an element of a VXmlDoc, or a new element being built.
//
// Two uses, which do not mix:
// - Built by name, VXmlNode(doc, name), a node owns a private document
//   holding its one element. Properties and children are added to that
//   element; the node is then copied into a document by VXmlDoc::set_root or
//   into another node by add_child. A built node reads nothing back: its
//   name is empty and its properties and children read as missing.
// - Reached from a document (VXmlDoc::inq_root, inq_first_child,
//   inq_next_sibling, inq_child), a node looks at that element and borrows
//   the document. Adding through such a node adds to the document's first
//   element, not to the node's own.
//
// Copying a node that owns its document copies the document; other nodes
// share theirs. Properties are attributes; adding a name twice keeps both,
// and reading gives the first. Names compare exactly.
#pragma once

#include "HLXVisionLib/Base/VString.h"

#include <pugixml.hpp>

#include <vector>

namespace HLXVisionLib {

class VXmlDoc;

class VXmlNode
{
public:
    // An empty node: no document, no element.
    VXmlNode();
    // The node on the first element of doc, which it borrows.
    explicit VXmlNode(pugi::xml_document* doc);
    // A new element named name in a document of the node's own; doc is the
    // document the node is meant for and is not otherwise used.
    VXmlNode(VXmlDoc& doc, VString name);
    VXmlNode(const VXmlNode& other);
    VXmlNode(VXmlNode&& other) noexcept;
    VXmlNode& operator=(const VXmlNode& other);
    VXmlNode& operator=(VXmlNode&& other) noexcept;
    ~VXmlNode();

    // Appends the attribute to the node's own element. False, with a
    // warning, when the node has no element to add to.
    bool add_property(const VString& name, VString value);
    // The first attribute of that name; true when its text is not empty.
    // An empty node returns false and leaves value as it was; otherwise a
    // missing attribute sets value to the empty text.
    bool inq_prop_val(const VString& name, VString* value) const;
    bool inq_field_exists(const VString& name) const;
    // The names of the element's attributes in document order.
    std::vector<VString> inq_property_names() const;

    // Appends a copy of child's own element as the last child of this
    // node's own element. False, with a warning, when either has none.
    bool add_child(const VXmlNode& child);

    // The element's name; empty for a node without an element.
    VString inq_name() const;
    // The first child element and the next sibling element.
    VXmlNode inq_first_child() const;
    VXmlNode inq_next_sibling() const;
    bool is_empty() const { return empty; }
    // The first child element named name; a warning and an empty node when
    // there is none.
    VXmlNode inq_child(const VString& name) const;
    bool inq_child_exists(const VString& name) const;

private:
    friend class VXmlDoc;

    VXmlNode(pugi::xml_document* doc, pugi::xml_node element);
    // The first element of the document: where adding goes.
    pugi::xml_node own_element() const;
    void release();

    pugi::xml_document* document = nullptr;
    pugi::xml_node element;
    bool owns_document = false;
    bool empty = true;
};

}  // namespace HLXVisionLib
