// PhotometricExemplarPart: one skin-texture exemplar of a body part (2 the
// torso, 3 the right leg, 4 the left leg, the body model's curve-set
// indices): the photograph cut out around the part's body contours grown by
// 10 pixels, a one-layer soft mask (the part's bone polygons, banded by rows
// and feathered over 2 cm at the edges) and the contours and centre in
// texture coordinates.
//
// inq_warped_target lays the texture onto another person's part: a
// similarity fitted from the exemplar's contour points to the person's,
// then a constrained moving-least-squares affine warp of a 20-point grid
// mesh onto the person's points (held linear around the belly button for
// the torso), the texture and the mask drawn through the mesh.
//
// Record in a vision binary file: int part, double angle, the centre's x
// and y (doubles) and set flag (int), the texture and the mask as zlib
// image blocks, the contours in their own form. A record that is cut short
// or inconsistent throws VException and leaves the exemplar as it was.
//
// Immutable after construction or reading; const calls may run at once.
#pragma once

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Geometry/VContourVec.h"
#include "HLXVisionLib/Geometry/VPoint2D.h"
#include "HLXVisionLib/Geometry/VRect.h"
#include "HLXVisionLib/Image/VImage.h"

namespace HLXVisionLib {
class VFile;
class VMesh;
}  // namespace HLXVisionLib

namespace BodySculpting {

class BodyModel;

class PhotometricExemplarPart
{
public:
    // Part 2, angle 0, nothing else: a target for read_from_file.
    PhotometricExemplarPart();
    // Builds the exemplar of part from the photograph of model's person.
    // A model without that curve set, or whose contours hold no point,
    // warns and gives an exemplar with empty images.
    PhotometricExemplarPart(const HLXVisionLib::VImage& photograph, BodyModel* model, int part, double angle);
    // read_from_file.
    explicit PhotometricExemplarPart(HLXVisionLib::VFile* file);

    // Throws VException on a short or inconsistent record; the exemplar
    // keeps its fields then.
    void read_from_file(HLXVisionLib::VFile* file);
    // False when the file refuses a value.
    bool write_to_file(HLXVisionLib::VFile* file) const;

    // The part's centre in model's image coordinates: the belly button for
    // the torso, "right_knee" for part 3, "left_knee" for part 4; unset for
    // other parts or an unset belly button.
    HLXVisionLib::VPoint2D inq_center_point(BodyModel* model) const;
    // The triangle mesh over the texture: a grid of trunc(20 w / m) by
    // trunc(20 h / m) points (at least 2 each way), the centre when set,
    // the contours as constraint contours.
    void precompute_mesh(HLXVisionLib::VMesh* mesh, int unused = 0) const;
    // The texture warped onto model's part as an image of rect's size
    // (rect axis-aligned, its first corner pixel (0, 0)) and in *weights
    // the warped mask divided by 255. Contour point counts that differ
    // warn and give zeros of rect's size (three layers) and zero weights.
    HLXVisionLib::VImage inq_warped_target(BodyModel* model, int part, const HLXVisionLib::VRect& rect,
                                           HLXVisionLib::VArray* weights) const;

    // The row bands of the mask, applied to a one-layer map of the exemplar
    // rectangle's rows: a woman's torso loses its top third and ramps in
    // to the half, a man's its top fifth and bottom tenth, a leg keeps its
    // middle third with 20-row ramps. Ramp values replace only ones.
    static void apply_mask_bands(HLXVisionLib::VArray* map, int part, bool female);

    int inq_part() const { return part; }
    double inq_angle() const { return angle; }
    const HLXVisionLib::VImage& inq_texture() const { return texture; }
    const HLXVisionLib::VImage& inq_mask() const { return mask; }
    const HLXVisionLib::VContourVec& inq_contours() const { return contours; }
    const HLXVisionLib::VPoint2D& inq_centre() const { return centre; }
    // Where the texture was cut from in the authoring photograph.
    const HLXVisionLib::VRect& inq_rect() const { return rect; }

private:
    void build_mask(BodyModel* model);

    int part = 2;
    HLXVisionLib::VImage texture;
    HLXVisionLib::VImage mask;
    HLXVisionLib::VContourVec contours;
    HLXVisionLib::VPoint2D centre;
    double angle = 0.0;
    // Not stored: the cut-out rectangle of the constructor.
    HLXVisionLib::VRect rect;
};

}  // namespace BodySculpting
