#include "HLXVisionLib/Features/VImageAlignNonRigid.h"

#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/InputOutput/VXmlDoc.h"
#include "HLXVisionLib/InputOutput/VXmlNode.h"
#include "HLXVisionLib/Processing/VWarpImage.h"

#include <memory>

namespace HLXVisionLib {

namespace {

// The largest mesh grid side a configuration may ask for.
const unsigned int kMaxMeshGrid = 10000;

bool mesh_grid_valid(unsigned int n)
{
    return n >= 1 && n <= kMaxMeshGrid;
}

}  // namespace

VImageAlignNonRigid::VImageAlignNonRigid() = default;

VImageAlignNonRigid::VImageAlignNonRigid(std::vector<VPoint2D> source, std::vector<VPoint2D> destination,
                                         VTransformType type)
{
    transform_type = type;
    compute(std::move(source), std::move(destination));
}

VImageAlignNonRigid::~VImageAlignNonRigid() = default;

VString VImageAlignNonRigid::inq_sub_component_name() const
{
    return VString("VImageAlignNonRigid");
}

void VImageAlignNonRigid::set_mesh_grid(unsigned int nx, unsigned int ny)
{
    if (!mesh_grid_valid(nx) || !mesh_grid_valid(ny)) {
        VWarn("VImageAlignNonRigid::set_mesh_grid -- the mesh grid needs 1 to 10000 points a side\n");
        return;
    }
    mesh_grid_x = nx;
    mesh_grid_y = ny;
}

bool VImageAlignNonRigid::compute(std::vector<VPoint2D> source, std::vector<VPoint2D> destination)
{
    if (source.size() != destination.size()) {
        VWarn("VImageAlignNonRigid::compute -- the point vectors must be the same size\n");
        return false;
    }
    std::vector<VPoint2D> kept_source, kept_destination;
    for (size_t i = 0; i < source.size(); ++i)
        if (source[i].inq_is_set() && destination[i].inq_is_set()) {
            kept_source.push_back(source[i]);
            kept_destination.push_back(destination[i]);
        }
    return fit_direct(std::move(kept_source), std::move(kept_destination), transform_type,
                      "VImageAlignNonRigid::compute", source_points, destination_points);
}

double VImageAlignNonRigid::compute_robust(std::vector<VPoint2D> source, std::vector<VPoint2D> destination,
                                           VTransform2DBase* pre_transform)
{
    return fit_robust(source, destination, pre_transform, transform_type, ransac_inlier_distance,
                      no_ransac_iterations, no_ransac_points, source_points, destination_points);
}

VArray VImageAlignNonRigid::apply(const VArray& image, VImageClipType) const
{
    return apply(image, VRect(image));
}

VArray VImageAlignNonRigid::apply(const VArray& image, VRect rect) const
{
    if (!transform) {
        VWarn("ImageAlignBase::apply - transformation has not yet been computed, assuming identity\n");
        return image;
    }
    if (image.inq_is_empty()) {
        VWarn("VImageAlignNonRigid::apply -- image is empty\n");
        return VArray();
    }
    std::vector<VPoint2D> grid = VPoint2D::grid_vector(VRect(image), mesh_grid_x, mesh_grid_y);
    if (mesh_include_source_points)
        grid.insert(grid.end(), source_points.begin(), source_points.end());
    const std::vector<VPoint2D> mapped = map_points(grid);
    if (mapped.size() != grid.size()) {
        VWarn("VImageAlignNonRigid::apply -- the transform could not move the mesh\n");
        return image;
    }
    const VPoint2DVec from(grid), to(mapped);
    return warp_layers(image, [&from, &to, &rect](const VArray& layer) {
        return VWarpImage::non_linear_warp(layer, from, to, rect);
    });
}

bool VImageAlignNonRigid::register_opt_parameters()
{
    no_opt_params = inq_opt_no_params();
    if (opt_params.size() < no_opt_params)
        opt_params.resize(no_opt_params);
    opt_params[0].initialise("no_ransac_iterations", 100, 500, 100);
    const double distances[] = {0.5, 1.0, 1.5, 2.0, 3.0};
    opt_params[1].initialise("ransac_inlier_distance", VArray(distances, 5u));
    opt_params[2].initialise("transform_type", std::vector<VString>{VString("MLS_Euclidean"),
                                                                    VString("MLS_Similarity"), VString("MLS_Affine")});
    opt_params[3].initialise("no_ransac_points", 5, 25, 5);
    opt_params[4].initialise("mesh_grid_x", 10, 40, 10);
    opt_params[5].initialise("mesh_grid_y", 10, 40, 10);
    opt_params[6].initialise("mesh_include_source_points", 0, 1, 1);
    return true;
}

bool VImageAlignNonRigid::update_from_opt_parameters()
{
    if (opt_params.size() < 7)
        return true;
    opt_params[0].inq_current_val(&no_ransac_iterations);
    opt_params[1].inq_current_val(&ransac_inlier_distance);
    VString name;
    if (opt_params[2].inq_current_val(&name))
        transform_type = VTransform2DBase::inq_transform_type(name);
    opt_params[3].inq_current_val(&no_ransac_points);
    unsigned int nx = mesh_grid_x, ny = mesh_grid_y;
    opt_params[4].inq_current_val(&nx);
    opt_params[5].inq_current_val(&ny);
    set_mesh_grid(nx, ny);
    double include = mesh_include_source_points ? 1.0 : 0.0;
    opt_params[6].inq_current_val(&include);
    mesh_include_source_points = include > 0.0;
    return true;
}

VXmlNode VImageAlignNonRigid::write_config_to_xml(VXmlDoc& doc)
{
    VXmlNode node(doc, "image_align_nonrigid_config");
    node.add_property("no_ransac_iterations", no_ransac_iterations);
    node.add_property("ransac_inlier_distance", ransac_inlier_distance);
    node.add_property("transform_type", VTransform2DBase::inq_transform_name(transform_type));
    node.add_property("no_ransac_points", no_ransac_points);
    node.add_property("mesh_grid_x", mesh_grid_x);
    node.add_property("mesh_grid_y", mesh_grid_y);
    node.add_property("mesh_include_source_points", mesh_include_source_points);
    return node;
}

bool VImageAlignNonRigid::read_config_from_xml(const VXmlNode& node)
{
    node.inq_prop_val("no_ransac_iterations", &no_ransac_iterations);
    node.inq_prop_val("ransac_inlier_distance", &ransac_inlier_distance);
    VString name;
    node.inq_prop_val("transform_type", &name);
    transform_type = VTransform2DBase::inq_transform_type(name);
    node.inq_prop_val("no_ransac_points", &no_ransac_points);
    unsigned int nx = mesh_grid_x, ny = mesh_grid_y;
    node.inq_prop_val("mesh_grid_x", &nx);
    node.inq_prop_val("mesh_grid_y", &ny);
    set_mesh_grid(nx, ny);
    node.inq_prop_val("mesh_include_source_points", &mesh_include_source_points);
    return true;
}

}  // namespace HLXVisionLib
