// VPipelineComponentBase: the base of the configurable, trainable model
// components. A component names its family (inq_component_name) and its
// concrete kind (inq_sub_component_name), writes and reads its settings and
// its trained parameters as XML elements (bulky data in binary side files
// named from the XML file's path), and exposes searchable parameters through
// VOptObject. Components are owned by shared pointers only.
//
// Component element: "VPipelineComponent" with the properties
// "component_name" and "component_sub_type"; its first child the settings
// element, its second (when written) the parameters element.
//
// Searchable-parameter element: "VPipelineComponent" with "component_name",
// "component_sub_type" and "number_parameters", and one child per searchable
// parameter of inq_opt_object(), in order.
#pragma once

#include "HLXVisionLib/Base/VString.h"
#include "HLXVisionLib/InputOutput/VXmlNode.h"
#include "HLXVisionLib/Optimisation/VOptObject.h"

#include <memory>

namespace HLXVisionLib {

class VXmlDoc;

class VPipelineComponentBase : public VOptObject
{
public:
    VPipelineComponentBase();
    // The kind's name.
    VString inq_opt_object_name() override { return inq_sub_component_name(); }
    ~VPipelineComponentBase() override;

    virtual VString inq_component_name() const = 0;
    virtual VString inq_sub_component_name() const = 0;
    virtual VXmlNode write_config_to_xml(VXmlDoc& doc) = 0;
    // An empty element named "VPipelineComponent".
    virtual VXmlNode write_params_to_xml(VXmlDoc& doc, VString path);
    virtual bool read_config_from_xml(const VXmlNode& node) = 0;
    // Nothing to read: true.
    virtual bool read_params_from_xml(const VXmlNode& node);
    // This component (throws std::bad_weak_ptr when no shared pointer owns
    // it).
    virtual std::shared_ptr<VOptObject> inq_opt_object();

    // The full element: settings, then parameters written for path.
    VXmlNode write_component_to_xml(VXmlDoc& doc, const VString& path);
    // The element with the settings child only.
    VXmlNode write_component_config_to_xml(VXmlDoc& doc);

    // The searchable-parameter element of inq_opt_object().
    VXmlNode write_opt_to_xml(VXmlDoc& doc);
    // Reads a searchable-parameter element into inq_opt_object(); false,
    // with a warning and the parameters unchanged, when its count and
    // children disagree or a child does not read.
    bool read_opt_from_xml(const VXmlNode& node);

    // A component created through the process-wide factory from the
    // element's two names, its settings read from the first child and, when
    // read_params is set, its parameters from the second. Empty when the
    // factory knows neither name (it has warned); the results of the two
    // reads are not reported.
    static std::shared_ptr<VPipelineComponentBase> read_component_from_xml(const VXmlNode& node,
                                                                           bool read_params);
    // A component created from a searchable-parameter element, with the
    // element's parameter values read into it.
    static std::shared_ptr<VPipelineComponentBase> read_opt_component_from_xml(const VXmlNode& node);

    // The position in the pipeline that holds the component (0 until one
    // numbers it).
    unsigned int component_index = 0;
};

}  // namespace HLXVisionLib
