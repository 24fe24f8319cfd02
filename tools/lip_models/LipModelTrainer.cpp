/*
 * Trains the lip finder's and the mouth-closed classifier's files from mouth samples, and measures
 * or shifts mouth points in the canonical frame. For the lip finder, shape mixtures come first,
 * since their responsibilities weight both the error mixtures and the per-component transition
 * costs; colour mixtures follow, and the files are written once all the fits have succeeded. The
 * mouth-closed path only gathers features and labels and leaves training and writing to
 * LipModelFitter. The two point functions share one transform, estimated from the sample's own
 * points.
 */
#include "tools/lip_models/LipModelTrainer.h"

#include "tools/lip_models/LipModelFitter.h"

#include "HLXFaceLib/Lips/MouthClosedClassifier.h"
#include "HLXFaceLib/Lips/VLipFinder.h"
#include "HLXFaceLib/Lips/VLipFinderFeatureFunctions.h"
#include "HLXFaceLib/Lips/VLipFinderFeatureModels.h"
#include "HLXVisionLib/Transforms/VTransform2DAff.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

using namespace HLXVisionLib;
using HLXFaceLib::VLipFinderFeatureFunctions;
using HLXFaceLib::VLipFinderFeatureModels;

namespace LipModels {

namespace {

// Lays the vectors side by side, one per column. The first sets the number of rows, so all of them
// must have its length.
VArray columns(const std::vector<VArray>& vectors)
{
    if (vectors.empty())
        return VArray();
    VArray out(vectors[0].inq_no_elements(), static_cast<unsigned int>(vectors.size()));
    for (unsigned int n = 0; n < vectors.size(); ++n)
        for (unsigned int d = 0; d < out.inq_no_rows(); ++d)
            *out.inq_data_ptr(d, n) = vectors[n].inq_data_ptr()[d];
    return out;
}

// Joins the pixel lists of many mouths into one 3 x n array. A mouth with an empty list adds no
// column, and one with more pixels weighs more in the fit.
VArray lab_columns(const std::vector<const std::vector<cv::Vec3d>*>& lists)
{
    size_t n = 0;
    for (const auto* l : lists)
        n += l->size();
    VArray out(3, static_cast<unsigned int>(n));
    unsigned int c = 0;
    for (const auto* l : lists)
        for (const cv::Vec3d& v : *l) {
            for (unsigned int d = 0; d < 3; ++d)
                *out.inq_data_ptr(d, c) = v[static_cast<int>(d)];
            ++c;
        }
    return out;
}

// Outline `which` of the samples (0-3 as stored, 4 the centre line).
std::vector<std::vector<int>> outlines_of(const std::vector<const MouthSample*>& set, int which)
{
    std::vector<std::vector<int>> out;
    for (const MouthSample* s : set) {
        if (which < 4) {
            out.push_back(s->outlines[static_cast<size_t>(which)]);
            continue;
        }
        std::vector<int> centre(s->outlines[1].size());
        // Integer division drops the half row: 10 and 13 give 11. Whole rows are needed because
        // the transition counts index their bins by row differences.
        for (size_t x = 0; x < centre.size(); ++x)
            centre[x] = (s->outlines[1][x] + s->outlines[2][x]) / 2;
        out.push_back(centre);
    }
    return out;
}

}  // namespace

// Splits at the first '=' and stores the number under an exactly matching name. A false return
// changes no setting.
bool LipModelSettings::set(const std::string& assignment)
{
    const size_t eq = assignment.find('=');
    if (eq == std::string::npos)
        return false;
    const std::string name = assignment.substr(0, eq);
    char* end = nullptr;
    const double v = std::strtod(assignment.c_str() + eq + 1, &end);
    // Rejects a missing number, trailing text and infinities or NaN, so "step_prior=",
    // "step_prior=2x" and "step_prior=inf" all fail. Whole-number settings are cut, not rounded:
    // "max_step=12.9" stores 12.
    if (end == assignment.c_str() + eq + 1 || *end != '\0' || !std::isfinite(v))
        return false;
    if (name == "shape_floor")
        shape_floor = v;
    else if (name == "colour_floor")
        colour_floor = v;
    else if (name == "max_step")
        max_step = static_cast<int>(v);
    else if (name == "step_window")
        step_window = static_cast<int>(v);
    else if (name == "step_prior")
        step_prior = v;
    else if (name == "step_sigma")
        step_sigma = v;
    else if (name == "open_components")
        open_components = static_cast<unsigned int>(v);
    else
        return false;
    return true;
}

bool LipModelTrainer::train_lip_finder(const std::vector<const MouthSample*>& samples, const std::string& folder) const
{
    const int W = LipMouthSamples::s_width, H = LipMouthSamples::s_height;
    std::vector<const MouthSample*> open, closed;
    for (const MouthSample* s : samples)
        (s->open ? open : closed).push_back(s);

    VLipFinderFeatureModels models(W, H);
    VArray open_responsibilities;
    // Open and closed mouths get separate models, with their own features and component counts.
    for (const bool is_open : {true, false}) {
        const std::vector<const MouthSample*>& set = is_open ? open : closed;
        std::vector<VArray> features, errors, starts;
        for (const MouthSample* s : set) {
            features.push_back(VLipFinderFeatureModels::s_feature_vector(s->truth, is_open));
            // Only mouths with a start add an error, the true shape seen in the start's frame
            // minus the start. Both lists grow together, so column n of each is the same mouth;
            // the weighting below relies on that.
            if (s->has_start) {
                starts.push_back(VLipFinderFeatureModels::s_feature_vector(s->start, is_open));
                errors.push_back(VLipFinderFeatureModels::s_feature_vector(s->truth_in_start, is_open) - starts.back());
            }
        }
        VProbModelMixGauss feature_mix;
        const unsigned int K = is_open ? settings.open_components : settings.closed_components;
        if (starts.size() < 2 ||
            !LipModelFitter::s_fit_mixture(columns(features), K, settings.shape_floor, settings.fit_seed, &feature_mix)) {
            std::fprintf(stderr, "lip_models: the %s shape mixture did not fit\n", is_open ? "open" : "closed");
            return false;
        }
        // The responsibilities are those of the starts, not of the true shapes, so error component
        // k describes the errors of starts that resemble shape component k.
        const VProbModelMixGauss error_mix = LipModelFitter::s_weighted_components(
            columns(errors), feature_mix.inq_responsibilities(columns(starts)), settings.shape_floor);
        // s_weighted_components reports mismatched sizes by an empty mixture, which is caught
        // here.
        if (error_mix.inq_no_gaussians() != K)
            return false;
        models.set_distributions(is_open, feature_mix, error_mix);
        // Taken over all open shapes, with or without a start, so column n matches open[n] when
        // the transition weights are read below.
        if (is_open)
            open_responsibilities = feature_mix.inq_responsibilities(columns(features));
        if (settings.verbose)
            std::printf("lip_models: %s mouths: %u shapes, %u starts\n", is_open ? "open" : "closed",
                        static_cast<unsigned int>(features.size()), static_cast<unsigned int>(starts.size()));
    }

    auto transitions = [&](const std::vector<const MouthSample*>& set, int which, const std::vector<double>& w) {
        return LipModelFitter::s_transition_costs(outlines_of(set, which), w, W, settings.max_step,
                                                  settings.step_window, settings.step_prior, settings.step_sigma);
    };
    const std::vector<double> open_ones(open.size(), 1.0), closed_ones(closed.size(), 1.0);
    // Chains: open outer top, outer bottom, inner top, inner bottom; closed
    // outer top, outer bottom, centre.
    const int open_order[4] = {0, 3, 1, 2};
    // The chains follow the order 0, 3, 1, 2 rather than the stored one, and the mixture tables
    // below must use the same order.
    std::vector<VArray> open_transitions, closed_transitions;
    for (const int which : open_order)
        open_transitions.push_back(transitions(open, which, open_ones));
    for (const int which : {0, 3, 4})
        closed_transitions.push_back(transitions(closed, which, closed_ones));
    // mixture[c][k] holds chain c for component k. Mouths are shared softly: one with
    // responsibilities 0.7 and 0.3 adds 0.7 of each of its steps to the first component's table
    // and 0.3 to the second's.
    std::vector<std::vector<VArray>> mixture(4);
    for (unsigned int k = 0; k < open_responsibilities.inq_no_rows(); ++k) {
        std::vector<double> w(open.size());
        for (size_t n = 0; n < open.size(); ++n)
            w[n] = *open_responsibilities.inq_data_ptr(k, static_cast<unsigned int>(n));
        for (size_t c = 0; c < 4; ++c)
            mixture[c].push_back(transitions(open, open_order[c], w));
    }

    // Open and closed mouths are pooled for colour. The lists are borrowed by pointer, so the
    // samples must outlive the fits.
    std::vector<const std::vector<cv::Vec3d>*> lips, interiors, skin;
    for (const MouthSample* s : samples) {
        lips.push_back(&s->lip_lab);
        interiors.push_back(&s->interior_lab);
        skin.push_back(&s->skin_lab);
    }
    // The order lips, interiors, skin is what the writer receives. Each fit seeds itself anew, so
    // one region's pixels do not affect another's fit.
    std::vector<VProbModelMixGauss> colours(3);
    const double f = settings.colour_floor;
    const int seed = settings.fit_seed;
    if (!LipModelFitter::s_fit_mixture(lab_columns(lips), 2, f, seed, &colours[0]) ||
        !LipModelFitter::s_fit_mixture(lab_columns(interiors), 2, f, seed, &colours[1]) ||
        !LipModelFitter::s_fit_mixture(lab_columns(skin), 2, f, seed, &colours[2])) {
        std::fprintf(stderr, "lip_models: a colour mixture did not fit\n");
        return false;
    }
    if (!HLXFaceLib::VLipFinder::s_write_data_files(VString(folder.c_str()), W, H, models, open_transitions,
                                                    closed_transitions, colours, mixture)) {
        std::fprintf(stderr, "lip_models: cannot write the lip finder's files\n");
        return false;
    }
    return true;
}

bool LipModelTrainer::train_mouth_closed(const std::vector<const MouthSample*>& samples, int count, int seed,
                                         const std::string& folder) const
{
    HLXFaceLib::MouthClosedClassifier classifier;
    std::vector<VArray> features;
    std::vector<int> labels;
    for (const MouthSample* s : samples) {
        VPoint2DVec P;
        const VImage canonical = classifier.preprocess_image(s->image_points, s->image, &P);
        const VArray f = classifier.create_classification_features(P, canonical);
        // A sample without the full feature vector is skipped before either list grows, which
        // keeps labels and columns paired. If none is left, s_train_members sees empty labels and
        // returns false.
        if (f.inq_no_elements() != HLXFaceLib::MouthClosedClassifier::s_no_features)
            continue;
        features.push_back(f);
        labels.push_back(s->open ? 0 : 1);
    }
    return LipModelFitter::s_train_members(columns(features), labels, count, seed, VString((folder + "/").c_str()),
                                           VString("mcc_trained"));
}

// Averages how many canonical rows the points 59 to 76 lie off the sample's truth. image_points
// must reach index 76.
double LipModelTrainer::s_row_distance(const MouthSample& sample, const VPoint2DVec& image_points)
{
    // The frame comes from the sample's own points, not the tested ones; otherwise an error in the
    // tested points would shift the frame and partly hide itself.
    const VTransform2DAff A = VLipFinderFeatureFunctions::estimate_transformation_to_canonical_image(
        sample.image_points, nullptr, LipMouthSamples::s_width, LipMouthSamples::s_height);
    double sum = 0.0;
    for (unsigned int i = 59; i <= 76; ++i) {
        const VPoint2D p = A.apply(image_points[i]);
        double row;
        if (i == 59 || i == 65)
            row = sample.truth[i].y;
        else
            row = LipMouthSamples::s_line_row(sample.lines[i <= 64 ? 0 : i <= 68 ? 1 : i <= 71 ? 2 : 3], p.x);
        sum += std::fabs(p.y - row);
    }
    // Divides by the 18 points from 59 to 76: one point 9 rows off with the rest exact gives 0.5.
    return sum / 18.0;
}

// Returns the sample's points with 59 to 76 shifted by `rows` canonical rows, downwards when
// positive; the others stay put.
VPoint2DVec LipModelTrainer::s_moved_mouth(const MouthSample& sample, double rows)
{
    const VTransform2DAff A = VLipFinderFeatureFunctions::estimate_transformation_to_canonical_image(
        sample.image_points, nullptr, LipMouthSamples::s_width, LipMouthSamples::s_height);
    const VTransform2DAff back = A.inq_inverse();
    VPoint2DVec p = sample.image_points;
    // Shifting in the canonical frame and mapping back makes the step follow the mouth's tilt and
    // size in the picture. As the map is affine, all 18 points move by the same image vector and
    // the mouth keeps its shape.
    for (unsigned int i = 59; i <= 76; ++i)
        p[i] = back.apply(A.apply(p[i]) + VPoint2D(0, rows));
    return p;
}

}  // namespace LipModels
