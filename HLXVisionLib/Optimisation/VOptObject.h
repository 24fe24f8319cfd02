// VOptObject: an object whose searchable parameters (VOptParam) the discrete
// parameter search varies: the base of every model component. Objects are
// owned by shared pointers and find their own through shared-from-this.
#pragma once

#include "HLXVisionLib/Base/VString.h"
#include "HLXVisionLib/Optimisation/VOptParam.h"

#include <memory>
#include <vector>

namespace HLXVisionLib {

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

    VString opt_object_name;
    unsigned int no_opt_params = 0;
    std::vector<VOptParam> opt_params;
};

}  // namespace HLXVisionLib
