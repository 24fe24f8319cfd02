/*
 * Supplies the shared defaults of the dense descriptor maps and the factory that builds a map by
 * name. A query at a fractional position is rounded and handed to the integer query of the derived
 * map. The factory checks the name against its list before it picks a class, so a new kind has to
 * be entered in both the list and the chain of tests.
 */
#include "HLXVisionLib/Features/VTopoBase.h"

#include "HLXVisionLib/Base/VMathFunctions.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Features/VTopoFilterBank.h"
#include "HLXVisionLib/Features/VTopoPatch.h"
#include "HLXVisionLib/Features/VTopoRgbXy.h"
#include "HLXVisionLib/Features/VTopoSIFT.h"
#include "HLXVisionLib/Features/VTopoSIFT2Scale.h"

#include <algorithm>

namespace HLXVisionLib {

VTopoBase::VTopoBase() = default;

VTopoBase::~VTopoBase() = default;

VString VTopoBase::inq_component_name() const
{
    return VString("VTopoBase");
}

VArray VTopoBase::inq_descriptor(double x, double y) const
{
    return inq_descriptor(VRound(x), VRound(y));
}

VRect VTopoBase::inq_measurement_rect() const
{
    return VRect(inq_image_width(), inq_image_height());
}

std::vector<VString> VTopoBase::inq_object_types()
{
    return {VString("VTopoPatch"), VString("VTopoRgbXy"), VString("VTopoFilterBank"), VString("VTopoSIFT2Scale"),
            VString("VTopoSIFT")};
}

std::shared_ptr<VTopoBase> VTopoBase::new_instance(const VString& type)
{
    const std::vector<VString> types = inq_object_types();
    // This exact comparison comes before the lower-casing below, so "vtoposift" is refused
    // although the chain would match it.
    if (std::find(types.begin(), types.end(), type) == types.end()) {
        VWarn("VTopoBase::new_instance -- this type of object does not exist\n");
        return nullptr;
    }
    const VString name = type.inq_lower_case();
    if (name == "vtopopatch")
        return std::make_shared<VTopoPatch>();
    if (name == "vtoporgbxy")
        return std::make_shared<VTopoRgbXy>();
    if (name == "vtopofilterbank")
        return std::make_shared<VTopoFilterBank>();
    if (name == "vtoposift")
        return std::make_shared<VTopoSIFT>();
    // Reached by any listed name without a branch above, at present only "VTopoSIFT2Scale".
    return std::make_shared<VTopoSIFT2Scale>();
}

}  // namespace HLXVisionLib
