// Every toolkit operation on degenerate shapes, mismatched operands and
// non-finite values: warnings and refusal values, and (under the address
// sanitizer) no access outside a buffer.
#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Base/VRandom.h"
#include "HLXVisionLib/Base/VString.h"
#include "HLXVisionLib/Geometry/VPoint2D.h"
#include "HLXVisionLib/Geometry/VPoint2DVec.h"
#include "HLXVisionLib/Geometry/VRect.h"
#include "HLXVisionLib/Image/VRgb.h"
#include "tests/HLXVisionLib/Arrays/ArrayTestSupport.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

using namespace HLXVisionLib;
using arraytest::make;

namespace {

// Supplies the operands for the sweep: an empty array, a single element, a row and a column with
// non-finite values, a square matrix with a NaN in the middle, a finite non-square matrix, a
// three-layer array and one that uses the fourth dimension. Most pairs of them disagree in size.
std::vector<VArray> shapes()
{
    const double nan_v = std::numeric_limits<double>::quiet_NaN();
    const double inf_v = std::numeric_limits<double>::infinity();
    VArray five;
    five.create(1, 2, 2);
    // The four elements stay as they are, but the third and fourth dimensions now have length 2,
    // which is more than the two-dimensional operations accept.
    five.reshape(1, 1, 2, 2, 1);
    for (int i = 0; i < 4; ++i)
        five.inq_data_ptr()[i] = i;
    return {VArray(),
            make(1, 1, {2}),
            make(1, 4, {1, nan_v, -inf_v, 3}),
            make(4, 1, {inf_v, 0, -2, nan_v}),
            make(3, 3, {1, 2, 3, 4, nan_v, 6, 7, 8, 9}),
            make(2, 3, {1, -2, 3, 4, 5, -6}),
            make(3, 4, {}, 3),
            five};
}

using Unary = std::function<void(const VArray&)>;
using Binary = std::function<void(const VArray&, const VArray&)>;

}  // namespace

// Runs each unary operation on each shape and each binary operation on every ordered pair of
// shapes, including a shape with itself. Results are thrown away: what counts is that every call
// returns, that the inputs stay unchanged and that refusals are reported. A new operation belongs
// in the list that matches its number of operands.
TEST(VArrayToolkitBadInput, EveryOperationOnEveryShape)
{
    // Some operations draw random columns or permutations, so a fixed seed makes a failing run
    // repeatable.
    VSRand(77);
    // None of the shapes has room for a 4 by 4 area, so the padding has to deal with positions
    // beyond the data.
    const VRect rect(VPoint2D(1, 1), 4, 4, 0);
    // The operations get a const reference, and those that modify their array work on a copy b.
    // Calling them on the shape itself would change the input of everything that follows.
    const std::vector<Unary> unary = {
        [](const VArray& a) { a.inq_is_binary(); a.inq_is_identity(); a.inq_is_zeros(); a.inq_is_finite(); },
        [](const VArray& a) { a.inq_dims_all(); a.inq_ind_to_sub(3); a.inq_ind_to_sub_matrix(0); a.index_to_point2D(2); },
        [](const VArray& a) { a.inq_ceil(); a.inq_floor(); a.inq_round(); a.inq_force_to_uchar(); },
        [](const VArray& a) { a.inq_rescale(0, 1); a.inq_rescale_to_byte_range(); a.inq_log_safe(-1); },
        [](const VArray& a) { a.inq_power_normalization_pointwise(0.5); a.inq_logical_not(); },
        [](const VArray& a) { VArray b = a; b.add_to_diagonal(1); b.exp(); b.log(); b.reciprocal(); },
        [](const VArray& a) { a.inq_sum_all(); a.inq_var_all(); a.inq_median_all(); a.inq_median_all_exact(); },
        [](const VArray& a) { a.inq_mean_trimmed_all(0.2); a.inq_percentiles(1); a.inq_percentiles(2.5); },
        [](const VArray& a) {
            // Dimensions 0 to 2 are rows, columns and layers; 3 lies past them and takes the path
            // for an unsupported dimension.
            for (unsigned int d = 0; d < 4; ++d) {
                a.inq_sum(d); a.inq_max(d); a.inq_min(d); a.inq_var(d); a.inq_std(d); a.inq_arg_max(d);
                a.inq_cumulative_sum(d); a.inq_exp_sum_log(d);
            }
        },
        [](const VArray& a) { VArray b = a; b.sum0(); b = a; b.max2(); b = a; b.min1(); },
        [](const VArray& a) { a.inq_cumulative_sum(); a.inq_cumulative_product(); a.inq_integral_image(); },
        [](const VArray& a) { a.inq_stats_message("x"); },
        [](const VArray& a) {
            // No shape is longer than 4 in any dimension, so index 4 is out of range everywhere
            // and smaller ones already are for the short shapes. With i above 2, inq_cols(i, 2)
            // also gets a range whose start lies after its end.
            for (unsigned int i = 0; i < 5; ++i) {
                a.inq_row(i); a.inq_col(i); a.inq_layer(i); a.inq_stack(i, i); a.inq_rows(0, i); a.inq_cols(i, 2);
                a.inq_sub_array(0, i, 0, i); a.inq_sub_array(0, i, 0, i, 0, i); a.inq_layers(0, int(i));
            }
        },
        [](const VArray& a) { a.inq_cols_random(2); a.inq_decimate(2); a.inq_decimate(1.5); a.inq_rand_cols(3); },
        [](const VArray& a) {
            VArray b = a;
            // The second call passes the range 1 to 0, so its end comes before its start.
            b.set_sub_array(0, 1, 0, 1, 5.0); b.set_sub_array(1, 0, 0, 1, 1.0, 2.0, 3.0);
            b.set_sub_array(0, 2, 0, 2, VRgb(1, 2, 3)); b.set_border_pixels(0);
            b.set_sub_array(VRect(VPoint2D(1, 1), 2, 2, 0), make(2, 2, {}));
            b.set_stack(0, 0, make(1, 1, {1})); b.set_layer(0, make(1, 1, {1}));
        },
        [](const VArray& a) {
            // A 2 by 2 target needs exactly four elements, so the reshape fits the row, the column
            // and the four-dimensional array but not the others.
            a.inq_reshape_to_column_vector(); a.inq_reshape_to_row_vector(); a.inq_reshape(2, 2, 1, 1, 1);
            a.inq_reshape_lower_triangular_to_column(); a.inq_reshape_to_lower_triangular(); a.inq_upper_triangle();
        },
        [](const VArray& a) { a.inq_repmat(2, 2); a.inq_block_diagonal(2); a.inq_diag(); a.inq_diag(2, 3); },
        [](const VArray& a) {
            // The array is loaded again before each whole-array sort, so that the second one
            // doesn't start from data that is already sorted.
            VArray b = a; b.sort_cols(); b = a; b.sort_rows(); b = a; b.sort_col(0); b.sort_row(0);
            a.inq_sort_index();
        },
        [](const VArray& a) { a.inq_rand_permute_rows(); a.inq_rand_permute_cols(); },
        [](const VArray& a) { a.inq_extend_cols(5, 1); a.inq_extend_rows(5, 1); },
        [&rect](const VArray& a) { a.inq_pad_reflect(rect); },
        [](const VArray& a) {
            // Row and column 1 don't exist in the single element, and layer 1 exists only in the
            // three-layer array, so both valid and invalid targets occur. The 1 by 1 operand also
            // has the wrong length for most shapes.
            VArray b = a; b.add_to_col(1, 1.0); b.add_to_row(1, 1.0); b.add_to_col(0, make(1, 1, {1}));
            b.add_to_row(0, make(1, 1, {1})); b.add_to_layer(1, make(1, 1, {1}));
        },
        [](const VArray& a) {
            a.inq_frobenius_norm(); a.inq_norm_squared(); a.inq_normalise_columns(); a.inq_normalise_rows();
            a.inq_normalise_columns_euclidean(); a.inq_normalise_rows_euclidean(); a.inq_outer_product();
        },
        [](const VArray& a) {
            // Non-square, empty and non-finite input all reach the decompositions. An iterative
            // method also has to stop on NaN, since a convergence test on NaN may never succeed
            // and the run would hang.
            VArray U, W, V, P, R, vals;
            a.inq_svd(U, W, V); a.inq_transpose(); a.inq_inverse_z(); a.inq_polar_decomposition(&P);
            a.inq_qr_decomposition(&R); a.inq_eigenvectors(&vals, 0); a.inq_log_det(); a.inq_det();
            a.inq_log_det_sym_pos_def(); a.inq_covariance();
        },
        [](const VArray& a) {
            a.inq_matrix_log(); a.inq_matrix_exp(); a.inq_approximate_matrix_log(3); a.inq_approximate_matrix_exp(3);
            VArray::solve_minimum_direction(a); VArray::solve_maximum_direction(a);
        },
        [](const VArray& a) {
            // The sampling positions lie partly outside the data, such as x = -1 and y = 9, so the
            // clipping and the fallback value are exercised.
            a.inq_lin(1); a.inq_lin_clip(9); a.inq_bilin_clip(2, 2, 0); a.inq_bilin_clip(VPoint2D(-1, 9), 5);
            a.inq_max_val(); a.inq_min_val(); a.inq_max_position_subpixel(); a.inq_min_position_subpixel();
            a.inq_arg_max_index_sub_pixel(); a.inq_local_max_subpixel(1); a.inq_local_max_subpixel(1, 1);
            a.inq_maxima(0);
        },
        [](const VArray& a) {
            // The histogram range of -2 to 3 excludes some of the finite values, and the input
            // also brings in NaN and infinities, which have no integer bin.
            a.inq_exp_sum_log_sum(); a.inq_exp_sum_log_col(); a.inq_exp_sum_norm_col(); a.inq_histogram_int(-2, 3);
            a.inq_unique(); a.inq_unique_to_integers();
        },
    };
    // Here the size checks between two operands matter. As with the unary list, functions that
    // modify work on a copy of a.
    const std::vector<Binary> binary = {
        [](const VArray& a, const VArray& b) {
            a.inq_multiply_by_diagonal(b); a.inq_premultiply_by_diagonal(b); a.inq_pointwise_compare(b);
            a.inq_pointwise_diff(b); a.inq_pointwise_maximum(b); a.inq_pointwise_minimum(b);
            a.inq_logical_and(b); a.inq_logical_or(b); a.inq_pointwise_multiply(b); a.inq_pointwise_divide(b);
        },
        [](const VArray& a, const VArray& b) {
            VArray c = a;
            c.inq_logical_diff(b); c.inq_logical_same(b); c.pointwise_maximum(b); c.weight_rows(b);
            c = a; c.weight_columns(b); a.inq_weight_rows(b); a.inq_weight_columns(b);
        },
        [](const VArray& a, const VArray& b) {
            // In several of these calls the second operand selects rows, columns or stacks, so its
            // negative, NaN and infinite entries arrive where an index is expected.
            a.inq_covariance(b); a.inq_var(0, b); a.inq_std(1, b); a.inq_rows(b); a.inq_cols(b);
            a.inq_rows_cols(b, b); a.inq_stacks(b); a.inq_cols_by_index(b); a.inq_rows_by_index(b);
            a.inq_closest_columns(b, 2); a.inq_closest_column_indices(b, 9);
        },
        [](const VArray& a, const VArray& b) {
            VArray c = a;
            // The source block is often larger or smaller than the target range, and the target
            // itself may be empty.
            c.set_sub_array(0, 1, 0, 1, b); c.insert_sub_array(1, 1, b); c.set_rows(0, 1, b); c.set_columns(0, 0, b);
            c.set_rows_cols(b, b, a); c.set_layer(0, b); c.set_stack(1, 1, b);
        },
        [](const VArray& a, const VArray& b) {
            a.inq_concat_below(b); a.inq_concat_right(b); a.inq_concat_block_diagonal(b); a.inq_concat_layer_below(b);
            // Concatenation modifies c, so it is reset from a before the next call; otherwise the
            // second one would work on a grown array.
            VArray c = a; c.concat_above(b); c = a; c.concat_left(b); a.inq_permute(b); a.inq_permute_inverse(b);
            VArray d = a; d.add_to_col(0, b); d.add_to_row(0, b); d.add_to_layer(0, b);
        },
        [](const VArray& a, const VArray& b) {
            a.inq_dist_squared(b); a.inq_dist(b); a.inq_cross_corr_coeff(b); a.inq_dot_product(b);
            a.inq_dot_product_normalised(b); a.inq_cross_product(b); a.inq_quadratic_product(b);
            a.inq_quadratic_product(b, b);
        },
        [](const VArray& a, const VArray& b) {
            // The least-squares and mapping solvers get systems whose row counts often disagree,
            // besides singular and non-finite ones.
            VArray::quadratic_product_array(a, b, a); VArray::solve_least_squares(a, b);
            VArray::solve_linear_mapping(a, b); VArray::solve_orthogonal_procrustes(a, b);
            a.inq_premultiply_by_transpose_of(b); a.inq_correlation_matrix(b, b); VArray c = a; c.add(b, 2);
            a.inq_histogram(b);
        },
    };
    // One collector spans the whole sweep, so its count at the end covers all shapes and pairs.
    visiontest::Messages m;
    const std::vector<VArray> all = shapes();
    for (const VArray& a : all) {
        // Taken before any operation runs, so that a change made through the const reference would
        // show up below.
        const VArray before = a;
        for (const Unary& f : unary)
            f(a);
        for (const VArray& b : all)
            for (const Binary& f : binary)
                f(a, b);
        // Arrays with NaN are exempt because NaN is unequal to itself, so even an untouched array
        // would fail the comparison. Empty arrays are exempt as well.
        EXPECT_TRUE(a.inq_is_equal(before) || a.inq_is_empty() || !a.inq_is_finite());
    }
    // A loose lower bound: it shows that misuse is reported in quantity without tying the test to
    // an exact number, which would shift with each operation added.
    EXPECT_GT(m.count(), 100u);
}
