// BodyModel: one person in a photograph: the skeleton, the five outline
// curve sets around the bones (right arm, left arm, spine, right leg, left
// leg, as the curve table builds them), the face record, the belly button,
// the depth order of the person's own bones, and the per-person data of the
// editing stages (bulges, hands and feet, skin map, photometric
// parameters). The model owns
// everything it points to except its project.
//
// Every curve of every set points at the bone of this model's own skeleton
// that its parameters name; copies, reads and skeleton changes restore that
// (update_edge_pointers).
//
// Copies come with the skin map (copy construction, assignment) or without
// it (clone_without_skin_map, clone_to_new_without_skin_map). Assignment
// tests identity by address, so two models that both lack a face record
// (after clear_ptrs) still copy.
//
// Stored forms: the core stream (skeleton, set count, sets, belly button,
// bone order), the vision file (skeleton, set count, sets) and XML (element
// "body_model"). Curves are read into sets that the curve table has just
// built on the skeleton read, so the table fixes the number and order of the
// stored curves. A stored skeleton other than the standard one (joint and
// bone names in the standard order, each bone between its standard joints),
// a stored set count above five, a bone order that is neither empty nor a
// permutation of the bones, or any record that does not fit, fails the read
// with a warning and leaves the model as it was. A smaller set count fills
// that many sets and leaves the others as the table builds them.
//
// Used by one thread at a time; only the face record's feature points are
// guarded.
#pragma once

#include "BodySculpting/Estimation/PhotometricParameters.h"
#include "BodySculpting/Skeleton/Skeleton.h"
#include "HLXVisionLib/Base/VString.h"
#include "HLXVisionLib/Base/VStringVector.h"
#include "HLXVisionLib/Geometry/VContourVec.h"
#include "HLXVisionLib/Geometry/VPoint2D.h"
#include "HLXVisionLib/Geometry/VPoint2DVec.h"
#include "HLXVisionLib/Graphs/VPriority.h"

#include <vector>

class ZFileLocation;
class ZRStream;
class ZWStream;

namespace HLXVisionLib {
class VFile;
class VProbModelMVarGauss;
class VXmlDoc;
class VXmlNode;
}  // namespace HLXVisionLib

namespace BodySculpting {

class Bulges;
class HandsFeet;
class BodyCurve;
class BodyCurveSet;
class BodyCurveSetComputeStats;
class BodyModelFace;
class BodyModelProject;
class SkeletonEdge;
class SkinMap;

class BodyModel
{
public:
    // A skeleton without joints, no curve sets, a default face record, the
    // belly button unset and an empty bone order.
    explicit BodyModel(BodyModelProject* project = nullptr);
    // A copy of the skeleton and a face record whose rectangle is made from
    // it; no curve sets.
    BodyModel(const Skeleton& skeleton, BodyModelProject* project);
    // Deep copies with the skin map; the first keeps other's project.
    BodyModel(const BodyModel& other);
    BodyModel(const BodyModel& other, BodyModelProject* project);
    // Nothing happens when other is this model; otherwise every owned part
    // is released and the deep copy with skin map is made.
    BodyModel& operator=(const BodyModel& other);
    ~BodyModel();

    // Deep copies of this model in the same project without the skin map;
    // the caller owns the new model.
    BodyModel clone_without_skin_map() const;
    BodyModel* clone_to_new_without_skin_map() const;
    // The deep copy: target's parts are released, then skeleton, curve sets
    // (pointed at target's skeleton), belly button, bone order, project,
    // hands and feet, bulges, the skin map when with_skin_map is true, and the face record
    // are copied. A null model, or source equal to target, warns and
    // changes nothing.
    static void copy(const BodyModel* source, BodyModel* target, bool with_skin_map);
    // Releases the curve sets, hands and feet, face record, skin map and
    // bulges; their pointers become null.
    void clear_ptrs();
    void delete_curve_sets();

    BodyModelProject* inq_project() const { return project; }
    void set_project(BodyModelProject* p) { project = p; }
    Skeleton* inq_skeleton() { return &skeleton; }
    const Skeleton* inq_skeleton() const { return &skeleton; }
    // Null only after clear_ptrs.
    BodyModelFace* inq_face() const { return face; }

    // --- Curve sets and curves ----------------------------------------------------
    // The number of sets the curve table builds: a model holds these or none.
    static constexpr int s_no_table_curve_sets = 5;
    unsigned int inq_no_curve_sets() const { return static_cast<unsigned int>(curve_sets.size()); }
    // True when the model has curve sets and every set's positioner holds a
    // prior (a Gaussian of at least one dimension).
    bool inq_has_curve_stats() const;
    // Null with a warning when index is not below the count.
    BodyCurveSet* inq_curve_set(unsigned int index) const;
    std::vector<BodyCurveSet*> inq_curve_sets() const { return curve_sets; }
    // The own sets put in a new order: new set i is old set order[i]. An
    // order that is not a permutation of the sets warns and changes nothing
    // (false).
    bool reorder_curve_sets(const std::vector<int>& order);
    // The first own set whose sorted bone names equal those of set (which
    // may belong to another model); -1 with a warning when none does.
    int inq_curve_set_index(const BodyCurveSet* set) const;
    // The first set that uses a bone meeting at the joint (or using the
    // bone); null when none does or the index is out of range.
    BodyCurveSet* inq_curve_set_from_vertex(int joint) const;
    BodyCurveSet* inq_curve_set_from_edge(int bone) const;
    // Every curve, set by set.
    std::vector<BodyCurve*> inq_curves() const;
    // The curves of inq_curves() whose bone is in the list.
    std::vector<BodyCurve*> inq_curves(const std::vector<SkeletonEdge*>& bones) const;
    // For each set in turn, the set's curves on the bone (all true) or the
    // curves its polygon is made of (BodyCurveSet::inq_curves_associated),
    // put in front of those found so far: the last set's curves come first.
    // Empty for an unknown bone.
    std::vector<BodyCurve*> inq_curves(unsigned int bone, bool all) const;
    // The first curve on the bone of that name on that side; null when none.
    BodyCurve* inq_curve(const HLXVisionLib::VString& bone_name, bool left_of_bone) const;
    // For each name, its left curve then its right curve; null entries
    // where a curve is missing.
    std::vector<BodyCurve*> inq_curves(const HLXVisionLib::VStringVector& bone_names) const;
    // The skeleton's index of the curve's bone name; -1 when it has none.
    int inq_bone_index(const BodyCurve* curve) const;
    unsigned int inq_max_curves_per_set() const;
    unsigned int inq_max_bones_per_set() const;
    // One contour per curve in inq_curves() order, empty for an invalid
    // curve.
    HLXVisionLib::VContourVec inq_curves_contours() const;

    // --- Outlines and polygons (BodyModel_outlines.cpp) ---------------------------
    // They need the five curve sets: a model with fewer warns as for a set
    // addressed by position and gives empty results.
    //
    // The contours that drive the image warp, with the upper legs joined on
    // to the torso (BodyModelExtraWarpContours::attach_legs_to_torso, by the
    // hips of reference_skeleton, or of the model's own skeleton when null):
    // the left then the right side's list of the left arm, the right arm,
    // the spine, the left leg and the right leg. Bulge records index this
    // list, so its order and counts do not change.
    HLXVisionLib::VContourVec inq_body_contours_for_warp(const Skeleton* reference_skeleton = nullptr) const;
    // The shoulder, chest and pelvis contours of BodyModelExtraWarpContours
    // against the reference person other (the model itself when null).
    HLXVisionLib::VContourVec inq_additional_contours_for_warp(const BodyModel* other) const;
    // The polygon of the first curve set that uses the bone, when force is
    // set, the bone is valid or it is the upper bone of a folded limb; else
    // empty. for_occlusion asks the set's occlusion polygon, which recomputes
    // the set's curve validity with the bone taken as valid.
    HLXVisionLib::VContour inq_bone_polygon(unsigned int bone, bool force, bool for_occlusion) const;
    // inq_bone_polygon(i, force, false) for every bone, in bone order.
    HLXVisionLib::VContourVec inq_bone_polygons(bool force) const;
    // 20 polygons: the bone polygons of bones 2 to 14, the middle-joint
    // polygons of the five sets, the upper torso (hull of the arms' upper
    // curves' starts, the spine curves' starts and the face rectangle's
    // corners 2 and 4) and the lower torso (hull of the legs' upper curves'
    // starts and the spine curves' ends).
    HLXVisionLib::VContourVec inq_body_polygons() const;
    // The body polygons, dilated by a pixel, merged group by group: each
    // polygon absorbs the later ones it overlaps itself, and the union is
    // handed on to the first of them. The result is the group built last; a
    // group that overlaps nothing later is left out of it. A polygon whose
    // edges cross (curves that cross each other after a fit), before the
    // merge and after it, has its crossing loops cut out
    // (s_cut_crossing_loops), so the result is always a simple polygon.
    HLXVisionLib::VContour inq_full_body_polygon() const;
    // Whether two edges of the closed polygon (not neighbours) meet.
    static bool s_edges_cross(const HLXVisionLib::VContour& polygon);
    // Where the first two such edges meet (in the order s_cut_crossing_loops
    // takes them); false, at left alone, when no edges meet.
    static bool s_first_crossing(const HLXVisionLib::VContour& polygon, HLXVisionLib::VPoint2D* at);
    // The polygon with its crossing loops cut out: at the first crossing of
    // two edges the ring splits into two loops through the crossing point,
    // the one of larger area is kept, until no edges cross. Repeated points
    // in a row count once. Fewer than three points left give an empty
    // contour.
    static HLXVisionLib::VContour s_cut_crossing_loops(const HLXVisionLib::VContour& polygon);
    // Whether the bone polygons of bones a and b overlap by more than
    // min_proportion of either's area with at least min_points contour
    // points of one bone's curve inside the other's polygon. Prints one
    // diagnostic line to standard output. A bone index out of range warns
    // and gives false.
    bool inq_bone_polygons_overlap(int a, int b, int min_points, double min_proportion) const;

    // Replaces the curve sets by the five that the curve table builds on the
    // skeleton; with stats, compute_curve_stats(stats) follows. A skeleton
    // other than the standard one warns, keeps the old sets and gives false.
    bool init_curve_sets(BodyCurveSetComputeStats* stats = nullptr);
    // Points every curve at the skeleton's bone of its bone name (null when
    // the skeleton has none).
    void update_edge_pointers();
    void set_skeleton(const Skeleton& s);
    void update_curve_sets();
    void update_curves_from_splines();
    void incorporate_curve_constraints();

    // --- Curve statistics ------------------------------------------------------------
    // Each set's prior, given to the set's positioner, whose original then
    // becomes a copy of it: the statistics' Gaussian for this skeleton and
    // set when stats is given and initialised, otherwise (and when the
    // statistics give a Gaussian that does not span the set) a Gaussian of
    // unit mean and unit variance over the set's spline positions.
    void compute_curve_stats(BodyCurveSetComputeStats* stats = nullptr);
    // compute_curve_stats with the female statistics for a woman (the face
    // record's flag) and the male ones otherwise, then
    // update_after_init_curve_stats(from_splines).
    void init_curve_stats(bool from_splines, BodyCurveSetComputeStats* male, BodyCurveSetComputeStats* female);
    // Each positioner's steps after a new prior: with from_splines the
    // curves' tables and means come from their splines; then the
    // constraints are rebuilt and the curves laid out.
    void update_after_init_curve_stats(bool from_splines);
    // update_after_init_curve_stats(true) after a read: the positioners take
    // their means and constraints from the curves read, and the curves keep
    // the splines, constrained points and knot tables they were read with,
    // so that reading and writing a person again gives the bytes it was
    // read from.
    void update_after_read_curve_stats();
    // Each set's original Gaussian in its stream form.
    void write_curve_stats_to_stream(ZWStream& stream) const;
    // One Gaussian per set, each of its set's dimension or empty (a set
    // stored before it had statistics keeps none); then, when every set has
    // statistics, update_after_read_curve_stats(). A Gaussian that cannot be
    // read or does not fit warns, leaves the stream failed and every
    // positioner as it was (false).
    bool read_curve_stats_from_stream(ZRStream& stream);
    // The stored Gaussians of sets read: false (with a warning naming
    // reader) when one is neither empty nor of its set's dimension and
    // finite; otherwise each non-empty one becomes its set's prior.
    static bool s_take_stored_curve_stats(const std::vector<BodyCurveSet*>& sets,
                                          const std::vector<HLXVisionLib::VProbModelMVarGauss>& read,
                                          const char* reader);

    // --- Parts of the person -----------------------------------------------------
    // The positions of "forehead" and "chin".
    HLXVisionLib::VPoint2DVec inq_face_points() const;
    void set_face_feature_points(const HLXVisionLib::VPoint2DVec& points);
    // Stores x and y; the set flag is the second argument, not the point's.
    void set_belly_button(const HLXVisionLib::VPoint2D& point, bool set);
    const HLXVisionLib::VPoint2D& inq_belly_button() const { return belly_button; }
    HLXVisionLib::VPriority inq_bone_priorities() const { return bone_priorities; }
    void set_bone_priorities(const HLXVisionLib::VPriority& priorities) { bone_priorities = priorities; }
    // The identity order over the skeleton's bones.
    void init_bone_priorities();
    // Created empty on first call.
    HandsFeet* inq_hands_feet();
    Bulges* inq_bulges();
    SkinMap* inq_skin_map();
    bool inq_has_hands_feet() const { return hands_feet != nullptr; }
    bool inq_has_bulges() const { return bulges != nullptr; }
    bool inq_has_skin_map() const { return skin_map != nullptr; }
    // A deep copy of map replaces the own skin map (null removes it).
    void set_skin_map(const SkinMap* map);
    PhotometricParameters* inq_photometric_parameters() { return &photometric_parameters; }

    // --- Stored forms ------------------------------------------------------------------
    void write_to_stream(ZWStream& stream) const;
    // On a refused record the stream is left failed. The model has the
    // table's sets after a read, whatever number of them the record held;
    // that number goes to *stored_curve_sets when given (0 on a refusal).
    bool read_from_stream(ZRStream& stream, int* stored_curve_sets = nullptr);
    bool write_binary(HLXVisionLib::VFile& file) const;
    // With from_splines the curves' tables come from their splines.
    bool read_binary(HLXVisionLib::VFile& file, bool from_splines);
    // The same with priors from stats (the first statistics are not used):
    // with stats, the new sets take their priors from it before the curves
    // are read, and when it is initialised every set is laid out from its
    // prior afterwards.
    bool read_binary(HLXVisionLib::VFile& file, BodyCurveSetComputeStats* unused, BodyCurveSetComputeStats* stats,
                     bool from_splines);
    HLXVisionLib::VXmlNode write_to_xml(HLXVisionLib::VXmlDoc& doc) const;
    // Given the "body_model" element. Without "belly_button" the belly button
    // stays; without "body_model_face" the face rectangle is made from the
    // skeleton read; stored bulges and hands and feet replace the model's.
    bool read_from_xml(const HLXVisionLib::VXmlNode& node, bool from_splines);
    // The same with priors from stats (the first statistics are not used):
    // with stats, the new sets take their priors from it before the curves
    // are read, and when it is initialised the curves' constraints are
    // taken into the sets afterwards.
    bool read_from_xml(const HLXVisionLib::VXmlNode& node, BodyCurveSetComputeStats* unused,
                       BodyCurveSetComputeStats* stats, bool from_splines);
    // Reads a single-model file (BodyModelStreamRead, magic checked) into a
    // scratch copy of this model, which this model becomes when the file was
    // read whole and held a model. A missing or unreadable file, a reader
    // result other than 0 or a file without a model warns and gives false,
    // the model unchanged.
    bool read(const ZFileLocation& location);

    // The skeleton has the standard joints and bones, in order, each bone
    // between its standard joints.
    static bool inq_is_standard_skeleton(const Skeleton& s);

private:
    // The five sets are there; otherwise the model's warning for a missing
    // set.
    bool inq_has_all_curve_sets() const;
    using Sets = std::vector<BodyCurveSet*>;
    static void delete_sets(Sets& sets);
    // Five new sets from the curve table, built on this model's skeleton and
    // owned by the caller; empty for a skeleton other than the standard one.
    Sets build_table_sets();
    // The sets become this model's (the old ones are released) and every
    // curve is pointed at this skeleton.
    void take_sets(Sets& sets);
    // The stored skeleton becomes scratch's, with the table's sets on it;
    // false with a warning for a skeleton other than the standard one.
    static bool adopt_read_skeleton(BodyModel& scratch, Skeleton& read, const char* reader);
    static bool set_count_fits(int n, const char* reader);
    // The skeleton and sets of a scratch model read become this model's.
    void take_read(BodyModel& scratch);
    // Empty, or each bone index exactly once.
    bool bone_order_fits(const HLXVisionLib::VPriority& order) const;

    BodyModelProject* project = nullptr;
    Skeleton skeleton;
    Sets curve_sets;
    BodyModelFace* face = nullptr;
    HLXVisionLib::VPoint2D belly_button;
    HLXVisionLib::VPriority bone_priorities;
    HandsFeet* hands_feet = nullptr;
    SkinMap* skin_map = nullptr;
    PhotometricParameters photometric_parameters;
    Bulges* bulges = nullptr;
};

}  // namespace BodySculpting
