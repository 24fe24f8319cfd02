// B3ShapeModel: the landmark geometry of the face being retouched. It holds
// copies of the face model's markup and mesh, the statistical shape data of
// the face class (training shapes, example shapes, region flags, local
// frames), the base shape of the face in the photograph and the shape the
// 25 shape parameters make of it, the tables of point indices by role, the
// mouth state, the warp points and their triangulation.
//
// Shapes are ZVectors of 2N doubles x0, y0, x1, y1, ... in markup point
// order, in source pixels with y counted upwards from the bottom row.
//
// Reshaping (set_params): a prediction of the face is made once per base
// shape from the training shapes nearest to it, rebuilt in 3-D
// (Extract3DFrom2D) and seen in the face's pose, blended by region; delta
// shapes made from the example shapes are added on every call. Degenerate
// input (coinciding points, values that are not finite or overflow) warns
// once and leaves the prediction at the base shape, so the shapes stay
// finite.
//
// Used on the engine's controlling thread; render bands only read
// current_shape, the warp points and the triangles after calc_warp_points.
#pragma once

#include "Beautifier/Shape/HairShape.h"
#include "ZLibrary/Geometry/ZIntRect.h"
#include "ZLibrary/Geometry/ZIntVector.h"
#include "ZLibrary/Geometry/ZIntVector2.h"
#include "ZLibrary/Geometry/ZMatrix.h"
#include "ZLibrary/Geometry/ZMatrix33.h"
#include "ZLibrary/Geometry/ZShortVectorN.h"
#include "ZLibrary/Geometry/ZVector.h"
#include "ZLibrary/Geometry/ZVector2.h"

#include <array>
#include <memory>

class MarkupData;
class MeshData;
class ZbData;
class ZGeneralPixelMap;

namespace HLXVisionLib {
class VPoint2DVec;
class VTriangulator;
}  // namespace HLXVisionLib

// a (1 - t) + b t; an empty or shorter operand counts as zeros.
ZVector zvector_lerp(const ZVector& a, const ZVector& b, double t);

class B3ShapeModel
{
public:
    static constexpr int no_params = 25;
    static constexpr int no_regions = 10;
    static constexpr int no_border_points = 40;
    static constexpr int no_example_shapes = 15;
    // Delta slots: D10 to D20, then D22 and D23.
    static constexpr int no_deltas = 13;

    B3ShapeModel();
    ~B3ShapeModel();
    B3ShapeModel(const B3ShapeModel&) = delete;
    B3ShapeModel& operator=(const B3ShapeModel&) = delete;

    // --- Loading ------------------------------------------------------------
    void load_shape_data1(const ZbData& data);
    // Copies mesh and markup, resets, rebuilds the index tables.
    void load_meshdata(const ZbData& data);
    void delete_point_indexes();
    void set_face_places_size(int width, int height);

    // --- Markup and shape input ---------------------------------------------
    void set_markup_shape(const ZVector& points, bool keep_mouth_state);
    void markup_shape_changed(bool keep_mouth_state);
    // Values that are not finite are read as 0 (with a warning).
    void set_shape_data(const ZVector& shape, bool flag);
    // Places the markup points of the feature ids (find_point_name, set 15)
    // at (x, height - y), set by the model (2); unset vision points are
    // skipped. Returns their rounded bounding box, then regularises.
    ZIntRect set_shape_from_vpoints(const HLXVisionLib::VPoint2DVec& points, int width, int height);
    void reset();
    static void set_constrain_markup(bool on);
    static bool inq_constrain_markup();
    void set_hair_mask(ZGeneralPixelMap* mask);
    // The source image size for the warp border (regularise sets it too).
    void set_image_size(int width, int height);

    // --- Queries --------------------------------------------------------------
    ZVector inq_markup_shape() const;
    int inq_point_index(const char* name) const;
    ZIntRect inq_markup_bounding_box() const;
    // Chin to top of head over 25; at least 1 (missing points read as the
    // origin).
    double inq_one_cm_in_pixels() const;
    double inq_mouth_open_dist_cm() const;
    ZVector2 inq_eye_center(int eye) const;
    ZVector2 inq_markup_eye_center(int eye) const;
    ZVector2 inq_mouth_center() const;
    ZVector2 inq_markup_mouth_center() const;
    ZVector2 inq_chin_center() const;
    ZVector2 inq_forehead_center() const;
    ZVector2 inq_original_chin_center() const;
    ZVector2 inq_original_forehead_center() const;
    ZVector2 inq_original_nose_tip() const;
    ZVector2 inq_center_point() const;
    ZVector inq_head_positions() const;
    ZIntVector2 inq_special_copy_offset() const { return special_copy_offset; }
    ZIntRect inq_special_copy_rect() const;
    static int check_eyes_and_nose(const ZVector2& eye1, const ZVector2& eye2, const ZVector2& nose);
    bool find_if_mouth_shut(bool lenient) const;

    // --- Mouth ------------------------------------------------------------------
    void set_mouth_shut(ZVector& shape) const;
    void set_mouth_shut() { mouth_shut = true; }
    void unset_mouth_shut() { mouth_shut = false; }
    bool inq_mouth_shut() const { return mouth_shut; }
    void ensure_mouth_shrinks(ZVector& shape) const;
    void set_mouth_free(bool on) { mouth_free = on; }
    bool inq_mouth_free() const { return mouth_free; }
    static double s_mouth_shut_scale;

    // --- Shape parameters and warp points -------------------------------------
    void set_params(bool fast, const double* params, bool& changed, bool enabled, bool hold, bool pose_only);
    void build_3d_matrix(ZMatrix& shapes, ZMatrix& projected, bool full);
    void calc_aligned_shapes();
    void calc_warp_points();
    void update_triangulate_teeth(const double* params);
    void regularise(int width, int height);
    void set_block_teeth_triangulation(bool on) { teeth_blocked = on; }
    bool inq_triangulate_teeth() const { return triangulate_teeth; }

    // --- Triangulation ----------------------------------------------------------
    bool initialise_triangles(bool points_only_hole);
    bool initialise_triangles();
    void add_triangulator_hole(HLXVisionLib::VTriangulator& triangulator, bool points_only);
    static int inq_n_boundry_points_per_side() { return 10; }
    void set_points_only_hole(bool on) { points_only_hole = on; }
    bool inq_mouth_hole_made() const { return mouth_hole_made; }

    // --- Helpers ----------------------------------------------------------------
    static ZMatrix33 to_matrix33(ZVector v);
    static ZVector to_vector(ZMatrix33 m, ZVector v);

    // --- State read by the engine and the tests ------------------------------
    const ZVector& inq_shape_data() const { return shape_data; }
    const ZVector& inq_current_shape() const { return current_shape; }
    const ZVector& inq_target_shape() const { return target_shape; }
    const ZVector& inq_source_warp_points() const { return source_warp_points; }
    const ZVector& inq_dest_warp_points() const { return dest_warp_points; }
    const ZVector& inq_places_warp_points() const { return places_warp_points; }
    const ZShortVectorN& inq_point_warp_index() const { return point_warp_index; }
    const ZIntVector& inq_triangles() const { return triangles; }
    const ZIntVector& inq_warp_triangles() const { return warp_triangles; }
    const ZIntVector& inq_template_triangles() const { return template_triangles; }
    // Slot 0 to 12: D10 to D20, D22, D23.
    const ZVector& inq_param_delta(int slot) const { return param_deltas[slot]; }
    const ZMatrix& inq_projected_shapes() const { return projected_shapes; }
    const ZMatrix& inq_shapes_3d() const { return shapes_3d; }
    const ZMatrix& inq_poses_3d() const { return poses_3d; }
    const ZMatrix& inq_shape_pseudo_inverse() const { return shape_pseudo_inverse; }
    const ZVector& inq_mean_shape() const { return example_shapes[14]; }
    double inq_mean_shape_y_sd() const { return mean_shape_y_sd; }
    double inq_hair_amount() const { return hair_amount; }
    bool inq_rebuild_3d() const { return rebuild_3d; }
    bool inq_warp_points_dirty() const { return warp_points_dirty; }
    bool inq_lips_incomplete() const { return lips_incomplete; }
    bool inq_lips_forward_filled() const { return lips_forward_filled; }
    bool inq_mouth_state_kept() const { return mouth_state_kept; }
    int inq_point_set() const { return point_set; }
    int inq_image_width() const { return image_width; }
    int inq_image_height() const { return image_height; }
    // The training columns of the last selection, best first.
    const std::vector<int>& inq_selected_columns() const { return selected_columns; }
    // How often the prediction fell back to the base shape.
    int inq_no_fallbacks() const { return no_fallbacks; }
    const std::shared_ptr<MarkupData>& inq_markup() const { return markup; }
    const std::shared_ptr<MeshData>& inq_mesh() const { return mesh; }
    const HairShape& inq_hair() const { return *hair; }

    // Index tables (-1 for a point the markup lacks, or before loading).
    int inq_inner_lip(int lower, int k) const { return inner_lips[lower][k]; }
    int inq_mouth_middle(int k) const { return mouth_middle[k]; }
    int inq_nose_line(int line, int k) const { return nose_lines[line][k]; }
    int inq_lip(int lip, int contour, int k) const { return lips[lip][contour][k]; }
    int inq_temple_line(int side, int k) const { return temple_lines[side][k]; }
    int inq_eye(int eye, int lid, int k) const { return eyes[eye][lid][k]; }
    int inq_eye_region_line(int side, int pair, int line, int k) const { return eye_region_lines[side][pair][line][k]; }
    int inq_brow(int brow, int edge, int k) const { return brows[brow][edge][k]; }
    int inq_under_eye_quad(int side, int k) const { return under_eye_quads[side][k]; }
    int inq_outer_eye_quad(int side, int k) const { return outer_eye_quads[side][k]; }
    int inq_cheek(int side, int k) const { return cheeks[side][k]; }
    int inq_nose_bridge_line(int side, int k) const { return nose_bridge_lines[side][k]; }
    int inq_cheek_point(int k) const { return cheek_points[k]; }
    int inq_head_loop(int k) const { return head_loop[k]; }
    int inq_nose_tip_index() const { return nose_tip_index; }
    int inq_nose_base_index() const { return nose_base_index; }
    bool inq_indexes_loaded() const { return indexes_loaded; }

private:
    int no_points() const { return shape_data.inq_size() / 2; }
    bool excluded(int i) const;
    bool in_region(int r, int i) const;
    ZVector2 markup_position(const char* name) const;
    ZVector2 shape_point(const ZVector& s, int i) const;
    // Mean of the eye's ten lid points; midpoint of the inner-lip middles.
    ZVector2 eye_center_of(const ZVector& s, int eye) const;
    ZVector2 mouth_center_of(const ZVector& s) const;
    // The markup's own positions.
    ZVector markup_points() const;
    // T maps b onto a (mode 7) on the points where use is true; false when
    // the fit fails or is not finite.
    bool fit(const ZVector& a, const ZVector& b, const std::vector<char>& use, ZVector& t, double& cx,
             double& cy) const;
    void compute_prediction(const ZVector& aligned, const ZVector& t, double cx, double cy, const double* p);
    void select_and_rebuild(const ZVector& aligned, bool fast, bool pose_only);
    void fill_tables();
    void fallback(const char* why);

    std::shared_ptr<MeshData> mesh;
    std::shared_ptr<MarkupData> markup;
    ZShortVectorN visible_points;
    bool mouth_shut = false;
    bool mouth_free = false;
    ZVector aux_shape_a;
    ZIntVector triangles, template_triangles, warp_triangles;
    ZShortVectorN excluded_points;
    ZShortVectorN mirror_map;
    ZShortVectorN region_flags[no_regions];

    bool indexes_loaded = false;
    std::array<std::array<int, 3>, 2> temple_lines;
    std::array<std::array<int, 5>, 2> nose_lines;
    std::array<std::array<int, 7>, 2> inner_lips;
    std::array<int, 5> mouth_middle;
    std::array<std::array<std::array<int, 5>, 2>, 2> eyes;
    std::array<std::array<std::array<std::array<int, 7>, 2>, 2>, 2> eye_region_lines;
    std::array<std::array<std::array<int, 6>, 2>, 2> brows;
    std::array<std::array<std::array<int, 7>, 2>, 2> lips;
    std::array<std::array<int, 4>, 2> under_eye_quads;
    std::array<std::array<int, 4>, 2> outer_eye_quads;
    std::array<std::array<int, 6>, 2> cheeks;
    std::array<std::array<int, 3>, 2> nose_bridge_lines;
    std::array<int, 4> cheek_points;
    std::array<int, 9> head_loop;
    int nose_tip_index = -1;
    int nose_base_index = -1;

    int point_set = 0;
    bool lips_incomplete = false;
    bool lips_forward_filled = false;
    ZVector aux_shape_b, aux_shape_c, aux_shape_d, aux_shape_e;
    ZShortVectorN hold_flags;
    ZVector example_shapes[no_example_shapes];
    double mean_shape_y_sd = 0.0;
    ZVector frame_inverse_row0, frame_inverse_row1, frame_row0, frame_row1;
    ZMatrix training_shapes;
    ZShortVectorN column_flags_open, column_flags_shut;
    ZIntVector2 special_copy_offset;
    ZIntVector regularise_set_flags;
    ZVector regularise_last_points;
    ZMatrix shape_basis_reduced;
    ZMatrix shape_pseudo_inverse;
    int image_width = 0;
    int image_height = 0;
    ZVector shape_data;
    ZVector current_shape;
    ZShortVectorN point_warp_index;
    ZVector source_warp_points, dest_warp_points, places_warp_points;
    ZVector target_shape;
    ZVector param_deltas[no_deltas];
    std::unique_ptr<HairShape> hair;
    double hair_amount = 0.0;
    ZMatrix projected_shapes;
    bool rebuild_3d = true;
    ZMatrix shapes_3d, poses_3d;
    // The 2-D origin of the last recovery (x, y, scale).
    ZVector origin_3d;
    bool warp_points_dirty = true;

    bool mouth_state_kept = false;
    bool triangulate_teeth = false;
    bool teeth_blocked = false;
    bool points_only_hole = false;
    bool mouth_hole_made = false;
    int face_places_width = 0;
    int face_places_height = 0;
    std::vector<int> selected_columns;
    int no_fallbacks = 0;
};
