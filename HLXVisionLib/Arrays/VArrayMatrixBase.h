// VArrayMatrixBase: the matrix operations shared by the double and float
// arrays, dispatched on the element types ('d' or 'f') of the arrays
// involved. Matrices are the first layer: element (r, c) at c + columns * r.
// Statistics accumulate in double; element-wise operations compute in the
// precision of the array whose elements they transform.
#pragma once

#include "HLXVisionLib/Arrays/VArrayBase.h"

#include <memory>

namespace HLXVisionLib {

class VArrayMatrixBase : public VArrayBase
{
public:
    explicit VArrayMatrixBase(int max_dims) : VArrayBase(max_dims) {}
    ~VArrayMatrixBase() override = default;

    // Column broadcasts over the first layer: element (r, c) with v[r].
    virtual void add_to_columns(const VArrayMatrixBase& v);
    virtual void pointwise_multiply_columns(const VArrayMatrixBase& v);
    // Every layer transposed; a vector only swaps its two dimensions.
    virtual void transpose();
    // In-place inverse: 1 x 1 as 1/x, 2 x 2 and 3 x 3 in closed form, larger
    // through an LU decomposition with partial pivoting. No singularity
    // test: a singular matrix gives non-finite entries and true.
    virtual bool invert();
    virtual bool invert_sym_def();
    virtual void whiten_rows(const VArrayMatrixBase& mean, const VArrayMatrixBase& std);
    virtual void subtract_from_columns(const VArrayMatrixBase& v);
    virtual void sqrt_pointwise() = 0;
    virtual void fabs() = 0;
    virtual void floor();
    virtual void ceil();
    virtual void round();
    // VRound, then clip to [0, 255]; the element type stays.
    virtual void force_to_uchar();
    virtual bool eye(unsigned int rows, unsigned int cols) = 0;
    virtual void square_pointwise() = 0;

    // Statistics of src along dim (0 rows, 1 columns, 2 layers); src must
    // be another array than this one.
    void set_data_mean(const VArrayMatrixBase& src, unsigned int dim);
    void set_data_var(const VArrayMatrixBase& src, unsigned int dim);
    void set_data_std(const VArrayMatrixBase& src, unsigned int dim);
    void set_data_whiten_rows(const VArrayMatrixBase& src, const VArrayMatrixBase& mean, const VArrayMatrixBase& std);
    void set_data_subtract_from_columns(const VArrayMatrixBase& src, const VArrayMatrixBase& v);
    void pointwise_divide(const VArrayMatrixBase& d);
    void logistic_sigmoid();
    void copy_upper_triangle_to_lower();

    // Takes the array out of *p; a matrix array is returned, any other is
    // destroyed and null returned.
    static std::unique_ptr<VArrayMatrixBase> convert_from(std::unique_ptr<VArrayBase>* p);
    // A new empty VArray for "double", VArrayF for "float" (lower-cased);
    // any other name gives null. The sized form builds rows x cols x layers
    // zeros.
    static std::unique_ptr<VArrayMatrixBase> new_instance(const VString& type_name);
    static std::unique_ptr<VArrayMatrixBase> new_instance(const VString& type_name, int rows, int cols, int layers);

private:
    bool invert_square();
};

namespace VArrayMatrixFunctions {

// R (m x n) = A (m x k) * B (k x n), all row-major, through Eigen's general
// product on one thread.
void matrix_multiply_internal(const double* A, int m, int k, const double* B, int n, double* R);
void matrix_multiply_internal(const float* A, int m, int k, const float* B, int n, float* R);

}  // namespace VArrayMatrixFunctions

}  // namespace HLXVisionLib
