// VMapFaceToTemplate: carries a face between a photograph and a fixed
// template frame (480 x 640 by default) in which the mean face of one pose
// sits at a known place and scale, so that per-pixel models trained in the
// template frame can be applied to any face, and their results carried back.
//
// The warp is a similarity (position, scale, roll) followed by an affine
// moving-least-squares bend driven by the four template corners and the
// face's points, so that each flagged feature point lands on its template
// place. It is rasterised through a triangle mesh over the template whose
// edges follow the feature contours.
//
// Points are the 77 internal points of VFaceFeatures followed by the extra
// face points: the midpoints of the segments of the closed outer face
// contour (points 1-11 then 13-15), 14 of them for a full set (indices 77 to
// 90: 77 between 1 and 2, ..., 86 between 10 and 11, 87 between 11 and 13,
// 88 between 13 and 14, 89 between 14 and 15, 90 between 15 and 1). Only
// the points whose flag is on drive the warp; the three-quarter templates
// switch off the points hidden or unstable in a turned face.
//
//   VMapFaceToTemplate map;
//   map.init_frontal_template(0.3, 0.4);
//   map.compute_warp_to_template(points);            // 77 set points
//   VImage t = map.warp_image_to_template(photo);     // 480 x 640
//   map.compute_warp_to_image(VRect(photo), points);
//   VImage back = map.warp_template_to_image(t);      // photo's size
//
// Not safe for concurrent use: the warp calls write the after mesh and the
// similarities that the image warps read.
#pragma once

#include "HLXVisionLib/Geometry/VImageMeshes.h"
#include "HLXVisionLib/Geometry/VLineSegment2DVec.h"
#include "HLXVisionLib/Geometry/VPoint2DVec.h"
#include "HLXVisionLib/Geometry/VRect.h"
#include "HLXVisionLib/Image/VImage.h"
#include "HLXVisionLib/Transforms/VTransform2DMLSAff.h"
#include "HLXVisionLib/Transforms/VTransform2DSim.h"

#include <vector>

namespace HLXFaceLib {

using HLXVisionLib::VImage;
using HLXVisionLib::VImageMeshes;
using HLXVisionLib::VLineSegment2DVec;
using HLXVisionLib::VPoint2D;
using HLXVisionLib::VPoint2DVec;
using HLXVisionLib::VRect;
using HLXVisionLib::VTransform2DMLSAff;
using HLXVisionLib::VTransform2DSim;

class VMapFaceToTemplate
{
public:
    // The default frame, VRect::image_rect(480, 640); nothing initialised.
    VMapFaceToTemplate();
    explicit VMapFaceToTemplate(const VRect& template_rect);
    // A new frame; a template must be initialised afterwards.
    void set_template_rect(const VRect& r) { template_rect = r; }
    const VRect& inq_template_rect() const { return template_rect; }

    // --- Templates ----------------------------------------------------------------
    // The pose's mean face placed by its outer eye corners (points 34 and
    // 44) on the row eye_row_fraction x height, eye_inset_fraction x width
    // in from the sides (frontal; see the source for the turned poses),
    // then mesh and transform built.
    void init_frontal_template(double eye_row_fraction, double eye_inset_fraction);
    // The mean face turned with the nose towards +x, and its mirror.
    void init_three_quarters_template(double eye_row_fraction, double eye_inset_fraction);
    void init_three_quarters_left_template(double eye_row_fraction, double eye_inset_fraction);
    // The 77 points with their extra points appended become the template
    // points, every flag on; the mesh follows the frontal mesh lines, grid
    // points within clearance grid steps of a line left out.
    void set_template_points(VPoint2DVec points, double clearance);

    // --- Point sets -----------------------------------------------------------------
    // The midpoints of the segments of the closed outer face contour of the
    // set points 1-11, 13-15 (none for a set of fewer than 16 points).
    static VPoint2DVec inq_extra_face_points(const VPoint2DVec& p);
    // p followed by its extra points.
    static VPoint2DVec inq_image_points_for_warp(const VPoint2DVec& p);
    // The points of p whose flag is on, in order.
    VPoint2DVec inq_valid_features(const VPoint2DVec& p) const;
    // The flagged template points.
    VPoint2DVec inq_template_points() const { return inq_valid_features(template_points); }
    // Every template point, flagged or not, and the flags.
    const VPoint2DVec& inq_all_template_points() const { return template_points; }
    const std::vector<bool>& inq_valid_flags() const { return valid; }

    // The mesh lines of each pose over a point set (internal points, extra
    // points after them; set points only).
    static VLineSegment2DVec inq_mesh_lines_frontal(const VPoint2DVec& p);
    static VLineSegment2DVec inq_mesh_lines_three_quarters(const VPoint2DVec& p);
    static VLineSegment2DVec inq_mesh_lines_three_quarters_left(const VPoint2DVec& p);
    // The indices switched off in each three-quarter template.
    static std::vector<int> inq_invalid_points_three_quarters();
    static std::vector<int> inq_invalid_points_three_quarters_left();

    // Points 1-15 and 77 on of p (p's points mapped into the template) slid
    // to the nearest place on p's closed outer face contour subdivided by 2
    // from their template points; point 0 and 16-76 are kept.
    VPoint2DVec correct_outer_face_points_for_slippage(const VPoint2DVec& p) const;

    // --- Warps ----------------------------------------------------------------------
    // image_points: the 77 internal points in the photograph, all set. False,
    // with a warning and the after mesh unchanged, before a template or for a
    // set that does not match the template's points or is not finite.
    bool compute_warp_to_template(const VPoint2DVec& image_points);
    // The template-sized image showing the photograph under the after mesh.
    VImage warp_image_to_template(const VImage& image) const;
    bool compute_warp_to_image(const VRect& image_rect, const VPoint2DVec& image_points);
    // An image of image_rect's size with the template content over the face.
    VImage warp_template_to_image(const VImage& template_image) const;
    // True when the after mesh turns some triangle over.
    bool inq_triangles_flipped();

    const VTransform2DSim& inq_to_template() const { return to_template; }
    const VTransform2DSim& inq_to_image() const { return to_image; }
    const VImageMeshes& inq_meshes() const { return meshes; }
    const VRect& inq_image_rect() const { return image_rect; }

private:
    enum Pose { POSE_FRONTAL = 0, POSE_THREE_QUARTERS = 1, POSE_THREE_QUARTERS_LEFT = 2 };
    // Steps 1 to 5 of building a template from its 77 points.
    void build_template(const VPoint2DVec& points, Pose pose, double clearance);
    // The two eye corners' places and the mean face of a pose.
    void place_mean_face(Pose pose, double eye_row_fraction, double eye_inset_fraction);
    // The template points with their extra points, checked against the
    // template: false (with a warning naming the caller) when they differ.
    bool matching_points(const char* caller, const VPoint2DVec& image_points, VPoint2DVec* q) const;
    // The four corners of the template rectangle followed by points.
    VPoint2DVec corners_then(const VPoint2DVec& points) const;

    VTransform2DSim to_template;
    VTransform2DSim to_image;
    VTransform2DMLSAff mls;
    VRect image_rect;
    VRect template_rect;
    VPoint2DVec template_points;
    VImageMeshes meshes;
    std::vector<bool> valid;
};

}  // namespace HLXFaceLib
