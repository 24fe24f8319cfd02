// VTransform2DConstrainedMLSBase: the constrained moving-least-squares warp
// of an image mesh (plane transform type 7). The mesh vertices v_i follow
// the moved control points (p_j to q_j) by a moving-least-squares affine
// deformation, while the constraint regions of a shared warp constraint
// manager hold their parts of the picture: vertices fully inside a region
// are placed by the manager's solver, every other vertex gets its own
// affine transform blended, as matrix logarithms, with the transforms of
// the regions that pull on it.
//
// Per vertex, with w_j = W(i, j) the manager's weights, g = sum w_j,
// p* = sum w_j p_j / g, q* likewise, p^ = p - p*, q^ = q - q*:
//   T = (sum w_j q^_j p^_j^T) M^-1,  M = sum w_j p^_j p^_j^T,
//   t = q* - T p*;
// without regions a vertex goes to T v + t. A vertex with one or two
// weighted control points, or whose weighted points lie on one line,
// moves by q* - p*; one without any weight stays. With regions the share
// of the control points is alpha = 1 - s inside a region of strength s < 1,
// else g / (F + g) with F the regions' capped weights; alpha >= 0.99 gives
// T v + alpha t, a smaller alpha exp(alpha log T + sum beta_k log M_k) v +
// alpha t + sum beta_k t_k over the regions with beta_k > 0.01. Where the
// logarithm or the blend is not finite (a folded or singular T) the vertex
// takes the unblended rule.
//
// Everything that depends only on the input side (weights, means, moment
// inverses) is computed once by preprocess; moving the output control
// points costs one constrained solve and one pass over the vertices. The
// transform does not observe the manager: after the regions change the
// caller drops the output (delete_null_output_mesh) and the preprocessing
// (delete_null_output_cp_weights). A preprocessing made from weights the
// manager has since dropped or rebuilt (a new weight power, say) is redone
// by preprocess and by the output step, and an output made from it is
// dropped, so that coefficients of one weighting never meet the weights of
// another.
//
// The per-vertex loops run as OpenMP static loops in which each iteration
// writes only its own vertex; one caller at a time.
#pragma once

#include "HLXVisionLib/Transforms/VTransform2DBase.h"
#include "HLXVisionLib/Warping/ConstrainedMLSTempParams.h"

#include <memory>
#include <vector>

namespace HLXVisionLib {

class VWarpConstraintManager;

class VTransform2DConstrainedMLSBase : public VTransform2DBase
{
public:
    using VTransform2DBase::apply_to_image;
    using VTransform2DBase::compute;

    explicit VTransform2DConstrainedMLSBase(std::shared_ptr<VWarpConstraintManager> manager);
    ~VTransform2DConstrainedMLSBase() override;

    // Both control-point lists become the input ones (four points at the
    // origin without input points); the output mesh is dropped.
    void set_identity() override;
    // The input and output control points are equal (false when either is
    // missing).
    bool inq_is_identity() const override;
    VTransformType inq_type() const override = 0;
    // Single points are not mapped: an unset point at the origin.
    VPoint2D apply(const VPoint2D& p) const override;
    // The image as it is, cut into the box: images are warped by a mesh
    // over the output mesh points.
    VArray apply_to_image(const VArray& image, VRect box) const override;
    VImage apply_to_image(const VImage& image, VRect box) const override;
    // Nothing is stored: an empty node, and reading succeeds.
    VXmlNode write_params_to_xml(VXmlDoc& doc, VString name) const override;
    bool read_params_from_xml(const VXmlNode& node) override;

    virtual void preprocess_scalar() = 0;
    virtual void preprocess_matrix_components() = 0;

    void set_input_control_points(const VPoint2DVec& points);
    void set_control_points(const VPoint2DVec& input, const VPoint2DVec& output);
    void set_input_mesh_points(const VPoint2DVec& points);
    // A list of another length warns and changes nothing.
    void set_output_control_points(const VPoint2DVec& points);
    void set_warp_constraint_manager(std::shared_ptr<VWarpConstraintManager> manager);
    void preprocess();
    // The cached output, computed first when absent; a shared empty list
    // (with a warning) when the manager or a point list is missing. Valid
    // until the next call that drops the output.
    const VPoint2DVec& inq_output_mesh_points();

    void delete_null_input_mesh();
    void delete_null_output_mesh();
    void delete_null_input_cp();
    void delete_null_output_cp();
    void delete_null_output_cp_weights();

    const VPoint2DVec* inq_input_control_points() const { return input_cps.get(); }
    const VPoint2DVec* inq_output_control_points() const { return output_cps.get(); }
    VPoint2DVec inq_input_mesh_points() const;
    // The input mesh itself, null when there is none.
    const VPoint2DVec* inq_p_input_mesh_points() const { return input_mesh.get(); }
    std::shared_ptr<VWarpConstraintManager> inq_constraint_manager() const { return manager; }
    // Per output mesh vertex the logarithm of its final linear part.
    std::vector<VArray>* inq_p_vertex_transformations() { return &vertex_transformations; }

    // --- The per-vertex step ------------------------------------------------
    // sum w_j c_j / sum w_j over the input (or output) control points.
    VPoint2D compute_weighted_mean_point(const VArray& weights, bool use_input) const;
    // T of the vertex from its weights and q*; the weight sum and the
    // number of positive weights. False when the vertex has no affine fit
    // (no preprocessing, or the translation or keep rule applies).
    bool calculate_unconstrained_affine_matrix(int vertex, const VPoint2D& q_star, VArray* matrix, double* total,
                                               int* count) const;
    static VPoint2D calculate_unconstrained_translation(const VArray& T, const VPoint2D& p_star,
                                                        const VPoint2D& q_star);
    static double inq_adjusted_constraint_weight(double s, double g, double w, double total);
    // Adds the vertex's own region, weighted by its strength s, to the log
    // matrix L (2 x 2) and the translation u (2 x 1).
    void update_partially_constrained_mesh_vertex_by_constraints(int vertex, VArray* L, VArray* u);
    // Adds every region whose share at the vertex exceeds 0.01.
    void update_mesh_vertex_by_weighted_constraints(int vertex, double g, double divisor, VArray* L, VArray* u);

    // The exponential of a 2 x 2 matrix (row by row) in closed form; the
    // logarithms come from VArray::matrix_log_2x2.
    static void matrix_exp_2x2(const double in[4], double out[4]);

    // The moment determinant relative to the squared trace (about the ratio
    // of the moment's two eigenvalues) below which a vertex's weighted
    // control points count as lying on one line.
    static constexpr double COLLINEAR_TOLERANCE = 1e-10;
    // Coefficient rules of a vertex.
    enum VertexRule { RULE_KEEP = 0, RULE_TRANSLATE = 1, RULE_AFFINE = 2 };

protected:
    // The scalar path (matrix_path_flag false) and its two options.
    void set_matrix_path_flag(bool flag);
    void set_weight_pruning_factor(double factor);
    void set_linear_translation_cp_flag(bool flag);

    bool inq_members_present() const;
    // The preprocessing was made from weights the manager has dropped or
    // rebuilt since (a weight setting or a region change): it no longer
    // matches the weights the output step reads.
    bool inq_preprocessing_outdated() const;
    // The manager's current weights are those the preprocessing is made of.
    void note_preprocessed_weights();
    void initialiase_temp_params();
    const VPoint2DVec& inq_output_mesh_points_matrix();
    const VPoint2DVec& inq_output_mesh_points_scalar();
    // The log of the linear part of a vertex the manager's solver placed:
    // its region's (zero, the identity's, for none).
    void held_vertex_log(int vertex, double out[4]) const;
    // The blend of one vertex: alpha, the log matrix and translation.
    void place_vertex(int vertex, const double T[4], const double t[2], double g, VPoint2D* out);
    // The two blends on plain 2 x 2 (row by row) and 2 x 1 values.
    void add_own_region(int vertex, double s, double* l, double* t) const;
    void add_weighted_regions(int vertex, double g, double divisor, double* l, double* t) const;
    // Non-linear region k's log matrix (row by row) and translation at the
    // vertex, added into N.
    void nonlinear_transformation(unsigned int k, int vertex, double N[6]) const;

    std::unique_ptr<VPoint2DVec> input_cps;
    std::unique_ptr<VPoint2DVec> output_cps;
    std::unique_ptr<VPoint2DVec> input_mesh;
    std::unique_ptr<VPoint2DVec> output_mesh;
    std::shared_ptr<VWarpConstraintManager> manager;
    // Matrix path: V x 6 per vertex (rule, g, and the inverse moment matrix
    // m00, m01, m11, the count of weighted points); scalar path: V x (K' + 1)
    // with h_j and the rule last.
    std::unique_ptr<VArray> cp_coefficients;
    std::unique_ptr<VPoint2DVec> weighted_input_means;
    // The manager's weights version the coefficients were made with.
    unsigned long long preprocessed_weights_version = 0;
    double weight_pruning_factor = 0.0;
    bool linear_translation_cp_flag = false;
    bool matrix_path_flag = true;
    std::vector<VArray> vertex_transformations;
    ConstrainedMLSTempParams temp_params;
    // The control points' own means, subtracted in the sums for accuracy.
    VPoint2D input_offset, output_offset;
};

}  // namespace HLXVisionLib
