#include "HLXVisionLib/Features/VImageAlignRigid.h"

#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/InputOutput/VXmlDoc.h"
#include "HLXVisionLib/InputOutput/VXmlNode.h"
#include "HLXVisionLib/Transforms/VTransform2DEuc.h"

namespace HLXVisionLib {

VImageAlignRigid::VImageAlignRigid()
{
    replace_transform(new VTransform2DEuc());
}

VImageAlignRigid::~VImageAlignRigid() = default;

VString VImageAlignRigid::inq_sub_component_name() const
{
    return VString("VImageAlignRigid");
}

void VImageAlignRigid::set_transform_type(VTransformType type)
{
    transform_type = type;
    if (VTransform2DBase* t = VTransform2DBase::new_instance(type))
        replace_transform(t);
}

bool VImageAlignRigid::compute(std::vector<VPoint2D> source, std::vector<VPoint2D> destination)
{
    return fit_direct(std::move(source), std::move(destination), transform_type, "VImageAlignRigid::compute",
                      source_points, destination_points);
}

double VImageAlignRigid::compute_robust(std::vector<VPoint2D> source, std::vector<VPoint2D> destination,
                                        VTransform2DBase* pre_transform)
{
    return fit_robust(source, destination, pre_transform, transform_type, ransac_inlier_distance,
                      no_ransac_iterations, 0, source_points, destination_points);
}

bool VImageAlignRigid::register_opt_parameters()
{
    no_opt_params = inq_opt_no_params();
    if (opt_params.size() < no_opt_params)
        opt_params.resize(no_opt_params);
    opt_params[0].initialise("no_ransac_iterations", 100, 500, 100);
    const double distances[] = {0.5, 1.0, 1.5, 2.0, 3.0};
    opt_params[1].initialise("ransac_inlier_distance", VArray(distances, 5u));
    opt_params[2].initialise("transform_type", std::vector<VString>{VString("Euclidean"), VString("Similarity"),
                                                                    VString("Affine"), VString("Projective")});
    return true;
}

bool VImageAlignRigid::update_from_opt_parameters()
{
    if (opt_params.size() < 3)
        return true;
    opt_params[0].inq_current_val(&no_ransac_iterations);
    opt_params[1].inq_current_val(&ransac_inlier_distance);
    VString name;
    if (opt_params[2].inq_current_val(&name))
        set_transform_type(VTransform2DBase::inq_transform_type(name));
    return true;
}

VXmlNode VImageAlignRigid::write_config_to_xml(VXmlDoc& doc)
{
    VXmlNode node(doc, "image_align_rigid_config");
    node.add_property("no_ransac_iterations", no_ransac_iterations);
    node.add_property("ransac_inlier_distance", ransac_inlier_distance);
    node.add_property("transform_type", VTransform2DBase::inq_transform_name(transform_type));
    return node;
}

bool VImageAlignRigid::read_config_from_xml(const VXmlNode& node)
{
    node.inq_prop_val("no_ransac_iterations", &no_ransac_iterations);
    node.inq_prop_val("ransac_inlier_distance", &ransac_inlier_distance);
    VString name;
    node.inq_prop_val("transform_type", &name);
    set_transform_type(VTransform2DBase::inq_transform_type(name));
    return true;
}

}  // namespace HLXVisionLib
