// The factories of the constraint regions: by type name, from a mask, from
// stream and legacy file records, and the merge of several regions.
#include "HLXVisionLib/Warping/VConstrainedWarpRegionBase.h"

#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/InputOutput/VFile.h"
#include "HLXVisionLib/Warping/ConstraintCompositePatch.h"
#include "HLXVisionLib/Warping/VConstrainedWarpRegionBorders.h"
#include "HLXVisionLib/Warping/VConstrainedWarpRegionLinear.h"
#include "HLXVisionLib/Warping/VConstrainedWarpRegionVector.h"
#include "ZLibrary/Core/ZRStream.h"

#include <algorithm>
#include <cmath>

namespace HLXVisionLib {

namespace {

int truncated_side(double v)
{
    if (!(v > 0.0))
        return 0;
    return v >= 2147483647.0 ? 2147483647 : static_cast<int>(v);
}

}  // namespace

std::shared_ptr<VConstrainedWarpRegionBase> VConstrainedWarpRegionBase::create_constraint(const VRect& rect,
                                                                                           const VString& name)
{
    return create_constraint(rect, nullptr, name);
}

std::shared_ptr<VConstrainedWarpRegionBase> VConstrainedWarpRegionBase::create_constraint(
    const VRect& rect, ConstraintCompositePatch* patch, const VString& name)
{
    const int w = truncated_side(rect.width), h = truncated_side(rect.height);
    if (inq_vector_transformation_type(name)) {
        auto vector = std::make_shared<VConstrainedWarpRegionVector>(w, h, patch, false);
        vector->set_vector_transformation_type(name);
        return vector;
    }
    auto region = std::make_shared<VConstrainedWarpRegionLinear>(w, h, patch, CONSTRAINT_LINEAR_RIGID);
    region->set_linear_transformation_type(name);
    return region;
}

std::shared_ptr<VConstrainedWarpRegionBase> VConstrainedWarpRegionBase::create_constraint(
    const VCharCompressedArray& map, const VString& name)
{
    std::shared_ptr<VConstrainedWarpRegionBase> region = create_constraint(map.inq_original_bounding_box(), name);
    if (region->composite_patch && region->composite_patch->is_empty())
        region->composite_patch->add_brushed_region(map);
    if (region->metric_calculator)
        region->metric_calculator->delete_strength_and_distance_maps();
    return region;
}

std::shared_ptr<VConstrainedWarpRegionBase> VConstrainedWarpRegionBase::create_constraint_from_stream(
    ZRStream& stream, const VPoint2DVec& mesh_points, unsigned short version)
{
    int tag = -1;
    if (!stream.get(&tag)) {
        VWarn("VConstrainedWarpRegionBase::create_constraint_from_stream -- no region record\n");
        return nullptr;
    }
    // The image may reach one pixel past the mesh's last vertex.
    int max_w = MAX_STREAM_IMAGE_SIDE, max_h = MAX_STREAM_IMAGE_SIDE;
    if (mesh_points.inq_no_points() > 0) {
        double mx = 0.0, my = 0.0;
        for (unsigned int i = 0; i < mesh_points.inq_no_points(); ++i) {
            const VPoint2D& p = mesh_points.inq(i);
            if (std::isfinite(p.x))
                mx = std::max(mx, p.x);
            if (std::isfinite(p.y))
                my = std::max(my, p.y);
        }
        max_w = std::min(MAX_STREAM_IMAGE_SIDE, truncated_side(mx) + 1);
        max_h = std::min(MAX_STREAM_IMAGE_SIDE, truncated_side(my) + 1);
    }
    std::shared_ptr<VConstrainedWarpRegionBase> region;
    if (tag == 0) {
        region = std::make_shared<VConstrainedWarpRegionLinear>();
    } else if (tag == 1) {
        region = std::make_shared<VConstrainedWarpRegionVector>();
    } else if (tag == 2) {
        double mx = 0.0, my = 0.0;
        for (unsigned int i = 0; i < mesh_points.inq_no_points(); ++i) {
            const VPoint2D& p = mesh_points.inq(i);
            if (std::isfinite(p.x))
                mx = std::max(mx, p.x);
            if (std::isfinite(p.y))
                my = std::max(my, p.y);
        }
        region = std::make_shared<VConstrainedWarpRegionBorders>(std::min(truncated_side(mx), MAX_STREAM_IMAGE_SIDE),
                                                                 std::min(truncated_side(my), MAX_STREAM_IMAGE_SIDE),
                                                                 mesh_points);
    } else {
        VWarn("VConstrainedWarpRegionBase::create_constraint_from_stream -- unknown warp constraint type %d\n", tag);
        return nullptr;
    }
    if (!region->read_base_members_from_stream(stream, version, max_w, max_h)
        || !region->read_constraint_specific_members_from_stream(stream))
        return nullptr;
    return region;
}

std::shared_ptr<VConstrainedWarpRegionBase> VConstrainedWarpRegionBase::read_constraint(VFile* file)
{
    if (!file)
        return nullptr;
    const long start = file->inq_pos();
    VString word;
    const bool read = file->read(&word);
    file->seek(start);
    if (!read)
        return nullptr;
    std::shared_ptr<VConstrainedWarpRegionBase> region;
    if (word == VString("LINEAR"))
        region = std::make_shared<VConstrainedWarpRegionLinear>(0, 0, CONSTRAINT_LINEAR_RIGID);
    else if (word == VString("VECTOR"))
        region = std::make_shared<VConstrainedWarpRegionVector>(0, 0, false);
    else
        return nullptr;
    if (!region->read(file)) {
        VWarn("VConstrainedWarpRegionBase::read_constraint -- the region record could not be read\n");
        return nullptr;
    }
    return region;
}

std::shared_ptr<VConstrainedWarpRegionBase> VConstrainedWarpRegionBase::clone_convert_type() const
{
    if (const auto* linear = dynamic_cast<const VConstrainedWarpRegionLinear*>(this))
        return std::make_shared<VConstrainedWarpRegionVector>(*linear);
    // Any other kind becomes a linear Rigid region holding the shared values.
    auto region = std::make_shared<VConstrainedWarpRegionLinear>(width, height, CONSTRAINT_LINEAR_RIGID);
    region->copy_common_variables(this);
    region->init_metric_calculator();
    return region;
}

std::shared_ptr<VConstrainedWarpRegionBase> VConstrainedWarpRegionBase::change_transformation_type(
    std::shared_ptr<VConstrainedWarpRegionBase> region, const VString& name)
{
    if (!region)
        return nullptr;
    const bool to_vector = inq_vector_transformation_type(name);
    const bool is_vector = inq_vector_transformation_type(region->inq_transformation_type());
    std::shared_ptr<VConstrainedWarpRegionBase> result = to_vector != is_vector ? region->clone_convert_type() : region;
    if (auto* vector = dynamic_cast<VConstrainedWarpRegionVector*>(result.get()))
        vector->set_vector_transformation_type(name);
    else if (auto* linear = dynamic_cast<VConstrainedWarpRegionLinear*>(result.get()))
        linear->set_linear_transformation_type(name);
    return result;
}

std::shared_ptr<VConstrainedWarpRegionBase> VConstrainedWarpRegionBase::merge_constraints(
    const std::vector<std::shared_ptr<VConstrainedWarpRegionBase>>& regions)
{
    if (regions.empty() || !regions.front())
        return nullptr;
    std::shared_ptr<VConstrainedWarpRegionBase> merged = regions.front()->clone();
    if (!merged)
        return nullptr;
    // The constraint lines of every member stay held: the first's, then
    // each later member's not already there. The line estimator counts the
    // lines it gave a region as constrained and never looks at them again,
    // so a merge that kept only the first's would leave them bent.
    VLineSegment2DVec lines = merged->inq_constraint_lines();
    for (size_t k = 1; k < regions.size(); ++k)
        if (regions[k])
            for (const VLineSegment2D& s : regions[k]->inq_constraint_lines())
                if (std::find(lines.begin(), lines.end(), s) == lines.end())
                    lines.add(s);
    if (lines.inq_size() != merged->inq_constraint_lines().inq_size())
        merged->set_constraint_lines(lines);
    for (size_t k = 1; k < regions.size(); ++k) {
        const std::shared_ptr<VConstrainedWarpRegionBase>& r = regions[k];
        if (!r || !r->composite_patch || !merged->composite_patch)
            continue;
        if (ConstraintBrushPatch* brush = r->composite_patch->inq_brush_patch())
            merged->composite_patch->add_brushed_region(brush->inq_region());
        for (int i = 0; i < r->composite_patch->inq_line_patch_count(); ++i)
            merged->composite_patch->add_line_patch(r->composite_patch->inq_line_patch(i)->create_copy());
    }
    return merged;
}

}  // namespace HLXVisionLib
