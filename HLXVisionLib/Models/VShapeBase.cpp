/*
 * Holds what the shape models share: a factory by type name, conversion of training shapes into
 * one matrix, fitting variants that also report confidences, and helpers for alignment, checks and
 * pair densities. Both training conversions produce the same layout, with x and y of a point in
 * neighbouring rows and one shape per column, and the row-mean and pair-model helpers read that
 * layout. The fitting variants run the plain fit first and then sample the maps at its result.
 */
#include "HLXVisionLib/Models/VShapeBase.h"

#include "HLXVisionLib/Base/VException.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/InputOutput/VFile.h"
#include "HLXVisionLib/Models/VConfidenceMapBase.h"
#include "HLXVisionLib/Models/VProbModelMVarGauss.h"
#include "HLXVisionLib/Models/VShapeFactor.h"
#include "HLXVisionLib/Models/VShapeFactorClosest.h"
#include "HLXVisionLib/Models/VShapeChain.h"
#include "HLXVisionLib/Models/VShapeClusteredIndependent.h"
#include "HLXVisionLib/Models/VShapeClusteredFactor.h"
#include "HLXVisionLib/Models/VShapeClusteredPPCA.h"
#include "HLXVisionLib/Models/VShapeClusteredFactorClosest.h"
#include "HLXVisionLib/Models/VShapeClusteredChain.h"
#include "HLXVisionLib/Models/VShapeClusteredTriangulate.h"
#include "HLXVisionLib/Models/VShapeIndependent.h"
#include "HLXVisionLib/Models/VShapeNone.h"
#include "HLXVisionLib/Models/VShapePPCA.h"
#include "HLXVisionLib/Models/VShapeTriangulate.h"

#include <algorithm>

namespace HLXVisionLib {

VShapeBase::VShapeBase() = default;

VShapeBase::~VShapeBase() = default;

// new_instance checks a name against this list first, so a new kind needs an entry here as well as
// a branch there.
std::vector<VString> VShapeBase::inq_object_types()
{
    return {VString("VShapeNone"),
            VString("VShapeIndependent"),
            VString("VShapeFactor"),
            VString("VShapePPCA"),
            VString("VShapeFactorClosest"),
            VString("VShapeChain"),
            VString("VShapeTriangulate"),
            VString("VShapeClusteredIndependent"),
            VString("VShapeClusteredFactor"),
            VString("VShapeClusteredPPCA"),
            VString("VShapeClusteredFactorClosest"),
            VString("VShapeClusteredChain"),
            VString("VShapeClusteredTriangulate")};
}

std::shared_ptr<VShapeBase> VShapeBase::new_instance(const VString& type)
{
    if (!type.inq_in_string_vector(inq_object_types())) {
        VWarn("VShapeBase:: new instance -- proposed type is not valid\n");
        return nullptr;
    }
    // The comparisons below use the lower-case name, so each literal must be written in lower
    // case.
    const VString lower = type.inq_lower_case();
    if (lower == "vshapenone")
        return std::make_shared<VShapeNone>();
    if (lower == "vshapeindependent")
        return std::make_shared<VShapeIndependent>();
    if (lower == "vshapefactor")
        return std::make_shared<VShapeFactor>();
    if (lower == "vshapeppca")
        return std::make_shared<VShapePPCA>();
    if (lower == "vshapefactorclosest")
        return std::make_shared<VShapeFactorClosest>();
    if (lower == "vshapechain")
        return std::make_shared<VShapeChain>();
    if (lower == "vshapetriangulate")
        return std::make_shared<VShapeTriangulate>();
    if (lower == "vshapeclusteredindependent")
        return std::make_shared<VShapeClusteredIndependent>();
    if (lower == "vshapeclusteredfactor")
        return std::make_shared<VShapeClusteredFactor>();
    if (lower == "vshapeclusteredppca")
        return std::make_shared<VShapeClusteredPPCA>();
    if (lower == "vshapeclusteredfactorclosest")
        return std::make_shared<VShapeClusteredFactorClosest>();
    if (lower == "vshapeclusteredchain")
        return std::make_shared<VShapeClusteredChain>();
    if (lower == "vshapeclusteredtriangulate")
        return std::make_shared<VShapeClusteredTriangulate>();
    // Reached by a type that is listed but has no branch above.
    VWarn(VString("VShapeBase:: new instance -- the kind ") + type + VString(" is not available\n"));
    return nullptr;
}

// By default the initial shape is ignored and the fit uses the maps alone.
VPoint2DVec VShapeBase::fit(const VPoint2DVec&, std::vector<VConfidenceMapBase*> maps)
{
    return fit(std::vector<VConfidenceMapBase*>(maps));
}

// Does nothing by default and leaves the argument untouched.
void VShapeBase::copy_config(VShapeBase*) {}

bool VShapeBase::train(const std::vector<VPoint2DVec>& shapes)
{
    if (shapes.empty())
        return false;
    // The first shape sets the point count that all the others must match.
    const unsigned int N = shapes[0].inq_no_points();
    for (const VPoint2DVec& s : shapes)
        if (s.inq_no_points() != N) {
            VWarn("VShapeBase::train -- all data vectors must be the same size\n");
            return false;
        }
    const unsigned int M = static_cast<unsigned int>(shapes.size());
    // Row 2k holds x and row 2k + 1 holds y of point k, stored row by row. With M = 10 shapes,
    // point 1 of shape 4 has its x at 2 * 10 + 4 = 24 and its y at 34.
    VArray data(2 * N, M);
    for (unsigned int m = 0; m < M; ++m)
        for (unsigned int k = 0; k < N; ++k) {
            data.inq_data_ptr()[static_cast<size_t>(2 * k) * M + m] = shapes[m][k].x;
            data.inq_data_ptr()[static_cast<size_t>(2 * k + 1) * M + m] = shapes[m][k].y;
        }
    return train(data);
}

bool VShapeBase::train(const std::vector<VArray>& shapes)
{
    if (shapes.empty())
        return false;
    const unsigned int N = shapes[0].inq_no_cols();
    for (const VArray& s : shapes)
        if (s.inq_no_dims() > 2 || s.inq_no_rows() != 2 || s.inq_no_cols() != N) {
            VWarn("VShapeBase::train -- data must all be the same size and of format 2xN\n");
            return false;
        }
    const unsigned int M = static_cast<unsigned int>(shapes.size());
    VArray data(2 * N, M);
    for (unsigned int m = 0; m < M; ++m)
        for (unsigned int k = 0; k < N; ++k) {
            // Each input stores its N x values first and then its N y values, so y is read at N +
            // k; the output interleaves them by row.
            data.inq_data_ptr()[static_cast<size_t>(2 * k) * M + m] = shapes[m].inq_data_ptr()[k];
            data.inq_data_ptr()[static_cast<size_t>(2 * k + 1) * M + m] = shapes[m].inq_data_ptr()[N + k];
        }
    return train(data);
}

std::vector<double> VShapeBase::inq_confidences(std::vector<VConfidenceMapBase*> maps, VPoint2DVec& points)
{
    std::vector<double> out;
    // Surplus maps or points are ignored, so the result is as long as the shorter list.
    const size_t n = std::min<size_t>(maps.size(), points.inq_no_points());
    out.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        if (maps[i] == nullptr) {
            VWarn("VShapeBase::inq_confidences -- a confidence map is missing\n");
            // The placeholder keeps later confidences at the index of their own point.
            out.push_back(0.0);
            continue;
        }
        out.push_back(maps[i]->inq_confidence(points[static_cast<unsigned int>(i)]));
    }
    return out;
}

VPoint2DVec VShapeBase::fit(std::vector<VConfidenceMapBase*> maps, std::vector<double>* confidences)
{
    VPoint2DVec result = fit(std::vector<VConfidenceMapBase*>(maps));
    // Confidences are read at the fitted positions, so this has to follow the fit. A null pointer
    // skips the work.
    if (confidences != nullptr)
        *confidences = inq_confidences(maps, result);
    return result;
}

VPoint2DVec VShapeBase::fit(const VPoint2DVec& initial, std::vector<VConfidenceMapBase*> maps,
                            std::vector<double>* confidences)
{
    VPoint2DVec result = fit(initial, std::vector<VConfidenceMapBase*>(maps));
    // The confidences describe the fitted result, not the initial shape.
    if (confidences != nullptr)
        *confidences = inq_confidences(maps, result);
    return result;
}

VPoint2DVec VShapeBase::complete_from_mean(const VPoint2DVec& partial, const VPoint2DVec& mean,
                                           VTransform2DSim* to_mean)
{
    // to_mean receives the transform from the partial shape's frame to the mean's and must not be
    // null. Its inverse brings mean points back into the partial shape's frame.
    to_mean->compute_from_point_vector(partial, mean);
    const VTransform2DSim back = to_mean->inq_inverse();
    VPoint2DVec out(partial);
    const unsigned int n = std::min(out.inq_no_points(), mean.inq_no_points());
    // Only unset points are filled; those already set keep their positions.
    for (unsigned int i = 0; i < n; ++i)
        if (!out[i].inq_is_set()) {
            const VPoint2D q = back.apply(mean[i]);
            out[i] = VPoint2D(q.x, q.y, true);
        }
    return out;
}

VPoint2DVec VShapeBase::place_mean_on_pair(VPoint2DVec partial, const VPoint2DVec& mean, int a, int b,
                                           VTransform2DSim* to_mean)
{
    const int n = static_cast<int>(mean.inq_no_points());
    // On a bad index or size the partial shape comes back unchanged and to_mean is not written.
    if (a < 0 || b < 0 || a >= n || b >= n || static_cast<int>(partial.inq_no_points()) != n)
        return partial;
    // Two point pairs are enough to fix a 2D similarity: rotation, uniform scale and translation.
    to_mean->compute(partial[a], partial[b], mean[a], mean[b]);
    const VTransform2DSim back = to_mean->inq_inverse();
    // Every point except a and b is overwritten, even one that was already set, unlike in
    // complete_from_mean.
    for (int j = 0; j < n; ++j)
        if (j != a && j != b) {
            const VPoint2D q = back.apply(mean[j]);
            partial[j] = VPoint2D(q.x, q.y, true);
        }
    return partial;
}

VPoint2DVec VShapeBase::row_means(const VArray& data)
{
    VPoint2DVec out;
    const unsigned int cols = data.inq_no_cols();
    // Having no columns would mean dividing by zero below, so the result is an empty shape.
    if (cols == 0 || data.inq_no_dims() > 2)
        return out;
    // Two rows make one point, and an odd last row is dropped: 7 rows give 3 points.
    const unsigned int n = data.inq_no_rows() / 2;
    const double* d = data.inq_data_ptr();
    for (unsigned int k = 0; k < n; ++k) {
        double x = 0, y = 0;
        for (unsigned int c = 0; c < cols; ++c) {
            x += d[static_cast<size_t>(2 * k) * cols + c];
            y += d[static_cast<size_t>(2 * k + 1) * cols + c];
        }
        out.push_back(VPoint2D(x / cols, y / cols, true));
    }
    return out;
}

bool VShapeBase::partial_matches(const VPoint2DVec& partial, unsigned int n, const char* who)
{
    // Zero model points are refused even when the partial shape is empty too.
    if (n == 0 || partial.inq_no_points() != n) {
        VWarn(VString(who) + VString(" -- the partial shape must hold one point per model point\n"));
        return false;
    }
    return true;
}

bool VShapeBase::maps_match(const std::vector<VConfidenceMapBase*>& maps, unsigned int n, const char* who)
{
    // Null entries are refused here, so callers can dereference the maps once this has passed.
    if (n == 0 || maps.size() != n || std::find(maps.begin(), maps.end(), nullptr) != maps.end()) {
        VWarn(VString(who) + VString(" -- need one confidence map per model point\n"));
        return false;
    }
    return true;
}

// An empty list passes, so the number of maps has to be checked separately, as maps_match does.
bool VShapeBase::maps_have_estimates(const std::vector<VConfidenceMapBase*>& maps, const char* who)
{
    for (const VConfidenceMapBase* m : maps)
        if (m == nullptr || m->inq_no_estimates() == 0) {
            VWarn(VString(who) + VString(" -- a confidence map has no estimates\n"));
            return false;
        }
    return true;
}

// T is applied to both points before the density is taken, so g must describe points in T's target
// frame. The order x, y of a, then x, y of b matches the rows that fit_pair_model builds.
double VShapeBase::pair_log_density(const VProbModelMVarGauss& g, const VTransform2DSim& T, const VPoint2D& a,
                                    const VPoint2D& b)
{
    const VPoint2D p = T.apply(a), q = T.apply(b);
    const double x[4] = {p.x, p.y, q.x, q.y};
    return g.inq_one_log_prob(VArray(x, 4));
}

VProbModelMVarGauss VShapeBase::fit_pair_model(const VArray& data, unsigned int a, unsigned int b)
{
    const unsigned int cols = data.inq_no_cols();
    VArray rows(4, cols);
    // For a = 1 and b = 3 these are rows 2, 3, 6 and 7. Both indices must be below the number of
    // points, as nothing here checks them.
    const unsigned int from[4] = {2 * a, 2 * a + 1, 2 * b, 2 * b + 1};
    for (unsigned int r = 0; r < 4; ++r)
        for (unsigned int c = 0; c < cols; ++c)
            rows.inq_data_ptr()[static_cast<size_t>(r) * cols + c] =
                data.inq_data_ptr()[static_cast<size_t>(from[r]) * cols + c];
    VProbModelMVarGauss g;
    g.fit_ml(rows, V_GAUSS_FULL, 0.0);
    return g;
}

bool VShapeBase::write_side_file(const VString& path, const std::function<bool(VFile&)>& write)
{
    try {
        VFile file(path, VFile::WRITE);
        // A failed write skips the flush, and the file is closed either way. Flushing before the
        // close lets a failure to store buffered data count in the result.
        const bool ok = write(file) && file.flush();
        file.close();
        return ok;
    } catch (const VException&) {
        // A VException from opening, writing, flushing or closing becomes false; other exception
        // types pass through to the caller.
        return false;
    }
}

}  // namespace HLXVisionLib
