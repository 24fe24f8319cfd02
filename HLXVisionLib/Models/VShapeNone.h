// VShapeNone: the empty shape prior. It learns nothing: a fit puts each
// point at its map's most confident position and a prediction fills the
// missing points with the origin. Settings element "VShapeNone", learnt
// element "VShapeNoneParams", both without properties.
#pragma once

#include "HLXVisionLib/Models/VShapeBase.h"

namespace HLXVisionLib {

class VShapeNone : public VShapeBase
{
public:
    using VShapeBase::fit;
    using VShapeBase::train;

    VShapeNone();
    ~VShapeNone() override;

    VString inq_sub_component_name() const override { return VString("VShapeNone"); }
    VXmlNode write_config_to_xml(VXmlDoc& doc) override;
    VXmlNode write_params_to_xml(VXmlDoc& doc, VString path) override;
    bool read_config_from_xml(const VXmlNode& node) override;
    bool read_params_from_xml(const VXmlNode& node) override;

    // True; nothing is learnt.
    bool train(const VArray& data) override;
    // A copy in which every unset point becomes (0, 0), set.
    VPoint2DVec predict(const VPoint2DVec& partial) override;
    // Each map's most confident position, in map order; a missing map warns
    // and gives an unset origin.
    VPoint2DVec fit(std::vector<VConfidenceMapBase*> maps) override;
};

}  // namespace HLXVisionLib
