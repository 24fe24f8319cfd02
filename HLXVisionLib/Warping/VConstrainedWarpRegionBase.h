// VConstrainedWarpRegionBase: one constraint region of the warp, an area of
// the photograph whose mesh vertices follow a simpler motion than the free
// moving-least-squares warp. It holds the values every kind shares (lines,
// the user-drawn composite patch, strength, image size, flags, control
// spacing and inertia) and owns its metric calculator. Regions are always
// held by std::shared_ptr.
//
// Kinds by warp constraint type: 0 linear ("Fixed", "Translation",
// "Rigid", "Similarity", "Affine"), 1 vector, 2 image borders.
#pragma once

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Base/VString.h"
#include "HLXVisionLib/Base/VStringVector.h"
#include "HLXVisionLib/Geometry/VLineSegment2DVec.h"
#include "HLXVisionLib/Geometry/VPoint2DVec.h"
#include "HLXVisionLib/Image/VCharCompressedArray.h"
#include "HLXVisionLib/Warping/VConstrainedWarpRegionMetricCalculator.h"

#include <memory>
#include <vector>

class ConstraintCompositePatch;
class ZRStream;
class ZWStream;

namespace HLXVisionLib {

class VFile;

class VConstrainedWarpRegionBase : public std::enable_shared_from_this<VConstrainedWarpRegionBase>
{
public:
    // Stream record identifiers of the enclosing project object.
    static constexpr unsigned short STREAM_VERSION_2101 = 0x2101;
    static constexpr unsigned short STREAM_VERSION_2102 = 0x2102;
    static constexpr unsigned short STREAM_VERSION_2103 = 0x2103;
    // The largest image side a record may give without mesh points.
    static constexpr int MAX_STREAM_IMAGE_SIDE = 65535;

    VConstrainedWarpRegionBase(int width, int height);
    // Takes ownership of the patch (a new empty one when null).
    VConstrainedWarpRegionBase(int width, int height, ConstraintCompositePatch* patch);
    VConstrainedWarpRegionBase(const VConstrainedWarpRegionBase& other);
    VConstrainedWarpRegionBase& operator=(const VConstrainedWarpRegionBase&) = delete;
    virtual ~VConstrainedWarpRegionBase();

    void init(int width, int height, ConstraintCompositePatch* patch);

    virtual int inq_warp_constraint_type() const = 0;
    virtual const VLineSegment2DVec& inq_constraint_lines() const { return constraint_lines; }
    virtual std::shared_ptr<VCharCompressedArray> inq_constraint_map();
    virtual bool write(VFile* file) const = 0;
    virtual bool read(VFile* file) = 0;
    virtual VString inq_transformation_type() const = 0;
    virtual bool inq_is_linear() const = 0;
    virtual void write_to_stream(ZWStream& stream) const = 0;
    // Control spacing of exactly 10.0 or 0.0 and stickiness of exactly 0.001
    // or 0.0 count as unedited and take the class defaults.
    virtual void set_default_parameters_unless_edited();
    // The shared values of the record, then the kind's own; false when the
    // record is short or damaged.
    virtual bool read_from_stream(ZRStream& stream, unsigned short version);
    virtual bool read_constraint_specific_members_from_stream(ZRStream& stream) = 0;
    virtual void copy_common_variables(const VConstrainedWarpRegionBase* other);

    // A copy of the same kind with its own patch, calculator and transform.
    virtual std::shared_ptr<VConstrainedWarpRegionBase> clone() const = 0;

    // The region converted to the other kind (linear to vector, anything
    // else to linear Rigid), with the shared values kept.
    std::shared_ptr<VConstrainedWarpRegionBase> clone_convert_type() const;
    // The region with the new type name, converted when the name asks for
    // the other kind, otherwise the same region.
    static std::shared_ptr<VConstrainedWarpRegionBase> change_transformation_type(
        std::shared_ptr<VConstrainedWarpRegionBase> region, const VString& name);

    // Regions by type name: a vector name gives the vector kind, any other
    // a linear region (Rigid unless the name says otherwise).
    static std::shared_ptr<VConstrainedWarpRegionBase> create_constraint(const VRect& rect, const VString& name);
    static std::shared_ptr<VConstrainedWarpRegionBase> create_constraint(const VRect& rect,
                                                                         ConstraintCompositePatch* patch,
                                                                         const VString& name);
    // Over the map's whole image, with the map as brushed region.
    static std::shared_ptr<VConstrainedWarpRegionBase> create_constraint(const VCharCompressedArray& map,
                                                                         const VString& name);
    // The record of a region; an unknown tag, a short or damaged record
    // gives an empty pointer. The image may be no larger than the mesh's
    // extent plus one (MAX_STREAM_IMAGE_SIDE without mesh points).
    static std::shared_ptr<VConstrainedWarpRegionBase> create_constraint_from_stream(ZRStream& stream,
                                                                                     const VPoint2DVec& mesh_points,
                                                                                     unsigned short version);
    // The legacy file record; an unknown kind word leaves the file where it
    // was, a failed read gives an empty pointer.
    static std::shared_ptr<VConstrainedWarpRegionBase> read_constraint(VFile* file);
    // A copy of the first region holding every region's brushed mask, line
    // patches and constraint lines (the first's, then the others' not yet
    // held, in order).
    static std::shared_ptr<VConstrainedWarpRegionBase> merge_constraints(
        const std::vector<std::shared_ptr<VConstrainedWarpRegionBase>>& regions);

    ConstraintCompositePatch* inq_composite_patch() const { return composite_patch.get(); }
    void set_overall_constraint_strength(const double& strength) { overall_constraint_strength = strength; }
    double inq_overall_constraint_strength() const { return overall_constraint_strength; }
    void set_manual_constraint_flag(bool flag) { manual_constraint_flag = flag; }
    bool inq_manual_constraint_flag() const { return manual_constraint_flag; }
    bool inq_mergable_flag() const { return mergable_flag; }
    double inq_control_spacing() const { return control_spacing; }
    void set_control_spacing(double spacing) { control_spacing = spacing; }
    double inq_stickiness_factor() const { return stickiness_factor; }
    void set_stickiness_factor(double factor) { stickiness_factor = factor; }
    int inq_width() const { return width; }
    int inq_height() const { return height; }
    const int& inq_width_ref() const { return width; }
    const int& inq_height_ref() const { return height; }
    VConstrainedWarpRegionMetricCalculator* inq_metric_calculator() const { return metric_calculator.get(); }

    // The composite patch's combined mask, or a shared empty mask.
    const VCharCompressedArray& inq_char_compressed_brush_constraint_map() const;
    // The patch covers exactly this region's image and is not empty.
    bool inq_has_brushmap() const;
    // An empty patch takes the map as its brushed region; the maps are
    // dropped and, with recompute, rebuilt.
    void set_brushed_constraint_map(const VCharCompressedArray& map, bool recompute);
    void process_composite_patch(bool recompute);
    void set_constraint_lines(const VLineSegment2DVec& lines);
    const std::vector<VLineSegment2DVec>& inq_traced_contour_lines();
    VArray calculate_distance_to_mesh_points(const VPoint2DVec& points, double exponent, double max_weight,
                                             bool weights);
    VArray calculate_distance_to_control_points(const VPoint2DVec& points, double exponent, double max_weight,
                                                bool weights);

    static VStringVector inq_all_constraint_transformation_types();
    static bool inq_vector_transformation_type(const VString& name);
    static void set_default_stickiness_factor(double factor);
    static double inq_default_stickiness_factor();
    static void set_default_control_spacing(double spacing);
    static double inq_default_control_spacing();

    // The mask of a region without a patch.
    static const VCharCompressedArray empty_compressed_array;

protected:
    // The base values of the stream record (fields 2 to 13), and of the
    // legacy file record (fields 2 to 9).
    void write_base_members_to_stream(ZWStream& stream) const;
    // Fields 2 to 13 with the image size bounded; false on a short or
    // damaged record.
    bool read_base_members_from_stream(ZRStream& stream, unsigned short version, int max_width, int max_height);
    bool write_base_members(VFile* file) const;
    bool read_base_members(VFile* file);
    void set_metric_calculator(std::unique_ptr<VConstrainedWarpRegionMetricCalculator> calculator);
    // A new empty patch over the region's image.
    void reset_composite_patch();

    VLineSegment2DVec constraint_lines;
    std::unique_ptr<ConstraintCompositePatch> composite_patch;
    double overall_constraint_strength = 1.0;
    int width;
    int height;
    bool manual_constraint_flag = true;
    bool mergable_flag = true;
    double control_spacing;
    double stickiness_factor;
    std::unique_ptr<VConstrainedWarpRegionMetricCalculator> metric_calculator;
};

}  // namespace HLXVisionLib
