/*
 * Warps a region by a stretch along one direction and a translation, in one of two modes chosen by
 * global_flag. With the flag set, a single fit moves the whole mesh and the stretch runs along the
 * constrained vector. With it clear, the base class solve first applies that single fit with the
 * stretch across the vector, then a weighted fit per vertex that stretches and shifts along the
 * vector. set_constrained_vector derives the global direction from the flag as it stands at that
 * moment, so the flag has to be chosen before the vector is set.
 */
#include "HLXVisionLib/Warping/VConstrainedWarpRegionVector.h"

#include "HLXVisionLib/Base/VThreadPolicy.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/InputOutput/VFile.h"
#include "HLXVisionLib/Warping/VConstrainedWarpRegionLinear.h"
#include "ZLibrary/Core/ZRStream.h"
#include "ZLibrary/Core/ZWStream.h"

#include <cmath>

namespace HLXVisionLib {

namespace {

// An empty array passes as finite, which is why the callers also check for four elements.
bool finite_array(const VArray& a)
{
    for (unsigned int i = 0; i < a.inq_no_elements(); ++i)
        if (!std::isfinite(a.inq_data_ptr()[i]))
            return false;
    return true;
}

}  // namespace

VConstrainedWarpRegionVector::VConstrainedWarpRegionVector() : VConstrainedWarpRegionNonLinear(-1, -1)
{
    init(true);
}

VConstrainedWarpRegionVector::VConstrainedWarpRegionVector(int w, int h, bool global)
    : VConstrainedWarpRegionNonLinear(w, h)
{
    init(global);
}

VConstrainedWarpRegionVector::VConstrainedWarpRegionVector(int w, int h, ConstraintCompositePatch* patch, bool global)
    : VConstrainedWarpRegionNonLinear(w, h, patch)
{
    init(global);
}

// init is not called here because it would reset the copied vectors, so the metric calculator is
// ensured separately. The stretch factor starts again at 1 and is set by the next global fit.
VConstrainedWarpRegionVector::VConstrainedWarpRegionVector(const VConstrainedWarpRegionVector& other)
    : VConstrainedWarpRegionNonLinear(other), constrained_vector(other.constrained_vector),
      global_stretch_direction(other.global_stretch_direction), stretch_factor(1.0), global_flag(other.global_flag)
{
    if (!metric_calculator)
        init_metric_calculator();
}

VConstrainedWarpRegionVector& VConstrainedWarpRegionVector::operator=(const VConstrainedWarpRegionVector& other)
{
    if (this == &other)
        return *this;
    // The base members go first, so that a calculator is made only if none is present after that
    // copy. stretch_factor is not taken over.
    VConstrainedWarpRegionNonLinear::copy_common_variables(&other);
    if (!metric_calculator)
        init_metric_calculator();
    constrained_vector = other.constrained_vector;
    global_stretch_direction = other.global_stretch_direction;
    global_flag = other.global_flag;
    return *this;
}

VConstrainedWarpRegionVector::VConstrainedWarpRegionVector(const VConstrainedWarpRegionLinear& linear)
    : VConstrainedWarpRegionNonLinear(linear)
{
    init(false);
}

void VConstrainedWarpRegionVector::init(bool global)
{
    init_metric_calculator();
    constrained_vector = VArray(2, 1);
    global_stretch_direction = VArray(2, 1);
    stretch_factor = 1.0;
    global_flag = global;
}

std::shared_ptr<VConstrainedWarpRegionBase> VConstrainedWarpRegionVector::clone() const
{
    return std::make_shared<VConstrainedWarpRegionVector>(*this);
}

VString VConstrainedWarpRegionVector::inq_transformation_type() const
{
    return global_flag ? VString("VectorGlobal") : VString("Vector");
}

// Accepts the names that inq_transformation_type returns; an unknown one leaves the flag
// unchanged. The global stretch direction is not recomputed here, so a change of mode takes full
// effect only once the vector is set again.
void VConstrainedWarpRegionVector::set_vector_transformation_type(const VString& name)
{
    if (name == VString("Vector"))
        global_flag = false;
    else if (name == VString("VectorGlobal"))
        global_flag = true;
    else
        VWarn("VConstrainedWarpRegionVector::set_vector_transformation_type: unknown vector transformation type");
}

void VConstrainedWarpRegionVector::set_constrained_vector(const VArray& v)
{
    if (v.inq_no_elements() != 2) {
        VWarn("VConstrainedWarpRegionVector::set_constrained_vector -- the vector must have two elements\n");
        return;
    }
    // Stored as given, without scaling. The stretch formulas below rely on a vector of unit
    // length, so the caller has to pass one.
    constrained_vector = VArray(v.inq_data_ptr(), 2u);
    if (global_flag) {
        global_stretch_direction = constrained_vector;
    } else {
        // A quarter turn from the vector, at unit length: (1, 0) gives (0, 1) up to rounding. The
        // global fit then handles the stretch across the vector and leaves the stretch along it to
        // the local fits.
        const double t = std::atan2(v.inq_data_ptr()[1], v.inq_data_ptr()[0]) + 1.5707963267948966;
        const double d[2] = {std::cos(t), std::sin(t)};
        global_stretch_direction = VArray(d, 2u);
    }
}

// Least-squares factor for the stretch along the direction. For each point, X is the part of the
// centred source along the direction and Y is the centred target less the source's part across it;
// the s that best fits sX to Y is the sum of X·Y over the sum of X·X. With direction (1, 0),
// sources at x = 1 and -1, targets at 3 and -3 and equal weights, this gives 3.
double VConstrainedWarpRegionVector::calculate_stretch_factor(const VPoint2DVec& source, const VArray& weights,
                                                              const VPoint2DVec& target, const VPoint2D& ms,
                                                              const VPoint2D& mt, const VArray& direction) const
{
    if (direction.inq_no_elements() != 2)
        return 1.0;
    const double ux = direction.inq_data_ptr()[0], uy = direction.inq_data_ptr()[1];
    // The shortest of the three lists sets the count, so none is read past its end.
    const long long n = std::min({source.inq_no_points(), target.inq_no_points(), weights.inq_no_elements()});
    double num = 0.0, den = 0.0;
    // Called for every mesh vertex from a loop that may already run on the
    // team: a region here would start a nested team per vertex.
#pragma omp parallel for schedule(static) reduction(+ : num, den) if (VParallelWorth(n * 10))
    for (long long i = 0; i < n; ++i) {
        const VPoint2D& s = source.inq(static_cast<unsigned int>(i));
        const VPoint2D& t = target.inq(static_cast<unsigned int>(i));
        const double Bx = s.x - ms.x, By = s.y - ms.y, Ax = t.x - mt.x, Ay = t.y - mt.y;
        const double ub = ux * Bx + uy * By;
        const double Xx = ub * ux, Xy = ub * uy;
        const double Yx = Ax + (ux * uy * By - uy * uy * Bx), Yy = Ay + (ux * uy * Bx - ux * ux * By);
        // Weights above 0.1 count as 0.1, so weights of 0.02 and 5 enter as 0.02 and 0.1 and a
        // very heavy point cannot decide the factor alone.
        const double c = std::min(weights.inq_data_ptr()[i], 0.1);
        num += c * (Xx * Yx + Xy * Yy);
        den += c * (Xx * Xx + Xy * Xy);
    }
    // Nothing spread along the direction: no stretch can be told.
    if (den == 0.0 || !std::isfinite(num / den))
        return 1.0;
    return num / den;
}

// Builds the matrix that scales by s along the direction and leaves the perpendicular part alone,
// which holds only for a direction of unit length. For (0.6, 0.8) and s = 2 it is 1.36, 0.48,
// 0.48, 1.64: it takes (0.6, 0.8) to (1.2, 1.6) and keeps (-0.8, 0.6) where it is. A null output
// or a direction without two elements changes nothing.
void VConstrainedWarpRegionVector::calculate_stretch_matrix(VArray* out, const VArray& direction, double s)
{
    if (!out || direction.inq_no_elements() != 2)
        return;
    if (out->inq_no_elements() != 4)
        *out = VArray(2, 2);
    const double a = direction.inq_data_ptr()[0], b = direction.inq_data_ptr()[1];
    double* m = out->inq_data_ptr();
    m[0] = a * a * s + b * b;
    m[1] = a * b * (s - 1);
    m[2] = a * b * (s - 1);
    m[3] = b * b * s + a * a;
}

VArray VConstrainedWarpRegionVector::calculate_local_linear_transformation_matrix(double factor,
                                                                                  VArray* log_matrix) const
{
    VArray M(2, 2);
    calculate_stretch_matrix(&M, constrained_vector, factor);
    if (log_matrix) {
        // A factor of zero or below leaves the matrix without a real logarithm. A result that is
        // not finite or not 2 x 2 is replaced by zeros, the logarithm of the identity, so that it
        // cannot spoil a blend; the returned matrix keeps its stretch.
        VArray L = M.inq_matrix_log();
        *log_matrix = finite_array(L) && L.inq_no_elements() == 4 ? L : VArray(2, 2);
    }
    return M;
}

// Keeps the matrix and its logarithm in step, with the same fallback to zeros as the local
// version.
void VConstrainedWarpRegionVector::calculate_global_linear_transformation_matricies(double factor)
{
    calculate_stretch_matrix(&global_linear_matrix, global_stretch_direction, factor);
    VArray L = global_linear_matrix.inq_matrix_log();
    global_log_matrix = finite_array(L) && L.inq_no_elements() == 4 ? L : VArray(2, 2);
}

bool VConstrainedWarpRegionVector::calculate_global_constrained_transformation(const VPoint2DVec& source,
                                                                               const VPoint2DVec& target,
                                                                               const VArray& weights)
{
    // The order matters: the factor needs both means, the matrix needs the factor, and the
    // translation needs the matrix.
    const VPoint2D ms = weighted_mean(source, weights, 0.0), mt = weighted_mean(target, weights, 0.0);
    stretch_factor = calculate_stretch_factor(source, weights, target, ms, mt, global_stretch_direction);
    calculate_global_linear_transformation_matricies(stretch_factor);
    const double* G = global_linear_matrix.inq_data_ptr();
    // Chosen so that the source mean lands on the target mean. With means (2, 0) and (5, 1) and a
    // stretch of 3 along x, the stretched mean is (6, 0) and the translation (-1, 1).
    global_translation = VPoint2D(mt.x - (G[0] * ms.x + G[1] * ms.y), mt.y - (G[2] * ms.x + G[3] * ms.y));
    // The base class solve reads this as leave to apply the global transform before the local
    // fits.
    return true;
}

// The vertex itself is not used; what makes the fit local is its row of weights. With weights of
// zero both means are (0, 0) and the factor is 1, so a unit vector gives the identity and no
// shift.
VArray VConstrainedWarpRegionVector::calculate_local_constrained_transformation(const VPoint2DVec& source,
                                                                                const VArray& weights,
                                                                                const VPoint2DVec& target,
                                                                                const VPoint2D&, VArray* log_matrix,
                                                                                VArray* translation) const
{
    const VPoint2D ms = weighted_mean(source, weights, 0.0), mt = weighted_mean(target, weights, 0.0);
    const double s = calculate_stretch_factor(source, weights, target, ms, mt, constrained_vector);
    const VArray M = calculate_local_linear_transformation_matrix(s, log_matrix);
    const double* m = M.inq_data_ptr();
    const double dx = mt.x - (m[0] * ms.x + m[1] * ms.y), dy = mt.y - (m[2] * ms.x + m[3] * ms.y);
    // Read without a size check: the constructors, the setter and both readers leave the vector
    // with two elements.
    const double ux = constrained_vector.inq_data_ptr()[0], uy = constrained_vector.inq_data_ptr()[1];
    // Only the part of the offset along the vector is kept: (3, 4) with vector (1, 0) becomes (3,
    // 0). Together with a stretch that leaves the perpendicular part alone, this keeps the local
    // movement on the vector's line.
    const double along = dx * ux + dy * uy;
    if (translation) {
        const double t[2] = {along * ux, along * uy};
        *translation = VArray(t, 2u);
    }
    return M;
}

VPoint2DVec VConstrainedWarpRegionVector::solve_constrained_mesh_vertices(const VPoint2DVec& source,
                                                                          const VPoint2DVec& target,
                                                                          const VPoint2DVec& mesh_points,
                                                                          const VArray& vertex_weights,
                                                                          const VArray& point_weights)
{
    // The local mode needs the per-vertex weights. The global mode below does not read them and
    // leaves outline_transforms untouched.
    if (!global_flag)
        return VConstrainedWarpRegionNonLinear::solve_constrained_mesh_vertices(source, target, mesh_points,
                                                                               vertex_weights, point_weights);
    calculate_global_constrained_transformation(source, target, point_weights);
    const unsigned int n = mesh_points.inq_no_points();
    std::vector<VPoint2D> result(n);
    // Read only after the fit, which may give the matrix new storage.
    const double* G = global_linear_matrix.inq_data_ptr();
    const VPoint2D g = global_translation;
    const int team = VParallelTeam(static_cast<long long>(n) * 10);
#pragma omp parallel for schedule(static) num_threads(team) if (team > 1)
    for (long long i = 0; i < static_cast<long long>(n); ++i) {
        const VPoint2D& v = mesh_points.inq(static_cast<unsigned int>(i));
        result[static_cast<size_t>(i)] = VPoint2D(G[0] * v.x + G[1] * v.y + g.x, G[2] * v.x + G[3] * v.y + g.y);
    }
    return VPoint2DVec(std::move(result));
}

void VConstrainedWarpRegionVector::calculate_constrained_transformation_at_mesh_index(int index, VArray* log_matrix,
                                                                                      VArray* translation) const
{
    // The local mode needs both output pointers and a valid index. In global mode each vertex has
    // the same transform, so the index is ignored and either pointer may be null.
    if (!global_flag) {
        VConstrainedWarpRegionNonLinear::calculate_constrained_transformation_at_mesh_index(index, log_matrix,
                                                                                           translation);
        return;
    }
    if (log_matrix)
        *log_matrix = global_log_matrix;
    if (translation) {
        const double t[2] = {global_translation.x, global_translation.y};
        *translation = VArray(t, 2u);
    }
}

void VConstrainedWarpRegionVector::write_to_stream(ZWStream& stream) const
{
    // The order is the format: read_constraint_specific_members_from_stream expects the vector,
    // the direction and the flag in this sequence, once the base members have been taken from the
    // stream.
    write_base_members_to_stream(stream);
    constrained_vector.write_to_stream(stream);
    global_stretch_direction.write_to_stream(stream);
    stream.put(global_flag);
}

bool VConstrainedWarpRegionVector::read_constraint_specific_members_from_stream(ZRStream& stream)
{
    // Everything is read into locals first, so a failed read leaves the region's vector, direction
    // and flag as they were.
    VArray v, d;
    bool flag = false;
    v.read_from_stream(stream);
    d.read_from_stream(stream);
    if (v.inq_no_elements() != 2 || d.inq_no_elements() != 2 || !stream.get(&flag)) {
        VWarn("VConstrainedWarpRegionVector::read_constraint_specific_members_from_stream -- the vectors could not "
              "be read\n");
        return false;
    }
    constrained_vector = VArray(v.inq_data_ptr(), 2u);
    global_stretch_direction = VArray(d.inq_data_ptr(), 2u);
    global_flag = flag;
    return true;
}

// Writes stop at the first failure. The true tells read that a vector follows; the flag and the
// global direction are not part of this form, and read leaves both unchanged.
bool VConstrainedWarpRegionVector::write(VFile* file) const
{
    return file && file->write(VString("VECTOR")) && write_base_members(file) && file->write(true)
           && file->write(constrained_vector);
}

bool VConstrainedWarpRegionVector::read(VFile* file)
{
    VString word;
    // The word must match before any base member is read; a null file or another word clears the
    // vector and fails.
    if (!file || !file->read(&word) || !(word == VString("VECTOR"))) {
        constrained_vector = VArray(2, 1);
        return false;
    }
    bool ok = read_base_members(file);
    bool has_vector = false;
    VArray v;
    ok = ok && file->read(&has_vector);
    // A file that says it has no vector is still valid: the vector becomes zero and the result is
    // true.
    if (ok && has_vector)
        ok = file->read(&v) && v.inq_no_elements() == 2;
    // After a failed read the vector is zero too, so an array of the wrong size is never kept.
    constrained_vector = ok && has_vector ? VArray(v.inq_data_ptr(), 2u) : VArray(2, 1);
    return ok;
}

}  // namespace HLXVisionLib
