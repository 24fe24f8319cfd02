// SkeletonRepresentationBase: turns the sixteen joint positions of a
// skeleton in an image of a given size into one column of numbers that a
// probability model learns and conditions on, and back. Every kind first
// maps the image into a normalised frame (the longer side becomes 1), so the
// same pose gives the same numbers in images of different sizes.
//
// Column layout: joint i (vertex data order) owns rows i x
// no_values_per_vertex to (i + 1) x no_values_per_vertex - 1; the global
// values follow. The first 16 x no_values_per_vertex + no_modelled_globals
// rows are the modelled part; rows after them are carried through the model
// unchanged. Degenerate geometry (forehead on the chin, say) gives
// non-finite values, which the training-data loader drops. A point list
// that is not sixteen joints, or a column shorter than the kind's, warns
// and gives an empty result.
#pragma once

#include "BodySculpting/Skeleton/Skeleton.h"
#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Base/VString.h"
#include "HLXVisionLib/Geometry/VPoint2DVec.h"
#include "HLXVisionLib/Transforms/VTransform2DSim.h"

#include <memory>

namespace BodySculpting {

class SkeletonRepresentationBase
{
public:
    virtual ~SkeletonRepresentationBase();
    SkeletonRepresentationBase(const SkeletonRepresentationBase&) = delete;
    SkeletonRepresentationBase& operator=(const SkeletonRepresentationBase&) = delete;

    // Sixteen joints in vertex data order, image width and height in
    // pixels, to the column.
    virtual HLXVisionLib::VArray convert_vertex_data_to_representation(const HLXVisionLib::VPoint2DVec& points,
                                                                        unsigned int width,
                                                                        unsigned int height) const = 0;
    // The column back to the joints.
    virtual HLXVisionLib::VPoint2DVec convert_representation_to_vertex_data(const HLXVisionLib::VArray& column,
                                                                            unsigned int width,
                                                                            unsigned int height) const = 0;

    // A new representation of the kind named (compared without case):
    // "x_y", "rotated_x_y" (about the chin), "orientation_distance",
    // "parent_orientation_distance"; null for any other name.
    static std::unique_ptr<SkeletonRepresentationBase> new_instance(const HLXVisionLib::VString& name);

    // The similarity that maps the image rectangle onto the rectangle of
    // sides (1, h / w) or (w / h, 1) centred at (0.5, 0.5):
    // p' = (p - (w / 2, h / 2)) / max(w, h) + (0.5, 0.5).
    static HLXVisionLib::VTransform2DSim calculate_normalise_transform(unsigned int width, unsigned int height);

    // The skeleton's joint positions, in joint order, to the column.
    HLXVisionLib::VArray convert_skeleton_to_representation(const Skeleton& skeleton, unsigned int width,
                                                            unsigned int height) const;
    // To the column and back: false at the first joint that comes back
    // more than 0.001 pixels from where it was.
    bool test_conversion(const HLXVisionLib::VPoint2DVec& points, unsigned int width, unsigned int height) const;

    const HLXVisionLib::VString& inq_type_name() const { return type_name; }
    unsigned int inq_no_modelled_globals() const { return no_modelled_globals; }
    unsigned int inq_no_values_per_vertex() const { return no_values_per_vertex; }
    // Rows of the whole column and of its modelled part for sixteen joints.
    virtual unsigned int inq_column_length() const = 0;
    unsigned int inq_modelled_length() const;

protected:
    SkeletonRepresentationBase(const char* name, unsigned int globals, unsigned int per_vertex);

    // Warn (where names the class and method) and give false unless there
    // are sixteen points, or unless the column holds the kind's length.
    bool check_points(const HLXVisionLib::VPoint2DVec& points, const char* where) const;
    bool check_column(const HLXVisionLib::VArray& column, const char* where) const;

    HLXVisionLib::VString type_name;
    unsigned int no_modelled_globals;
    unsigned int no_values_per_vertex;
    // The standard skeleton, for names and the bone tree only.
    Skeleton skeleton;
};

}  // namespace BodySculpting
