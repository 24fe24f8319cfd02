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

class VArray;
class VContour;
class VContourVec;
class VLineSegment2D;
class VPoint2D;
class VPoint2DVec;
class VProbModelGauss;
class VRect;
class VStringVector;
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

    // --- Typed properties -----------------------------------------------------
    // Attribute properties: numbers as text ("%d"; unsigned values as the
    // signed text of the same bits; doubles as "%f" when that text reads back
    // as the same double, otherwise the shortest text that does), truth
    // values as "true" / "false", a point as name_x, name_y, name_set_flag.
    // Readers leave the value unchanged and return false when the attribute
    // is missing or empty; texts that are not numbers read as 0.
    bool add_property(const VString& name, const char* value) { return add_property(name, VString(value)); }
    bool add_property(const VString& name, int value);
    bool add_property(const VString& name, unsigned int value);
    bool add_property(const VString& name, double value);
    bool add_property(const VString& name, bool value);
    bool add_property(const VString& name, VPoint2D value);
    bool inq_prop_val(const VString& name, int* value) const;
    bool inq_prop_val(const VString& name, unsigned int* value) const;
    bool inq_prop_val(const VString& name, double* value) const;
    bool inq_prop_val(const VString& name, bool* value) const;
    // True when name_x and name_y are present; the flag from name_set_flag,
    // set when that is absent. A false result leaves the point unchanged.
    bool inq_prop_val(const VString& name, VPoint2D* value) const;

    // Element properties: a child element named name, appended last, with
    // the items name_element_0, name_element_1, ... Readers take the first
    // child of that name; every child of it gives one item, whatever its
    // name. A missing property warns and returns false.
    bool add_property(const VString& name, std::vector<VString> value, VXmlDoc& doc);
    bool add_property(const VString& name, VStringVector value, VXmlDoc& doc);
    bool add_property(const VString& name, std::vector<double> value, VXmlDoc& doc);
    bool add_property(const VString& name, std::vector<int> value, VXmlDoc& doc);
    bool add_property(const VString& name, std::vector<unsigned int> value, VXmlDoc& doc);
    bool add_property(const VString& name, std::vector<VPoint2D> value, VXmlDoc& doc);
    bool add_property(const VString& name, const VPoint2DVec& value, VXmlDoc& doc);
    // no_rows, no_cols, no_layers and one item per element in storage
    // order; more than three dimensions warn and write nothing.
    bool add_property(const VString& name, const VArray& value, VXmlDoc& doc);
    // name_center_x, name_center_y, name_width, name_height, name_angle.
    bool add_property(const VString& name, VRect value, VXmlDoc& doc);
    // A univariate Gaussian: the attributes mean and standard_deviation, the
    // latter holding the model's variance as it is (files written so are
    // read back unchanged).
    bool add_property(const VString& name, VProbModelGauss value, VXmlDoc& doc);
    // One item per model with the attributes mean and standard_deviation,
    // the latter holding the variance as the single model's property does.
    bool add_property(const VString& name, std::vector<VProbModelGauss> value, VXmlDoc& doc);
    // The element of the object's write_to_xml.
    bool add_property(const VString& name, const VLineSegment2D& value, VXmlDoc& doc);
    bool add_property(const VString& name, VContour& value, VXmlDoc& doc);
    bool add_property(const VString& name, VContourVec& value, VXmlDoc& doc);
    // no_line_segments and one LineSegment2D element per segment.
    bool add_property(const VString& name, const std::vector<VLineSegment2D>& value, VXmlDoc& doc);

    bool inq_prop_val(const VString& name, std::vector<VString>* value) const;
    bool inq_prop_val(const VString& name, VStringVector* value) const;
    bool inq_prop_val(const VString& name, std::vector<double>* value) const;
    bool inq_prop_val(const VString& name, std::vector<int>* value) const;
    bool inq_prop_val(const VString& name, std::vector<unsigned int>* value) const;
    // An item whose set_flag reads false is the unset (0, 0).
    bool inq_prop_val(const VString& name, std::vector<VPoint2D>* value) const;
    // A missing property leaves the vector empty.
    bool inq_prop_val(const VString& name, VPoint2DVec* value) const;
    // Negative dimensions, or more elements than the property has items,
    // warn and leave the array unchanged.
    bool inq_prop_val(const VString& name, VArray* value) const;
    // The five value elements in their order, else false and unchanged.
    bool inq_prop_val(const VString& name, VRect* value) const;
    // Missing attributes keep the model's value; set is called either way.
    bool inq_prop_val(const VString& name, VProbModelGauss* value) const;
    // Every child gives one model; a missing attribute gives the default
    // mean 0 or variance 1.
    bool inq_prop_val(const VString& name, std::vector<VProbModelGauss>* value) const;
    bool inq_prop_val(const VString& name, VLineSegment2D* value) const;
    bool inq_prop_val(const VString& name, VContour* value) const;
    bool inq_prop_val(const VString& name, VContourVec* value) const;
    // True when as many segments were read as no_line_segments says; the
    // read stops when the children run out.
    bool inq_prop_val(const VString& name, std::vector<VLineSegment2D>* value) const;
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
    // The first child element named name; a null node when there is none.
    pugi::xml_node property_element(const VString& name) const;
    // A new child element of the node's own element (null, with the warning
    // of add_property, when there is none).
    pugi::xml_node append_property_element(const VString& name);
    // Appends a copy of object's own element to property.
    static bool append_object_copy(pugi::xml_node property, const VXmlNode& object);

    pugi::xml_document* document = nullptr;
    pugi::xml_node element;
    bool owns_document = false;
    bool empty = true;
};

}  // namespace HLXVisionLib
