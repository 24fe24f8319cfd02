// KYBodySliderBase: a node of the tree of named body-shape sliders. Each
// node moves the warped person's shape vector (the flat vector of
// BodyModelVectoriser) along a direction of its own, by an amount set by
// its value, a position in [0, 1] whose centre 0.5 changes nothing. The
// node owns its children; destroying a node destroys its subtree.
//
// The stored form, which the project keeps as its shape-slider object, is
// one record per node, children nested inside their parent's record. All
// numbers are big-endian core stream encodings:
//
//   int32    kind (SliderKind)
//   VArray   element_mask
//   VArray   origin_vector
//   int32    depth
//   VString  name
//   float32  offset           (the double rounded to single precision)
//   float32  slider_value     (likewise)
//   VArray   opacity_mask
//   int32    disabled         (the flag truncated: 0.5 is stored as 0; any
//                              non-zero value reads back as 1.0)
//   ...      the kind's own fields (none for the root; see each kind)
//   int32    child count
//   records  the children, each starting with its own kind
//
// VArray elements are stored as float32 too, so a tree survives a save and
// reload only to single precision. Every empty array is written as a new
// VArray writes itself (dimensions 0, 1, 1, 1, 1).
//
// The reader trusts nothing: an unknown kind (which has no length to skip),
// a count beyond the bytes the stream is known to hold or beyond
// max_children, records nested deeper than max_nesting, a compound slider
// of other than two to four components or a stored number that is not
// finite fail the stream, and new_sliders_from_stream returns null: never a
// partial tree.
#pragma once

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Base/VString.h"
#include "HLXVisionLib/Base/VStringVector.h"

#include <cstdint>
#include <memory>
#include <vector>

class KYBodySliderControlBase;
class ZRStream;
class ZWStream;

// The code at the head of each stored record.
enum SliderKind : int32_t {
    SLIDER_KIND_ROOT = 0,
    SLIDER_KIND_CURVE = 1,
    SLIDER_KIND_SKELETON = 2,
    SLIDER_KIND_COMPOUND = 3
};

class KYBodySliderBase
{
public:
    // Records nested deeper than this (a compound's components count as one
    // level below it) fail the read; the named set is three deep.
    static constexpr int max_nesting = 16;
    // The most children (or compound components) one record may hold.
    static constexpr int max_children = 1024;
    // The fewest bytes a complete record can take (kind, three empty arrays,
    // depth, an empty name, two floats, the flag and a child count); a count
    // of records needs that many bytes each.
    static constexpr int min_record_nbytes = 97;

    // Made by name: no parent, depth 0, offset 0.0, value 0.5, enabled,
    // empty masks and origin.
    KYBodySliderBase(const HLXVisionLib::VString& name, KYBodySliderControlBase* control);
    // Made for reading: only the parent and the control are set, the reader
    // fills the rest.
    KYBodySliderBase(KYBodySliderBase* parent, KYBodySliderControlBase* control);
    KYBodySliderBase(const KYBodySliderBase&) = delete;
    KYBodySliderBase& operator=(const KYBodySliderBase&) = delete;
    virtual ~KYBodySliderBase();

    // --- The kind's operations -------------------------------------------------
    virtual SliderKind inq_kind() const = 0;
    // The two-argument form with an empty second vector.
    virtual void update_slider_from_shape_vector(const HLXVisionLib::VArray& shape);
    // Sets the node's value (and its descendants') from a shape vector; a
    // non-empty mask marks the elements that changed.
    virtual void update_slider_from_shape_vector(const HLXVisionLib::VArray& shape,
                                                 const HLXVisionLib::VArray& mask) = 0;
    // The shape vector moved by this node at value; the kinds also record
    // the value (without telling the control).
    virtual HLXVisionLib::VArray update_shape_vector_from_slider(const HLXVisionLib::VArray& shape, double value) = 0;
    // Widget position to unit vectors without the offset; 0.0 here.
    virtual double slider_value_to_unit_vectors(double value) const;
    // Target minus origin for the kinds that have a target; empty here.
    virtual HLXVisionLib::VArray inq_direction_vector() const;
    // Shortens the node's reach by a factor.
    virtual void moderate(double factor) = 0;
    // Does nothing here.
    virtual void reset_slider();
    // The base fields of the record; the kinds add theirs and the children.
    virtual void write_to_stream(ZWStream& stream) const;
    // The record after its kind (which the factory has read).
    virtual void read_from_stream(ZRStream& stream) = 0;

    // The move of update_shape_vector_from_slider evaluated without writing
    // any member, so that several threads may evaluate one tree at once.
    virtual HLXVisionLib::VArray inq_shape_vector_at(const HLXVisionLib::VArray& shape, double value) const = 0;
    // The value update_slider_from_shape_vector(shape) would give this node
    // (its own, not its descendants'), writing nothing.
    virtual double inq_slider_value_from_shape_vector(const HLXVisionLib::VArray& shape) const = 0;

    // --- Tree ---------------------------------------------------------------------
    // Ignores null; appends child, sets its parent to this node and its depth
    // to this node's depth + 1 (and its own children's below it); returns
    // child. The node owns it from then on.
    KYBodySliderBase* add_child(KYBodySliderBase* child);
    std::vector<KYBodySliderBase*> inq_children() const { return children; }
    // Every node below this one in depth-first pre-order, this one left out.
    std::vector<KYBodySliderBase*> inq_descendants() const;
    // This node when the name matches, else the first match in pre-order;
    // null when none.
    KYBodySliderBase* inq_slider(const HLXVisionLib::VString& slider_name) const;
    // The descendants' names and values in pre-order.
    HLXVisionLib::VStringVector inq_numerical_slider_names() const;
    std::vector<double> inq_slider_values() const;

    // --- Value ------------------------------------------------------------------
    double inq_slider_value() const { return slider_value; }
    // Tells the control (when there is one) before the value changes.
    void set_slider_value(double value);

    // --- Offsets and masks ---------------------------------------------------------
    // 1 x (n + 1): this node's offset, then its n descendants' in pre-order.
    HLXVisionLib::VArray inq_offset_vector() const;
    // Takes element i for node i (this node first, then the descendants in
    // pre-order) when mask is empty or overlaps the node's element mask. A
    // vector of another size than n + 1 warns and changes nothing.
    void set_offset_vector(const HLXVisionLib::VArray& offsets, const HLXVisionLib::VArray& mask);
    // Offset 0 for this node and each descendant when mask is empty, the
    // node's element mask is empty, or the two overlap.
    void reset_offset_vector(const HLXVisionLib::VArray& mask);
    // element_mask times inq_direction_vector, element by element.
    HLXVisionLib::VArray inq_measurement_vector() const;

    // --- Stored form -------------------------------------------------------------
    // The child count and the children's records.
    void write_children(ZWStream& stream) const;
    // Deletes the present children, then reads the count and each child.
    void read_children(ZRStream& stream);
    // Reads one record (kind first) into a new node with the given parent and
    // no control; the caller owns it. Null, with the stream failed, when the
    // record is refused or the stream fails.
    static KYBodySliderBase* new_sliders_from_stream(ZRStream& stream, KYBodySliderBase* parent);

    // The project's shape-slider object. write_slider_tree writes the root's
    // record, or nothing for a null root (the object of a shape mode without
    // a tree). read_slider_tree gives null with the stream still good when
    // the stream holds no bytes (that empty object), null with the stream
    // failed when the record is refused, else the tree read.
    static void write_slider_tree(ZWStream& stream, const KYBodySliderBase* root);
    static std::unique_ptr<KYBodySliderBase> read_slider_tree(ZRStream& stream);

    // --- Members, in the order of the stored record ---------------------------------
    KYBodySliderControlBase* control = nullptr;  // not owned; null when read
    KYBodySliderBase* parent = nullptr;          // not owned
    std::vector<KYBodySliderBase*> children;     // owned, in insertion order
    HLXVisionLib::VArray element_mask;           // 0/1 over the shape vector
    HLXVisionLib::VArray origin_vector;
    int depth = 0;
    HLXVisionLib::VString name;
    double offset = 0.0;
    double slider_value = 0.5;
    HLXVisionLib::VArray opacity_mask;
    double disabled_flag = 0.0;  // 0.0 or 1.0

protected:
    // A record read as a child or component of this node is nested one
    // level deeper.
    static KYBodySliderBase* new_sliders_from_stream(ZRStream& stream, KYBodySliderBase* parent, int nesting);
    // The nesting level this node was read at.
    int read_nesting = 0;

    // Shared by the kinds' records. Reading fails the stream on a value or
    // an element that is not finite.
    static void write_float(ZWStream& stream, double value);
    // An empty array is always written in the form of a new VArray, whatever
    // its dimensions, so that a tree read back writes the same bytes.
    static void write_array(ZWStream& stream, const HLXVisionLib::VArray& array);
    static bool read_float(ZRStream& stream, double* value);
    static bool read_array(ZRStream& stream, HLXVisionLib::VArray* array);
    static bool read_int(ZRStream& stream, int* value);
    // A count of records: non-negative, at most max_children and, when the
    // stream knows its length, no more records than its bytes can hold.
    // Fails the stream otherwise.
    static bool read_record_count(ZRStream& stream, int* count);

    // True when both are non-empty, of one size, and some element is
    // non-zero in both.
    static bool masks_overlap(const HLXVisionLib::VArray& a, const HLXVisionLib::VArray& b);

private:
    void collect_descendants(std::vector<KYBodySliderBase*>* out) const;
    // This node's depth, its children's one more, and so on down.
    void set_depth(int d);
    void delete_children();
};
