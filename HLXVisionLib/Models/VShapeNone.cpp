/*
 * Offers the shape prior interface without learning or storing anything. Training and reading
 * report success without looking at their input, and writing gives bare elements. predict and fit
 * treat each point on its own and share no state, so they work in any order and without training.
 */
#include "HLXVisionLib/Models/VShapeNone.h"

#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/InputOutput/VXmlDoc.h"
#include "HLXVisionLib/InputOutput/VXmlNode.h"
#include "HLXVisionLib/Models/VConfidenceMapBase.h"

namespace HLXVisionLib {

VShapeNone::VShapeNone() = default;

VShapeNone::~VShapeNone() = default;

VXmlNode VShapeNone::write_config_to_xml(VXmlDoc& doc)
{
    return VXmlNode(doc, "VShapeNone");
}

VXmlNode VShapeNone::write_params_to_xml(VXmlDoc& doc, VString)
{
    return VXmlNode(doc, "VShapeNoneParams");
}

bool VShapeNone::read_config_from_xml(const VXmlNode&)
{
    return true;
}

bool VShapeNone::read_params_from_xml(const VXmlNode&)
{
    return true;
}

bool VShapeNone::train(const VArray&)
{
    return true;
}

VPoint2DVec VShapeNone::predict(const VPoint2DVec& partial)
{
    VPoint2DVec out(partial);
    // Set points pass unchanged: (3, 4) and an unset point give (3, 4) and (0, 0).
    for (unsigned int i = 0; i < out.inq_no_points(); ++i)
        if (!out[i].inq_is_set())
            out[i] = VPoint2D(0.0, 0.0, true);
    return out;
}

VPoint2DVec VShapeNone::fit(std::vector<VConfidenceMapBase*> maps)
{
    VPoint2DVec out;
    for (VConfidenceMapBase* m : maps) {
        if (m == nullptr) {
            VWarn("VShapeNone::fit -- a confidence map is missing\n");
            // The placeholder keeps result i matched to map i.
            out.push_back(VPoint2D(0.0, 0.0, false));
            continue;
        }
        out.push_back(m->inq_max_position());
    }
    return out;
}

}  // namespace HLXVisionLib
