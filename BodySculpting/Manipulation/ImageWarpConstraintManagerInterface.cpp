#include "BodySculpting/Manipulation/ImageWarpConstraintManagerInterface.h"

#include "BodySculpting/Manipulation/AutomaticConstraintWorker.h"
#include "BodySculpting/Model/BodyModel.h"
#include "BodySculpting/Model/BodyModelFace.h"
#include "BodySculpting/Model/BodyModels.h"
#include "HLXVisionLib/Base/VException.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Geometry/VContour.h"
#include "HLXVisionLib/Image/VImage.h"
#include "HLXVisionLib/InputOutput/VFile.h"
#include "HLXVisionLib/InputOutput/VXmlDoc.h"
#include "HLXVisionLib/InputOutput/VXmlNode.h"
#include "HLXVisionLib/Processing/VLineDetection.h"
#include "HLXVisionLib/Warping/VAutomaticWarpConstraintEstimator.h"
#include "HLXVisionLib/Warping/VConstrainedWarpRegionBase.h"
#include "HLXVisionLib/Warping/VConstrainedWarpRegionBorders.h"
#include "HLXVisionLib/Warping/VConstrainedWarpRegionVector.h"
#include "HLXVisionLib/Warping/VWarpConstraintManager.h"
#include "ZLibrary/Core/ZRStream.h"
#include "ZLibrary/Core/ZWStream.h"

#include <cmath>

using namespace HLXVisionLib;

namespace BodySculpting {

namespace {

const char* const kClass = "ImageWarpConstraintManagerInterface";

// The joining the application asks of the detected lines.
constexpr double kJoinDistance = 40.0;
constexpr double kJoinAngle = 0.17452;

// Two traced outlines with the same segments, end points compared exactly.
bool same_chains(const std::vector<VLineSegment2DVec>& a, const std::vector<VLineSegment2DVec>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t k = 0; k < a.size(); ++k) {
        if (a[k].inq_size() != b[k].inq_size())
            return false;
        for (unsigned int i = 0; i < a[k].inq_size(); ++i)
            if (!(a[k][i].point_1 == b[k][i].point_1) || !(a[k][i].point_2 == b[k][i].point_2))
                return false;
    }
    return true;
}

}  // namespace

ImageWarpConstraintManagerInterface::ImageWarpConstraintManagerInterface(const VRect& rect)
    : limb_constraint_indices(empty_limb_row()),
      constraints(std::make_shared<VWarpConstraintManager>()),
      null_constraints(std::make_shared<VWarpConstraintManager>()),
      estimator(std::make_unique<VAutomaticWarpConstraintEstimator>()),
      worker(std::make_unique<AutomaticConstraintWorker>(this))
{
    image_rect = rect;
}

ImageWarpConstraintManagerInterface::~ImageWarpConstraintManagerInterface() = default;

VArray ImageWarpConstraintManagerInterface::empty_limb_row()
{
    VArray row = VArray::ones_array(1, LIMB_COLUMNS);
    row *= -1.0;
    return row;
}

// --- Hooks ------------------------------------------------------------------------------------------

std::shared_ptr<VWarpConstraintManager> ImageWarpConstraintManagerInterface::inq_warp_constraint_manager() const
{
    return use_null ? null_constraints : constraints;
}

void ImageWarpConstraintManagerInterface::constraints_changed()
{
    emit constraints_updated();
}

void ImageWarpConstraintManagerInterface::mesh_line_segments_changed()
{
    emit mesh_lines_updated();
}

void ImageWarpConstraintManagerInterface::process_constraint_added()
{
    if (!use_null)
        return;
    constraints->remove_all_constraints();
    use_null = false;
    emit warp_constraint_manager_changed();
}

ImageWarpConstraintManagerInterface::RegionPtr ImageWarpConstraintManagerInterface::checked_region(
    int index, const char* method) const
{
    const std::shared_ptr<VWarpConstraintManager> manager = inq_warp_constraint_manager();
    if (index < 0 || index >= manager->inq_no_constraints()) {
        VWarn("%s::%s -- constraint index %d outside valid range\n", kClass, method, index);
        return nullptr;
    }
    RegionPtr region = manager->inq_constraints()[static_cast<size_t>(index)];
    if (!region)
        VWarn("%s::%s -- constraint %d is missing\n", kClass, method, index);
    return region;
}

VPoint2D ImageWarpConstraintManagerInterface::direction_from_lines(const VCharCompressedArray& map) const
{
    const VRect box = map.inq_roi_bounding_box();
    const double x0 = box.inq_min_x(), x1 = box.inq_max_x();
    const double y0 = box.inq_min_y(), y1 = box.inq_max_y();
    double sx = 0.0, sy = 0.0;
    for (const VLineSegment2D& line : detected_lines.inq_vec()) {
        const double length = line.inq_length();
        if (!(length > 0.0) || !std::isfinite(length))
            continue;
        const VPoint2D u = line.inq_vector_along();
        const int steps = static_cast<int>(std::ceil(length));
        for (int k = 0; k < steps; ++k) {
            const double x = line.point_1.x + k * u.x, y = line.point_1.y + k * u.y;
            if (x < x0 || x >= x1 || y < y0 || y >= y1 || x < 0.0 || y < 0.0)
                continue;
            if (map.inq(static_cast<unsigned int>(y), static_cast<unsigned int>(x), 0) == 0)
                continue;
            sx += u.x;
            sy += u.y;
        }
    }
    const double norm = std::sqrt(sx * sx + sy * sy);
    if (norm == 0.0)
        return VPoint2D(1.0, 0.0);
    return VPoint2D(sx / norm, sy / norm);
}

void ImageWarpConstraintManagerInterface::constraint_map_modified(int index)
{
    RegionPtr region = checked_region(index, "constraint_map_modified");
    if (!region)
        return;
    if (region->inq_warp_constraint_type() == 1) {
        auto* vector_region = dynamic_cast<VConstrainedWarpRegionVector*>(region.get());
        if (vector_region != nullptr) {
            VArray v = vector_region->inq_constrained_vector();
            const bool zero = v.inq_no_elements() < 2 || (v.inq_data_ptr()[0] == 0.0 && v.inq_data_ptr()[1] == 0.0);
            if (zero) {
                const VPoint2D d = direction_from_lines(region->inq_char_compressed_brush_constraint_map());
                double values[2] = {d.x, d.y};
                vector_region->set_constrained_vector(VArray(values, 2u));
                v = vector_region->inq_constrained_vector();
            }
            if (v.inq_no_elements() >= 2)
                emit vector_constraint_direction_changed(std::atan2(-v.inq_data_ptr()[1], v.inq_data_ptr()[0]));
        }
    } else {
        inq_warp_constraint_manager()->linear_regions_changed();
    }
    emit constraints_updated();
}

// --- Which set -----------------------------------------------------------------------------------------

void ImageWarpConstraintManagerInterface::set_use_null(bool flag)
{
    if (flag == use_null)
        return;
    use_null = flag;
    emit warp_constraint_manager_changed();
}

// --- Persons -------------------------------------------------------------------------------------------

void ImageWarpConstraintManagerInterface::update_face_constraint_region(const BodyModelFace* face, int person)
{
    if (face == nullptr || person < 0 || static_cast<unsigned int>(person) >= limb_constraint_indices.inq_no_rows()) {
        VWarn("%s::update_face_constraint_region -- no face or no limb indices for person %d\n", kClass, person);
        return;
    }
    const VContour boundary = face->inq_face_boundary();
    double* slot = limb_constraint_indices.inq_data_ptr(static_cast<unsigned int>(person), 0);
    const double stored = *slot;
    if (stored != -1.0) {
        const int index = static_cast<int>(stored);
        const bool whole = std::isfinite(stored) && stored == static_cast<double>(index);
        if (whole && index >= 0 && index < inq_no_constraints()) {
            const RegionPtr region = inq_constraint(index);
            if (region) {
                replace_face_region(index, region, boundary);
                return;
            }
        }
        VWarn("%s::update_face_constraint_region -- the face region %g of person %d does not exist; it is added "
              "anew\n",
              kClass, stored, person);
        *slot = -1.0;
    }
    const int index = add_constraint(boundary);
    if (index < 0)
        return;
    *slot = static_cast<double>(index);
}

void ImageWarpConstraintManagerInterface::replace_face_region(int index, const RegionPtr& region,
                                                              const VContour& boundary)
{
    // The face's inside without the photograph's outer frame, as a new
    // region is made from a contour.
    const int w = static_cast<int>(image_rect.width), h = static_cast<int>(image_rect.height);
    if (w < 1 || h < 1)
        return;
    VImage inside = boundary.inq_inside_map_image(h, w, 255);
    if (inside.inq_no_rows() != static_cast<unsigned int>(h) || inside.inq_no_cols() != static_cast<unsigned int>(w))
        return;
    for (int c = 0; c < w; ++c) {
        inside.set(0, static_cast<unsigned int>(c), 0);
        inside.set(static_cast<unsigned int>(h - 1), static_cast<unsigned int>(c), 0);
    }
    for (int r = 0; r < h; ++r) {
        inside.set(static_cast<unsigned int>(r), 0, 0);
        inside.set(static_cast<unsigned int>(r), static_cast<unsigned int>(w - 1), 0);
    }
    const VCharCompressedArray map(inside);
    const VCharCompressedArray& current = region->inq_char_compressed_brush_constraint_map();
    if (map == current || inside == current.reconstruct_image())
        return;
    // A region's brushed map is fixed once set: a new region of the same
    // type and settings takes the old one's place.
    RegionPtr fresh = VConstrainedWarpRegionBase::create_constraint(map, region->inq_transformation_type());
    if (!fresh)
        return;
    fresh->set_overall_constraint_strength(region->inq_overall_constraint_strength());
    fresh->set_manual_constraint_flag(region->inq_manual_constraint_flag());
    fresh->set_control_spacing(region->inq_control_spacing());
    fresh->set_stickiness_factor(region->inq_stickiness_factor());
    remove_constraint_lines(index);
    set_constraint(index, fresh);
    inq_warp_constraint_manager()->linear_regions_changed();
    inq_warp_constraint_manager()->nonlinear_regions_changed();
    add_constraint_lines(index);
    constraint_map_modified(index);
}

void ImageWarpConstraintManagerInterface::add_body_constraints(BodyModels* persons)
{
    if (persons == nullptr)
        return;
    const unsigned int n = persons->inq_no_body_models();
    while (limb_constraint_indices.inq_no_rows() < n)
        limb_constraint_indices = limb_constraint_indices.inq_concat_below(empty_limb_row());
    for (unsigned int i = 0; i < n; ++i) {
        const BodyModel* model = persons->inq_body_model(i);
        if (model != nullptr)
            update_face_constraint_region(model->inq_face(), static_cast<int>(i));
    }
}

// --- Straight lines and automatic regions ------------------------------------------------------------

void ImageWarpConstraintManagerInterface::detect_lines(const VImage& image, double scale)
{
    if (detected_lines.inq_size() != 0)
        return;
    install_detected_lines(s_find_lines(image, scale));
}

VLineSegment2DVec ImageWarpConstraintManagerInterface::s_find_lines(const VImage& image, double scale)
{
    VLineDetection detector;
    detector.set_application_settings();
    VLineSegment2DVec lines;
    detector.detect_lines(VArray(image), &lines, nullptr);
    VLineSegment2DVec joined = VLineDetection::join_similar_detected_lines(lines, kJoinDistance, kJoinAngle);
    for (VLineSegment2D& s : joined.inq_vec())
        s *= scale;
    return joined;
}

void ImageWarpConstraintManagerInterface::install_detected_lines(const VLineSegment2DVec& lines)
{
    if (detected_lines.inq_size() != 0)
        return;
    detected_lines = lines;
    estimator->set_detected_lines(detected_lines);
}

VArray ImageWarpConstraintManagerInterface::estimate_automatic_constraints(float threshold, VArray* removed)
{
    const double old_threshold = estimator->deviation_threshold;
    estimator->deviation_threshold = threshold;
    emit auto_contraint_threshold_changed(threshold);
    const std::shared_ptr<VWarpConstraintManager> manager = inq_warp_constraint_manager();
    if (static_cast<double>(threshold) > old_threshold) {
        if (removed != nullptr)
            *removed = inq_automatic_indices();
        manager->remove_all_automatic_constraints();
        estimator->reset_constrained_lines();
    }
    const int before = manager->inq_no_constraints();
    estimator->add_constraints();
    manager->merge_overlapping_constraints();
    const int after = manager->inq_no_constraints();
    VArray added;
    if (after > before) {
        added = VArray::zeros_array(static_cast<unsigned int>(after - before), 1);
        for (int i = before; i < after; ++i)
            added.inq_data_ptr()[i - before] = i;
    }
    emit mesh_lines_updated();
    emit constraints_updated();
    return added;
}

void ImageWarpConstraintManagerInterface::set_automatic_constraint_threshold(double threshold)
{
    if (estimator)
        estimator->deviation_threshold = threshold;
}

double ImageWarpConstraintManagerInterface::inq_automatic_constraint_threshold() const
{
    return estimator ? estimator->deviation_threshold : 1e16;
}

void ImageWarpConstraintManagerInterface::set_exclusion_mask(const VArray& mask)
{
    worker->cancel_estimate();
    estimator->set_exclusion_mask(mask);
    has_exclusion_mask = mask.inq_no_elements() != 0;
}

void ImageWarpConstraintManagerInterface::set_exclusion_map(std::shared_ptr<const VImage> map)
{
    worker->cancel_estimate();
    estimator->set_exclusion_map(std::move(map));
    has_exclusion_mask = estimator->inq_has_exclusion_mask();
}

void ImageWarpConstraintManagerInterface::set_transformation_pointer(
    std::shared_ptr<VTransform2DConstrainedMLSBase> transform)
{
    estimator->set_transform(std::move(transform));
}

void ImageWarpConstraintManagerInterface::add_lines(const VLineSegment2DVec& lines)
{
    estimator->add_lines(lines);
}

void ImageWarpConstraintManagerInterface::remove_lines(const VLineSegment2DVec& lines)
{
    estimator->remove_lines(lines);
}

// --- Regions of the set in use -------------------------------------------------------------------------

std::vector<VLineSegment2DVec> ImageWarpConstraintManagerInterface::inq_all_constraints_lines() const
{
    std::vector<VLineSegment2DVec> out;
    for (const RegionPtr& r : inq_warp_constraint_manager()->inq_constraints())
        out.push_back(r ? r->inq_constraint_lines() : VLineSegment2DVec());
    return out;
}

std::vector<VCharCompressedArray> ImageWarpConstraintManagerInterface::inq_constraint_brush_maps() const
{
    std::vector<VCharCompressedArray> out;
    for (const RegionPtr& r : inq_warp_constraint_manager()->inq_constraints())
        out.push_back(r ? r->inq_char_compressed_brush_constraint_map() : VCharCompressedArray());
    return out;
}

void ImageWarpConstraintManagerInterface::set_constraint_strength(int index, double strength)
{
    const RegionPtr region = checked_region(index, "set_constraint_strength");
    if (!region)
        return;
    region->set_overall_constraint_strength(strength);
    emit constraints_updated();
}

double ImageWarpConstraintManagerInterface::inq_constraint_transformation_strength(int index) const
{
    const RegionPtr region = checked_region(index, "inq_constraint_transformation_strength");
    return region ? region->inq_overall_constraint_strength() : 0.0;
}

void ImageWarpConstraintManagerInterface::set_weight_function_parameter(double a, double s)
{
    const std::shared_ptr<VWarpConstraintManager> manager = inq_warp_constraint_manager();
    manager->set_weight_function_parameter(a);
    manager->set_weight_function_scale(s);
}

double ImageWarpConstraintManagerInterface::inq_mls_weight_function_parameter() const
{
    return inq_warp_constraint_manager()->inq_weight_function_parameter();
}

void ImageWarpConstraintManagerInterface::set_max_weight(double w)
{
    inq_warp_constraint_manager()->set_max_cp_to_constraint_weight(w);
}

double ImageWarpConstraintManagerInterface::inq_max_weight() const
{
    return inq_warp_constraint_manager()->inq_max_cp_to_constraint_weight();
}

void ImageWarpConstraintManagerInterface::set_default_constraint_parameters_unless_edited()
{
    inq_warp_constraint_manager()->set_default_constraint_parameters_unless_edited();
}

void ImageWarpConstraintManagerInterface::reset()
{
    worker->cancel_estimate();
    inq_warp_constraint_manager()->remove_all_constraints();
    limb_constraint_indices = empty_limb_row();
    has_exclusion_mask = false;
    auto fresh = std::make_unique<VAutomaticWarpConstraintEstimator>();
    fresh->set_transform(estimator->inq_transformation_pointer());
    estimator = std::move(fresh);
}

void ImageWarpConstraintManagerInterface::recalculate_mesh_line_segments(unsigned short object_id)
{
    VLineSegment2DVec lines;
    for (const RegionPtr& r : inq_warp_constraint_manager()->inq_constraints()) {
        if (!r)
            continue;
        if (object_id == STREAM_ID_2100 && r->inq_warp_constraint_type() == 2)
            continue;
        lines.add(r->inq_constraint_lines());
        for (const VLineSegment2DVec& traced : r->inq_traced_contour_lines())
            lines.add(traced);
    }
    set_mesh_line_segments(lines);
    emit mesh_lines_updated();
    emit constraints_updated();
}

bool ImageWarpConstraintManagerInterface::trace_border_constraint_over(const VPoint2DVec& mesh_points)
{
    const std::shared_ptr<VWarpConstraintManager> manager = inq_warp_constraint_manager();
    const int index = manager->inq_borders_constraint_index();
    const std::shared_ptr<VConstrainedWarpRegionBorders> old = manager->inq_borders_constraint();
    if (index < 0 || !old)
        return false;
    auto fresh = std::make_shared<VConstrainedWarpRegionBorders>(old->inq_width(), old->inq_height(), mesh_points);
    if (same_chains(fresh->inq_traced_contour_lines(), old->inq_traced_contour_lines()))
        return false;
    fresh->set_overall_constraint_strength(old->inq_overall_constraint_strength());
    fresh->set_manual_constraint_flag(old->inq_manual_constraint_flag());
    fresh->set_control_spacing(old->inq_control_spacing());
    fresh->set_stickiness_factor(old->inq_stickiness_factor());
    fresh->set_border_weight_factors(old->inq_border_weight_factors());
    fresh->set_stickiness_factors(old->inq_stickiness_factors());
    set_constraint(index, fresh);
    manager->nonlinear_regions_changed();
    constraints_changed();
    return true;
}

// --- Stored forms ----------------------------------------------------------------------------------------

void ImageWarpConstraintManagerInterface::write_to_stream(ZWStream& stream) const
{
    inq_warp_constraint_manager()->write_to_stream(stream);
    limb_constraint_indices.write_to_stream(stream);
    detected_lines.write_to_stream(stream);
    image_rect.write_to_stream(stream);
}

bool ImageWarpConstraintManagerInterface::read_from_stream(ZRStream& stream, const VPoint2DVec& grid,
                                                           unsigned short object_id)
{
    auto manager = std::make_shared<VWarpConstraintManager>();
    if (!manager->read_from_stream(stream, grid, object_id) || !stream.is_good()) {
        VWarn("%s::read_from_stream -- the constraint set does not read\n", kClass);
        return false;
    }
    VArray limbs;
    limbs.read_from_stream(stream);
    if (!stream.is_good() || limbs.inq_no_dims() > 2 || limbs.inq_no_rows() == 0 ||
        limbs.inq_no_cols() != static_cast<unsigned int>(LIMB_COLUMNS)) {
        VWarn("%s::read_from_stream -- the limb constraint indices do not read or are not five columns wide\n",
              kClass);
        return false;
    }
    VLineSegment2DVec lines;
    if (!lines.read_from_stream(stream) || !stream.is_good()) {
        VWarn("%s::read_from_stream -- the detected lines do not read\n", kClass);
        return false;
    }
    VRect rect;
    rect.read_from_stream(stream);
    if (!stream.is_good()) {
        VWarn("%s::read_from_stream -- the image rectangle does not read\n", kClass);
        return false;
    }
    // The set read replaces the one in use; estimates of the old one are
    // not taken.
    worker->cancel_estimate();
    if (use_null)
        null_constraints = manager;
    else
        constraints = manager;
    limb_constraint_indices = limbs;
    detected_lines = lines;
    estimator->set_detected_lines(detected_lines);
    image_rect = rect;
    recalculate_mesh_line_segments(object_id);
    return true;
}

VXmlNode ImageWarpConstraintManagerInterface::write_to_xml(VXmlDoc& doc, const VString& binary_filename) const
{
    VXmlNode node(doc, "ImageWarpConstraintManager");
    node.add_property("binary_filename", binary_filename);
    node.add_property("limb_constraint_indices", limb_constraint_indices, doc);
    node.add_property("image_rect", image_rect, doc);
    node.add_property("mesh_line_segments", inq_mesh_line_segments().inq_vec(), doc);
    node.add_property("detected_lines", detected_lines.inq_vec(), doc);
    node.add_property("border_constraint", inq_border_constraint());
    try {
        VFile file(binary_filename, VFile::WRITE);
        if (!inq_warp_constraint_manager()->write(&file) || !estimator->write(&file) || !file.flush())
            VWarn("%s::write_to_xml -- could not write the binary file %s\n", kClass, binary_filename.to_char());
    } catch (const VException&) {
        VWarn("%s::write_to_xml -- could not open the binary file %s\n", kClass, binary_filename.to_char());
    }
    return node;
}

bool ImageWarpConstraintManagerInterface::read_from_xml(const VXmlNode& node)
{
    VString binary_filename;
    if (!node.inq_prop_val("binary_filename", &binary_filename)) {
        VWarn("%s::read_from_xml -- no binary file named\n", kClass);
        return false;
    }
    auto manager = std::make_shared<VWarpConstraintManager>();
    auto fresh = std::make_unique<VAutomaticWarpConstraintEstimator>();
    try {
        VFile file(binary_filename, VFile::READ);
        if (!manager->read(&file) || !fresh->read(&file)) {
            VWarn("%s::read_from_xml -- the binary file %s does not read\n", kClass, binary_filename.to_char());
            return false;
        }
    } catch (const VException&) {
        VWarn("%s::read_from_xml -- could not open the binary file %s\n", kClass, binary_filename.to_char());
        return false;
    }
    VArray limbs;
    VRect rect;
    std::vector<VLineSegment2D> lines;
    if (!node.inq_prop_val("limb_constraint_indices", &limbs) || limbs.inq_no_dims() > 2 ||
        limbs.inq_no_rows() == 0 || limbs.inq_no_cols() != static_cast<unsigned int>(LIMB_COLUMNS) ||
        !node.inq_prop_val("image_rect", &rect)) {
        VWarn("%s::read_from_xml -- the limb constraint indices or the image rectangle do not read\n", kClass);
        return false;
    }
    if (node.inq_field_exists("detected_lines") && !node.inq_prop_val("detected_lines", &lines)) {
        VWarn("%s::read_from_xml -- the detected lines do not read\n", kClass);
        return false;
    }
    bool border = false;
    node.inq_prop_val("border_constraint", &border);

    worker->cancel_estimate();
    fresh->set_transform(estimator->inq_transformation_pointer());
    has_exclusion_mask = fresh->inq_has_exclusion_mask();
    if (use_null)
        null_constraints = manager;
    else
        constraints = manager;
    estimator = std::move(fresh);
    limb_constraint_indices = limbs;
    image_rect = rect;
    detected_lines = VLineSegment2DVec(lines);
    estimator->set_detected_lines(detected_lines);
    if (border && !inq_border_constraint())
        add_border_constraint(VPoint2DVec::grid_points_vector(image_rect, 40).inq_round());
    recalculate_mesh_line_segments(STREAM_ID_2103);
    return true;
}

}  // namespace BodySculpting
