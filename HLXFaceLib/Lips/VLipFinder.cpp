/*
 * Refines mouth landmarks by tracing one lip outline after another in a small canonical image,
 * each as a row per column, and moving the landmarks onto an outline before the next is searched.
 * Loading fills the shape, transition and colour models and raises a flag that the searches test
 * first. The five searches differ in chain, weights, distributions, edge type and colour map, and
 * share one routine that adds the costs to a private copy of a chain and solves it. Each later
 * search takes the previous outline for its end rows and its forbidden band, so the order of calls
 * matters.
 */
#include "HLXFaceLib/Lips/VLipFinder.h"

#include "HLXFaceLib/Lips/VLipFinderFeatureFunctions.h"
#include "HLXVisionLib/Base/VException.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Geometry/VContour.h"
#include "HLXVisionLib/Geometry/VRect.h"
#include "HLXVisionLib/InputOutput/VFile.h"

#include <algorithm>
#include <cmath>

using namespace HLXVisionLib;

namespace HLXFaceLib {

namespace {

// Finite rather than infinite, so sums that include it stay ordinary numbers.
constexpr double kForbidden = 1e10;
constexpr double kFarCost = 1e10;
// Components of the open feature distribution at or below this
// responsibility are left out of an inner outline's transition costs.
constexpr double kMixtureMinWeight = 0.001;

// One NaN or infinity anywhere fails the array. An empty array passes, so the caller has to test
// the shape itself.
bool finite_array(const VArray& a)
{
    for (unsigned int i = 0; i < a.inq_no_elements(); ++i)
        if (!std::isfinite(a.inq_data_ptr()[i]))
            return false;
    return true;
}

// A transition array a chain of width columns can take.
bool transition_shape_ok(const VArray& a, int width)
{
    // For width 100 this asks for 99 rows, one per step between neighbouring columns. The column
    // count must be odd so that there is a middle column for "no move"; zero columns fail the same
    // test. Testing width > 1 first keeps width - 1 from wrapping to a huge unsigned number.
    return a.inq_no_dims() <= 2 && width > 1 && a.inq_no_rows() == static_cast<unsigned int>(width - 1) &&
           a.inq_no_cols() % 2 == 1 && finite_array(a);
}

int clamp_row(double row, int height)
{
    // Written as a negated comparison so that NaN, which fails every comparison, also ends up in
    // row 0.
    if (!(row >= 0))
        return 0;
    // The limit is applied while the value is still a double, because converting an out-of-range
    // double to int is undefined. With height 80, 12.9 gives 12 and 93.7 gives 79.
    return static_cast<int>(std::min(std::trunc(row), static_cast<double>(height - 1)));
}

}  // namespace

// Each weight row lists model, prior, edge, colour and pairwise_lambda. The row index is the chain
// number, not the search order: closed 0 is the top lip, 1 the bottom lip, 2 the centre line; open
// 0 is the top lip, 1 the bottom lip, 2 the bottom of the top lip, 3 the top of the bottom lip.
// The closed centre line has colour weight 0, matching the empty colour map its search passes.
VLipFinder::VLipFinder(int width, int height)
    : closed_weights{{80, 30, 40, 120, 15}, {1, 0.4, 1.35, 3, 1.35}, {3.3, 0.011, 3.5, 0, 3.5}},
      open_weights{{80, 15, 30, 40, 20}, {1, 0.2, 1.3, 3.3, 2.25}, {130, 2, 0.01, 50, 4}, {80, 0.6, 3.25, 8.5, 17}},
      canonical_height(height),
      canonical_width(width),
      feature_extractor(width, height),
      feature_models(width, height)
{
    // Only the fixed weights are set here. The corner distributions depend on the face, so
    // find_lip_contours adds them to a copy.
    closed_end_estimator.set_contour_lambda(-3.9);
    closed_end_estimator.set_edge_lambda(0.001);
    closed_end_estimator.set_model_lambda(0.075);
    closed_end_estimator.set_lambda_pairwise(0.002);
    open_end_estimator.set_contour_lambda(-4.9);
    open_end_estimator.set_edge_lambda(0.004);
    open_end_estimator.set_model_lambda(0.18);
    open_end_estimator.set_lambda_pairwise(0.002);
    // The numbers of chains must match the lengths of closed_weights and open_weights, since
    // read_transitions uses one index for both.
    for (int i = 0; i < 3; ++i)
        closed_chain_models.emplace_back(width, height);
    for (int i = 0; i < 4; ++i)
        open_chain_models.emplace_back(width, height);
}

// The positions are a contract between init and s_write_data_files: 0 open transitions, 1 closed
// transitions, 2 colour mixtures, 3 transition mixture. Reordering them here alone would make both
// sides use the wrong name for the content.
std::vector<VString> VLipFinder::s_transition_file_names(int width, int height)
{
    return {VString::format("lip_transition_prob_%d_%d_open.bin", width, height),
            VString::format("lip_transition_prob_%d_%d.bin", width, height), VString("lip_color_models.bin"),
            VString("lip_transition_prob_mix_100_80_open.bin")};
}

// A chain number out of range is clamped instead of refused: for an open mouth 7 gives the weights
// of chain 3, and -1 those of chain 0.
const VLipFinder::SearchWeights& VLipFinder::inq_weights(bool mouth_open, int chain) const
{
    if (mouth_open)
        return open_weights[std::min(std::max(chain, 0), 3)];
    return closed_weights[std::min(std::max(chain, 0), 2)];
}

const VContourChainModel& VLipFinder::inq_chain_model(bool mouth_open, int chain) const
{
    const std::vector<VContourChainModel>& set = mouth_open ? open_chain_models : closed_chain_models;
    // The last index is size - 1, which is valid because the constructor fills both sets. The
    // reference is to the stored chain, so a caller that wants to change costs has to copy it
    // first.
    return set[static_cast<size_t>(std::min(std::max(chain, 0), static_cast<int>(set.size()) - 1))];
}

// Loads the arrays of one set in chain order, one per chain. A failure midway leaves the earlier
// chains with their new costs; init then returns with the finder still marked as not initialised,
// so the searches refuse to run on them.
bool VLipFinder::read_transitions(const VString& path, bool open)
{
    std::vector<VContourChainModel>& chains = open ? open_chain_models : closed_chain_models;
    try {
        VFile file(path, VFile::READ);
        for (size_t i = 0; i < chains.size(); ++i) {
            VArray a;
            if (!file.read(&a))
                return false;
            // The shape is tested before the array reaches the chain, as the step limit below is
            // derived from its column count.
            if (!transition_shape_ok(a, canonical_width)) {
                VWarn("VLipFinder::init -- transition array %u of %s has %u x %u values, not %d rows and an odd "
                      "number of columns\n",
                      static_cast<unsigned int>(i), path.to_std_string().c_str(), a.inq_no_rows(), a.inq_no_cols(),
                      canonical_width - 1);
                return false;
            }
            const double lambda = (open ? open_weights[i] : closed_weights[i]).pairwise_lambda;
            if (!chains[i].set_contour_pairwise_costs(a, kFarCost, lambda))
                return false;
            // The middle column means no move, so half of the rest is the largest step in either
            // direction: 21 columns allow 10 rows up or down per column. The shape test has made
            // the count odd, so the division is exact.
            chains[i].chain.max_state_change = static_cast<int>((a.inq_no_cols() - 1) / 2);
        }
        return true;
    } catch (const VException&) {
        return false;
    }
}

// Loads and checks everything in sequence and stops at the first failure. It may be called again,
// but not while another thread is searching, since it rewrites the models that the searches read.
bool VLipFinder::init(const VString& folder)
{
    // Cleared first, so that a failed reload leaves the finder refusing work instead of running on
    // a mixture of old and new data.
    initialised = false;
    if (canonical_width < 32 || canonical_height < 5) {
        VWarn("VLipFinder::init -- a canonical mouth of %d x %d is too small\n", canonical_width, canonical_height);
        return false;
    }
    const VString base = VLipFinderFeatureModels::s_folder_with_slash(folder);
    const std::vector<VString> names = s_transition_file_names(canonical_width, canonical_height);
    if (!feature_models.init(base) || !read_transitions(base + names[0], true) ||
        !read_transitions(base + names[1], false))
        return false;
    try {
        VFile file(base + names[2], VFile::READ);
        // Starts again from three blank mixtures, so a repeated call does not append. Their order
        // in the file matters, because find_lip_contours picks them by index.
        color_models.assign(3, VProbModelMixGauss());
        for (VProbModelMixGauss& m : color_models)
            if (!m.read(&file))
                return false;
    } catch (const VException&) {
        return false;
    }
    for (const VProbModelMixGauss& m : color_models)
        if (m.inq_no_dims() != 3 || m.inq_no_gaussians() == 0) {
            VWarn("VLipFinder::init -- the colour mixtures must be over three channels\n");
            return false;
        }
    try {
        VFile file(base + names[3], VFile::READ);
        if (!file.read(&open_transition_mixture))
            return false;
    } catch (const VException&) {
        return false;
    }
    // s_mix_transitions pairs array k with the responsibility of component k, so each list used
    // must have exactly as many arrays as the open distribution has components.
    const unsigned int K = feature_models.inq_feature_distribution(true)->inq_no_gaussians();
    bool mixture_ok = open_transition_mixture.size() >= 4;
    // Lists 0 and 1 are not examined, because only the two inner outlines use mixed transitions.
    // Arrays within a list must share one shape, since they are summed element by element. Element
    // 0 is read only inside the loop over the list, so an empty list is not indexed.
    for (size_t c = 2; mixture_ok && c < 4; ++c) {
        mixture_ok = open_transition_mixture[c].size() == K;
        for (const VArray& a : open_transition_mixture[c])
            mixture_ok = mixture_ok && transition_shape_ok(a, canonical_width) &&
                         a.inq_same_size(open_transition_mixture[c][0]);
    }
    if (!mixture_ok) {
        VWarn("VLipFinder::init -- the transition mixture needs lists 2 and 3 of one array per open component (%u)\n",
              K);
        return false;
    }
    // Raised only after every load and check has succeeded.
    initialised = true;
    return true;
}

bool VLipFinder::ready(const char* who) const
{
    if (initialised)
        return true;
    VWarn("VLipFinder::%s -- the lip finder is not initialised\n", who);
    return false;
}

// Estimates the map from the points, then resamples the image through it. The two outputs are
// optional and are written before the failure test, so they can be filled in even when the
// returned image is empty.
VImage VLipFinder::preprocess_image(const VImage& image, const VPoint2DVec& points, VPoint2DVec* canonical_points,
                                    VTransform2DAff* to_canonical) const
{
    VPoint2DVec P;
    // Negative sizes are raised to 0 before the cast, which would otherwise turn them into huge
    // unsigned numbers.
    const VTransform2DAff A = VLipFinderFeatureFunctions::estimate_transformation_to_canonical_image(
        points, &P, static_cast<unsigned int>(std::max(canonical_width, 0)),
        static_cast<unsigned int>(std::max(canonical_height, 0)));
    if (canonical_points)
        *canonical_points = P;
    if (to_canonical)
        *to_canonical = A;
    if (P.inq_no_points() == 0 || image.inq_is_empty())
        return VImage();
    VImage S = A.apply_to_image(image, VRect::image_rect(canonical_width, canonical_height));
    // Dropping to one layer here steers the later stages: find_lip_contours then builds its colour
    // model from this image instead of the trained mixtures, and the searches that test for RGB
    // use Canny edges and no colour map.
    if (S.inq_no_layers() == 3 && !S.inq_is_24bit_color(5.0))
        S = S.inq_rgb_to_gray();
    return S;
}

// Builds the model from the canonical image itself, without the trained mixtures. An open mouth
// uses the points returned by open_mouth and a margin of 3; a closed one uses the points as given
// and a margin of 5.
VLipFinderColorModel VLipFinder::create_lip_finder_color_model(const VImage& canonical_image,
                                                               const VPoint2DVec& canonical_points,
                                                               bool mouth_open) const
{
    if (mouth_open)
        return VLipFinderColorModel(canonical_image, VLipFinderFeatureFunctions::open_mouth(canonical_points, 1),
                                    open_color_margin, true, color_space, 12, true);
    return VLipFinderColorModel(canonical_image, canonical_points, closed_color_margin, false, color_space, 12, true);
}

// The column index becomes x and the stored row becomes y, so {40, 41} gives (0, 40) and (1, 41).
// An empty outline still yields a contour, which keeps contour k in step with outline k.
VContourVec VLipFinder::calculate_contours_from_y_values(const std::vector<VArrayInt>& contours)
{
    VContourVec out;
    for (const VArrayInt& y : contours) {
        std::vector<VPoint2D> p;
        for (unsigned int i = 0; i < y.inq_no_elements(); ++i)
            p.push_back(VPoint2D(i, y.inq_data_ptr()[i]));
        out.push_back(VContour(p, false));
    }
    return out;
}

// With W = 100 and the previous outline at row 30, column 50 loses rows 25 to 35, while column 10
// loses only 25 to 30. Towards the corners the next outline may therefore lie directly below the
// previous one, and in the outermost columns the two may share a row, as they must to meet at the
// ends.
void VLipFinder::inhibit_unary_based_on_previous_contour(const VArrayInt& previous, VArray* override_costs) const
{
    if (!override_costs || previous.inq_no_elements() == 0)
        return;
    const int W = static_cast<int>(override_costs->inq_no_cols()), H = static_cast<int>(override_costs->inq_no_rows());
    // An outline shorter than the array affects only the columns it has.
    const int n = std::min(W, static_cast<int>(previous.inq_no_elements()));
    for (int x = 0; x < n; ++x) {
        if (!(0.05 * W < x && x < 0.95 * W))
            continue;
        const int row = previous.inq_data_ptr()[x];
        for (int d = 0; d <= 5; ++d)
            if (row - d >= 0 && row - d < H)
                *override_costs->inq_data_ptr(static_cast<unsigned int>(row - d), static_cast<unsigned int>(x)) =
                    kForbidden;
        if (0.2 * W < x && x < 0.8 * W)
            for (int d = 1; d <= 5; ++d)
                if (row + d >= 0 && row + d < H)
                    *override_costs->inq_data_ptr(static_cast<unsigned int>(row + d), static_cast<unsigned int>(x)) =
                        kForbidden;
    }
}

// The responsibilities are computed from P, so the result depends on the landmarks already moved
// by earlier outlines and has to be worked out afresh before each inner search.
VArray VLipFinder::inq_mixed_transitions(const VPoint2DVec& P, int chain) const
{
    if ((chain != 2 && chain != 3) || open_transition_mixture.size() < 4 ||
        open_transition_mixture[static_cast<size_t>(chain)].empty())
        return VArray();
    return s_mix_transitions(open_transition_mixture[static_cast<size_t>(chain)],
                             feature_models.inq_feature_distribution_mixture_weights(P, true));
}

VArray VLipFinder::s_mix_transitions(const std::vector<VArray>& arrays, const VArray& weights)
{
    if (arrays.empty() || weights.inq_no_elements() != arrays.size())
        return VArray();
    VArray A = VArray::zeros_array(arrays[0]);
    // The weights are not rescaled after small ones are dropped: with 0.7, 0.2995 and 0.0005 the
    // third array is skipped and the used weights add up to 0.9995.
    for (unsigned int k = 0; k < arrays.size(); ++k)
        if (weights.inq_data_ptr()[k] > kMixtureMinWeight && arrays[k].inq_same_size(A))
            A += arrays[k] * weights.inq_data_ptr()[k];
    return A;
}

// The chain is taken by value: the costs set here belong to one face and one outline, and the copy
// keeps them out of the stored models, which calls running side by side share.
VArrayInt VLipFinder::search(VContourChainModel chain, const SearchWeights& w, const VImage& S,
                             const VProbModelMixGauss& error, const VProbModelMixGauss& conditional, bool sobel,
                             const VImage& canny_image, const VArray& colour, int left_row, int right_row,
                             const VArrayInt& previous) const
{
    const unsigned int W = static_cast<unsigned int>(canonical_width), H = static_cast<unsigned int>(canonical_height);
    // The cost arrays below are laid out as H by W, so an image of another size is refused before
    // any are built.
    if (S.inq_no_rows() != H || S.inq_no_cols() != W)
        return VArrayInt();
    if (!chain.initialise_model_feature_costs(error, w.model, -100.0) ||
        !chain.initialise_mixture_model_prior_costs(conditional, -100.0))
        return VArrayInt();
    // The prior weight goes in through this field, as the call that sets up the prior costs takes
    // no weight.
    chain.prior_lambda = w.prior;
    // Sobel costs come from S and Canny costs from canny_image. With sobel false, S serves only
    // for the size test above.
    const bool edges = sobel ? chain.initialise_sobel_edge_costs(VArray(S), w.edge, 0.1, false)
                             : chain.initialise_canny_edge_costs(canny_image, w.edge, 5.0f, 2);
    if (!edges)
        return VArrayInt();
    // An empty map fails this test, which is how a caller asks for no colour term.
    if (colour.inq_no_rows() == H && colour.inq_no_cols() == W)
        chain.external_costs = colour * w.colour;
    // Starts at zero, then the end cells in the first and last columns get endpoint_cost, a
    // negative value that favours them. The rows are clamped because they index the array
    // directly.
    VArray O = VArray::zeros_array(H, W);
    *O.inq_data_ptr(static_cast<unsigned int>(clamp_row(left_row, canonical_height)), 0) = endpoint_cost;
    *O.inq_data_ptr(static_cast<unsigned int>(clamp_row(right_row, canonical_height)), W - 1) = endpoint_cost;
    // This cannot overwrite the two end cells: the band skips the outer 5 percent on both sides,
    // and with the minimum of 32 columns that init demands, this covers columns 0 and W - 1.
    inhibit_unary_based_on_previous_contour(previous, &O);
    chain.fixed_costs = O;
    const VArrayInt y = chain.estimate_contour();
    // Anything but one row per column counts as no outline. Callers rely on this when they read
    // the first and last entries of a result.
    return y.inq_no_elements() == W ? y : VArrayInt();
}

// The first search, with no previous outline to avoid. It alone derives the end rows from the
// shape model; the later searches copy theirs from the outline before.
VArrayInt VLipFinder::find_top_lip(const VImage& S, const VPoint2DVec& P, const VLipFinderColorModel& color_model,
                                   bool mouth_open) const
{
    if (!ready("find_top_lip"))
        return VArrayInt();
    const SearchWeights& w = inq_weights(mouth_open, 0);
    const VProbModelMixGauss error = feature_models.inq_top_lip_error_distribution(P, mouth_open);
    // The error distribution is a mixture, so the end rows come from its most likely component
    // rather than an average that might fit none of them.
    const VProbModelMVarGauss g = VLipFinderFeatureModels::s_most_likely_component(error);
    // Entries 1 and 13 of the mean are read below, so a distribution of another size is refused
    // first.
    if (g.inq_no_dims() != 14)
        return VArrayInt();
    // The endpoint rows are those of the corners' means, kept inside the
    // image.
    const int left = clamp_row(g.inq_mean().inq_data_ptr()[1], canonical_height);
    const int right = clamp_row(g.inq_mean().inq_data_ptr()[13], canonical_height);
    const bool colour = S.inq_is_rgb();
    const VArray map = (colour && w.colour > 0) ? color_model.inq_unary_top_lip_contour() : VArray();
    // S is passed as the Canny image too, but is used as such only when it is not RGB.
    return search(inq_chain_model(mouth_open, 0), w, S, error,
                  feature_models.inq_top_lip_conditional_distribution(P, mouth_open), colour, S, map, left, right,
                  VArrayInt());
}

// P must already hold the landmarks placed on top_lip, since the distributions and the transition
// mixture are computed from it.
VArrayInt VLipFinder::find_bottom_of_top_lip(const VImage& S, const VPoint2DVec& P, const VArrayInt& top_lip,
                                             const VLipFinderColorModel& color_model) const
{
    if (!ready("find_bottom_of_top_lip") || top_lip.inq_no_elements() != static_cast<unsigned int>(canonical_width))
        return VArrayInt();
    // A local copy, because its transition costs are replaced by the mixture for this face.
    VContourChainModel chain = inq_chain_model(true, 2);
    if (!chain.set_contour_pairwise_costs(inq_mixed_transitions(P, 2), kFarCost, open_weights[2].pairwise_lambda))
        return VArrayInt();
    const bool colour = S.inq_is_rgb();
    const VArray map = colour ? color_model.inq_unary_bottom_of_top_lip_contour() : VArray();
    // The ends of top_lip are passed on as end rows, and the whole outline as the band to avoid.
    return search(chain, open_weights[2], S, feature_models.inq_bottom_of_top_lip_error_distribution(P),
                  feature_models.inq_bottom_of_top_lip_conditional_distribution(P), colour, S, map,
                  top_lip.inq_data_ptr()[0], top_lip.inq_data_ptr()[canonical_width - 1], top_lip);
}

// Works like find_bottom_of_top_lip with chain 3, and avoids the outline that method found. P must
// by then include the landmarks placed on that outline.
VArrayInt VLipFinder::find_top_of_bottom_lip(const VImage& S, const VPoint2DVec& P, const VArrayInt& bottom_of_top_lip,
                                             const VLipFinderColorModel& color_model) const
{
    if (!ready("find_top_of_bottom_lip") ||
        bottom_of_top_lip.inq_no_elements() != static_cast<unsigned int>(canonical_width))
        return VArrayInt();
    VContourChainModel chain = inq_chain_model(true, 3);
    if (!chain.set_contour_pairwise_costs(inq_mixed_transitions(P, 3), kFarCost, open_weights[3].pairwise_lambda))
        return VArrayInt();
    const bool colour = S.inq_is_rgb();
    const VArray map = colour ? color_model.inq_unary_top_of_bottom_lip_contour() : VArray();
    return search(chain, open_weights[3], S, feature_models.inq_top_of_bottom_lip_error_distribution(P),
                  feature_models.inq_top_of_bottom_lip_conditional_distribution(P), colour, S, map,
                  bottom_of_top_lip.inq_data_ptr()[0], bottom_of_top_lip.inq_data_ptr()[canonical_width - 1],
                  bottom_of_top_lip);
}

VArrayInt VLipFinder::find_center_lip(const VImage& S, const VPoint2DVec& P, const VArrayInt& top_lip) const
{
    if (!ready("find_center_lip") || top_lip.inq_no_elements() != static_cast<unsigned int>(canonical_width))
        return VArrayInt();
    // The Canny step gets a single-layer image here, while S goes along unchanged for the size
    // test.
    const VImage grey = S.inq_no_layers() == 3 ? S.inq_rgb_to_gray() : S;
    return search(inq_chain_model(false, 2), closed_weights[2], S, feature_models.inq_center_lip_error_distribution(P),
                  feature_models.inq_center_lip_conditional_distribution(P), false, grey, VArray(),
                  top_lip.inq_data_ptr()[0], top_lip.inq_data_ptr()[canonical_width - 1], top_lip);
}

// The last search for both mouth states, though its chain number is 1 in both sets. previous is
// the centre line for a closed mouth and the top of the bottom lip for an open one. It uses Canny
// edges even on a colour image, where the other searches with a colour map use Sobel.
VArrayInt VLipFinder::find_bottom_lip(const VImage& S, const VPoint2DVec& P, const VArrayInt& previous,
                                      const VLipFinderColorModel& color_model, bool mouth_open) const
{
    if (!ready("find_bottom_lip") || previous.inq_no_elements() != static_cast<unsigned int>(canonical_width))
        return VArrayInt();
    const VArray map = S.inq_is_rgb() ? color_model.inq_unary_bottom_lip_contour() : VArray();
    return search(inq_chain_model(mouth_open, 1), inq_weights(mouth_open, 1), S,
                  feature_models.inq_bottom_lip_error_distribution(P, mouth_open),
                  feature_models.inq_bottom_lip_conditional_distribution(P, mouth_open), false, S, map,
                  previous.inq_data_ptr()[0], previous.inq_data_ptr()[canonical_width - 1], previous);
}

VPoint2DVec VLipFinder::find_lip_contours(const VImage& image, const VPoint2DVec& points, bool mouth_open)
{
    return find_lip_contours(image, points, mouth_open, nullptr);
}

// P is the running state: each outline moves some of its landmarks, and the next search conditions
// its distributions on the result. Every early return hands back the input points, so a partly
// refined mouth never gets out.
VPoint2DVec VLipFinder::find_lip_contours(const VImage& image, const VPoint2DVec& points, bool mouth_open,
                                          std::vector<VArrayInt>* outlines) const
{
    // Cleared at once and filled only near the end, so the list stays empty whenever the points
    // are returned unrefined.
    if (outlines)
        outlines->clear();
    if (!ready("find_lip_contours"))
        return points;
    if (points.inq_no_points() < VLipFinderFeatureFunctions::s_no_points || image.inq_is_empty()) {
        VWarn("VLipFinder::find_lip_contours -- an image and 77 points are needed\n");
        return points;
    }
    VPoint2DVec P;
    VTransform2DAff A;
    const VImage S = preprocess_image(image, points, &P, &A);
    if (S.inq_is_empty())
        return points;
    // The trained mixtures need three layers, so a single-layer image gets a model built from
    // itself. For a closed mouth the second mixture is left out.
    const VLipFinderColorModel M =
        S.inq_no_layers() == 1 ? create_lip_finder_color_model(S, P, mouth_open)
        : mouth_open           ? VLipFinderColorModel(S, P, color_models[0], color_models[1], color_models[2])
                               : VLipFinderColorModel(S, P, color_models[0], color_models[2]);
    std::vector<VArrayInt> found;
    // Stores an outline only if it is not empty, so found.back() is always the latest successful
    // one and can be passed straight to the next search.
    auto traced = [&](const VArrayInt& y) {
        if (y.inq_no_elements() == 0)
            return false;
        found.push_back(y);
        return true;
    };
    const char* const lost = "VLipFinder::find_lip_contours -- no outline found; the points are kept\n";
    if (!traced(find_top_lip(S, P, M, mouth_open))) {
        VWarn(lost);
        return points;
    }
    // Has to run before the next search, which reads the moved landmarks through P.
    feature_extractor.extract_top_lip_features(found.back(), feature_models, &P, mouth_open);
    if (mouth_open) {
        if (!traced(find_bottom_of_top_lip(S, P, found.back(), M))) {
            VWarn(lost);
            return points;
        }
        feature_extractor.extract_bottom_of_top_lip_features(found.back(), feature_models, &P);
        if (!traced(find_top_of_bottom_lip(S, P, found.back(), M))) {
            VWarn(lost);
            return points;
        }
        feature_extractor.extract_top_of_bottom_lip_features(found.back(), feature_models, &P);
    } else {
        if (!traced(find_center_lip(S, P, found.back()))) {
            VWarn(lost);
            return points;
        }
        feature_extractor.extract_center_lip_features(found.back(), feature_models, &P);
    }
    if (!traced(find_bottom_lip(S, P, found.back(), M, mouth_open))) {
        VWarn(lost);
        return points;
    }
    feature_extractor.extract_bottom_lip_features(found.back(), feature_models, &P, mouth_open);
    // Four contours for an open mouth and three for a closed one, in search order.
    const VContourVec contours = calculate_contours_from_y_values(found);
    const VPoint2DVec Q = VLipFinderFeatureExtractor::extract_corners(contours);
    // A copy, since the next call stores distributions for this face in it and the member is
    // shared between calls.
    VContourEndIntersectionEstimator E = mouth_open ? open_end_estimator : closed_end_estimator;
    E.set_endpoints_gmm_error_distributions(feature_models.inq_left_corner_error_distribution(P, mouth_open),
                                            feature_models.inq_right_corner_error_distribution(P, mouth_open));
    // The contours and starting corners are in canonical coordinates while image is the original
    // photograph; A links the two frames.
    const VPoint2DVec R = E.estimate_end_intersection_points(contours, image, A, Q);
    // If either corner is unset, both landmarks stay where the extraction steps left them, so the
    // corners are replaced as a pair or not at all.
    if (R.inq_no_points() == 2 && R[0].inq_is_set() && R[1].inq_is_set()) {
        P[59] = R[0];
        P[65] = R[1];
    }
    if (outlines)
        *outlines = found;
    // Only the mouth points are replaced; the others keep their exact
    // values rather than a round trip through the canonical frame.
    const VTransform2DAff back = A.inq_inverse();
    VPoint2DVec out = points;
    for (unsigned int i = 59; i <= 76; ++i)
        out[i] = back.apply(P[i]);
    return out;
}

// Writes the models first and then the four files in the order of s_transition_file_names. It does
// not test counts or shapes; init does that on reading, and expects four open arrays, three closed
// ones and three colour mixtures. A failure midway leaves the files already written in place.
bool VLipFinder::s_write_data_files(const VString& folder, int width, int height, const VLipFinderFeatureModels& models,
                                    const std::vector<VArray>& open_transitions,
                                    const std::vector<VArray>& closed_transitions,
                                    const std::vector<VProbModelMixGauss>& colours,
                                    const std::vector<std::vector<VArray>>& transition_mixture)
{
    const VString base = VLipFinderFeatureModels::s_folder_with_slash(folder);
    if (!models.save(base))
        return false;
    const std::vector<VString> names = s_transition_file_names(width, height);
    try {
        {
            // The inner block destroys each file object before the next file is opened.
            VFile file(base + names[0], VFile::WRITE);
            for (const VArray& a : open_transitions)
                if (!file.write(a))
                    return false;
        }
        {
            VFile file(base + names[1], VFile::WRITE);
            for (const VArray& a : closed_transitions)
                if (!file.write(a))
                    return false;
        }
        {
            VFile file(base + names[2], VFile::WRITE);
            for (const VProbModelMixGauss& m : colours)
                if (!m.write(&file))
                    return false;
        }
        VFile file(base + names[3], VFile::WRITE);
        return file.write(transition_mixture);
    } catch (const VException& e) {
        VWarn("VLipFinder::s_write_data_files -- %s\n", e.what());
        return false;
    }
}

}  // namespace HLXFaceLib
