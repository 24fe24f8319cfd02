// VOptObject: an object whose searchable parameters (VOptParam) the discrete
// parameter search varies: the base of every model component. Objects are
// owned by shared pointers and find their own through shared-from-this.
//
// XML form: an element named by the object's name with the property
// "number_parameters" ("%d") and one child element per parameter, in order.
#pragma once

#include "HLXVisionLib/Base/VString.h"
#include "HLXVisionLib/InputOutput/VXmlNode.h"
#include "HLXVisionLib/Optimisation/VOptParam.h"

#include <memory>
#include <vector>

namespace HLXVisionLib {

class VXmlDoc;

class VOptObject : public std::enable_shared_from_this<VOptObject>
{
public:
    VOptObject();
    // The name the search stores for the object.
    virtual VString inq_opt_object_name();
    virtual unsigned int inq_opt_no_params() { return 0; }
    // Copies the parameters' current values into the object.
    virtual bool update_from_opt_parameters() { return true; }
    virtual bool inq_opt_parameter_set_valid() { return true; }
    // Fills opt_params with the searchable parameters.
    virtual bool register_opt_parameters() { return true; }
    virtual ~VOptObject();

    // The element is named by opt_object_name, or by inq_opt_object_name()
    // while the search has stored no name.
    VXmlNode write_opt_to_xml(VXmlDoc& doc);
    // Reads "number_parameters" and the children into the parameters. A
    // count that differs from the number of children, or a child that does
    // not read, warns and leaves the parameters as they were (false). A
    // count that differs from the current one replaces the list.
    bool read_opt_from_xml(const VXmlNode& node);

    // "number_parameters" and one child per parameter, added to node (the
    // model components write them under an element of their own).
    void add_opt_parameters_to_xml(VXmlNode& node, VXmlDoc& doc) const;
    // The reading of read_opt_from_xml; method names the caller in the
    // warnings.
    bool read_opt_parameters_from_xml(const VXmlNode& node, const char* method);

    VString opt_object_name;
    unsigned int no_opt_params = 0;
    std::vector<VOptParam> opt_params;
};

}  // namespace HLXVisionLib
