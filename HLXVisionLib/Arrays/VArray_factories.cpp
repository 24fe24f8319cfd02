// VArray factories and fillers: every filler reshapes through create(),
// which keeps the buffer when the element count does not change.
#include "HLXVisionLib/Arrays/VArray.h"

#include "HLXVisionLib/Base/VMathFunctions.h"
#include "HLXVisionLib/Base/VRandom.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Image/VRgb.h"

#include <algorithm>

namespace HLXVisionLib {

// The fill cannot be left out, since a kept buffer still holds its old values. When create fails,
// nothing is written and false is returned.
bool VArray::zeros(unsigned int rows, unsigned int cols, unsigned int layers)
{
    if (!create(rows, cols, layers))
        return false;
    std::fill(data, data + count, 0.0);
    return true;
}

bool VArray::ones(unsigned int rows, unsigned int cols, unsigned int layers)
{
    if (!create(rows, cols, layers))
        return false;
    std::fill(data, data + count, 1.0);
    return true;
}

// Clears the whole matrix first, then sets the diagonal, whose entries lie cols + 1 apart: 0 and 4
// for 2 x 3. Rectangular shapes are allowed and stop at the shorter side.
bool VArray::eye(unsigned int rows, unsigned int cols)
{
    zeros(rows, cols, 1);
    const unsigned int n = std::min(rows, cols);
    for (unsigned int i = 0; i < n; ++i)
        data[static_cast<size_t>(i) * cols + i] = 1.0;
    return true;
}

// Each element takes one draw, in storage order: along the rows, then layer by layer.
bool VArray::randn(unsigned int rows, unsigned int cols, unsigned int layers)
{
    create(rows, cols, layers);
    for (int i = 0; i < count; ++i)
        data[i] = VRandNormal();
    return true;
}

bool VArray::rand(unsigned int rows, unsigned int cols, unsigned int layers)
{
    create(rows, cols, layers);
    for (int i = 0; i < count; ++i)
        data[i] = VRandUniform();
    return true;
}

bool VArray::rand_test(unsigned int rows, unsigned int cols, double seed)
{
    // A linear congruential sequence in double arithmetic; the modulus is
    // the decimal 2e32 on purpose (stored test data depend on it).
    create(rows, cols, 1);
    // The seed is stepped once here and again before the first element is stored, so the first
    // output is the second state. With seed 0 the states are 2531011 and then 541671788154, which
    // makes the first element about 2.7e-21.
    double s = VRem(seed * 214013 + 2531011, 2e32);
    for (int i = 0; i < count; ++i) {
        // Products soon exceed 2^53 and are rounded, so regrouping this expression would change
        // the sequence.
        s = VRem(s * 214013 + 2531011, 2e32);
        data[i] = s / 2e32;
    }
    return true;
}

namespace {

// The factories describe a shape by rows, columns and layers, which cannot express a fourth
// dimension. The caller passes the warning so that the message names the right factory.
bool model_fits(const VArrayBase& model, const char* warning)
{
    if (model.inq_no_dims() > 3) {
        VWarn(warning);
        return false;
    }
    return true;
}

}  // namespace

// Sets no element values; callers must fill the array before they read it.
VArray VArray::create_array(unsigned int rows, unsigned int cols, unsigned int layers)
{
    VArray r;
    r.create(rows, cols, layers);
    return r;
}

VArray VArray::create_array(unsigned int n)
{
    return create_array(n, n, 1);
}

// Takes only the shape of the model; its values are not copied.
VArray VArray::create_array(const VArray& model)
{
    if (!model_fits(model, "VArray::create_array -- the number of dimensions must be less than or equal to three\n"))
        return VArray();
    return create_array(model.inq_no_rows(), model.inq_no_cols(), model.inq_no_layers());
}

VArray VArray::zeros_array(unsigned int rows, unsigned int cols, unsigned int layers)
{
    VArray r;
    r.zeros(rows, cols, layers);
    return r;
}

VArray VArray::zeros_array(unsigned int n)
{
    return zeros_array(n, n, 1);
}

VArray VArray::zeros_array(const VArray& model)
{
    if (!model_fits(model, "VArray::zeros_array -- the number of dimensions must be less than or equal to three\n"))
        return VArray();
    return zeros_array(model.inq_no_rows(), model.inq_no_cols(), model.inq_no_layers());
}

VArray VArray::ones_array(unsigned int rows, unsigned int cols, unsigned int layers)
{
    VArray r;
    r.ones(rows, cols, layers);
    return r;
}

VArray VArray::ones_array(unsigned int n)
{
    return ones_array(n, n, 1);
}

VArray VArray::ones_array(const VArrayBase& model)
{
    if (!model_fits(model, "VArray::ones_array -- the number of dimensions must be less than or equal to three\n"))
        return VArray();
    return ones_array(model.inq_no_rows(), model.inq_no_cols(), model.inq_no_layers());
}

VArray VArray::eye_array(unsigned int rows, unsigned int cols)
{
    VArray r;
    r.eye(rows, cols);
    return r;
}

VArray VArray::eye_array(unsigned int n)
{
    return eye_array(n, n);
}

// Stricter than the other model factories: the model must be square and have two dimensions, so
// its row count serves for both sides.
VArray VArray::eye_array(const VArrayBase& model)
{
    if (model.inq_no_dims() != 2 || !model.inq_is_square()) {
        VWarn("VArray::eye_array -- the matrix must be two dimensional and square\n");
        return VArray();
    }
    return eye_array(model.inq_no_rows(), model.inq_no_rows());
}

VArray VArray::randn_array(unsigned int rows, unsigned int cols, unsigned int layers)
{
    VArray r;
    r.randn(rows, cols, layers);
    return r;
}

VArray VArray::randn_array(unsigned int n)
{
    return randn_array(n, n, 1);
}

VArray VArray::randn_array(const VArrayBase& model)
{
    if (!model_fits(model, "VArray::randn_array -- the number of dimensions must be less than or equal to three\n"))
        return VArray();
    return randn_array(model.inq_no_rows(), model.inq_no_cols(), model.inq_no_layers());
}

VArray VArray::rand_array(unsigned int rows, unsigned int cols, unsigned int layers)
{
    VArray r;
    r.rand(rows, cols, layers);
    return r;
}

VArray VArray::rand_array(unsigned int n)
{
    return rand_array(n, n, 1);
}

VArray VArray::rand_array(const VArrayBase& model)
{
    if (!model_fits(model, "VArray::rand_array -- the number of dimensions must be less than or equal to three\n"))
        return VArray();
    return rand_array(model.inq_no_rows(), model.inq_no_cols(), model.inq_no_layers());
}

VArray VArray::rand_test_array(unsigned int rows, unsigned int cols, double seed)
{
    VArray r;
    r.rand_test(rows, cols, seed);
    return r;
}

// One array per model, in the same order. Rows and columns follow the model, but the result has
// one layer whatever the model has: 4 x 5 x 3 gives 4 x 5.
std::vector<VArray> VArray::zeros_arrays(const std::vector<VArray>& models)
{
    std::vector<VArray> out(models.size());
    for (size_t i = 0; i < models.size(); ++i)
        out[i].zeros(models[i].inq_no_rows(), models[i].inq_no_cols(), 1);
    return out;
}

// Keeps the nesting: each inner list is handled by the flat overload, and an empty inner list
// stays as an empty entry.
std::vector<std::vector<VArray>> VArray::zeros_arrays(const std::vector<std::vector<VArray>>& models)
{
    std::vector<std::vector<VArray>> out;
    out.reserve(models.size());
    for (const std::vector<VArray>& inner : models)
        out.push_back(zeros_arrays(inner));
    return out;
}

// Holds 0 to n - 1, so each value equals its own zero-based index; n = 4 gives 0, 1, 2, 3.
VArray VArray::indexed_row_vector(unsigned int n)
{
    VArray r;
    r.create(1, n, 1);
    for (unsigned int i = 0; i < n; ++i)
        r.data[i] = i;
    return r;
}

VArray VArray::indexed_column_vector(unsigned int n)
{
    VArray r;
    r.create(n, 1, 1);
    for (unsigned int i = 0; i < n; ++i)
        r.data[i] = i;
    return r;
}

// Each component fills one whole plane, red first, which is the layer order that the OpenCV
// conversions assume.
VArray VArray::rgb_array(unsigned int rows, unsigned int cols, VRgb colour)
{
    VArray r;
    r.zeros(rows, cols, 3);
    const size_t plane = static_cast<size_t>(rows) * cols;
    std::fill(r.data, r.data + plane, static_cast<double>(colour.inq_r()));
    std::fill(r.data + plane, r.data + 2 * plane, static_cast<double>(colour.inq_g()));
    std::fill(r.data + 2 * plane, r.data + 3 * plane, static_cast<double>(colour.inq_b()));
    return r;
}

// Returns a 2 x (nx * ny) matrix with one grid point per column, x in row 0 and y in row 1. Both
// ends of each range are sampled. Equal limits are accepted and repeat the same coordinate.
VArray VArray::grid_xy_array(double x_min, double x_max, double y_min, double y_max, unsigned int nx, unsigned int ny)
{
    if (x_min > x_max || y_min > y_max) {
        VWarn("VArray::grid_xy_array -- arguments are incorrectly specified.\n");
        return VArray();
    }
    // A single sample along an axis (an image one pixel wide or high) has
    // no step: it sits at the axis' minimum.
    const double dx = nx > 1 ? (x_max - x_min) / (nx - 1) : 0.0;
    const double dy = ny > 1 ? (y_max - y_min) / (ny - 1) : 0.0;
    VArray r;
    const unsigned int n = nx * ny;
    r.create(2, n, 1);
    for (unsigned int j = 0; j < ny; ++j)
        for (unsigned int i = 0; i < nx; ++i) {
            // x runs fastest. For x in 0..4 with nx = 3 and y in 0..10 with ny = 2 the steps are 2
            // and 10; the point i = 2, j = 1 has k = 5 and stores x = 4 at index 5 and y = 10 at
            // index 11.
            const unsigned int k = i + j * nx;
            r.data[k] = x_min + i * dx;
            r.data[n + k] = y_min + j * dy;
        }
    return r;
}

}  // namespace HLXVisionLib
