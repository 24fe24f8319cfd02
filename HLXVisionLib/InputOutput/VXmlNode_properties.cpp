// The typed property encodings of VXmlNode: how numbers, truth values,
// points, vectors, arrays, rectangles and the geometry objects are stored in
// the library's XML files.
#include "HLXVisionLib/InputOutput/VXmlNode.h"

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Base/VStringVector.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Geometry/VContour.h"
#include "HLXVisionLib/Geometry/VContourVec.h"
#include "HLXVisionLib/Geometry/VLineSegment2D.h"
#include "HLXVisionLib/Geometry/VPoint2DVec.h"
#include "HLXVisionLib/Geometry/VRect.h"
#include "HLXVisionLib/InputOutput/VXmlDoc.h"
#include "HLXVisionLib/Models/VProbModelGauss.h"

#include <QString>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

namespace HLXVisionLib {

namespace {

// A text's value as a number: C locale, white space around it allowed, 0
// for a text that is not a number.
double number_of(const char* text)
{
    return QString::fromUtf8(text).toDouble();
}

std::string int_text(int v)
{
    // The longest result, -2147483648, takes 11 characters and the terminator, so it fits.
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%d", v);
    return buffer;
}

// "%f" where it reads back as the same double (so 0.5 stays 0.500000);
// otherwise the shortest text that reads back exactly (1e-09, 1234567.1234567891).
std::string double_text(double v)
{
    // "%f" writes the largest double with 309 digits before the point and 6 after it, so a small
    // buffer would cut the text short.
    char buffer[400];
    std::snprintf(buffer, sizeof buffer, "%f", v);
    // The sign test matters for zeros, because -0.0 == 0.0 would otherwise accept a text that lost
    // its sign. For 1e-09 the buffer holds 0.000000, which reads back as 0, so the value goes on
    // to to_chars. NaN and the infinities go there as well.
    if (std::isfinite(v) && number_of(buffer) == v && std::signbit(number_of(buffer)) == std::signbit(v))
        return buffer;
    const std::to_chars_result r = std::to_chars(buffer, buffer + sizeof buffer, v);
    if (r.ec != std::errc())
        return "0.000000";
    // to_chars writes no terminator, so the end of the text has to come from r.ptr.
    return std::string(buffer, r.ptr);
}

const char* bool_text(bool v)
{
    return v ? "true" : "false";
}

// The two words are matched exactly, in lower case. Anything else is judged as a number: "1" is
// true, while "0", "-1" and "True" are false, the last because it reads as 0.
bool truth_of(const char* text)
{
    const std::string t(text);
    if (t == "true")
        return true;
    if (t == "false")
        return false;
    return number_of(text) > 0;
}

// Truncation toward zero with NaN as 0 and out-of-range values saturated.
int64_t truncated_int64(double v)
{
    // NaN is the one value unequal to itself. Both range tests below are false for it, so without
    // this line it would reach the cast, which is undefined for NaN.
    if (!(v == v))
        return 0;
    // The constant is 2 to the power 63, one above INT64_MAX. A double equal to it already does
    // not fit, hence >= and not >.
    if (v >= 9.2233720368547758e18)
        return INT64_MAX;
    if (v <= -9.2233720368547758e18)
        return INT64_MIN;
    return static_cast<int64_t>(v);
}

// Going through 64 bits first lets the limits be compared as integers. 3e9 becomes 2147483647 and
// -7.9 becomes -7.
int truncated_int(double v)
{
    const int64_t t = truncated_int64(v);
    if (t > INT32_MAX)
        return INT32_MAX;
    if (t < INT32_MIN)
        return INT32_MIN;
    return static_cast<int>(t);
}

// pugixml answers a missing attribute or a null node with an empty string, not a null pointer, so
// the result can be dereferenced and converted directly.
const char* attribute_text(const pugi::xml_node& node, const char* name)
{
    return node.attribute(name).value();
}

// Tells an absent or empty attribute from one that holds "0", which number_of alone cannot do.
bool has_text(const pugi::xml_node& node, const char* name)
{
    return *node.attribute(name).value() != '\0';
}

// Together with next_element_of this skips text and comment nodes, so the array and rectangle
// readers can count children and rely on their positions.
pugi::xml_node first_element_of(const pugi::xml_node& parent)
{
    pugi::xml_node n = parent.first_child();
    while (n && n.type() != pugi::node_element)
        n = n.next_sibling();
    return n;
}

pugi::xml_node next_element_of(const pugi::xml_node& node)
{
    pugi::xml_node n = node.next_sibling();
    while (n && n.type() != pugi::node_element)
        n = n.next_sibling();
    return n;
}

// For the name "pts" and i = 2 this gives pts_element_2. The index serves people and other readers
// of the file; read_items goes by position and does not look at it.
std::string item_name(const std::string& name, size_t i)
{
    return name + "_element_" + std::to_string(i);
}

void warn_missing(const VString& name)
{
    VWarn(VString("VXmlNode::inq_prop_val -- Could not find ") + name + VString(" in xml file\n"));
}

// Shared layout of the list properties: a count attribute, then one child per item, which write
// fills in. read_items does not use no_elements but takes the children present, so an edited file
// with a stale count still reads completely.
template <typename T, typename Write>
bool write_items(pugi::xml_node property, const std::string& name, const std::vector<T>& items, Write write)
{
    property.append_attribute("no_elements").set_value(int_text(static_cast<int>(items.size())).c_str());
    for (size_t i = 0; i < items.size(); ++i)
        write(property.append_child(item_name(name, i).c_str()), items[i]);
    return true;
}

// The old content of out is dropped at once. Callers therefore look the property up first and
// return before this call when it is missing, which leaves the caller's vector as it was.
template <typename T, typename Read>
void read_items(const pugi::xml_node& property, std::vector<T>* out, Read read)
{
    out->clear();
    for (pugi::xml_node item = first_element_of(property); item; item = next_element_of(item))
        out->push_back(read(item));
}

VPoint2D point_item(const pugi::xml_node& item)
{
    // An item without set_flag counts as set, as a point attribute does.
    const bool set = has_text(item, "set_flag") ? truth_of(attribute_text(item, "set_flag")) : true;
    // The x and y of an unset item are not read at all, so coordinates stored with
    // set_flag="false" do not come back.
    if (!set)
        return VPoint2D();
    return VPoint2D(number_of(attribute_text(item, "x")), number_of(attribute_text(item, "y")));
}

// An unset point is written with its coordinates too; the flag alone makes point_item discard
// them.
void write_point_item(pugi::xml_node item, const VPoint2D& p)
{
    item.append_attribute("x").set_value(double_text(p.x).c_str());
    item.append_attribute("y").set_value(double_text(p.y).c_str());
    item.append_attribute("set_flag").set_value(bool_text(p.set_flag));
}

}  // namespace

// Searches below element, the node's read position, whereas append_property_element adds below
// own_element(). The two agree for a node on the document's first element. For a node built by
// name element is null, so nothing is found.
pugi::xml_node VXmlNode::property_element(const VString& name) const
{
    if (empty || !element)
        return pugi::xml_node();
    const std::string n = name.to_std_string();
    for (pugi::xml_node c = first_element_of(element); c; c = next_element_of(c))
        if (n == c.name())
            return c;
    return pugi::xml_node();
}

// No search for an existing child is made: adding the same name twice gives two children, and
// property_element then finds the first.
pugi::xml_node VXmlNode::append_property_element(const VString& name)
{
    pugi::xml_node target = own_element();
    if (!target) {
        VWarn("VXmlNode::add_property -- the node has no element to add to\n");
        return pugi::xml_node();
    }
    empty = false;
    return target.append_child(name.to_std_string().c_str());
}

// --- Attribute properties ------------------------------------------------------------

bool VXmlNode::add_property(const VString& name, int value)
{
    // The explicit VString selects the text overload, which does the actual append. The other
    // scalar writers end there too, so its check for a missing element covers them.
    return add_property(name, VString(int_text(value)));
}

bool VXmlNode::add_property(const VString& name, unsigned int value)
{
    // Values above INT32_MAX come out negative: 3000000000 is written as -1294967296. The unsigned
    // reader reverses this.
    return add_property(name, VString(int_text(static_cast<int>(value))));
}

bool VXmlNode::add_property(const VString& name, double value)
{
    return add_property(name, VString(double_text(value)));
}

bool VXmlNode::add_property(const VString& name, bool value)
{
    return add_property(name, VString(bool_text(value)));
}

bool VXmlNode::add_property(const VString& name, VPoint2D value)
{
    // For the name "origin" this writes origin_x, origin_y and origin_set_flag, chaining so that a
    // node without an element fails at the first one and warns once.
    return add_property(name + VString("_x"), value.x) && add_property(name + VString("_y"), value.y) &&
           add_property(name + VString("_set_flag"), value.set_flag);
}

bool VXmlNode::inq_prop_val(const VString& name, int* value) const
{
    // Reading into a local text keeps *value unchanged when the attribute is missing or empty.
    // Unlike in the text overload, value must not be null here or in the other typed readers.
    VString text;
    if (!inq_prop_val(name, &text))
        return false;
    *value = truncated_int(number_of(text.to_char()));
    return true;
}

// Wraps where the int reader saturates. The text -1294967296 passes through 64 bits and keeps its
// low 32 bits, giving back 3000000000. Saturating at 0 instead would lose every value above
// INT32_MAX that the writer stored.
bool VXmlNode::inq_prop_val(const VString& name, unsigned int* value) const
{
    VString text;
    if (!inq_prop_val(name, &text))
        return false;
    *value = static_cast<unsigned int>(static_cast<uint64_t>(truncated_int64(number_of(text.to_char()))));
    return true;
}

bool VXmlNode::inq_prop_val(const VString& name, double* value) const
{
    VString text;
    if (!inq_prop_val(name, &text))
        return false;
    *value = number_of(text.to_char());
    return true;
}

bool VXmlNode::inq_prop_val(const VString& name, bool* value) const
{
    VString text;
    if (!inq_prop_val(name, &text))
        return false;
    *value = truth_of(text.to_char());
    return true;
}

bool VXmlNode::inq_prop_val(const VString& name, VPoint2D* value) const
{
    double x = 0.0, y = 0.0;
    // Both coordinates go into locals first, so a point with only its x present leaves the
    // caller's value alone.
    if (!inq_prop_val(name + VString("_x"), &x) || !inq_prop_val(name + VString("_y"), &y))
        return false;
    // The bool reader leaves its target unchanged when the attribute is missing, so this initial
    // value is the default; its result is ignored for that reason.
    bool set = true;
    inq_prop_val(name + VString("_set_flag"), &set);
    *value = VPoint2D(x, y, set);
    return true;
}

// --- Element properties: writers -------------------------------------------------------

bool VXmlNode::add_property(const VString& name, std::vector<VString> value, VXmlDoc&)
{
    // The unnamed document parameter is not needed, because the items are created directly below
    // the new child. The geometry writers do need it, to pass to write_to_xml.
    pugi::xml_node p = append_property_element(name);
    if (!p)
        return false;
    return write_items(p, name.to_std_string(), value, [](pugi::xml_node item, const VString& s) {
        item.append_attribute("element_name").set_value(s.to_std_string().c_str());
    });
}

// Converted to a plain vector so that both string types share one file layout and either can read
// what the other wrote.
bool VXmlNode::add_property(const VString& name, VStringVector value, VXmlDoc& doc)
{
    std::vector<VString> strings;
    for (unsigned int i = 0; i < value.inq_no_strings(); ++i)
        strings.push_back(value[i]);
    return add_property(name, strings, doc);
}

bool VXmlNode::add_property(const VString& name, std::vector<double> value, VXmlDoc&)
{
    pugi::xml_node p = append_property_element(name);
    if (!p)
        return false;
    return write_items(p, name.to_std_string(), value, [](pugi::xml_node item, double v) {
        item.append_attribute("element_value").set_value(double_text(v).c_str());
    });
}

bool VXmlNode::add_property(const VString& name, std::vector<int> value, VXmlDoc&)
{
    pugi::xml_node p = append_property_element(name);
    if (!p)
        return false;
    return write_items(p, name.to_std_string(), value, [](pugi::xml_node item, int v) {
        item.append_attribute("element_value").set_value(int_text(v).c_str());
    });
}

bool VXmlNode::add_property(const VString& name, std::vector<unsigned int> value, VXmlDoc&)
{
    pugi::xml_node p = append_property_element(name);
    if (!p)
        return false;
    return write_items(p, name.to_std_string(), value, [](pugi::xml_node item, unsigned int v) {
        // Stored as the signed text of the same bits, like the single unsigned property, so the
        // two readers have to wrap in the same way.
        item.append_attribute("element_value").set_value(int_text(static_cast<int>(v)).c_str());
    });
}

bool VXmlNode::add_property(const VString& name, std::vector<VPoint2D> value, VXmlDoc&)
{
    pugi::xml_node p = append_property_element(name);
    if (!p)
        return false;
    return write_items(p, name.to_std_string(), value, write_point_item);
}

bool VXmlNode::add_property(const VString& name, const VPoint2DVec& value, VXmlDoc& doc)
{
    return add_property(name, *value.inq_p_points(), doc);
}

bool VXmlNode::add_property(const VString& name, const VArray& value, VXmlDoc&)
{
    // Tested before the child is appended, so a refused array leaves nothing behind in the
    // document.
    if (value.inq_no_dims() > 3) {
        VWarn("VXmlNode::add_property (VArray) -- only implemented for dimensions of less than 3\n");
        return false;
    }
    pugi::xml_node p = append_property_element(name);
    if (!p)
        return false;
    // These three attributes are required by the reader, which rejects the property if one is
    // absent or empty. Here they define the shape, unlike no_elements in the list properties.
    p.append_attribute("no_rows").set_value(int_text(static_cast<int>(value.inq_no_rows())).c_str());
    p.append_attribute("no_cols").set_value(int_text(static_cast<int>(value.inq_no_cols())).c_str());
    p.append_attribute("no_layers").set_value(int_text(static_cast<int>(value.inq_no_layers())).c_str());
    const std::string n = name.to_std_string();
    // Elements are written in the order they lie in memory and the reader fills them in the same
    // order, so no row or column index is stored. A 2 by 3 array with one layer gives six
    // children, 0 to 5.
    const double* d = value.inq_data_ptr();
    // The attribute is _element_value with a leading underscore, while the number vectors use
    // element_value. The array reader expects this spelling, so the two layouts are not
    // interchangeable.
    for (unsigned int i = 0; i < value.inq_no_elements(); ++i)
        p.append_child(item_name(n, i).c_str()).append_attribute("_element_value").set_value(double_text(d[i]).c_str());
    return true;
}

bool VXmlNode::add_property(const VString& name, VRect value, VXmlDoc&)
{
    pugi::xml_node p = append_property_element(name);
    if (!p)
        return false;
    const std::string n = name.to_std_string();
    // The order is part of the format: the reader checks the five names one after the other and
    // gives up at the first that differs.
    const std::pair<const char*, double> fields[5] = {{"_center_x", value.center.x},
                                                      {"_center_y", value.center.y},
                                                      {"_width", value.width},
                                                      {"_height", value.height},
                                                      {"_angle", value.angle}};
    for (const auto& f : fields)
        p.append_child((n + f.first).c_str()).append_attribute("value").set_value(double_text(f.second).c_str());
    return true;
}

bool VXmlNode::add_property(const VString& name, VProbModelGauss value, VXmlDoc&)
{
    pugi::xml_node p = append_property_element(name);
    if (!p)
        return false;
    p.append_attribute("mean").set_value(double_text(value.inq_mean()).c_str());
    // The reader hands this number to set() as a variance, without squaring it. Taking a square
    // root here alone would change every model on its way through a file.
    p.append_attribute("standard_deviation").set_value(double_text(value.inq_variance()).c_str());
    return true;
}

bool VXmlNode::add_property(const VString& name, std::vector<VProbModelGauss> value, VXmlDoc&)
{
    pugi::xml_node p = append_property_element(name);
    if (!p)
        return false;
    return write_items(p, name.to_std_string(), value, [](pugi::xml_node item, const VProbModelGauss& g) {
        item.append_attribute("mean").set_value(double_text(g.inq_mean()).c_str());
        item.append_attribute("standard_deviation").set_value(double_text(g.inq_variance()).c_str());
    });
}

// append_copy clones the whole subtree into the property, so the result does not depend on the
// document behind object, which may be a temporary node's own. A null property or an object
// without an element gives false.
bool VXmlNode::append_object_copy(pugi::xml_node property, const VXmlNode& object)
{
    const pugi::xml_node source = object.own_element();
    return property && source && static_cast<bool>(property.append_copy(source));
}

bool VXmlNode::add_property(const VString& name, const VLineSegment2D& value, VXmlDoc& doc)
{
    // p is not tested here because append_object_copy refuses a null one; the warning has been
    // printed by then.
    pugi::xml_node p = append_property_element(name);
    return append_object_copy(p, value.write_to_xml(doc));
}

bool VXmlNode::add_property(const VString& name, VContour& value, VXmlDoc& doc)
{
    pugi::xml_node p = append_property_element(name);
    return append_object_copy(p, value.write_to_xml(doc));
}

bool VXmlNode::add_property(const VString& name, VContourVec& value, VXmlDoc& doc)
{
    pugi::xml_node p = append_property_element(name);
    return append_object_copy(p, value.write_to_xml(doc));
}

bool VXmlNode::add_property(const VString& name, const std::vector<VLineSegment2D>& value, VXmlDoc& doc)
{
    pugi::xml_node p = append_property_element(name);
    if (!p)
        return false;
    // Unlike no_elements, this count is used on reading: it limits how many children are read and
    // decides the result.
    p.append_attribute("no_line_segments").set_value(int_text(static_cast<int>(value.size())).c_str());
    for (const VLineSegment2D& s : value)
        if (!append_object_copy(p, s.write_to_xml(doc)))
            return false;
    return true;
}

// --- Element properties: readers -------------------------------------------------------

bool VXmlNode::inq_prop_val(const VString& name, std::vector<VString>* value) const
{
    const pugi::xml_node p = property_element(name);
    if (!p) {
        warn_missing(name);
        return false;
    }
    // An item without element_name still gives an entry, an empty string, so the positions of the
    // later items do not shift.
    read_items(p, value, [](const pugi::xml_node& item) { return VString(attribute_text(item, "element_name")); });
    return true;
}

bool VXmlNode::inq_prop_val(const VString& name, VStringVector* value) const
{
    std::vector<VString> strings;
    // Assigned only after a successful read, so a missing property leaves the caller's strings as
    // they were.
    if (!inq_prop_val(name, &strings))
        return false;
    *value = VStringVector(strings);
    return true;
}

namespace {

// A number item without its value reads as 0.
double number_item(const pugi::xml_node& item)
{
    return number_of(attribute_text(item, "element_value"));
}

}  // namespace

bool VXmlNode::inq_prop_val(const VString& name, std::vector<double>* value) const
{
    const pugi::xml_node p = property_element(name);
    if (!p) {
        warn_missing(name);
        return false;
    }
    read_items(p, value, number_item);
    return true;
}

bool VXmlNode::inq_prop_val(const VString& name, std::vector<int>* value) const
{
    const pugi::xml_node p = property_element(name);
    if (!p) {
        warn_missing(name);
        return false;
    }
    // Going through double loses nothing, since a double holds each 32-bit integer exactly. An
    // item "12.9" gives 12 and "3000000000" gives 2147483647.
    read_items(p, value, [](const pugi::xml_node& item) { return truncated_int(number_item(item)); });
    return true;
}

bool VXmlNode::inq_prop_val(const VString& name, std::vector<unsigned int>* value) const
{
    const pugi::xml_node p = property_element(name);
    if (!p) {
        warn_missing(name);
        return false;
    }
    read_items(p, value, [](const pugi::xml_node& item) {
        // The same wrapping as in the single unsigned reader: an item "-1" gives 4294967295.
        return static_cast<unsigned int>(static_cast<uint64_t>(truncated_int64(number_item(item))));
    });
    return true;
}

bool VXmlNode::inq_prop_val(const VString& name, std::vector<VPoint2D>* value) const
{
    const pugi::xml_node p = property_element(name);
    if (!p) {
        warn_missing(name);
        return false;
    }
    read_items(p, value, point_item);
    return true;
}

bool VXmlNode::inq_prop_val(const VString& name, VPoint2DVec* value) const
{
    std::vector<VPoint2D> points;
    const bool ok = inq_prop_val(name, &points);
    // Runs on failure too, with points still empty. A missing property thus clears this type,
    // whereas the plain vector readers leave theirs alone.
    value->set(points);
    return ok;
}

bool VXmlNode::inq_prop_val(const VString& name, VArray* value) const
{
    const pugi::xml_node p = property_element(name);
    if (!p) {
        warn_missing(name);
        return false;
    }
    const int rows = truncated_int(number_of(attribute_text(p, "no_rows")));
    const int cols = truncated_int(number_of(attribute_text(p, "no_cols")));
    const int layers = truncated_int(number_of(attribute_text(p, "no_layers")));
    // The items are counted before anything is allocated, so the stored dimensions are checked
    // against what the file really contains.
    size_t items = 0;
    for (pugi::xml_node c = first_element_of(p); c; c = next_element_of(c))
        ++items;
    // The writer gives one item per element, so a product above the items
    // present is not an array this format holds.
    const bool present = has_text(p, "no_rows") && has_text(p, "no_cols") && has_text(p, "no_layers");
    // The sign tests come first because a negative value cast to unsigned would turn into a huge
    // one. With rows 2, cols 3 and layers 1 the product is 6: five items are refused, while of
    // seven the last is ignored.
    if (!present || rows < 0 || cols < 0 || layers < 0 ||
        static_cast<uint64_t>(rows) * static_cast<uint64_t>(cols) * static_cast<uint64_t>(layers) > items) {
        VWarn("VXmlNode::inq_prop_val (VArray) -- array dimensions not valid\n");
        return false;
    }
    // Filled separately and moved into *value at the end, so the returns above leave the caller's
    // array untouched.
    VArray out;
    out.zeros(static_cast<unsigned int>(rows), static_cast<unsigned int>(cols), static_cast<unsigned int>(layers));
    const unsigned int n = out.inq_no_elements();
    double* d = out.inq_data_ptr();
    unsigned int i = 0;
    // The bound i < n keeps surplus items from being written past the end of the data. An item
    // without its attribute reads as 0.
    for (pugi::xml_node c = first_element_of(p); c && i < n; c = next_element_of(c), ++i)
        d[i] = number_of(attribute_text(c, "_element_value"));
    *value = std::move(out);
    return true;
}

bool VXmlNode::inq_prop_val(const VString& name, VRect* value) const
{
    const pugi::xml_node p = property_element(name);
    if (!p) {
        warn_missing(name);
        return false;
    }
    const std::string n = name.to_std_string();
    const char* suffixes[5] = {"_center_x", "_center_y", "_width", "_height", "_angle"};
    double v[5];
    pugi::xml_node c = first_element_of(p);
    for (int k = 0; k < 5; ++k) {
        // A missing child, another name or a swapped order ends the read without a warning and
        // before value is touched. For the name "roi" the first child must be roi_center_x.
        // Children after the fifth are not looked at.
        if (!c || n + suffixes[k] != c.name())
            return false;
        v[k] = number_of(attribute_text(c, "value"));
        c = next_element_of(c);
    }
    value->set_by_center(VPoint2D(v[0], v[1]), v[2], v[3], v[4]);
    return true;
}

bool VXmlNode::inq_prop_val(const VString& name, VProbModelGauss* value) const
{
    const pugi::xml_node p = property_element(name);
    if (!p) {
        warn_missing(name);
        return false;
    }
    // Starting from the current model means that a property with only a mean changes the mean and
    // keeps the variance.
    double mean = value->inq_mean(), variance = value->inq_variance();
    if (has_text(p, "mean"))
        mean = number_of(attribute_text(p, "mean"));
    if (has_text(p, "standard_deviation"))
        variance = number_of(attribute_text(p, "standard_deviation"));
    // The result is that of set(), so finding the property is not by itself enough for true.
    return value->set(mean, variance);
}

bool VXmlNode::inq_prop_val(const VString& name, std::vector<VProbModelGauss>* value) const
{
    const pugi::xml_node p = property_element(name);
    if (!p) {
        warn_missing(name);
        return false;
    }
    read_items(p, value, [](const pugi::xml_node& item) {
        // Each item starts from a fresh model, so a missing attribute takes the default and not
        // the value of the item before it.
        VProbModelGauss g;
        const double mean = has_text(item, "mean") ? number_of(attribute_text(item, "mean")) : g.inq_mean();
        const double variance = has_text(item, "standard_deviation")
                                    ? number_of(attribute_text(item, "standard_deviation"))
                                    : g.inq_variance();
        g.set(mean, variance);
        return g;
    });
    return true;
}

namespace {

// The object's element inside the property, or an empty node.
VXmlNode object_element(const VXmlNode& node, const VString& name)
{
    // inq_child prints the warning for a missing property, so the callers add none. The object's
    // element is taken by position, as the property's first child, and its name is left to
    // read_from_xml.
    const VXmlNode property = node.inq_child(name);
    if (property.is_empty())
        return VXmlNode();
    return property.inq_first_child();
}

}  // namespace

bool VXmlNode::inq_prop_val(const VString& name, VLineSegment2D* value) const
{
    // A missing property is not caught here: read_from_xml receives an empty node and its result
    // is passed on. The two contour readers below work the same way.
    return value->read_from_xml(object_element(*this, name));
}

bool VXmlNode::inq_prop_val(const VString& name, VContour* value) const
{
    return value->read_from_xml(object_element(*this, name));
}

bool VXmlNode::inq_prop_val(const VString& name, VContourVec* value) const
{
    return value->read_from_xml(object_element(*this, name));
}

bool VXmlNode::inq_prop_val(const VString& name, std::vector<VLineSegment2D>* value) const
{
    // Cleared before the search, so here a missing property leaves an empty vector, unlike in the
    // other vector readers.
    value->clear();
    const VXmlNode property = inq_child(name);
    if (property.is_empty())
        return false;
    // Stays 0 when the count is missing or empty. No segment is read then, and the result is true
    // with an empty vector.
    int n = 0;
    property.inq_prop_val("no_line_segments", &n);
    VXmlNode child = property.inq_first_child();
    // The count and the children both limit the loop. A count of 3 with two children reads two
    // segments and returns false; a count of 2 with three children ignores the third and returns
    // true.
    for (int i = 0; i < n && !child.is_empty(); ++i) {
        VLineSegment2D s;
        s.read_from_xml(child);
        value->push_back(s);
        child = child.inq_next_sibling();
    }
    // The sign is tested first because a negative n cast to size_t would become a huge number.
    // With a negative count the loop does not run and the result is false.
    return n >= 0 && value->size() == static_cast<size_t>(n);
}

}  // namespace HLXVisionLib
