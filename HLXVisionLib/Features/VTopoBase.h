// VTopoBase: a dense descriptor map. compute runs once over a whole image;
// afterwards inq_descriptor answers, for any pixel (x the column, y the
// row), with that pixel's descriptor as a column VArray. The kinds are
// model components: created by name through new_instance, configured from
// XML, and computed then queried (the queries are const and may run on
// several threads at once).
#pragma once

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Base/VString.h"
#include "HLXVisionLib/Geometry/VRect.h"
#include "HLXVisionLib/Models/VPipelineComponentBase.h"

#include <memory>
#include <vector>

namespace HLXVisionLib {

class VTopoBase : public VPipelineComponentBase
{
public:
    VTopoBase();
    ~VTopoBase() override = 0;

    // "VTopoBase" for every kind.
    VString inq_component_name() const override;

    virtual bool compute(const VArray& image) = 0;
    virtual VArray inq_descriptor(int x, int y) const = 0;
    // The pixel nearest to (x, y), halves rounded away from zero.
    virtual VArray inq_descriptor(double x, double y) const;
    virtual int inq_descriptor_length() const = 0;
    // The rectangle from (0, 0) of the recorded image's width and height.
    virtual VRect inq_measurement_rect() const;
    virtual double inq_image_width() const { return image_width; }
    virtual double inq_image_height() const { return image_height; }

    // A default map of the named kind (the exact, case-sensitive name of
    // inq_object_types), or an empty pointer with a warning.
    static std::shared_ptr<VTopoBase> new_instance(const VString& type);
    // "VTopoPatch", "VTopoRgbXy", "VTopoFilterBank", "VTopoSIFT2Scale",
    // "VTopoSIFT".
    static std::vector<VString> inq_object_types();

protected:
    // Only the patch and colour maps record the computed image's size.
    double image_width = 0.0;
    double image_height = 0.0;
};

}  // namespace HLXVisionLib
