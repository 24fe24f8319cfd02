// BodyModels: the ordered persons of one photograph. Person i is the i-th
// entry everywhere in the body engine (global bone index person x 15 +
// bone). The collection owns its persons: clear, assignment, the readers,
// the deletions and destruction release them, and a person pointer is in at
// most one collection. The project pointer is not owned and may be null.
//
// Gathering queries walk the persons in index order and, within a person,
// its own order; the pointers they give are the persons' own.
//
// Stored forms: the stream (int32 person count, then each person's core
// stream), the curve-statistics stream (each curve set's original prior, no
// count), the legacy binary file (int32 count, then each person's vision
// file) and XML (element "body_models", property "no_body_models", one
// "body_model" child per person). A reader builds the persons read apart
// and hands them over only when every one of them is read: a person that
// cannot be read, or a count beyond the bytes left, warns, gives false and
// leaves the collection as it was. A count of zero or below reads no persons
// and empties the collection.
//
// Used by one thread at a time.
#pragma once

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Geometry/VContourVec.h"
#include "HLXVisionLib/Geometry/VPoint2DVec.h"
#include "HLXVisionLib/Geometry/VRect.h"

#include <memory>
#include <vector>

class ZRStream;
class ZWStream;

namespace HLXVisionLib {
class VFile;
class VXmlDoc;
class VXmlNode;
}  // namespace HLXVisionLib

namespace BodySculpting {

class BodyCurve;
class BodyCurveEstimator;
class BodyCurveSet;
class BodyCurveSetComputeStats;
class BodyModel;
class BodyModelProject;
class Bulges;
class ImageData;
class Skeleton;
class SkeletonEdge;
class SkeletonVertex;
class SkinMapEstimatorTF;

class BodyModels
{
public:
    explicit BodyModels(BodyModelProject* project = nullptr);
    // The given project, then read_from_xml(node, from_splines).
    BodyModels(const HLXVisionLib::VXmlNode& node, BodyModelProject* project, bool from_splines);
    // Deep copies of every person in order; the first keeps other's project.
    BodyModels(const BodyModels& other);
    BodyModels(const BodyModels& other, BodyModelProject* project);
    // Nothing changes, not even the project, when both lists hold the same
    // persons in the same order (itself, or both empty); otherwise the held
    // persons are released, the source's deep-copied, and the project
    // becomes the source's.
    BodyModels& operator=(const BodyModels& other);
    ~BodyModels();

    // A new collection in the same project holding each person's copy
    // without skin map; the caller owns it.
    BodyModels* clone_to_new_without_skin_map() const;
    // Releases every person; the project stays.
    void clear();

    BodyModelProject* inq_project() const { return project; }
    void set_project(BodyModelProject* p) { project = p; }

    // --- Persons ------------------------------------------------------------------------
    unsigned int inq_no_body_models() const { return static_cast<unsigned int>(persons.size()); }
    // Null with the warning "BodyModels::inq -- index out of range\n" when
    // index is not below the count.
    BodyModel* operator[](unsigned int index);
    const BodyModel* operator[](unsigned int index) const;
    BodyModel* inq_body_model(unsigned int index);
    const BodyModel* inq_body_model(unsigned int index) const;
    // Takes ownership; the person is not changed.
    void push_back(BodyModel* person);
    void delete_last_model();
    // Nothing happens when index is not below the count.
    void delete_body_model(int index);

    // --- Gathering queries ----------------------------------------------------------
    std::vector<Skeleton*> inq_skeletons();
    std::vector<SkeletonEdge*> inq_skeleton_bones();
    std::vector<SkeletonVertex*> inq_skeleton_vertices();
    // Forehead then chin of each person.
    HLXVisionLib::VPoint2DVec inq_face_points() const;
    // Each face rectangle with width and height times factor, centre and
    // angle kept.
    std::vector<HLXVisionLib::VRect> inq_face_boxes(double factor) const;
    std::vector<BodyCurveSet*> inq_curve_sets() const;
    // The set of that index of each person that has one.
    std::vector<BodyCurveSet*> inq_curve_sets(int index) const;
    std::vector<BodyCurve*> inq_curves() const;
    HLXVisionLib::VContourVec inq_curves_contours() const;
    // For each person bones 0 to 14 (polygon k is person k / 15, bone
    // k % 15), each its person's bone polygon without forcing.
    HLXVisionLib::VContourVec inq_bone_polygons() const;
    std::vector<HLXVisionLib::VContourVec> inq_body_polygons() const;
    // For each person its warp contours by the hips of the same person of
    // reference, then its shoulder, chest and pelvis contours judged on that
    // person. A null reference, or one with fewer persons, warns and gives
    // no contours.
    HLXVisionLib::VContourVec inq_body_contours_for_warp(const BodyModels* reference) const;
    // Each person's bulges, created empty where absent.
    std::vector<Bulges*> inq_bulges();
    std::vector<Bulges> inq_bulges_copy();
    std::vector<std::vector<HLXVisionLib::VArray>> inq_bulges_warp_proportions();

    // --- Lookups ----------------------------------------------------------------------
    // The person holding the set (pointer identity); -1 with a warning.
    int inq_body_model_index(const BodyCurveSet* set) const;
    // The set's place among its person's sets; -1 with a warning.
    int inq_curve_set_index(const BodyCurveSet* set) const;
    // The set holding the curve; null with a warning.
    BodyCurveSet* inq_curve_set(const BodyCurve* curve) const;
    // Person x 15 + bone of the bone of curve index of inq_curves(); -1 for
    // an index outside the list (with a warning) or a bone of no skeleton.
    int inq_bone_index(int curve_index) const;

    // --- Whole-collection queries and steps -------------------------------------
    unsigned int inq_no_constraints() const;
    // 0 when there are no bones.
    double inq_longest_bone_length() const;
    // True when every person has curve sets (and for no persons).
    bool inq_curves_initialised() const;
    void incorporate_curve_constraints();
    // Every set's knot tables from its splines.
    void reparameterise();
    // Needs one entry per person; otherwise warns and changes nothing
    // (false).
    bool set_bulges(std::vector<Bulges> bulges);
    bool set_bulges_warp_proportions(const std::vector<std::vector<HLXVisionLib::VArray>>& proportions);
    // Appends a mirrored copy (with width 800) of every person held when
    // the call starts, in the same order.
    void add_flipped();
    // The curve table's sets for every person that has none; persons with
    // sets are left as they are. The priors come from the project's
    // statistics (as the form below; none without a project). With an
    // estimator each new set is then fitted to the image and its curves'
    // validity renewed.
    void init_curve_sets(const BodyCurveEstimator* estimator = nullptr);
    // The same with each new person's priors from the female statistics for
    // a woman and the male ones otherwise (BodyModel::init_curve_sets with
    // them); when those are initialised, each new set is laid out from its
    // prior before the estimator fits it.
    void init_curve_sets(const BodyCurveEstimator* estimator, BodyCurveSetComputeStats* male,
                         BodyCurveSetComputeStats* female);
    // Each person's prior from the project's statistics (as the form
    // below); without a project warns and does nothing.
    void compute_curve_stats();
    // Each person's prior from the female statistics for a woman and the
    // male ones otherwise (either may be null: the unit prior).
    void compute_curve_stats(BodyCurveSetComputeStats* male, BodyCurveSetComputeStats* female);

    // --- Steps on the project's photograph -----------------------------------------
    // They need a project with an original image; without one they warn and
    // do nothing (false). Each skips the persons without curve sets and
    // those that already have the result, and works on a copy of the person
    // rescaled to the image for vision.
    //
    // Whether a valid bone's polygon that reaches into the photograph
    // overlaps the polygon of another bone: for each bone polygon, the first
    // other one it overlaps decides.
    bool inq_occlusions_exist() const;
    // The hands and feet of each person whose record is not initialised.
    bool calculate_hand_and_feet_contours();
    // The colour-model skin probability, resized to the photograph, of each
    // person whose skin map holds none.
    bool calculate_skin_map_gauss();
    // The same from the skin network, over the whole image (image_only) or
    // over the person's region. A null estimator warns (false).
    bool calculate_skin_map(const std::unique_ptr<SkinMapEstimatorTF>& estimator, bool image_only);
    // Set k of this collection takes the current prior of set k of source
    // (a source set without a prior leaves set k as it is). Collections of
    // different set layouts warn and change nothing (false).
    bool copy_curve_stats(const BodyModels* source);

    // --- Stored forms ---------------------------------------------------------------
    void write_to_stream(ZWStream& stream) const;
    // A refused record also leaves the stream failed. With stored_curve_sets
    // the number of curve sets each person's record held, in person order.
    bool read_from_stream(ZRStream& stream, std::vector<int>* stored_curve_sets = nullptr);
    void write_curve_stats_to_stream(ZWStream& stream) const;
    // One Gaussian per curve set of the persons held, each of its set's
    // dimension or empty (the set keeps no statistics); then the steps after
    // a new prior of every person whose sets all have statistics. A Gaussian
    // that cannot be read or does not fit warns, leaves the stream failed
    // and every positioner as it was (false). With stored_curve_sets (one
    // count per person, as read_from_stream gives them) the persons stored
    // without curve sets are passed over: they had no statistics to write,
    // and keep none.
    bool read_curve_stats_from_stream(ZRStream& stream, const std::vector<int>* stored_curve_sets = nullptr);
    bool write_binary(HLXVisionLib::VFile& file) const;
    // At most max_persons persons are read (the project passes 1000000).
    bool read_binary(HLXVisionLib::VFile& file, bool from_splines, int max_persons);
    // The same with each person's priors from stats (BodyModel::read_binary
    // with both; the first is not used).
    bool read_binary(HLXVisionLib::VFile& file, BodyCurveSetComputeStats* unused, BodyCurveSetComputeStats* stats,
                     bool from_splines, int max_persons);
    HLXVisionLib::VXmlNode write_to_xml(HLXVisionLib::VXmlDoc& doc) const;
    // Given "body_models", its children are the persons; given another
    // element, that element and its following siblings are.
    bool read_from_xml(const HLXVisionLib::VXmlNode& node, bool from_splines);
    // The same with each person's priors from stats (BodyModel::read_from_xml
    // with both; the first is not used).
    bool read_from_xml(const HLXVisionLib::VXmlNode& node, BodyCurveSetComputeStats* unused,
                       BodyCurveSetComputeStats* stats, bool from_splines);

private:
    using Persons = std::vector<BodyModel*>;
    // The project's image data when it has an original image; otherwise a
    // warning naming the step, and null.
    const ImageData* inq_photograph(const char* step) const;
    static void release(Persons& list);
    void copy_from(const BodyModels& other);
    // The persons read become this collection's, their curves' frames
    // computed.
    void take_read(Persons& read);

    BodyModelProject* project = nullptr;
    Persons persons;
};

}  // namespace BodySculpting
