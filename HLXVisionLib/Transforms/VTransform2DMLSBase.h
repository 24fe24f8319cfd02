// VTransform2DMLSBase: the base of the moving-least-squares deformations.
// Control-point pairs (p_j to go to q_j) define a smooth plane deformation
// that is evaluated at the mesh points v_i only: every mesh point gets its
// own transform, fitted to the pairs with the weights w_ij = 1/|v_i - p_j|^2
// (capped at 100, then raised to alpha), about the weighted means
//   p*_i = sum_j w_ij p_j / sum_j w_ij,   q*_i likewise from the q_j,
// with the pairs taken relative to them, p^_j = p_j - p*_i, q^_j = q_j - q*_i.
//
// Everything that depends on the input side only (the control points p_j,
// the mesh, alpha, sigma and the thresholds) is computed once into cached
// tables by preprocess(); moving the output control points and asking for
// the result again costs one weighted sum per mesh point and control point.
// Any input-side change marks the tables stale, and the next transform()
// rebuilds them.
//
// Where the input control points do not determine the local fit (all of
// them on one line for the affine kind, all in one place for every kind, as
// after set_identity) a mesh point moves by q*_i - p*_i. A mesh point that
// no weight reaches (weights that underflow, a NaN alpha) stays in place.
//
// Through the interface of VTransform2DBase an MLS transform leaves its
// input unchanged: the const apply and apply_to_vec return their argument,
// so every interface mapping built on them, and the image warps, give the
// input back. The deformation is reached through the non-const apply,
// apply_to_vec and inq_output_mesh_points.
//
// The preprocessing and the affine evaluation run OpenMP loops over the
// mesh points in which each iteration writes only its own row of the
// tables and its own output, so the results do not depend on the number of
// threads. An object is not shared between threads.
#pragma once

#include "HLXVisionLib/Transforms/VTransform2DBase.h"

#include <QPointF>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace HLXVisionLib {

class VTransform2DMLSBase : public VTransform2DBase
{
public:
    using VTransform2DBase::apply_to_image;
    using VTransform2DBase::compute;

    VTransform2DMLSBase() = default;
    VTransform2DMLSBase(const VTransform2DMLSBase&) = default;
    VTransform2DMLSBase& operator=(const VTransform2DMLSBase&) = default;
    ~VTransform2DMLSBase() override;

    // Both control-point lists become four copies of the origin.
    void set_identity() override;
    VTransformType inq_type() const override = 0;
    // The interface's mappings: the argument itself.
    VPoint2D apply(const VPoint2D& p) const override { return p; }
    std::vector<VPoint2D> apply_to_vec(const std::vector<VPoint2D>& points) const override { return points; }
    // The image as it is, cut into the box (an identity warp).
    VArray apply_to_image(const VArray& image, VRect box) const override;
    VImage apply_to_image(const VImage& image, VRect box) const override;

    // An element "MLS_Params (not_implemented yet)" without properties; MLS
    // transforms have no stored form. Reading always fails with a warning.
    VXmlNode write_params_to_xml(VXmlDoc& doc, VString name) const override;
    bool read_params_from_xml(const VXmlNode& node) override;

    // The input control points from in, the output ones from out; lists of
    // different lengths are kept with a warning. Always true.
    bool compute(const VArray& in, const VArray& out) override;
    bool compute(const std::vector<VPoint2D>& in, const std::vector<VPoint2D>& out) override;
    bool compute(const VPoint2DVec& in, const VPoint2DVec& out) override;

    // Builds the cached tables from the input side; true on success.
    virtual bool preprocess() = 0;
    // Moves the mesh, preprocessing first when the tables are stale: the
    // output list, or null (with a warning) when the control-point lists
    // are empty or differ in length or the tables cannot be built. The
    // output list is left as it was on failure.
    virtual const std::vector<VPoint2D>* transform() = 0;
    // "Alpha = <alpha>\n"; the kinds put their method line in front.
    virtual QString inq_warp_details() const;

    // --- Control points -------------------------------------------------
    void set_input_control_points(std::vector<VPoint2D> points);
    void set_input_control_points(const std::vector<QPointF>& points);
    void add_input_control_points(const std::vector<QPointF>& points);
    // The fast path of a drag: the tables stay valid. A count other than
    // that of the input control points is kept, with a warning.
    void set_output_control_points(std::vector<VPoint2D> points);
    void set_output_control_points(const std::vector<QPointF>& points);
    void add_output_control_points(const std::vector<QPointF>& points);
    std::vector<VPoint2D> inq_input_control_points() const { return input_control_points; }
    std::vector<VPoint2D> inq_output_control_points() const { return output_control_points; }

    // --- Mesh -------------------------------------------------------------
    // With an empty region every point is moved; otherwise only the points
    // the region contains (edges included), and inq_output_mesh_points
    // gives back the whole list with those replaced by their moved places.
    void set_input_mesh_points(std::vector<VPoint2D> points, const VRect& region);
    // Empties the mesh and drops the region.
    void clear_input_mesh_points();
    // One more point to move; under a region it joins the moved points and
    // is given back at the end of the whole list.
    void add_input_mesh_point(VPoint2D p);
    std::vector<VPoint2D> inq_input_mesh_points() const { return input_mesh_points; }
    // nx x ny points (floor(i (width - 1) / (nx - 1)), floor(j (height - 1)
    // / (ny - 1))), column by column, in unsigned 32-bit arithmetic; a count
    // of 1 puts its line at 0. A grid above the point limit warns and leaves
    // the mesh empty.
    void set_input_mesh_grid(unsigned int width, unsigned int height, unsigned int nx, unsigned int ny);
    // The lattice 0, step, 2 step, ... below width and height, closed by the
    // last row and column (height - 1, width - 1) when they are off the
    // lattice. A size or step of 0 warns and leaves the mesh empty.
    void set_input_mesh_grid(unsigned int width, unsigned int height, unsigned int step);
    // Every mesh point on the border of a width x height image (x = 0,
    // x = width - 1, y = 0 or y = height - 1) becomes a fixed pair.
    void add_border_mesh_points(int width, int height);
    // Replaces the output list; the tables stay valid.
    void set_output_mesh_points(std::vector<VPoint2D> points);
    // Runs transform(); the moved mesh (the whole list under a region). After
    // a failed transform() the input mesh comes back unchanged.
    std::vector<VPoint2D> inq_output_mesh_points();

    // --- Parameters ---------------------------------------------------------
    // Marks the tables stale when the value differs (NaN always differs).
    void set_alpha(double a);
    double inq_alpha() const { return alpha; }
    // The width of the Gaussian weight; 0 (the default) selects the
    // inverse-square weight. A value that is not finite warns and is not
    // taken.
    void set_sigma(double s);
    double inq_sigma() const { return sigma; }
    // Fractions of a row's largest weight and largest affine coefficient
    // below which pairs are left out; 0 (the default) keeps every pair.
    // Values outside [0, 1) warn and are not taken.
    void set_weight_threshold(double t);
    double inq_weight_threshold() const { return weight_threshold; }
    void set_coefficient_threshold(double t);
    double inq_coefficient_threshold() const { return coefficient_threshold; }
    bool inq_preprocessed() const { return preprocessed_flag; }

    // --- Parts of the computation -----------------------------------------
    // The n_mesh x n_ctrl weight table and, with a weight threshold, the
    // selected pairs of each row. No mesh point or no control point warns
    // and changes nothing (false), as does a table above the size limit.
    bool compute_weights();
    // p*_i and q*_i from the weight table: over the selected pairs when a
    // weight threshold is in force, else over all; the _full forms always
    // over all. An index outside the table, a table that no longer matches
    // the control points, or weights summing to 0 or less give an unset
    // (0, 0).
    VPoint2D compute_mean_input_point(unsigned int i) const;
    VPoint2D compute_mean_output_point(unsigned int i) const;
    VPoint2D compute_mean_input_point_full(unsigned int i) const;
    VPoint2D compute_mean_output_point_full(unsigned int i) const;
    // The weight table as an n_mesh x n_ctrl array; empty before the first
    // compute_weights.
    VArray inq_weights() const;
    std::vector<std::vector<int32_t>> inq_weight_indices() const { return weight_indices; }

    // --- One point or a list --------------------------------------------
    // The mesh becomes p (or the list), without a region, and is moved; a
    // failed transform() gives the input back.
    VPoint2D apply(VPoint2D p);
    std::vector<VPoint2D> apply_to_vec(const std::vector<VPoint2D>& points);
    VPoint2DVec apply_to_vec(const VPoint2DVec& points);

    // The largest number of mesh points a grid may make and of table
    // entries (mesh points x control points).
    static constexpr std::size_t max_grid_points = std::size_t(1) << 24;
    static constexpr std::size_t max_table_entries = std::size_t(1) << 26;

protected:
    // How the fit of a mesh point turned out in the preprocessing.
    enum RowState : unsigned char {
        row_fitted = 0,      // the kind's own local transform
        row_translated = 1,  // moved by q*_i - p*_i
        row_unweighted = 2   // left in place
    };

    // True when both control-point lists are non-empty and equally long;
    // otherwise warns with "<cls>::transform - input control points and
    // output points do not match".
    bool control_points_match(const char* cls) const;
    // True when the weight table and the row records belong to the current
    // mesh and control points.
    bool tables_match() const;
    // The weights of row i and their sum over the pairs the weight threshold
    // selects (all when it is 0): sum of w p (or of w q with output true).
    // False when the sum is not positive and finite.
    bool weighted_mean(unsigned int i, bool output, bool selected, VPoint2D* mean) const;
    // Sizes the row records to the mesh.
    void reset_rows();
    // Warns once about the rows that no weight reaches.
    static void report_unweighted_rows(const char* cls, std::size_t count);
    // The deformation at mesh point i for an unfitted row.
    VPoint2D unfitted_point(std::size_t i, const VPoint2D& q_mean) const;
    // The sum of squares of the centred input points (the similarity
    // divisor) is considered zero below this fraction of sum w |p*|^2.
    static bool negligible_spread(double spread, double weight_sum, const VPoint2D& mean);

    // The tables of the similarity and rigid kinds: for each pair the 2 x 2
    // matrix f (p^_j; -p^_j_perp) (d_i; -d_i_perp)^T, f = w_ij / mu_i for
    // the similarity (scaled) and w_ij for the rigid kind, mu_i = sum_j w_ij
    // |p^_j|^2. An empty mesh or no control points warns with
    // "<cls>::preprocess - either input control points or output mesh points
    // empty" and changes nothing.
    bool build_rotation_tables(const char* cls, bool scaled, std::vector<double>* a11, std::vector<double>* a12,
                               std::vector<double>* a21, std::vector<double>* a22);
    // F_i = sum_j q^_j A_ij into output_mesh_points: q*_i + F_i, or with
    // rigid, q*_i + |v_i - p*_i| F_i / |F_i| (q*_i when F_i is 0).
    const std::vector<VPoint2D>* evaluate_rotation_tables(const char* cls, bool rigid, const std::vector<double>& a11,
                                                          const std::vector<double>& a12,
                                                          const std::vector<double>& a21,
                                                          const std::vector<double>& a22);

    std::vector<VPoint2D> input_control_points;
    std::vector<VPoint2D> output_control_points;
    std::vector<VPoint2D> input_mesh_points;
    std::vector<VPoint2D> output_mesh_points;
    std::vector<VPoint2D> full_mesh_points;
    std::vector<VPoint2D> merged_mesh_points;
    double alpha = 1.0;
    double sigma = 0.0;
    bool preprocessed_flag = false;
    // Row i holds the n_ctrl weights of mesh point i; weight_rows x
    // weight_cols, empty before the first compute_weights.
    std::vector<double> weights;
    std::vector<std::vector<int32_t>> weight_indices;
    double weight_threshold = 0.0;
    double coefficient_threshold = 0.0;
    VRect region;

    std::size_t weight_rows = 0;
    std::size_t weight_cols = 0;
    // The positions of the moved points in full_mesh_points.
    std::vector<std::size_t> region_positions;
    // Per mesh point: how its fit turned out and v_i - p*_i.
    std::vector<unsigned char> row_states;
    std::vector<VPoint2D> mean_offsets;
};

}  // namespace HLXVisionLib
