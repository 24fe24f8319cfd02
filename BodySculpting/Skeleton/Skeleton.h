// Skeleton: one person's skeleton, a planar graph of named joints
// (SkeletonVertex) and named bones (SkeletonEdge) that the skeleton owns,
// with its scale estimate. Every other part of the body model finds joints
// and bones by these names (the first match in list order); the standard
// skeleton's sixteen joints and fifteen bones and their orders come from
// SkeletonInitialiser.
//
// Skeletons are copied with the copy constructor (joints, then bones
// between the copied joints, then the scale estimate), never cloned.
// Lookups that the callers must not get wrong by name (copying positions
// between skeletons, the face square, the body length) warn and change
// nothing when a joint or bone is missing. One thread at a time.
#pragma once

#include "BodySculpting/Skeleton/SkeletonEdge.h"
#include "BodySculpting/Skeleton/SkeletonScaleEstimate.h"
#include "BodySculpting/Skeleton/SkeletonVertex.h"
#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Base/VString.h"
#include "HLXVisionLib/Base/VStringVector.h"
#include "HLXVisionLib/Geometry/VPoint2D.h"
#include "HLXVisionLib/Geometry/VPoint2DVec.h"
#include "HLXVisionLib/Geometry/VRect.h"
#include "HLXVisionLib/Graphs/VGraph2D.h"

#include <vector>

class ZRStream;
class ZWStream;

namespace HLXVisionLib {
class VFile;
class VTransform2DSim;
class VXmlDoc;
class VXmlNode;
}  // namespace HLXVisionLib

namespace BodySculpting {

class BodyModelFace;

class Skeleton : public HLXVisionLib::VGraph2D
{
public:
    // No joints, no bones, an empty scale estimate.
    Skeleton();
    Skeleton(const Skeleton& other);
    Skeleton(Skeleton&& other) noexcept;
    // Deletes this skeleton's joints and bones first; self-assignment
    // changes nothing.
    Skeleton& operator=(const Skeleton& other);
    Skeleton& operator=(Skeleton&& other) noexcept;
    ~Skeleton() override;

    // --- Building ---------------------------------------------------------
    // Appends a copy of v (the caller keeps v).
    bool add_vertex(const SkeletonVertex* v);
    bool add_vertex(const HLXVisionLib::VString& name, const HLXVisionLib::VPoint2D& position, bool moveable);
    // At (0, 0), not set, so not pinned.
    bool add_vertex(const HLXVisionLib::VString& name, bool moveable);
    // A bone between the first joints of those names, registered with the
    // from joint and then the to joint. Warns and adds nothing (false) when
    // both names find one joint or either finds none.
    bool add_edge(const HLXVisionLib::VString& name, const HLXVisionLib::VString& from,
                  const HLXVisionLib::VString& to);
    // A bone named like e, with its valid flag, between this skeleton's
    // joints at the indices of e's joints (used when copying). A bone
    // without joints or with indices beyond this skeleton's warns (false).
    bool add_edge(const SkeletonEdge* e);

    // --- Lookup -----------------------------------------------------------
    // Out of range: the graph's warning and null.
    SkeletonVertex* inq_vertex(unsigned int i) const;
    SkeletonEdge* inq_edge(unsigned int i) const;
    // The first of that name, or null without a warning.
    SkeletonVertex* inq_vertex(const HLXVisionLib::VString& name) const;
    SkeletonEdge* inq_edge(const HLXVisionLib::VString& name) const;
    // Index of the first bone of that name, or -1.
    int inq_edge_index(const HLXVisionLib::VString& name) const;
    int inq_edge_index(const HLXVisionLib::VString& name);
    std::vector<SkeletonVertex*> inq_vertices() const;
    std::vector<SkeletonEdge*> inq_edges() const;
    // Names of the bones whose from or to joint has that name, in bone
    // order.
    std::vector<HLXVisionLib::VString> inq_edge_names(const HLXVisionLib::VString& joint_name) const;

    // --- Positions --------------------------------------------------------
    // (0, 0) not set when there is no such joint (an index out of range
    // also warns).
    HLXVisionLib::VPoint2D inq_vertex_position(int i) const;
    HLXVisionLib::VPoint2D inq_vertex_position(const HLXVisionLib::VString& name) const;
    // False when the joint does not exist. The pinned forms also pin it.
    bool set_vertex_position(int i, const HLXVisionLib::VPoint2D& p);
    bool set_vertex_position(const HLXVisionLib::VString& name, const HLXVisionLib::VPoint2D& p);
    bool set_vertex_position_pinned(int i, const HLXVisionLib::VPoint2D& p);
    bool set_vertex_position_pinned(const HLXVisionLib::VString& name, const HLXVisionLib::VPoint2D& p);
    // Nothing happens out of range.
    void set_vertex_pinned_flag(int i, bool flag);
    void set_vertex_pinned_flag_all(bool flag);
    HLXVisionLib::VPoint2DVec inq_vertex_position_vector() const;
    // The joints none of whose bones is named in the list, in joint order.
    HLXVisionLib::VPoint2DVec
    inq_vertex_position_vector_not_attached(const HLXVisionLib::VStringVector& bone_names) const;
    // 2 x n: row 0 the x values, row 1 the y values; empty without joints.
    HLXVisionLib::VArray inq_vertex_position_array() const;
    // 2n x 1: x0, y0, x1, y1, ...
    HLXVisionLib::VArray inq_vertex_position_xy_vector() const;
    // A row or column of exactly 2n values; anything else warns and
    // changes nothing. Every joint's set flag becomes true.
    void set_vertex_position_xy_vector(const HLXVisionLib::VArray& a);
    // Writes the joints (which the skeleton does not hold by value, hence
    // const); a count other than the joint count warns and changes nothing.
    void set_vertex_position_vector(const HLXVisionLib::VPoint2DVec& points) const;
    void set_vertex_position_vector(const std::vector<HLXVisionLib::VPoint2D>& points) const;
    // The named joint takes the position of the joint of that name in
    // other; a name missing in either warns and changes nothing.
    void copy_vertex_position(const Skeleton& other, const HLXVisionLib::VString& name);
    // For each name, this skeleton's bone of that name takes the joint
    // positions of other's bone of that name; a missing bone warns and is
    // skipped.
    void copy_bone_positions(const Skeleton& other, const HLXVisionLib::VStringVector& bone_names);
    // 1 x n: 1 for a pinned joint, else 0.
    HLXVisionLib::VArray inq_pinned_array() const;

    // --- Bone validity ----------------------------------------------------
    void set_all_edges_valid();
    // "Edge %d, valid %d\n" per bone on standard output.
    void print_bone_validity() const;

    // --- Geometry ---------------------------------------------------------
    // Per bone, to joint minus from joint.
    HLXVisionLib::VPoint2DVec inq_edge_vectors() const;
    // Rebuilds every joint from one vector per bone by a breadth-first walk
    // from joint 0, then moves the whole so that the anchor joint stays
    // where it was. A list of the wrong length or an anchor out of range
    // warns and changes nothing.
    void set_edge_vectors(const HLXVisionLib::VPoint2DVec& vectors, unsigned int anchor);
    void rescale(double s);
    void transform(const HLXVisionLib::VTransform2DSim& sim);
    void translate(const HLXVisionLib::VPoint2D& p);
    // Mirrors about x = width / 2 and keeps the person's left and right:
    // joints and bones take their mirror partners' places and names. Only
    // for the standard skeleton's counts; other skeletons warn and stay.
    void flip_x(double width);
    // The axis-aligned box of the set positions of the head and torso
    // joints and of the limbs whose bones are valid (all limbs when all is
    // true). Needs the standard skeleton; other skeletons warn and give an
    // all-zero rectangle.
    HLXVisionLib::VRect inq_bounds(bool all) const;
    // A copy with joint i at (1 - w) this + w other, w clamped to [0, 1].
    // An other with fewer joints warns and gives the plain copy.
    Skeleton inq_weighted_skeleton(const Skeleton& other, double w) const;
    // The face square: side the forehead-chin distance, centred between
    // them, turned so that down runs from forehead to chin. Without joints
    // 0 and 1 it warns and gives an all-zero rectangle.
    HLXVisionLib::VRect inq_face_rect() const;
    // The inverse: forehead and chin to the middles of the top and bottom
    // edges of the face record's rectangle (the similarity fitted from the
    // unit square onto it). Pinned flags stay as they are. Without joints 0
    // and 1 it warns and changes nothing.
    void set_vertex_positions_from_face(const BodyModelFace& face);

    // --- Bone lengths -----------------------------------------------------
    // n x 1: the length of a valid bone, 0 for an invalid one.
    HLXVisionLib::VArray inq_bone_length_array() const;
    // The largest length over all bones; 0 without bones.
    double inq_max_bone_length() const;
    // The length of the last valid bone divided by the number of valid
    // bones (the matcher's normaliser; not their mean). 0/0 without a
    // valid bone.
    double inq_average_bone_length() const;

    // --- Scale estimate ---------------------------------------------------
    // Refits when refit is true or the stored estimate is empty.
    SkeletonScaleEstimate& inq_scale_estimate(bool refit);
    // Fits; stores the whole result when the stored estimate is empty,
    // else replaces only the foreshortening of bone i (an i beyond the
    // stored foreshortening warns and replaces nothing).
    SkeletonScaleEstimate& udpate_scale_estimate(unsigned int i);

    // --- Distances to a skeleton of the same joint order ------------------
    // n x 1 squared distances; an other with fewer joints warns and gives
    // an empty array (as do the two queries below).
    HLXVisionLib::VArray inq_vertex_dist(const Skeleton& other) const;
    // Maps the points in place by the similarity that fits the image
    // rectangle of that size into the unit square by its longer side, and
    // returns it.
    static HLXVisionLib::VTransform2DSim normalise_point_vector(HLXVisionLib::VPoint2DVec& points, double width,
                                                                double height);
    HLXVisionLib::VArray inq_normalised_vertex_dist(const Skeleton& other, double width, double height) const;
    // Distances times 170 over this skeleton's body length (forehead to
    // left ankle along the body); a missing joint, or a body of length 0,
    // warns and gives an empty array.
    HLXVisionLib::VArray inq_body_length_normalised_vertex_dist(const Skeleton& other) const;

    // --- Encodings --------------------------------------------------------
    // Joint count and joints, bone count and per bone the from and to joint
    // names and the bone record, then the scale estimate.
    void write_to_stream(ZWStream& stream) const;
    // Replaces the skeleton by the one read. A record cut short or a bone
    // naming a joint that was not read leaves the stream failed and the
    // skeleton empty.
    void read_from_stream(ZRStream& stream);
    bool write_binary(HLXVisionLib::VFile& file) const;
    // As read_from_stream; false on failure.
    bool read_binary(HLXVisionLib::VFile& file);
    // Element "skeleton" with "skeleton_vertices", "skeleton_edges" and
    // "SkeletonScaleEstimate".
    HLXVisionLib::VXmlNode write_to_xml(HLXVisionLib::VXmlDoc& doc) const;
    // Given the "skeleton" element. Without a stored estimate the skeleton
    // read is fitted. False, with the skeleton empty, when a joint or bone
    // cannot be read or a bone names a joint that was not read.
    bool read_from_xml(const HLXVisionLib::VXmlNode& node);

    SkeletonScaleEstimate scale_estimate;

private:
    void copy_from(const Skeleton& other);
    void swap_with(Skeleton& other) noexcept;
    // Appends a bone between two of this skeleton's joints and registers it
    // with both.
    void attach_edge(SkeletonEdge* e);
    int vertex_index(const HLXVisionLib::VString& name) const;
};

}  // namespace BodySculpting
