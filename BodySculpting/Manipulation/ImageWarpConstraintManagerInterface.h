// ImageWarpConstraintManagerInterface: the body application's side of the
// constrained warping engine. It owns the photograph's constraint regions
// (a VWarpConstraintManager), a second set that stays empty for while the
// user has switched constraints off, and the estimator of automatic
// constraints along straight lines of the photograph. It adds a region for
// each person's face, detects straight lines once per photograph, points
// stretch regions along those lines, forwards strength and weight settings
// to the engine, reports every change through its signals, and saves
// itself in the project stream and in XML with a binary side file.
//
//   ImageWarpConstraintManagerInterface constraints(image_rect);
//   constraints.add_body_constraints(project->inq_body_models());
//   constraints.detect_lines(vision_image, 1.0 / vision_scale);
//   VArray added = constraints.estimate_automatic_constraints(10.0f, &removed);
//
// Limb constraint indices: one row per person, five columns; column 0 the
// index of the person's face region, -1 for none; columns 1 to 4 stay -1.
// Regions named by an index outside the list warn and change nothing;
// queries about them answer 0. A stored limb index that names no region
// is warned about and becomes -1, so that the face region is added anew.
//
// While the use-null flag is set every operation works on the empty set;
// adding a region then discards the real set's regions and switches it
// back on (warp_constraint_manager_changed()).
//
// Stored forms: the project object (0x2100 to 0x2103) holds the set in use,
// the limb indices, the detected lines and the image rectangle; the XML
// form names a binary side file with the set and the estimator, and
// records whether the set holds the image-border region, which the side
// file does not keep: reading adds it again over the rounded grid points
// of the image rectangle. Both readers return false and leave everything
// as it was when any part fails.
//
// GUI thread only; the signals are delivered directly.
#pragma once

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Geometry/VLineSegment2DVec.h"
#include "HLXVisionLib/Geometry/VPoint2DVec.h"
#include "HLXVisionLib/Geometry/VRect.h"
#include "HLXVisionLib/Image/VCharCompressedArray.h"
#include "HLXVisionLib/Warping/VWarpConstraintManagerInterfaceBase.h"

#include <QObject>

#include <memory>
#include <vector>

class ZRStream;
class ZWStream;

namespace HLXVisionLib {
class VAutomaticWarpConstraintEstimator;
class VImage;
class VTransform2DConstrainedMLSBase;
class VWarpConstraintManager;
class VXmlDoc;
class VXmlNode;
}  // namespace HLXVisionLib

namespace BodySculpting {

class AutomaticConstraintWorker;
class BodyModelFace;
class BodyModels;

class ImageWarpConstraintManagerInterface : public QObject, public HLXVisionLib::VWarpConstraintManagerInterfaceBase
{
    Q_OBJECT

public:
    // Project object identifiers of the stored form.
    static constexpr unsigned short STREAM_ID_2100 = 0x2100;
    static constexpr unsigned short STREAM_ID_2103 = 0x2103;
    // Limb indices per person.
    static constexpr int LIMB_COLUMNS = 5;

    explicit ImageWarpConstraintManagerInterface(const HLXVisionLib::VRect& image_rect);
    ~ImageWarpConstraintManagerInterface() override;

    // --- Hooks of the editing interface ----------------------------------------
    std::shared_ptr<HLXVisionLib::VWarpConstraintManager> inq_warp_constraint_manager() const override;
    void constraints_changed() override;
    // Vector regions without a direction take one from the detected lines;
    // any other kind tells the set that its linear regions changed.
    void constraint_map_modified(int index) override;
    void mesh_line_segments_changed() override;
    void process_constraint_added() override;

    // --- Which set --------------------------------------------------------------
    void set_use_null(bool use_null);
    bool inq_use_null() const { return use_null; }

    // --- Persons --------------------------------------------------------------------
    void update_face_constraint_region(const BodyModelFace* face, int person);
    void add_body_constraints(BodyModels* persons);
    const HLXVisionLib::VArray& inq_limb_constraint_indices() const { return limb_constraint_indices; }

    // --- Straight lines and automatic regions ---------------------------------------
    // Only the first call detects: the lines of the image, joined, times
    // scale (the image may be a reduced copy of the photograph).
    void detect_lines(const HLXVisionLib::VImage& image, double scale);
    // The detection itself, on any thread: the lines of the image, joined,
    // times scale.
    static HLXVisionLib::VLineSegment2DVec s_find_lines(const HLXVisionLib::VImage& image, double scale);
    // Lines found elsewhere become the detected lines unless some are known.
    void install_detected_lines(const HLXVisionLib::VLineSegment2DVec& lines);
    // Detection and estimates on threads of their own.
    AutomaticConstraintWorker& inq_automatic_worker() { return *worker; }
    const HLXVisionLib::VLineSegment2DVec& inq_detected_lines() const { return detected_lines; }
    // The indices of the regions added (a column); a raised threshold first
    // removes the automatic regions and reports their indices in removed.
    HLXVisionLib::VArray estimate_automatic_constraints(float threshold, HLXVisionLib::VArray* removed);
    void set_automatic_constraint_threshold(double threshold);
    double inq_automatic_constraint_threshold() const;
    // Height rows by width columns, pixel (x, y) at y * width + x.
    void set_exclusion_mask(const HLXVisionLib::VArray& mask);
    // The same mask as a one-layer byte map (non-zero excludes) that its
    // maker never writes again: the estimator and its copies share it.
    void set_exclusion_map(std::shared_ptr<const HLXVisionLib::VImage> map);
    bool inq_has_exclusion_mask() const { return has_exclusion_mask; }
    void set_transformation_pointer(std::shared_ptr<HLXVisionLib::VTransform2DConstrainedMLSBase> transform);
    void add_lines(const HLXVisionLib::VLineSegment2DVec& lines);
    void remove_lines(const HLXVisionLib::VLineSegment2DVec& lines);
    const HLXVisionLib::VAutomaticWarpConstraintEstimator* inq_estimator() const { return estimator.get(); }

    // --- Regions of the set in use ----------------------------------------------------
    std::vector<HLXVisionLib::VLineSegment2DVec> inq_all_constraints_lines() const;
    std::vector<HLXVisionLib::VCharCompressedArray> inq_constraint_brush_maps() const;
    void set_constraint_strength(int index, double strength);
    double inq_constraint_transformation_strength(int index) const;
    // The weight-function parameter a and the length scale s.
    void set_weight_function_parameter(double a, double s);
    double inq_mls_weight_function_parameter() const;
    void set_max_weight(double w);
    double inq_max_weight() const;
    void set_default_constraint_parameters_unless_edited();
    // No regions, one row of limb indices, a new estimator with the old
    // one's transform; the rectangle, the detected lines and the use-null
    // flag stay.
    void reset();
    // The regions' constraint lines and traced outlines, in region order;
    // object 0x2100 leaves the image-border region out.
    void recalculate_mesh_line_segments(unsigned short object_id);
    // The image-border region of the set in use takes its chain from these
    // mesh points. The warp blends a border vertex's fit into its
    // neighbours only where a chain point is exactly a mesh vertex, and
    // the mesh's vertices on the frame lie where the triangulation put them
    // (a few units of the last place off the whole pixels of the rounded
    // grid that a reader builds the region over). A region whose chain is
    // not the one these points give is made again over them, at its index
    // and with its strength, flags, spacing, stickiness and factors, and
    // constraints_updated() is emitted; true then. The mesh line segments
    // stay as they are.
    bool trace_border_constraint_over(const HLXVisionLib::VPoint2DVec& mesh_points);

    // --- Stored forms ---------------------------------------------------------------------
    void write_to_stream(ZWStream& stream) const;
    bool read_from_stream(ZRStream& stream, const HLXVisionLib::VPoint2DVec& grid, unsigned short object_id);
    HLXVisionLib::VXmlNode write_to_xml(HLXVisionLib::VXmlDoc& doc, const HLXVisionLib::VString& binary_filename) const;
    bool read_from_xml(const HLXVisionLib::VXmlNode& node);

signals:
    void constraints_updated();
    void mesh_lines_updated();
    void auto_contraint_threshold_changed(double threshold);
    void vector_constraint_direction_changed(double angle);
    void warp_constraint_manager_changed();

private:
    // The region at a valid index of the set in use, else null with a
    // warning naming the method.
    RegionPtr checked_region(int index, const char* method) const;
    static HLXVisionLib::VArray empty_limb_row();
    // The face region at index follows the boundary when its inside changed.
    void replace_face_region(int index, const RegionPtr& region, const HLXVisionLib::VContour& boundary);
    // The direction of a region's brushed pixels along the detected lines;
    // (1, 0) when no line crosses it.
    HLXVisionLib::VPoint2D direction_from_lines(const HLXVisionLib::VCharCompressedArray& map) const;

    HLXVisionLib::VArray limb_constraint_indices;
    bool use_null = false;
    std::shared_ptr<HLXVisionLib::VWarpConstraintManager> constraints;
    std::shared_ptr<HLXVisionLib::VWarpConstraintManager> null_constraints;
    HLXVisionLib::VLineSegment2DVec detected_lines;
    std::unique_ptr<HLXVisionLib::VAutomaticWarpConstraintEstimator> estimator;
    bool has_exclusion_mask = false;
    // Last, so that it ends (and waits for its threads) first.
    std::unique_ptr<AutomaticConstraintWorker> worker;

    friend class AutomaticConstraintWorker;
};

}  // namespace BodySculpting
