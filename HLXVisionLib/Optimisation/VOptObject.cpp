/*
 * Saves and restores an object's list of searchable parameters as one XML element with a child for
 * each. Writing builds the element and hands it to the shared helper for the count and children;
 * reading delegates to a helper that checks the count, reads into a separate list and replaces the
 * live one at the end. Derived objects can call both helpers with an element of their own.
 */
#include "HLXVisionLib/Optimisation/VOptObject.h"

#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/InputOutput/VXmlDoc.h"

namespace HLXVisionLib {

VOptObject::VOptObject() = default;

VOptObject::~VOptObject() = default;

VString VOptObject::inq_opt_object_name()
{
    return VString("VOptObject");
}

VXmlNode VOptObject::write_opt_to_xml(VXmlDoc& doc)
{
    VXmlNode node(doc, opt_object_name.inq_is_empty() ? inq_opt_object_name() : opt_object_name);
    add_opt_parameters_to_xml(node, doc);
    return node;
}

bool VOptObject::read_opt_from_xml(const VXmlNode& node)
{
    return read_opt_parameters_from_xml(node, "VOptObject::read_opt_from_xml");
}

void VOptObject::add_opt_parameters_to_xml(VXmlNode& node, VXmlDoc& doc) const
{
    node.add_property("number_parameters", VString::format("%d", static_cast<int>(no_opt_params)));
    // The count and the vector are separate public fields, so both bound the loop.
    for (size_t i = 0; i < no_opt_params && i < opt_params.size(); ++i)
        node.add_child(opt_params[i].write_opt_to_xml(doc));
}

bool VOptObject::read_opt_parameters_from_xml(const VXmlNode& node, const char* method)
{
    if (node.is_empty()) {
        VWarn("%s -- there is no parameter element\n", method);
        return false;
    }
    // The stored count is only compared with the children that are there:
    // nothing is sized from it.
    int stored = static_cast<int>(no_opt_params);
    node.inq_prop_val("number_parameters", &stored);
    size_t children = 0;
    for (VXmlNode child = node.inq_first_child(); !child.is_empty(); child = child.inq_next_sibling())
        ++children;
    // The sign is tested first, since a negative count would turn into a huge one in the cast to
    // size_t.
    if (stored < 0 || children != static_cast<size_t>(stored)) {
        VWarn("%s -- number_parameters is %d but the element holds %d parameters\n", method, stored,
              static_cast<int>(children));
        return false;
    }
    // With the count unchanged the registered entries are read over in
    // order; another count starts from an empty list.
    std::vector<VOptParam> read;
    // Starting from copies matters because a parameter keeps its kind or its numeric initial value
    // when the child does not supply it.
    if (static_cast<unsigned int>(stored) == no_opt_params)
        read = opt_params;
    read.resize(children);
    size_t k = 0;
    for (VXmlNode child = node.inq_first_child(); !child.is_empty(); child = child.inq_next_sibling(), ++k) {
        // A failure here discards just the local list, even if earlier children were read.
        if (!read[k].read_opt_from_xml(child)) {
            VWarn("%s -- parameter %d could not be read\n", method, static_cast<int>(k));
            return false;
        }
    }
    // Count and list are replaced together, after the last step that can refuse the input.
    no_opt_params = static_cast<unsigned int>(stored);
    opt_params = std::move(read);
    return true;
}

}  // namespace HLXVisionLib
