/*
 * Fits a template to a set of shapes and maps shapes onto it. A data matrix is cut into 2 x N
 * arrays and handed to the array training, while point lists have a training loop of their own
 * that copes with unset landmarks. Both loops alternate two steps: align fits the shapes to the
 * current template, then normalise turns the combined result into the next template.
 * shape_template links training, alignment and the saved parameters, so it has to be trained or
 * read before align has a target.
 */
#include "HLXVisionLib/Features/VProcrustes.h"

#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/InputOutput/VXmlDoc.h"
#include "HLXVisionLib/InputOutput/VXmlNode.h"
#include "HLXVisionLib/Transforms/VTransform2DSim.h"

#include <cmath>

namespace HLXVisionLib {

namespace {

// Storage is row by row, so the x of column k sits at k and its y at n + k: column 1 of a 2 x 3
// array is elements 1 and 4. Points come out set, as the array form cannot mark one missing.
std::vector<VPoint2D> to_points(const VArray& shape)
{
    std::vector<VPoint2D> out;
    const unsigned int n = shape.inq_no_cols();
    for (unsigned int k = 0; k < n; ++k)
        out.emplace_back(shape.inq_data_ptr()[k], shape.inq_data_ptr()[n + k], true);
    return out;
}

}  // namespace

VProcrustes::VProcrustes() = default;

VProcrustes::VProcrustes(const VArray& data)
{
    train(data);
}

VProcrustes::VProcrustes(std::vector<VArray>& shapes)
{
    train(shapes);
}

VProcrustes::VProcrustes(std::vector<std::vector<VPoint2D>> shapes)
{
    train(std::move(shapes));
}

VProcrustes::~VProcrustes() = default;

VXmlNode VProcrustes::write_config_to_xml(VXmlDoc& doc)
{
    VXmlNode node(doc, "VProcrustes");
    node.add_property("no_iteration", no_iteration);
    return node;
}

VXmlNode VProcrustes::write_params_to_xml(VXmlDoc& doc, VString)
{
    VXmlNode node(doc, "VProcrustesParams");
    node.add_property("template", shape_template, doc);
    return node;
}

bool VProcrustes::read_config_from_xml(const VXmlNode& node)
{
    unsigned int n = 0;
    if (node.inq_prop_val("no_iteration", &n))
        no_iteration = n;
    return true;
}

bool VProcrustes::read_params_from_xml(const VXmlNode& node)
{
    std::vector<VPoint2D> t;
    if (node.inq_prop_val("template", &t))
        shape_template = t;
    return true;
}

// Unset points pass through unchanged. For (0, 0) and (2, 0) the mean is (1, 0), the squared
// distances sum to 2 and the result is about (-0.707, 0) and (0.707, 0).
std::vector<VPoint2D> VProcrustes::normalise(const std::vector<VPoint2D>& shape) const
{
    std::vector<VPoint2D> out(shape);
    if (VPoint2D::inq_no_set(shape) == 0)
        return out;
    const VPoint2D mean = VPoint2D::inq_mean(shape);
    double sum = 0.0;
    for (const VPoint2D& p : shape)
        if (p.inq_is_set())
            sum += p.inq_square_dist(mean);
    const double norm = std::sqrt(sum);
    // The negated test also catches a NaN size, which a plain comparison with 0 would let through
    // to the division.
    if (!(norm > 0.0))
        VWarn("VProcrustes::normalise -- the shape has no extent: it is centred, not scaled\n");
    for (VPoint2D& p : out)
        if (p.inq_is_set()) {
            p = VPoint2D(p.x - mean.x, p.y - mean.y, true);
            if (norm > 0.0)
                p = VPoint2D(p.x / norm, p.y / norm, true);
        }
    return out;
}

VArray VProcrustes::normalise(const VArray& shape) const
{
    VArray out(shape);
    const unsigned int rows = out.inq_no_rows(), cols = out.inq_no_cols();
    if (out.inq_is_empty() || cols == 0)
        return out;
    double* d = out.inq_data_ptr();
    // Each row is centred on its own mean, but one common norm then divides all rows, so the shape
    // keeps its proportions.
    for (unsigned int r = 0; r < rows; ++r) {
        double mean = 0.0;
        for (unsigned int c = 0; c < cols; ++c)
            mean += d[r * cols + c];
        mean /= cols;
        for (unsigned int c = 0; c < cols; ++c)
            d[r * cols + c] -= mean;
    }
    double sum = 0.0;
    for (unsigned int i = 0; i < out.inq_no_elements(); ++i)
        sum += d[i] * d[i];
    const double norm = std::sqrt(sum);
    if (!(norm > 0.0)) {
        VWarn("VProcrustes::normalise -- the shape has no extent: it is centred, not scaled\n");
        return out;
    }
    for (unsigned int i = 0; i < out.inq_no_elements(); ++i)
        d[i] /= norm;
    return out;
}

std::vector<VPoint2D> VProcrustes::align(const std::vector<VPoint2D>& shape) const
{
    VTransform2DSim t;
    // Starting from the identity means that a fit which leaves t alone gives back the shape's own
    // coordinates.
    t.set_identity();
    t.compute_from_point_vector(shape, shape_template);
    return t.apply_to_vec(shape);
}

// Undoes split_columns for one shape: x values 1, 2 and y values 3, 4 become the column 1, 3, 2,
// 4.
VArray VProcrustes::to_column(const VArray& shape)
{
    const unsigned int n = shape.inq_no_cols();
    VArray col(2 * n, 1);
    for (unsigned int k = 0; k < n; ++k) {
        col.inq_data_ptr()[2 * k] = shape.inq_data_ptr()[k];
        col.inq_data_ptr()[2 * k + 1] = shape.inq_data_ptr()[n + k];
    }
    return col;
}

bool VProcrustes::split_columns(const VArray& data, std::vector<VArray>* shapes)
{
    const unsigned int rows = data.inq_no_rows(), K = data.inq_no_cols();
    // Checked before shapes is touched, so a refused matrix leaves the caller's list as it was.
    if (rows % 2 != 0)
        return false;
    const unsigned int N = rows / 2;
    shapes->assign(K, VArray());
    for (unsigned int k = 0; k < K; ++k) {
        VArray s(2, N);
        for (unsigned int i = 0; i < N; ++i) {
            // Row 2i holds the x and row 2i + 1 the y of landmark i, and K entries make up a row.
            // The cast makes the product with K use size_t, so a large matrix does not overflow 32
            // bits.
            s.inq_data_ptr()[i] = data.inq_data_ptr()[static_cast<size_t>(2 * i) * K + k];
            s.inq_data_ptr()[N + i] = data.inq_data_ptr()[static_cast<size_t>(2 * i + 1) * K + k];
        }
        (*shapes)[k] = s;
    }
    return true;
}

VArray VProcrustes::align(const VArray& data) const
{
    const unsigned int rows = data.inq_no_rows();
    const unsigned int N = static_cast<unsigned int>(shape_template.size());
    // This test has to come first: the matrix branch below calls align again with 2 x N pieces,
    // and they must end here.
    if (rows == 2 && data.inq_no_dims() <= 2) {
        VTransform2DSim t;
        t.set_identity();
        t.compute(data, inq_template_array());
        return t.apply_to_array(data);
    }
    if (N == 0 || rows != 2 * N || data.inq_no_dims() > 2) {
        VWarn("VProcrustes::align -- data must be 2xD or 2D x N");
        return VArray();
    }
    std::vector<VArray> shapes;
    // The result can be ignored because rows equals 2 * N here and is therefore even.
    split_columns(data, &shapes);
    const unsigned int K = data.inq_no_cols();
    VArray out(rows, K);
    for (unsigned int k = 0; k < K; ++k) {
        const VArray col = to_column(align(shapes[k]));
        for (unsigned int r = 0; r < rows && r < col.inq_no_elements(); ++r)
            out.inq_data_ptr()[static_cast<size_t>(r) * K + k] = col.inq_data_ptr()[r];
    }
    return out;
}

std::vector<VArray> VProcrustes::align(const std::vector<VArray>& shapes) const
{
    std::vector<VArray> out;
    out.reserve(shapes.size());
    for (const VArray& s : shapes)
        out.push_back(align(s));
    return out;
}

std::vector<std::vector<VPoint2D>> VProcrustes::align(const std::vector<std::vector<VPoint2D>>& shapes) const
{
    std::vector<std::vector<VPoint2D>> out;
    out.reserve(shapes.size());
    for (const std::vector<VPoint2D>& s : shapes)
        out.push_back(align(s));
    return out;
}

// Set flags are dropped, so a landmark unset in the template enters an array fit as an ordinary
// point at its stored coordinates.
VArray VProcrustes::inq_template_array() const
{
    const unsigned int N = static_cast<unsigned int>(shape_template.size());
    if (N == 0)
        return VArray();
    VArray a(2, N);
    for (unsigned int k = 0; k < N; ++k) {
        a.inq_data_ptr()[k] = shape_template[k].x;
        a.inq_data_ptr()[N + k] = shape_template[k].y;
    }
    return a;
}

void VProcrustes::train(const VArray& data)
{
    if (data.inq_is_empty()) {
        VWarn("VProcrustes::train -- the data matrix is empty");
        return;
    }
    std::vector<VArray> shapes;
    if (data.inq_no_dims() > 2 || !split_columns(data, &shapes)) {
        VWarn("VProcrustes::train -- the data matrix must have an even number of rows\n");
        return;
    }
    train(shapes);
}

void VProcrustes::train(std::vector<VArray>& shapes)
{
    if (shapes.empty())
        return;
    const unsigned int N = shapes[0].inq_no_cols();
    // All shapes are checked before the first write to the template, so one bad shape refuses the
    // whole set without a half-done training.
    for (const VArray& s : shapes)
        if (s.inq_no_dims() > 2 || s.inq_no_rows() != 2 || s.inq_no_cols() != N || N == 0) {
            VWarn("VProcrustes::train -- the shapes must all be 2 x N arrays of one size\n");
            return;
        }
    // With no_iteration at 0 this normalised first shape is the final template and the shapes stay
    // unaligned.
    shape_template = normalise(to_points(shapes[0]));
    for (unsigned int it = 0; it < no_iteration; ++it) {
        VArray sum(2, N);
        for (VArray& s : shapes) {
            // The aligned shape replaces its input, so the next round refines the last alignment.
            // The template stays fixed until the whole round is summed.
            s = align(s);
            for (unsigned int i = 0; i < 2 * N; ++i)
                sum.inq_data_ptr()[i] += s.inq_data_ptr()[i];
        }
        // The sum need not be divided by the shape count: normalise removes any common factor, so
        // the sum and the mean give the same template.
        shape_template = normalise(to_points(sum));
    }
}

void VProcrustes::train(std::vector<std::vector<VPoint2D>> shapes)
{
    if (shapes.empty())
        return;
    const size_t N = shapes[0].size();
    for (const std::vector<VPoint2D>& s : shapes)
        if (s.size() != N || N == 0) {
            VWarn("VProcrustes::train -- the shapes must all have the same number of points\n");
            return;
        }
    // The shape with the most set points seeds the template, the earliest
    // on ties.
    size_t seed = 0;
    // Only landmarks set in both shape and template can steer a fit, so a fuller seed gives the
    // first round more to work with.
    for (size_t k = 1; k < shapes.size(); ++k)
        if (VPoint2D::inq_no_set(shapes[k]) > VPoint2D::inq_no_set(shapes[seed]))
            seed = k;
    shape_template = normalise(shapes[seed]);
    for (unsigned int it = 0; it < no_iteration; ++it) {
        std::vector<VPoint2D> sum(N, VPoint2D(0.0, 0.0, false));
        // Landmarks may be set in different numbers of shapes, so each needs its own count. An x
        // sum of 0.6 from three shapes gives 0.2, whatever the other landmarks have.
        std::vector<double> count(N, 0.0);
        for (std::vector<VPoint2D>& s : shapes) {
            s = align(s);
            for (size_t j = 0; j < N; ++j)
                if (s[j].inq_is_set()) {
                    sum[j] = VPoint2D(sum[j].x + s[j].x, sum[j].y + s[j].y, true);
                    count[j] += 1.0;
                }
        }
        for (size_t j = 0; j < N; ++j)
            shape_template[j] = count[j] > 0 ? VPoint2D(sum[j].x / count[j], sum[j].y / count[j], true)
                                             : VPoint2D(0.0, 0.0, false);
        // Averaging shapes that disagree shrinks them, and uneven counts can shift the centroid.
        // As each round fits to the template's size, the shrinkage would build up without this
        // step.
        shape_template = normalise(shape_template);
    }
}

}  // namespace HLXVisionLib
