#include "HLXVisionLib/Optimisation/VOptObject.h"

namespace HLXVisionLib {

VOptObject::VOptObject() = default;

VOptObject::~VOptObject() = default;

VString VOptObject::inq_opt_object_name()
{
    return VString("VOptObject");
}

}  // namespace HLXVisionLib
