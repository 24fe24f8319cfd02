/*
 * Fits landmark cascades in which each iteration predicts, from SIFT descriptors at the current
 * points, the step still missing to the targets. Frontal training sets the mean shape, draws
 * several starts a face and fits one iteration for each region size, moving the starts after each
 * fit. The held-out variant repeats this fold by fold and returns points for faces that the fold's
 * cascade was not fitted on. Refiner training takes such lists of points as its starts. Random
 * draws come from one shared generator, seeded before the starts are made in a serial loop.
 */
#include "HLXFaceLib/Landmarks/VCascadedRegressionTrainer.h"

#include "HLXFaceLib/Detection/VFaceResult.h"
#include "HLXFaceLib/Landmarks/VCascadedRegressionResult.h"
#include "HLXFaceLib/Landmarks/VFaceFeatures.h"
#include "HLXFaceLib/Landmarks/VPoseIndexedFeaturesSIFT.h"
#include "HLXFaceLib/Landmarks/VPoseIndexedFeaturesStateSIFT.h"
#include "HLXVisionLib/Base/VRandom.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Learning/VRegressMultiLinearLeastSquares.h"
#include "HLXVisionLib/Models/VDimRedPCA.h"

#include <algorithm>
#include <cmath>

namespace HLXFaceLib {

using HLXVisionLib::VArray;
using HLXVisionLib::VArrayInt;
using HLXVisionLib::VDimRedPCA;
using HLXVisionLib::VImage;
using HLXVisionLib::VPoint2D;
using HLXVisionLib::VPoint2DVec;
using HLXVisionLib::VRect;
using HLXVisionLib::VRegressMultiLinearLeastSquares;
using HLXVisionLib::VTransform2DSim;
using Sample = VFaceLandmarkHarvest::Sample;

namespace {

// One start in a crop: its state, its map to unit crop coordinates, its
// current points and target (unit crop coordinates).
struct Run {
    size_t sample = 0;
    // Shared by the starts that use the same crop, so copying a Run does not copy the crop's
    // state.
    std::shared_ptr<const VPoseIndexedFeaturesStateBase> state;
    VTransform2DSim unit;
    VPoint2DVec current, target;
};

// Fits one iteration on the runs and moves them; the feature set, the
// reduction and the regressor are appended to the model.
void fit_iteration(std::vector<Run>* runs, int region, const VCascadedRegressionTrainer::Settings& s,
                   VCascadedRegressionModelFrontal* model)
{
    auto features = std::make_shared<VPoseIndexedFeaturesSIFT>();
    features->set_descriptor_region_size(region);
    const unsigned N = unsigned(runs->size());
    // The first run sets the size for all, so runs must not be empty and must agree in their
    // number of points. The callers return before this when they have no runs.
    const unsigned P = (*runs)[0].current.inq_no_points();
    // A SIFT descriptor has 128 values, so 49 points give columns of 6272.
    const unsigned D = P * 128;
    // One column a run: descriptors in X, and in Y the x and y steps from the current points to
    // the targets, in unit crop coordinates.
    VArray X(D, N), Y(2 * P, N);
#pragma omp parallel for schedule(static)
    // Each pass of the loop writes only column n, so the threads need no lock.
    for (long long n = 0; n < (long long)N; ++n) {
        const Run& r = (*runs)[size_t(n)];
        const VArray f = features->compute_features(r.state, r.current, false);
        for (unsigned d = 0; d < D && d < f.inq_no_elements(); ++d)
            *X.inq_data_ptr(d, unsigned(n)) = f.inq_data_ptr()[d];
        for (unsigned p = 0; p < P; ++p) {
            *Y.inq_data_ptr(2 * p, unsigned(n)) = r.target[p].x - r.current[p].x;
            *Y.inq_data_ptr(2 * p + 1, unsigned(n)) = r.target[p].y - r.current[p].y;
        }
    }
    // Principal components from an even subset of the columns.
    const unsigned M = std::min(N, s.pca_columns);
    VArray sub(D, M);
    for (unsigned m = 0; m < M; ++m) {
        // Spreads the picks over all runs: N = 10 and M = 4 take columns 0, 2, 5 and 7. The
        // product is formed in 64 bits so that it cannot overflow before the division.
        const unsigned n = unsigned((unsigned long long)m * N / M);
        for (unsigned d = 0; d < D; ++d)
            *sub.inq_data_ptr(d, m) = *X.inq_data_ptr(d, n);
    }
    auto pca = std::make_shared<VDimRedPCA>();
    // M centred columns span at most M - 1 directions, so 100 columns with 300 components asked
    // for give 99.
    pca->set_output_dimensions(std::min<int>(s.components, int(M) - 1));
    pca->train_opencv_pca(sub);
    // Only the components come from the subset; the regressor is fitted on the reduced columns of
    // all runs.
    const VArray Z = pca->reduce_dim(X);
    auto reg = std::make_shared<VRegressMultiLinearLeastSquares>();
    reg->set_regularisation_value(s.ridge);
    reg->train_regressor(Z, Y);
    // Taken from the reduced data and not from the settings, as the number of components may have
    // been capped above.
    const unsigned K = Z.inq_no_rows();
#pragma omp parallel for schedule(static)
    // Moves each run by the prediction just fitted, so that the next iteration learns the error
    // this one leaves. Without it every iteration would be fitted on the same starts.
    for (long long n = 0; n < (long long)N; ++n) {
        VArray z(K, 1);
        for (unsigned k = 0; k < K; ++k)
            z.inq_data_ptr()[k] = *Z.inq_data_ptr(k, unsigned(n));
        const VArray u = reg->predict(z, nullptr);
        if (u.inq_no_elements() == 2 * P)
            (*runs)[size_t(n)].current.add(VPoint2DVec(u));
    }
    // One entry goes into each list per call, which keeps the three aligned: index itr means the
    // same iteration in all of them.
    model->feature_sets.push_back(features);
    model->dim_reds.push_back(pca);
    model->regressors.push_back(reg);
}

// The crop of a sample's rectangle, its state and its unit map; false when
// no crop could be made.
bool crop_of(const VCascadedRegressionModelBase& model, const Sample& s, const VRect& rect,
             std::shared_ptr<const VPoseIndexedFeaturesStateBase>* state, VTransform2DSim* unit)
{
    VTransform2DSim sim;
    // The crop is asked for with an empty result, and the unit map is composed as in
    // VCascadedRegressionSession, so training sees coordinates of the same kind as a later run.
    // The sample's image must not be null.
    const VImage crop = model.inq_cropped_image(rect, VCascadedRegressionResult(), *s.image, &sim);
    if (crop.inq_is_empty())
        return false;
    *state = std::make_shared<VPoseIndexedFeaturesStateSIFT>(crop, -1);
    *unit = VTransform2DSim::scale_transform(1.0 / crop.inq_no_cols()) * sim;
    return true;
}

// The mean of the eye's points. The set must reach the eye indices; normalised_error makes sure of
// that by its check for 49 points.
VPoint2D eye_centre(const VPoint2DVec& p, bool left)
{
    const VArrayInt idx = HLXVisionLib::VFaceFeatures::inq_eye_indices(left, false);
    double x = 0, y = 0;
    for (unsigned k = 0; k < idx.inq_no_elements(); ++k) {
        x += p[unsigned(idx.inq_data_ptr()[k])].x / idx.inq_no_elements();
        y += p[unsigned(idx.inq_data_ptr()[k])].y / idx.inq_no_elements();
    }
    return VPoint2D(x, y);
}

// A sample's starts in its detection's crop, appended to runs: the mean
// shape in perturbed rectangles, the targets themselves and the targets
// under small similarities; false when no crop could be made.
bool add_starts(const VCascadedRegressionModelFrontal& model, const std::vector<Sample>& samples, size_t i,
                const VCascadedRegressionTrainer::Settings& s, std::vector<Run>* runs)
{
    const Sample& x = samples[i];
    Run base;
    base.sample = i;
    if (!crop_of(model, x, x.detection, &base.state, &base.unit))
        return false;
    base.target = base.unit.apply(x.target);
    for (unsigned k = 0; k < s.starts; ++k) {
        Run r = base;
        VFaceResult face;
        // Only the rectangle that places the mean shape is perturbed; the crop stays that of the
        // detection. The start is off as it would be under an inexact detection, while all starts
        // of the face share one state.
        face.rect = x.detection.inq_perturb_rect(0.07, 0.07, 0.1);
        // The points come in image pixels and are mapped into the crop. The result is used without
        // a null test, so the model needs its mean shape before this call.
        r.current = base.unit.apply(model.init_average_face_points_from_face_detection(face)->features);
        runs->push_back(r);
    }
    // A start on the targets teaches the cascade to stay on a face
    // that is already found.
    Run still = base;
    still.current = base.target;
    runs->push_back(still);
    // Starts near the targets: the targets turned, scaled and shifted a
    // little about their centre.
    for (unsigned k = 0; k < s.near_starts; ++k) {
        Run r = base;
        const VPoint2D c = base.target.inq_mean();
        // The exponential keeps the scale above zero and even in both directions: a spread of 0.05
        // gives about 1.051 for a draw of 1 and 0.951 for -1. Each draw has a statement of its
        // own, which fixes their order and so the starts that a seed gives.
        const double scale = std::exp(s.near_spread * HLXVisionLib::VRandNormal());
        const double angle = s.near_spread * HLXVisionLib::VRandNormal();
        const double dx = s.near_spread * HLXVisionLib::VRandNormal();
        const double dy = s.near_spread * HLXVisionLib::VRandNormal();
        const VTransform2DSim about(angle, scale, 0, 0);
        // Chosen so that the centre c lands on c + (dx, dy) whatever the turn and scale. With
        // angle 0, scale 1.1, c = (0.5, 0.5) and no offset, the shift is (-0.05, -0.05), and 1.1 *
        // 0.5 - 0.05 is 0.5 again.
        const VPoint2D shift = c - about.apply(c) + VPoint2D(dx, dy);
        r.current = VTransform2DSim(angle, scale, shift.x, shift.y).apply(base.target);
        runs->push_back(r);
    }
    return true;
}

// One output a run, so a sample appears once for each of its starts. Each goes back to image
// pixels through its own crop's map.
void append_outputs(const std::vector<Run>& runs, std::vector<VCascadedRegressionTrainer::Output>* outputs)
{
    for (const Run& r : runs)
        outputs->push_back({r.sample, r.unit.inq_inverse().apply(r.current)});
}

}  // namespace

std::shared_ptr<VCascadedRegressionModelFrontal>
VCascadedRegressionTrainer::train_frontal(const std::vector<Sample>& samples, const Settings& s,
                                          std::vector<Output>* outputs)
{
    if (samples.empty())
        return nullptr;
    auto model = std::make_shared<VCascadedRegressionModelFrontal>();
    model->set_crop_size(s.crop_size);
    model->set_rect_scale(s.rect_scale);
    // The mean of the targets in unit coordinates of the scaled rectangle.
    VPoint2DVec mean(49);
    for (const Sample& x : samples) {
        // Makes faces of different size and place comparable: in a scaled rectangle that begins at
        // x = 100 and is 200 wide, a point at x = 150 counts as 0.25. The targets must hold at
        // least 49 points.
        const VTransform2DSim to_unit(x.detection.inq_rescale_height_width(s.rect_scale), VRect(1, 1));
        const VPoint2DVec u = to_unit.apply(x.target);
        for (unsigned i = 0; i < 49; ++i) {
            mean[i].x += u[i].x / samples.size();
            mean[i].y += u[i].y / samples.size();
        }
    }
    for (unsigned i = 0; i < 49; ++i)
        mean[i] = VPoint2D(mean[i].x, mean[i].y);
    model->mean_shape = mean;
    HLXVisionLib::VSRand(s.seed);
    std::vector<Run> runs;
    // The return value is not needed: a sample without a crop adds no runs and drops out of the
    // fit, though it has counted in the mean shape.
    for (size_t i = 0; i < samples.size(); ++i)
        add_starts(*model, samples, i, s, &runs);
    if (runs.empty())
        return nullptr;
    for (int region : s.region_sizes)
        fit_iteration(&runs, region, s, model.get());
    // These are the points after the last iteration on the very faces it was fitted on, so their
    // errors tend to be smaller than on new faces.
    if (outputs) {
        outputs->clear();
        append_outputs(runs, outputs);
    }
    return model;
}

std::vector<VCascadedRegressionTrainer::Output>
VCascadedRegressionTrainer::held_out_outputs(const std::vector<Sample>& samples, const std::vector<size_t>& groups,
                                             unsigned folds, const Settings& s)
{
    std::vector<Output> outputs;
    // With a single fold every sample would be held out and none left to train on.
    if (folds < 2 || groups.size() != samples.size())
        return outputs;
    for (unsigned f = 0; f < folds; ++f) {
        std::vector<Sample> train;
        std::vector<size_t> held;
        for (size_t i = 0; i < samples.size(); ++i) {
            // Whole groups are held out together: with 5 folds, groups 0, 5 and 10 all fall in
            // fold 0. No held sample therefore shares a group with a training sample.
            if (groups[i] % folds == f)
                held.push_back(i);
            else
                train.push_back(samples[i]);
        }
        // A skipped fold adds nothing, so the outputs need not cover every sample.
        if (held.empty() || train.empty())
            continue;
        const auto model = train_frontal(train, s, nullptr);
        if (!model)
            continue;
        // The held faces' starts from a generator of their own, so that they
        // do not repeat the starts the fold's cascade trained on.
        HLXVisionLib::VSRand(s.seed + 1 + int(f));
        std::vector<Run> runs;
        // The index runs over the caller's full list and not the fold's, so Output::sample can be
        // used with samples directly.
        for (size_t i : held)
            add_starts(*model, samples, i, s, &runs);
        const unsigned n = model->inq_max_itr();
#pragma omp parallel
        {
            // One scratch array a thread, since the iterations write to it; the result object is
            // made anew for each run.
            VArray scratch;
#pragma omp for schedule(static)
            for (long long k = 0; k < (long long)runs.size(); ++k) {
                Run& r = runs[size_t(k)];
                auto result = std::make_shared<VCascadedRegressionResult>(r.current);
                for (unsigned itr = 0; itr < n; ++itr)
                    model->update_face_params_itr(result, itr, r.state, &scratch);
                r.current = result->features;
            }
        }
        append_outputs(runs, &outputs);
    }
    return outputs;
}

std::shared_ptr<VCascadedRegressionModelRefiner>
VCascadedRegressionTrainer::train_refiner(const std::vector<Sample>& samples, const std::vector<Output>& outputs,
                                          int type, const Settings& s)
{
    auto model = std::make_shared<VCascadedRegressionModelRefiner>();
    model->set_refiner_type(type);
    model->set_crop_size(s.crop_size);
    model->set_rect_scale(s.rect_scale);
    const VArrayInt idx = model->inq_feature_indices();
    // The seed depends on the type, so a refiner's jitter does not depend on what was trained
    // before it. Without jitter nothing here draws, and the generator is left alone.
    if (s.jitter_starts > 0)
        HLXVisionLib::VSRand(s.seed + 100 + type);
    std::vector<Run> runs;
    for (const Output& o : outputs) {
        if (o.sample >= samples.size())
            continue;
        const Sample& x = samples[o.sample];
        // The rectangle follows from the predicted points, not the targets, because a refiner in
        // use has only the predictions to go by.
        const VRect rect = model->inq_rect_from_features(VCascadedRegressionResult(o.points));
        Run r;
        if (!crop_of(*model, x, rect, &r.state, &r.unit))
            continue;
        r.current = r.unit.apply(o.points.inq_by_indices(idx));
        r.target = r.unit.apply(x.target.inq_by_indices(idx));
        runs.push_back(r);
        for (unsigned k = 0; k < s.jitter_starts; ++k) {
            const VPoint2DVec region = o.points.inq_by_indices(idx);
            const VPoint2D c = region.inq_mean();
            const double scale = std::exp(s.jitter_spread * HLXVisionLib::VRandNormal());
            const double angle = s.jitter_spread * HLXVisionLib::VRandNormal();
            // The jitter is applied in image pixels, so the offset is scaled by the region's
            // width: spread 0.05, width 200 and a draw of 1 move it by 10 pixels.
            const double dx = s.jitter_spread * rect.width * HLXVisionLib::VRandNormal();
            const double dy = s.jitter_spread * rect.width * HLXVisionLib::VRandNormal();
            const VTransform2DSim about(angle, scale, 0, 0);
            const VPoint2D shift = c - about.apply(c) + VPoint2D(dx, dy);
            // The full set is kept and only the region moved, since the rectangle rule works on
            // the 49-point set.
            VPoint2DVec moved = o.points;
            moved.set_by_indices(VTransform2DSim(angle, scale, shift.x, shift.y).apply(region), idx);
            Run j;
            // The moved points get a crop of their own, as they would in use, so current points
            // and target must both be mapped with j.unit and not r.unit.
            if (!crop_of(*model, x, model->inq_rect_from_features(VCascadedRegressionResult(moved)), &j.state,
                         &j.unit))
                continue;
            j.current = j.unit.apply(moved.inq_by_indices(idx));
            j.target = j.unit.apply(x.target.inq_by_indices(idx));
            runs.push_back(j);
        }
    }
    if (runs.empty())
        return nullptr;
    for (int region : s.region_sizes)
        fit_iteration(&runs, region, s, model.get());
    return model;
}

// The mean point distance divided by the distance between the target's eye centres, which makes it
// independent of face size: 3 pixels on average with eyes 60 apart give 0.05. A result of -1 means
// that there is no measure and must not be averaged in as an error.
double VCascadedRegressionTrainer::normalised_error(const VPoint2DVec& points, const VPoint2DVec& target,
                                                    const std::vector<int>* indices)
{
    if (points.inq_no_points() != target.inq_no_points() || target.inq_no_points() != 49)
        return -1;
    const double eyes = eye_centre(target, true).inq_dist(eye_centre(target, false));
    // Written as a negation so that a NaN distance is turned away as well as zero.
    if (!(eyes > 0))
        return -1;
    double sum = 0;
    unsigned n = 0;
    if (indices) {
        // The indices are not range checked here; they must lie in 0 to 48.
        for (int i : *indices) {
            sum += points[unsigned(i)].inq_dist(target[unsigned(i)]);
            ++n;
        }
    } else {
        for (unsigned i = 0; i < target.inq_no_points(); ++i, ++n)
            sum += points[i].inq_dist(target[i]);
    }
    // An empty index list gives -1 instead of a division by zero.
    return n ? sum / n / eyes : -1;
}

}  // namespace HLXFaceLib
