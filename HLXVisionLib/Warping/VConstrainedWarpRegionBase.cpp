#include "HLXVisionLib/Warping/VConstrainedWarpRegionBase.h"

#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/InputOutput/VFile.h"
#include "HLXVisionLib/Warping/ConstraintCompositePatch.h"
#include "ZLibrary/Core/ZRStream.h"
#include "ZLibrary/Core/ZWStream.h"

#include <atomic>
#include <cmath>
#include <utility>
#include <vector>

namespace HLXVisionLib {

namespace {

std::atomic<double> default_stickiness_factor{0.001};
std::atomic<double> default_control_spacing{10.0};

// Bytes of one stored line patch without its gaps, and of one gap.
const long long kLinePatchBytes = 5 * 4 + 4;
const long long kGapBytes = 2 * 4;
const int kMaxLinePatches = 100000;
const int kMaxGaps = 100000;
// The largest mask a line patch from a record may need, in pixels.
const double kMaxLinePatchPixels = 268435456.0;

bool count_fits(ZRStream& stream, long long count, long long bytes_each, long long max_count)
{
    if (count < 0 || count > max_count)
        return false;
    const long long left = stream.inq_known_nbytes_left();
    return left < 0 || count * bytes_each <= left;
}

}  // namespace

const VCharCompressedArray VConstrainedWarpRegionBase::empty_compressed_array;

VConstrainedWarpRegionBase::VConstrainedWarpRegionBase(int w, int h) : VConstrainedWarpRegionBase(w, h, nullptr) {}

VConstrainedWarpRegionBase::VConstrainedWarpRegionBase(int w, int h, ConstraintCompositePatch* patch)
    : width(w), height(h), control_spacing(default_control_spacing), stickiness_factor(default_stickiness_factor)
{
    init(w, h, patch);
}

VConstrainedWarpRegionBase::VConstrainedWarpRegionBase(const VConstrainedWarpRegionBase& other)
    : std::enable_shared_from_this<VConstrainedWarpRegionBase>(), width(other.width), height(other.height),
      control_spacing(other.control_spacing), stickiness_factor(other.stickiness_factor)
{
    copy_common_variables(&other);
}

VConstrainedWarpRegionBase::~VConstrainedWarpRegionBase() = default;

void VConstrainedWarpRegionBase::init(int w, int h, ConstraintCompositePatch* patch)
{
    constraint_lines.clear();
    width = w;
    height = h;
    composite_patch.reset(patch ? patch : new ConstraintCompositePatch(VRect(std::max(0, w), std::max(0, h))));
    overall_constraint_strength = 1.0;
    manual_constraint_flag = true;
    mergable_flag = true;
    control_spacing = default_control_spacing;
    stickiness_factor = default_stickiness_factor;
}

void VConstrainedWarpRegionBase::reset_composite_patch()
{
    composite_patch.reset(new ConstraintCompositePatch(VRect(std::max(0, width), std::max(0, height))));
}

void VConstrainedWarpRegionBase::set_metric_calculator(std::unique_ptr<VConstrainedWarpRegionMetricCalculator> c)
{
    metric_calculator = std::move(c);
}

void VConstrainedWarpRegionBase::copy_common_variables(const VConstrainedWarpRegionBase* other)
{
    if (!other || other == this)
        return;
    if (other->composite_patch)
        composite_patch.reset(other->composite_patch->create_copy());
    overall_constraint_strength = other->overall_constraint_strength;
    width = other->width;
    height = other->height;
    constraint_lines = other->constraint_lines;
    manual_constraint_flag = other->manual_constraint_flag;
    mergable_flag = other->mergable_flag;
    control_spacing = other->control_spacing;
    stickiness_factor = other->stickiness_factor;
    if (other->metric_calculator)
        metric_calculator = other->metric_calculator->clone(this);
}

std::shared_ptr<VCharCompressedArray> VConstrainedWarpRegionBase::inq_constraint_map()
{
    if (!metric_calculator)
        return std::make_shared<VCharCompressedArray>(VRect(std::max(0, width), std::max(0, height)));
    return metric_calculator->inq_constraint_map();
}

void VConstrainedWarpRegionBase::set_default_parameters_unless_edited()
{
    if (control_spacing == 10.0 || control_spacing == 0.0)
        control_spacing = default_control_spacing;
    if (stickiness_factor == 0.001 || stickiness_factor == 0.0)
        stickiness_factor = default_stickiness_factor;
}

const VCharCompressedArray& VConstrainedWarpRegionBase::inq_char_compressed_brush_constraint_map() const
{
    return composite_patch ? composite_patch->inq_region() : empty_compressed_array;
}

bool VConstrainedWarpRegionBase::inq_has_brushmap() const
{
    if (!composite_patch)
        return false;
    const VRect& r = composite_patch->inq_image_rect();
    return r.width == width && r.height == height && !composite_patch->is_empty();
}

void VConstrainedWarpRegionBase::set_brushed_constraint_map(const VCharCompressedArray& map, bool recompute)
{
    if (composite_patch && composite_patch->is_empty())
        composite_patch->add_brushed_region(map);
    process_composite_patch(recompute);
}

void VConstrainedWarpRegionBase::process_composite_patch(bool recompute)
{
    if (!metric_calculator)
        return;
    metric_calculator->delete_strength_and_distance_maps();
    if (recompute)
        metric_calculator->inq_constraint_map();
}

void VConstrainedWarpRegionBase::set_constraint_lines(const VLineSegment2DVec& lines)
{
    constraint_lines = lines;
    if (metric_calculator)
        metric_calculator->delete_strength_and_distance_maps();
}

const std::vector<VLineSegment2DVec>& VConstrainedWarpRegionBase::inq_traced_contour_lines()
{
    static const std::vector<VLineSegment2DVec> none;
    return metric_calculator ? metric_calculator->inq_traced_contour_lines() : none;
}

VArray VConstrainedWarpRegionBase::calculate_distance_to_mesh_points(const VPoint2DVec& points, double exponent,
                                                                     double max_weight, bool weights)
{
    if (!metric_calculator)
        return VArray(1, points.inq_no_points());
    return metric_calculator->calculate_distance_mesh_points(points, control_spacing, exponent, max_weight, weights);
}

VArray VConstrainedWarpRegionBase::calculate_distance_to_control_points(const VPoint2DVec& points, double exponent,
                                                                        double max_weight, bool weights)
{
    if (!metric_calculator)
        return VArray(1, points.inq_no_points());
    return metric_calculator->calculate_distance(points, control_spacing, exponent, max_weight, weights);
}

VStringVector VConstrainedWarpRegionBase::inq_all_constraint_transformation_types()
{
    return VStringVector(std::vector<VString>{"Fixed", "Translation", "Rigid", "Similarity", "Affine", "Vector",
                                              "VectorGlobal"});
}

bool VConstrainedWarpRegionBase::inq_vector_transformation_type(const VString& name)
{
    return name == VString("Vector") || name == VString("VectorGlobal");
}

void VConstrainedWarpRegionBase::set_default_stickiness_factor(double factor)
{
    default_stickiness_factor = factor;
}

double VConstrainedWarpRegionBase::inq_default_stickiness_factor()
{
    return default_stickiness_factor;
}

void VConstrainedWarpRegionBase::set_default_control_spacing(double spacing)
{
    default_control_spacing = spacing;
}

double VConstrainedWarpRegionBase::inq_default_control_spacing()
{
    return default_control_spacing;
}

void VConstrainedWarpRegionBase::write_base_members_to_stream(ZWStream& stream) const
{
    stream.put(static_cast<int>(inq_warp_constraint_type()));
    constraint_lines.write_to_stream(stream);
    ConstraintBrushPatch* brush = composite_patch ? composite_patch->inq_brush_patch() : nullptr;
    stream.put(brush != nullptr);
    if (brush)
        brush->inq_region().write_to_stream(stream);
    stream.put(static_cast<float>(overall_constraint_strength));
    stream.put(static_cast<int>(width));
    stream.put(static_cast<int>(height));
    stream.put(manual_constraint_flag);
    stream.put(mergable_flag);
    stream.put(static_cast<float>(control_spacing));
    stream.put(static_cast<float>(stickiness_factor));
    if (composite_patch) {
        stream.put(static_cast<int>(composite_patch->inq_line_patch_count()));
        for (int i = 0; i < composite_patch->inq_line_patch_count(); ++i) {
            const ConstraintLinePatch* line = composite_patch->inq_line_patch(i);
            stream.put(static_cast<float>(line->inq_start().x));
            stream.put(static_cast<float>(line->inq_start().y));
            stream.put(static_cast<float>(line->inq_end().x));
            stream.put(static_cast<float>(line->inq_end().y));
            stream.put(static_cast<float>(line->inq_width()));
            // The gaps as the reader will take them back from their floats,
            // so that a record read and written again keeps its bytes.
            const std::vector<std::pair<float, float>> gaps = line->inq_float_gaps();
            stream.put(static_cast<int>(gaps.size()));
            for (const std::pair<float, float>& g : gaps) {
                stream.put(g.first);
                stream.put(g.second);
            }
        }
    }
}

bool VConstrainedWarpRegionBase::read_from_stream(ZRStream& stream, unsigned short version)
{
    return read_base_members_from_stream(stream, version, MAX_STREAM_IMAGE_SIDE, MAX_STREAM_IMAGE_SIDE)
           && read_constraint_specific_members_from_stream(stream);
}

bool VConstrainedWarpRegionBase::read_base_members_from_stream(ZRStream& stream, unsigned short version, int max_width,
                                                               int max_height)
{
    VLineSegment2DVec lines;
    bool has_brush = false;
    VCharCompressedArray brush;
    float strength = 0.0f;
    int w = 0, h = 0;
    bool manual = true, mergable = true;
    if (!lines.read_from_stream(stream) || !stream.get(&has_brush) || (has_brush && !brush.read_from_stream(stream))
        || !stream.get(&strength) || !stream.get(&w) || !stream.get(&h) || !stream.get(&manual)
        || !stream.get(&mergable)) {
        VWarn("VConstrainedWarpRegionBase::read_from_stream -- the region record is incomplete\n");
        return false;
    }
    if (w < 0 || h < 0 || w > max_width || h > max_height) {
        VWarn("VConstrainedWarpRegionBase::read_from_stream -- image size %d x %d is not valid\n", w, h);
        return false;
    }
    float spacing = static_cast<float>(control_spacing), stickiness = static_cast<float>(stickiness_factor);
    if (version >= STREAM_VERSION_2102 && (!stream.get(&spacing) || !stream.get(&stickiness))) {
        VWarn("VConstrainedWarpRegionBase::read_from_stream -- the region record is incomplete\n");
        return false;
    }
    constraint_lines = lines;
    overall_constraint_strength = strength;
    width = w;
    height = h;
    manual_constraint_flag = manual;
    mergable_flag = mergable;
    if (version >= STREAM_VERSION_2102) {
        control_spacing = spacing;
        stickiness_factor = stickiness;
    }
    reset_composite_patch();
    if (has_brush)
        composite_patch->set_brushed_region(brush);
    if (metric_calculator)
        metric_calculator->delete_strength_and_distance_maps();
    if (version < STREAM_VERSION_2103)
        return true;

    int count = 0;
    if (!stream.get(&count) || !count_fits(stream, count, kLinePatchBytes, kMaxLinePatches)) {
        VWarn("VConstrainedWarpRegionBase::read_from_stream -- line patch count is not valid\n");
        return false;
    }
    const double image_pixels = (static_cast<double>(w) + 2) * (static_cast<double>(h) + 2);
    for (int i = 0; i < count; ++i) {
        float v[5];
        int gap_count = 0;
        for (float& x : v)
            if (!stream.get(&x)) {
                VWarn("VConstrainedWarpRegionBase::read_from_stream -- the line patch record is incomplete\n");
                return false;
            }
        if (!stream.get(&gap_count) || !count_fits(stream, gap_count, kGapBytes, kMaxGaps)) {
            VWarn("VConstrainedWarpRegionBase::read_from_stream -- gap count is not valid\n");
            return false;
        }
        std::vector<std::pair<double, double>> gaps;
        for (int g = 0; g < gap_count; ++g) {
            float a = 0.0f, b = 0.0f;
            if (!stream.get(&a) || !stream.get(&b)) {
                VWarn("VConstrainedWarpRegionBase::read_from_stream -- the line patch record is incomplete\n");
                return false;
            }
            gaps.emplace_back(a, b);
        }
        // The band's mask covers its bounding box: a damaged record must not
        // ask for more than a few images' worth of pixels.
        bool finite = true;
        for (float x : v)
            finite = finite && std::isfinite(x);
        const double reach = std::hypot(static_cast<double>(v[2]) - v[0], static_cast<double>(v[3]) - v[1]) + v[4];
        if (!finite || v[4] < 0 || reach * reach > std::max(4.0 * image_pixels, 1048576.0)
            || reach * reach > kMaxLinePatchPixels) {
            VWarn("VConstrainedWarpRegionBase::read_from_stream -- line patch %d is not valid\n", i);
            return false;
        }
        composite_patch->add_line_patch(
            new ConstraintLinePatch(VPoint2D(v[0], v[1]), VPoint2D(v[2], v[3]), v[4], gaps));
    }
    return true;
}

bool VConstrainedWarpRegionBase::write_base_members(VFile* file) const
{
    if (!file)
        return false;
    ConstraintBrushPatch* brush = composite_patch ? composite_patch->inq_brush_patch() : nullptr;
    if (!file->write(brush != nullptr))
        return false;
    if (brush && !brush->inq_region().write(file))
        return false;
    return file->write(constraint_lines) && file->write(overall_constraint_strength) && file->write(width)
           && file->write(height) && file->write(manual_constraint_flag) && file->write(mergable_flag);
}

bool VConstrainedWarpRegionBase::read_base_members(VFile* file)
{
    bool has_brush = false;
    VCharCompressedArray brush;
    bool ok = file && file->read(&has_brush) && (!has_brush || brush.read(file)) && file->read(&constraint_lines)
              && file->read(&overall_constraint_strength);
    int w = width, h = height;
    ok = ok && file->read(&w) && file->read(&h);
    if (ok && (w < 0 || h < 0 || w > MAX_STREAM_IMAGE_SIDE || h > MAX_STREAM_IMAGE_SIDE)) {
        VWarn("VConstrainedWarpRegionBase::read_base_members -- image size %d x %d is not valid\n", w, h);
        ok = false;
    }
    if (ok) {
        width = w;
        height = h;
    }
    ok = ok && file->read(&manual_constraint_flag) && file->read(&mergable_flag);
    reset_composite_patch();
    if (ok && has_brush)
        composite_patch->set_brushed_region(brush);
    if (metric_calculator)
        metric_calculator->delete_strength_and_distance_maps();
    return ok;
}

}  // namespace HLXVisionLib
