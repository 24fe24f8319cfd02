/*
 * Estimates a Gaussian over the spline knot values of one curve set, for a person whose skeleton
 * is given, from training bodies stored one per column. Bodies whose skeleton is closer to the
 * person's at the set's joints weigh more in the fit; where no fit is possible, a smooth prior
 * made from curve parameters is returned. A reference model supplies the curve layout, and its
 * skeleton is re-posed on training columns, so a pose does not last between calls. The flags of
 * usable bodies are worked out on first need and must exist before stats_of() reads them.
 */
#include "BodySculpting/Curves/BodyCurveSetComputeStats.h"

#include "BodySculpting/Curves/BodyCurve.h"
#include "BodySculpting/Curves/BodyCurveSet.h"
#include "BodySculpting/Curves/BodyCurveSetPositioner.h"
#include "BodySculpting/Model/BodyModel.h"
#include "BodySculpting/Model/BodyModelVectoriser.h"
#include "BodySculpting/Model/BodyModels.h"
#include "BodySculpting/Skeleton/Skeleton.h"
#include "BodySculpting/Skeleton/SkeletonEdge.h"
#include "BodySculpting/Skeleton/SkeletonInitialiser.h"
#include "BodySculpting/Skeleton/SkeletonMatcher.h"
#include "HLXVisionLib/Base/VException.h"
#include "HLXVisionLib/Base/VQuietWarnings.h"
#include "HLXVisionLib/Base/VThreadPolicy.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/InputOutput/VFile.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <vector>

using HLXVisionLib::V_GAUSS_FULL;
using HLXVisionLib::VArray;
using HLXVisionLib::VException;
using HLXVisionLib::VFile;
using HLXVisionLib::VPoint2D;
using HLXVisionLib::VProbModelMVarGauss;
using HLXVisionLib::VRect;
using HLXVisionLib::VString;

namespace BodySculpting {

namespace {

// The shape-vector length of the standard curve table.
const int s_standard_rows = 648;

}  // namespace

// Needs no reference model. check_training() does not rely on this constant but takes the expected
// row count from the reference model itself.
int BodyCurveSetComputeStats::s_inq_training_rows()
{
    return s_standard_rows;
}

// A missing or unreadable file does not stop construction: it warns and leaves the training
// vectors empty, and the reference model is built all the same.
BodyCurveSetComputeStats::BodyCurveSetComputeStats(const VString& path, bool is_male)
    : matcher(std::make_unique<SkeletonMatcher>()), male(is_male)
{
    if (!VFile::exists(path)) {
        VWarn(VString("BodyCurveSetComputeStats::BodyCurveSetComputeStats -- Cannot read data file ") + path +
              VString("\n"));
    } else {
        try {
            VFile file(path, VFile::READ);
            // Read into a local array, so that a read that fails part way leaves training_vectors
            // empty instead of half filled.
            VArray read;
            const bool ok = read.read_as_float(&file);
            file.close();
            if (ok)
                training_vectors = read;
            else
                VWarn(VString("BodyCurveSetComputeStats::BodyCurveSetComputeStats -- Cannot read data file ") + path +
                      VString(": no array of floats\n"));
        } catch (const VException& e) {
            VWarn(VString("BodyCurveSetComputeStats::BodyCurveSetComputeStats -- Cannot read data file ") + path +
                  VString(": ") + VString(e.what()) + VString("\n"));
        }
    }
    initialise_model();
    // Must follow initialise_model(), because the expected row count comes from the reference
    // model. An empty array passes without a second warning.
    check_training("BodyCurveSetComputeStats::BodyCurveSetComputeStats");
}

BodyCurveSetComputeStats::BodyCurveSetComputeStats(const VArray& training)
    : training_vectors(training), matcher(std::make_unique<SkeletonMatcher>())
{
    initialise_model();
    check_training("BodyCurveSetComputeStats::BodyCurveSetComputeStats");
}

// Turns the given body models into the same one-column-per-body layout that the file constructor
// reads, so everything after this point treats both sources alike.
BodyCurveSetComputeStats::BodyCurveSetComputeStats(const BodyModels* models)
    : matcher(std::make_unique<SkeletonMatcher>())
{
    BodyModelVectoriser vectoriser;
    training_vectors = vectoriser.inq_body_model_array(models);
    initialise_model();
    check_training("BodyCurveSetComputeStats::BodyCurveSetComputeStats");
}

// The reference model is built afresh rather than shared, since posing it for one object would
// disturb the other. The usable flags start empty and are worked out again on first need; the
// vectors need no new check, having passed it in other.
BodyCurveSetComputeStats::BodyCurveSetComputeStats(const BodyCurveSetComputeStats& other)
    : training_vectors(other.training_vectors),
      matcher(std::make_unique<SkeletonMatcher>(*other.matcher)),
      weight_decay(other.weight_decay),
      regulariser(other.regulariser),
      male(other.male)
{
    initialise_model();
}

BodyCurveSetComputeStats& BodyCurveSetComputeStats::operator=(const BodyCurveSetComputeStats& other)
{
    if (this == &other)
        return *this;
    training_vectors = other.training_vectors;
    // The flags describe the old training bodies. If they stayed and the new array had the same
    // number of columns, usable_training_bodies() would take them for current.
    usable.clear();
    matcher = std::make_unique<SkeletonMatcher>(*other.matcher);
    weight_decay = other.weight_decay;
    regulariser = other.regulariser;
    male = other.male;
    // The reference model is kept: initialise_model() builds it from constants alone, and it is
    // posed anew before its skeleton is used.
    return *this;
}

BodyCurveSetComputeStats::~BodyCurveSetComputeStats() = default;

void BodyCurveSetComputeStats::initialise_model()
{
    // The standard skeleton of a face rectangle places the head and the neck
    // only; every other joint sits at the origin until the model is posed on
    // a training skeleton, which each use does first. The collapsed bones'
    // frames and joint tests would warn on every curve: held back.
    const HLXVisionLib::VQuietWarnings handled;
    reference_model = std::make_unique<BodyModel>(nullptr);
    // The skeleton goes in before the curve sets, because curves are made on its bones.
    reference_model->set_skeleton(SkeletonInitialiser::create_skeleton(VRect(VPoint2D(100.0, 100.0), 25.0, 25.0, 0.0)));
    reference_model->init_bone_priorities();
    reference_model->init_curve_sets(nullptr);
}

// Empties an array whose shape does not fit the reference model's vector. Later code computes
// element positions from the row layout without further bounds checks, so a wrong row count must
// not get past here.
void BodyCurveSetComputeStats::check_training(const char* where)
{
    if (training_vectors.inq_is_empty())
        return;
    const int rows = BodyModelVectoriser::s_inq_vector_length(reference_model.get());
    if (static_cast<int>(training_vectors.inq_no_rows()) != rows || training_vectors.inq_no_layers() != 1 ||
        training_vectors.inq_no_dims() > 2) {
        VWarn("%s -- the training vectors are %u x %u x %u, not %d rows of bodies: no statistics\n", where,
              training_vectors.inq_no_rows(), training_vectors.inq_no_cols(), training_vectors.inq_no_layers(), rows);
        training_vectors.clear();
    }
}

// The result describes the set's knot values in curve order. A null set gives an empty Gaussian;
// missing training bodies or a set the reference model does not recognise give the smooth prior,
// with a warning.
VProbModelMVarGauss BodyCurveSetComputeStats::inq_stats(const Skeleton& skeleton, const BodyCurveSet* set)
{
    if (set == nullptr) {
        VWarn("BodyCurveSetComputeStats::inq_stats -- no curve set given\n");
        return VProbModelMVarGauss();
    }
    if (!inq_initialised()) {
        VWarn("BodyCurveSetComputeStats::inq_stats -- no training bodies: the smooth prior serves\n");
        return smooth_gauss(set);
    }
    const int index = reference_model->inq_curve_set_index(set);
    if (index < 0) {
        VWarn("BodyCurveSetComputeStats::inq_stats -- the curve set is none of the standard ones: the smooth prior "
              "serves\n");
        return smooth_gauss(set);
    }
    // The return value is not needed here: the call fills usable[index], which stats_of() reads
    // directly because it is const and cannot fill it.
    usable_training_bodies(index, first_rows_of(index));
    return stats_of(skeleton, set, index, reference_model->inq_skeleton(), matcher.get());
}

std::vector<VProbModelMVarGauss> BodyCurveSetComputeStats::inq_stats(const Skeleton& skeleton,
                                                                     const std::vector<BodyCurveSet*>& sets)
{
    std::vector<VProbModelMVarGauss> out(sets.size());
    // The sets that warn or take the smooth prior are done here, in order;
    // the standard sets have their usable bodies worked out before the
    // parallel part, which then only reads shared state.
    std::vector<int> fitted, indices;
    for (size_t k = 0; k < sets.size(); ++k) {
        // The null test comes first, so a null set gets index -1 and is passed to the single-set
        // call, which warns and returns an empty Gaussian.
        const int index = sets[k] && inq_initialised() ? reference_model->inq_curve_set_index(sets[k]) : -1;
        if (index < 0) {
            out[k] = inq_stats(skeleton, sets[k]);
            continue;
        }
        // Has to happen before the parallel loop: this poses the reference skeleton, updates the
        // validity of the reference curves and writes to usable.
        usable_training_bodies(index, first_rows_of(index));
        fitted.push_back(static_cast<int>(k));
        indices.push_back(index);
    }
    const int count = static_cast<int>(fitted.size());
    if (count == 0)
        return out;
    // The first set runs here on the matcher itself, as a call for one set
    // would: the matcher learns the joints' graph distances from its first
    // person (a walk that marks the person's joints, so it must not run on
    // several threads at once) and keeps that person's bones. The other sets
    // run on copies of it and of the reference skeleton.
    out[static_cast<size_t>(fitted[0])] = stats_of(skeleton, sets[static_cast<size_t>(fitted[0])], indices[0],
                                                   reference_model->inq_skeleton(), matcher.get());
    // A training body's distance and its share of the covariance take a
    // few microseconds.
    const int team =
        HLXVisionLib::VParallelTeam(static_cast<long long>(count - 1) * training_vectors.inq_no_cols() * 3000);
    // An exception must not leave an OpenMP loop, so it is stored in the slot of its set and
    // rethrown after the loop. With several failures the one earliest in the order of fitted is
    // thrown. Slot 0 stays empty, as that set ran outside the loop.
    std::vector<std::exception_ptr> failures(fitted.size());
#pragma omp parallel for schedule(dynamic) num_threads(team) if (team > 1)
    for (int f = 1; f < count; ++f) {
        try {
            // Both copies are made per set, because stats_of() re-poses the skeleton for each
            // training body and the matcher keeps state between calls.
            Skeleton reference(*reference_model->inq_skeleton());
            SkeletonMatcher work_matcher(*matcher);
            const size_t k = static_cast<size_t>(fitted[static_cast<size_t>(f)]);
            out[k] = stats_of(skeleton, sets[k], indices[static_cast<size_t>(f)], &reference, &work_matcher);
        } catch (...) {
            failures[static_cast<size_t>(f)] = std::current_exception();
        }
    }
    for (const std::exception_ptr& e : failures)
        if (e)
            std::rethrow_exception(e);
    return out;
}

// Measures how far each training skeleton lies from the person's, turns the distances into ratios
// to the nearest one and fits with those. Requires usable[index] to be filled. Writes to reference
// and work_matcher, so threads must not share them.
VProbModelMVarGauss BodyCurveSetComputeStats::stats_of(const Skeleton& skeleton, const BodyCurveSet* set, int index,
                                                       Skeleton* reference, SkeletonMatcher* work_matcher) const
{
    const unsigned int n = training_vectors.inq_no_cols();
    // Restricts the distance to joints of the set's own bones, so that an arm set, for instance,
    // is not influenced by how the legs are posed.
    const std::vector<int> joints = SkeletonEdge::inq_vertex_indices(set->inq_bones());
    VArray ratios(1u, n);
    double smallest = std::numeric_limits<double>::infinity();
    for (unsigned int i = 0; i < n; ++i) {
        // Stays 0 when the column gives no skeleton, which the test below then turns into 1000.
        double d = 0.0;
        if (BodyModelVectoriser::set_skeleton_from_column(reference, training_vectors, i))
            d = work_matcher->inq_distance_asymmetric(&skeleton, reference, joints);
        // A training skeleton almost equal to the person's is pushed to the
        // far end of the weighting; so is one whose distance cannot be
        // measured (NaN fails the comparison).
        const double r = d >= 0.1 ? d : 1000.0;
        ratios.inq_data_ptr()[i] = r;
        smallest = std::min(smallest, r);
    }
    // With no finite distance, smallest is still infinite. Dividing by 1 then leaves the ratios
    // infinite, and gaussian_of() skips those bodies; infinity over infinity would be NaN.
    if (!(smallest > 0.0) || !std::isfinite(smallest))
        smallest = 1.0;
    // After this the nearest body has ratio 1. Distances 0.5, 1.0 and a pushed-out 1000 become 1,
    // 2 and 2000.
    for (unsigned int i = 0; i < n; ++i)
        ratios.inq_data_ptr()[i] /= smallest;
    bool fitted = false;
    VProbModelMVarGauss g = gaussian_of(ratios, index, usable[static_cast<size_t>(index)], &fitted);
    // When the fit fails, gaussian_of() returns a prior made from the reference model's set. It is
    // dropped here for one made from the caller's set, whose parameters may differ.
    return fitted ? g : smooth_gauss(set);
}

// Entry for ratios computed elsewhere. They are used as given, without scaling to the nearest
// body, so the caller should make the nearest 1. ok may be null; it ends up true only for a fitted
// Gaussian, and false when an empty one or the smooth prior is returned.
VProbModelMVarGauss BodyCurveSetComputeStats::compute_gaussian(const VArray& ratios, int set_index, bool* ok)
{
    if (ok != nullptr)
        *ok = false;
    const unsigned int n = training_vectors.inq_no_cols();
    if (set_index < 0 || set_index >= static_cast<int>(reference_model->inq_no_curve_sets()) || !inq_initialised() ||
        ratios.inq_no_elements() != n || !(ratios.inq_is_row_vector() || ratios.inq_is_column_vector() || n == 1)) {
        VWarn("BodyCurveSetComputeStats::compute_gaussian -- expects a standard set index and one ratio per "
              "training body\n");
        return VProbModelMVarGauss();
    }
    return gaussian_of(ratios, set_index, usable_training_bodies(set_index, first_rows_of(set_index)), ok);
}

// Gives, for each curve of the set, the training row of its first knot; the curve's other knots
// follow in the rows directly below.
std::vector<int> BodyCurveSetComputeStats::first_rows_of(int set_index) const
{
    const std::vector<BodyCurve*> curves =
        reference_model->inq_curve_set(static_cast<unsigned int>(set_index))->inq_curves();
    BodyModelVectoriser vectoriser;
    std::vector<int> first_rows;
    for (size_t c = 0; c < curves.size(); ++c)
        first_rows.push_back(
            vectoriser.inq_position_in_vector(reference_model.get(), set_index, static_cast<int>(c), false));
    return first_rows;
}

VProbModelMVarGauss BodyCurveSetComputeStats::gaussian_of(const VArray& ratios, int set_index,
                                                          const std::vector<char>& usable_bodies, bool* ok) const
{
    if (ok != nullptr)
        *ok = false;
    const unsigned int n = training_vectors.inq_no_cols();
    BodyCurveSet* set = reference_model->inq_curve_set(static_cast<unsigned int>(set_index));
    const std::vector<BodyCurve*> curves = set->inq_curves();
    const int m = set->inq_no_spline_positions();
    const std::vector<int> first_rows = first_rows_of(set_index);

    const double* t = training_vectors.inq_data_ptr();
    std::vector<unsigned int> kept;
    std::vector<double> values;  // m values of each kept body, body by body
    values.reserve(static_cast<size_t>(m) * n);
    std::vector<double> column(static_cast<size_t>(m));
    for (unsigned int j = 0; j < n; ++j) {
        if (!std::isfinite(ratios.inq_data_ptr()[j]) || !usable_bodies[j])
            continue;
        int p = 0;
        for (size_t c = 0; c < curves.size(); ++c) {
            const int k = curves[c]->inq_no_splines() + 1;
            // The array is stored row by row, so row r of body j is at r * n + j. Curves with 4
            // and 3 splines fill places 0 to 4 and 5 to 8 of column, whatever rows they come from.
            for (int i = 0; i < k; ++i)
                column[static_cast<size_t>(p + i)] = t[static_cast<size_t>(first_rows[c] + i) * n + j];
            p += k;
        }
        kept.push_back(j);
        values.insert(values.end(), column.begin(), column.end());
    }

    std::vector<double> w;
    w.reserve(kept.size());
    // A ratio of 1 gives weight 1 for any decay. With a decay of 0.5, a ratio of 3 gives exp(-1),
    // about 0.37.
    for (unsigned int j : kept)
        w.push_back(std::exp(-weight_decay * (ratios.inq_data_ptr()[j] - 1.0)));
    std::vector<size_t> chosen(kept.size());
    for (size_t i = 0; i < chosen.size(); ++i)
        chosen[i] = i;
    // Larger collections are thinned by weight. The percentile entry shrinks as bodies are added:
    // 600 kept bodies give entry 50, 1000 give entry 30. The comparison is strict, so a body whose
    // weight equals the threshold is dropped.
    if (kept.size() > 300) {
        const VArray percentiles = VArray(w).inq_percentiles(1.0);
        const unsigned int entry = static_cast<unsigned int>(30000.0 / static_cast<double>(kept.size()));
        const double threshold = percentiles.inq_data_ptr()[std::min(entry, 100u)];
        chosen.clear();
        for (size_t i = 0; i < w.size(); ++i)
            if (w[i] > threshold)
                chosen.push_back(i);
    }
    if (chosen.empty()) {
        VWarn("BodyCurveSetComputeStats::compute_gaussian -- no training body survives for curve set %d: the smooth "
              "prior serves\n",
              set_index);
        return smooth_gauss(set);
    }
    const unsigned int count = static_cast<unsigned int>(chosen.size());
    VArray data(static_cast<unsigned int>(m), count);
    VArray weights(1u, count);
    for (unsigned int b = 0; b < count; ++b) {
        const size_t src = chosen[b];
        // Transposes: values holds one body after another, while the fit expects one row per knot
        // and one column per body.
        for (int i = 0; i < m; ++i)
            data.inq_data_ptr()[static_cast<size_t>(i) * count + b] = values[src * static_cast<size_t>(m) + i];
        // The floor lets distant bodies still contribute a little: a weight of 0.0001 counts as
        // 0.01, against 1 for the nearest body.
        weights.inq_data_ptr()[b] = std::max(w[src], 0.01);
    }
    VProbModelMVarGauss g;
    g.fit_ml_weighted(data, weights, V_GAUSS_FULL, regulariser);
    // A fit that does not yield a full m x m covariance is rejected here, so callers receive a
    // Gaussian of the set's own dimension.
    if (static_cast<int>(g.inq_no_dims()) != m || g.inq_covariance().inq_no_elements() !=
                                                        static_cast<unsigned int>(m) * static_cast<unsigned int>(m)) {
        VWarn("BodyCurveSetComputeStats::compute_gaussian -- %u training bodies give no covariance for curve set %d: "
              "the smooth prior serves\n",
              count, set_index);
        return smooth_gauss(set);
    }
    if (ok != nullptr)
        *ok = true;
    return g;
}

// A body is usable for a set when its skeleton can be posed, the set's curves are valid on it and
// their knot values are in range. The answer does not depend on the person, so it is kept per set;
// flags as many as the training columns mean the work is done.
const std::vector<char>& BodyCurveSetComputeStats::usable_training_bodies(int set_index,
                                                                          const std::vector<int>& first_rows)
{
    if (usable.size() != reference_model->inq_no_curve_sets())
        usable.assign(reference_model->inq_no_curve_sets(), std::vector<char>());
    std::vector<char>& found = usable[static_cast<size_t>(set_index)];
    const unsigned int n = training_vectors.inq_no_cols();
    if (found.size() == n)
        return found;
    found.assign(n, 0);
    BodyCurveSet* set = reference_model->inq_curve_set(static_cast<unsigned int>(set_index));
    const std::vector<BodyCurve*> curves = set->inq_curves();
    Skeleton* reference = reference_model->inq_skeleton();
    const double* t = training_vectors.inq_data_ptr();
    for (unsigned int j = 0; j < n; ++j) {
        bool good = BodyModelVectoriser::set_skeleton_from_column(reference, training_vectors, j);
        for (size_t c = 0; c < curves.size() && good; ++c) {
            BodyCurve* curve = curves[c];
            // Validity depends on the bones' current pose, so it has to be recomputed after the
            // skeleton was set from column j.
            curve->update_curve_validity();
            good = curve->curve_valid;
            const int k = curve->inq_no_splines() + 1;
            for (int i = 0; i < k && good; ++i) {
                const double x = t[static_cast<size_t>(first_rows[c] + i) * n + j];
                // Marked as bad: above 10, below -1e-6, or not a number.
                good = x <= 10.0 && x >= -1e-6;
            }
        }
        found[j] = good ? 1 : 0;
    }
    return found;
}

// Builds one smooth block per curve, of no_splines + 1 values, and stacks the blocks in curve
// order, which is also the order gaussian_of() uses. A set without curves warns and gives an empty
// Gaussian.
VProbModelMVarGauss BodyCurveSetComputeStats::smooth_gauss(const BodyCurveSet* set)
{
    if (set == nullptr) {
        VWarn("BodyCurveSetComputeStats::smooth_gauss -- no curve set given\n");
        return VProbModelMVarGauss();
    }
    const BodyCurveSetPositioner* positioner = set->inq_curve_positioner();
    const std::vector<BodyCurve*> curves = set->inq_curves();
    VArray mean, covariance;
    for (size_t i = 0; i < curves.size(); ++i) {
        const BodyCurveParams params = positioner->inq_params(static_cast<int>(i));
        const int s = curves[i]->inq_no_splines();
        if (s < 0)
            continue;
        // The fourth argument grows with the root of the spline count: 8 splines give sqrt(4) = 2.
        // The max keeps a negative count from making the root NaN.
        const VProbModelMVarGauss part = VProbModelMVarGauss::smooth_function(
            static_cast<unsigned int>(s + 1), params.mean_dist, 10.0 * params.mean_dist,
            std::sqrt(0.5 * std::max(params.no_splines, 0)), 0.05);
        mean.concat_below(part.inq_mean());
        covariance.concat_block_diagonal(part.inq_full_covariance());
    }
    if (mean.inq_is_empty()) {
        VWarn("BodyCurveSetComputeStats::smooth_gauss -- the curve set has no curves\n");
        return VProbModelMVarGauss();
    }
    // So far the curves are independent of one another. Adding the largest entry everywhere links
    // them, as if all knots shared one common offset: with variances of 4 throughout, they become
    // 8 and the covariance between two curves goes from 0 to 4, a correlation of 0.5.
    covariance += covariance.inq_max_val();
    return VProbModelMVarGauss(mean, covariance);
}

}  // namespace BodySculpting
