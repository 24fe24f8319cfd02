/*
 * Answers questions about the lip shape from four Gaussian mixtures, a feature and an error
 * mixture for each mouth state. init or set_distributions fills the slots; each query then passes
 * through features_for_query, which checks the layout and builds the feature vector. The public
 * queries are thin: they name a list of vector entries and hand it to conditional, which uses the
 * feature mixture alone, or to error, which weights the error mixture by the feature mixture's
 * responsibilities. The entry lists rely on the point order of the tables behind
 * VLipFinderFeatureFunctions.
 */
#include "HLXFaceLib/Lips/VLipFinderFeatureModels.h"

#include "HLXFaceLib/Lips/VLipFinderFeatureFunctions.h"
#include "HLXVisionLib/Base/VException.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/InputOutput/VFile.h"
#include "HLXVisionLib/Models/VProbModelCat.h"

#include <cmath>

using namespace HLXVisionLib;

namespace HLXFaceLib {

namespace {

// A null slot stays null, so a partly loaded object can be copied as well.
std::unique_ptr<VProbModelMixGauss> copy_of(const std::unique_ptr<VProbModelMixGauss>& p)
{
    return p ? std::make_unique<VProbModelMixGauss>(*p) : nullptr;
}

// Both ends are included: range(2, 11) gives ten entries.
std::vector<unsigned int> range(unsigned int first, unsigned int last)
{
    std::vector<unsigned int> out;
    for (unsigned int i = first; i <= last; ++i)
        out.push_back(i);
    return out;
}

// Appends without sorting. The error queries need ascending lists, so a must hold the smaller
// entries.
std::vector<unsigned int> join(std::vector<unsigned int> a, const std::vector<unsigned int>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The one place where a mouth state becomes a vector length; masks, layout check and query check
// all go through it.
unsigned int entries_of(bool open)
{
    return open ? VLipFinderFeatureModels::s_open_entries : VLipFinderFeatureModels::s_closed_entries;
}

// The last ten entries: the bottom lip 76 ... 72.
std::vector<unsigned int> last_ten(bool open)
{
    // Entries 26-35 for an open mouth, 20-29 for a closed one.
    return range(entries_of(open) - 10, entries_of(open) - 1);
}

// A D x 1 mask with value at the listed entries and other elsewhere.
VArray mask_of(unsigned int D, const std::vector<unsigned int>& entries, double value, double other)
{
    // The mask carries no order, only membership. Each listed entry must be below D, as the writes
    // are not checked.
    VArray mask(D, 1);
    for (unsigned int d = 0; d < D; ++d)
        mask.inq_data_ptr()[d] = other;
    for (const unsigned int e : entries)
        mask.inq_data_ptr()[e] = value;
    return mask;
}

bool load_into(const VString& path, std::unique_ptr<VProbModelMixGauss>* slot)
{
    // Emptied first, so that a failed load cannot leave an earlier mixture in use.
    slot->reset();
    try {
        VFile file(path, VFile::READ);
        // Read into a local object and moved to the slot only on success; a half-read mixture is
        // never visible to the queries.
        auto mixture = std::make_unique<VProbModelMixGauss>();
        const bool ok = mixture->read(&file);
        file.close();
        if (ok)
            *slot = std::move(mixture);
        return ok;
    } catch (const VException&) {
        return false;
    }
}

}  // namespace

// The size only selects file names here. The queries do not compare it with the points, so callers
// must pass points mapped into a frame of this size. Inside the initialisers the names in brackets
// are the parameters.
VLipFinderFeatureModels::VLipFinderFeatureModels(int width, int height) : height(height), width(width) {}

// Written out because unique_ptr members cannot be copied by default. A new field has to be added
// both here and in the assignment.
VLipFinderFeatureModels::VLipFinderFeatureModels(const VLipFinderFeatureModels& other)
    : open_feature_distribution(copy_of(other.open_feature_distribution)),
      closed_feature_distribution(copy_of(other.closed_feature_distribution)),
      open_error_distribution(copy_of(other.open_error_distribution)),
      closed_error_distribution(copy_of(other.closed_error_distribution)),
      height(other.height),
      width(other.width)
{
}

VLipFinderFeatureModels& VLipFinderFeatureModels::operator=(const VLipFinderFeatureModels& other)
{
    if (this != &other) {
        open_feature_distribution = copy_of(other.open_feature_distribution);
        closed_feature_distribution = copy_of(other.closed_feature_distribution);
        open_error_distribution = copy_of(other.open_error_distribution);
        closed_error_distribution = copy_of(other.closed_error_distribution);
        height = other.height;
        width = other.width;
    }
    return *this;
}

VLipFinderFeatureModels::~VLipFinderFeatureModels() = default;

VString VLipFinderFeatureModels::s_folder_with_slash(const VString& folder)
{
    // The empty test precedes back(), which is undefined on an empty string. An empty folder
    // therefore becomes "/", the root, not the current directory.
    const std::string f = folder.to_std_string();
    return (f.empty() || f.back() != '/') ? VString(f + "/") : folder;
}

std::vector<VString> VLipFinderFeatureModels::s_file_names(int width, int height)
{
    // init and save use these names by position: closed errors, open errors, closed features, open
    // features. A change of order has to be made in all three methods.
    return {VString::format("lip_error_dist_ky_%d_%d.bin", width, height),
            VString::format("lip_error_dist_ky_%d_%d_open.bin", width, height),
            VString::format("lip_dist_%d_%d.bin", width, height),
            VString::format("lip_dist_%d_%d_open.bin", width, height)};
}

bool VLipFinderFeatureModels::init(const VString& folder)
{
    const VString base = s_folder_with_slash(folder);
    const std::vector<VString> names = s_file_names(width, height);
    // Stops at the first failure. Slots loaded before it stay filled and later ones keep what they
    // held, so after false the object may be partly loaded.
    if (!load_error_dist_mixture_models(base + names[0], false) ||
        !load_error_dist_mixture_models(base + names[1], true) ||
        !load_feature_dist_mixture_models(base + names[2], false) ||
        !load_feature_dist_mixture_models(base + names[3], true))
        return false;
    // A state that fails here keeps its mixtures, but its queries repeat the same check and return
    // empty.
    for (const bool open : {false, true})
        if (!inq_layout_ok(open)) {
            VWarn("VLipFinderFeatureModels::init -- the %s-mouth distributions are not over %u entries with one "
                  "component count\n",
                  open ? "open" : "closed", entries_of(open));
            return false;
        }
    return true;
}

bool VLipFinderFeatureModels::load_error_dist_mixture_models(const VString& path, bool open)
{
    return load_into(path, open ? &open_error_distribution : &closed_error_distribution);
}

bool VLipFinderFeatureModels::load_feature_dist_mixture_models(const VString& path, bool open)
{
    return load_into(path, open ? &open_feature_distribution : &closed_feature_distribution);
}

bool VLipFinderFeatureModels::save(const VString& folder) const
{
    const VString base = s_folder_with_slash(folder);
    const std::vector<VString> names = s_file_names(width, height);
    // Same order as s_file_names, so that index i pairs a mixture with its file.
    const VProbModelMixGauss* order[4] = {closed_error_distribution.get(), open_error_distribution.get(),
                                          closed_feature_distribution.get(), open_feature_distribution.get()};
    // Presence is tested one slot at a time, so files written before a missing mixture or a failed
    // write remain.
    for (unsigned int i = 0; i < 4; ++i)
        if (!order[i] || !order[i]->save(base + names[i]))
            return false;
    return true;
}

// The layout is not checked here; a mismatch shows up as a warning and an empty result at the next
// query. Each copy is made before the old mixture of its slot is released, so features may refer
// to the mixture currently in the feature slot, and errors likewise.
void VLipFinderFeatureModels::set_distributions(bool open, const VProbModelMixGauss& features,
                                                const VProbModelMixGauss& errors)
{
    (open ? open_feature_distribution : closed_feature_distribution) = std::make_unique<VProbModelMixGauss>(features);
    (open ? open_error_distribution : closed_error_distribution) = std::make_unique<VProbModelMixGauss>(errors);
}

bool VLipFinderFeatureModels::inq_layout_ok(bool open) const
{
    const VProbModelMixGauss* f = inq_feature_distribution(open);
    const VProbModelMixGauss* e = inq_error_distribution(open);
    // The null tests come first and guard the calls after them. Equal component counts matter
    // because error gives the K responsibilities of the feature mixture to the error mixture as
    // weights.
    return f && e && f->inq_no_gaussians() > 0 && f->inq_no_gaussians() == e->inq_no_gaussians() &&
           f->inq_no_dims() == entries_of(open) && e->inq_no_dims() == entries_of(open);
}

// Null while the slot is empty. The object keeps ownership, and the pointer is good only until
// that slot is loaded, set or assigned again.
const VProbModelMixGauss* VLipFinderFeatureModels::inq_feature_distribution(bool open) const
{
    return open ? open_feature_distribution.get() : closed_feature_distribution.get();
}

const VProbModelMixGauss* VLipFinderFeatureModels::inq_error_distribution(bool open) const
{
    return open ? open_error_distribution.get() : closed_error_distribution.get();
}

// Two entries for each point: 18 points give 36 entries, 15 give 30.
VArray VLipFinderFeatureModels::s_feature_vector(const VPoint2DVec& points, bool open)
{
    return (open ? VLipFinderFeatureFunctions::get_all_lip_features(points)
                 : VLipFinderFeatureFunctions::get_all_closed_lip_features(points))
        .to_xy_vector();
}

// The common gate of the queries: an empty result means stop, and the warning has then already
// been given, under the name in who for missing mixtures.
VArray VLipFinderFeatureModels::features_for_query(const VPoint2DVec& points, bool open, const char* who) const
{
    if (!inq_layout_ok(open)) {
        VWarn("VLipFinderFeatureModels::%s -- the %s-mouth distributions are not loaded\n", who,
              open ? "open" : "closed");
        return VArray();
    }
    const VArray f = s_feature_vector(points, open);
    // Too few points give a vector of the wrong length; comparing it here keeps the entry lists
    // from reading past its end.
    return f.inq_no_elements() == entries_of(open) ? f : VArray();
}

VArray VLipFinderFeatureModels::inq_feature_distribution_mixture_weights(const VPoint2DVec& points, bool open) const
{
    const VArray f = features_for_query(points, open, "inq_feature_distribution_mixture_weights");
    if (f.inq_is_empty())
        return VArray();
    // One weight for each component, judged on the whole lip shape and not on a single outline.
    return inq_feature_distribution(open)->inq_responsibilities(f);
}

VProbModelMixGauss VLipFinderFeatureModels::conditional(const VPoint2DVec& points, bool open,
                                                        const std::vector<unsigned int>& entries,
                                                        const char* who) const
{
    const VArray f = features_for_query(points, open, who);
    if (f.inq_is_empty())
        return VProbModelMixGauss();
    // Here 0 marks the entries asked for and 1 those taken as known from f, the opposite of the
    // mask in error.
    return inq_feature_distribution(open)->inq_conditional_distribution(
        mask_of(entries_of(open), entries, 0.0, 1.0), f);
}

VProbModelMixGauss VLipFinderFeatureModels::error(const VPoint2DVec& points, bool open,
                                                  const std::vector<unsigned int>& entries, bool shifted,
                                                  const char* who) const
{
    const VArray f = features_for_query(points, open, who);
    if (f.inq_is_empty())
        return VProbModelMixGauss();
    // Here 1 marks the entries to keep; the rest are integrated out, not conditioned on.
    VProbModelMixGauss g = inq_error_distribution(open)->inq_marginal_distribution(
        mask_of(entries_of(open), entries, 1.0, 0.0));
    // Shifting turns a distribution of errors into one of positions: a mean error of (1, -2) for a
    // point now at (30, 20) becomes a mean of (31, 18).
    if (shifted) {
        VArray offset(static_cast<unsigned int>(entries.size()), 1);
        // Follows the order of the list while the marginal comes from an unordered mask, so the
        // two agree only for ascending entries. With {0, 1, 12, 13, ...} offset 2 is f[12].
        for (unsigned int i = 0; i < entries.size(); ++i)
            offset.inq_data_ptr()[i] = f.inq_data_ptr()[entries[i]];
        g.add_mean_offset(offset);
    }
    // Replaces the learnt weights by the responsibilities for the current shape. This relies on
    // component k meaning the same in both mixtures.
    VProbModelCat weights;
    weights.set(inq_feature_distribution(open)->inq_responsibilities(f));
    g.set_weights(weights);
    return g;
}

VProbModelMixGauss VLipFinderFeatureModels::inq_top_lip_conditional_distribution(const VPoint2DVec& points,
                                                                                 bool open) const
{
    // The points 60-64; the corners are left out and so count as known.
    return conditional(points, open, range(2, 11), "inq_top_lip_conditional_distribution");
}

VProbModelMixGauss VLipFinderFeatureModels::inq_bottom_of_top_lip_conditional_distribution(
    const VPoint2DVec& points) const
{
    // Unlike the top lip query this one also frees both corners: 59, 65, then 68, 67, 66.
    return conditional(points, true, join({0, 1}, range(12, 19)), "inq_bottom_of_top_lip_conditional_distribution");
}

VProbModelMixGauss VLipFinderFeatureModels::inq_top_of_bottom_lip_conditional_distribution(
    const VPoint2DVec& points) const
{
    // The points 69, 70, 71, with the corners known.
    return conditional(points, true, range(20, 25), "inq_top_of_bottom_lip_conditional_distribution");
}

VProbModelMixGauss VLipFinderFeatureModels::inq_center_lip_conditional_distribution(const VPoint2DVec& points) const
{
    // Closed mouth only: in the open vector entries 14-19 are 68, 67, 66 themselves and not the
    // midpoints.
    return conditional(points, false, range(14, 19), "inq_center_lip_conditional_distribution");
}

VProbModelMixGauss VLipFinderFeatureModels::inq_bottom_lip_conditional_distribution(const VPoint2DVec& points,
                                                                                    bool open) const
{
    return conditional(points, open, last_ten(open), "inq_bottom_lip_conditional_distribution");
}

VProbModelMixGauss VLipFinderFeatureModels::inq_top_lip_error_distribution(const VPoint2DVec& points, bool open) const
{
    // All seven points including the corners, whereas the conditional query covers the five
    // between them.
    return error(points, open, range(0, 13), true, "inq_top_lip_error_distribution");
}

VProbModelMixGauss VLipFinderFeatureModels::inq_bottom_of_top_lip_error_distribution(const VPoint2DVec& points) const
{
    return error(points, true, join({0, 1}, range(12, 19)), true, "inq_bottom_of_top_lip_error_distribution");
}

VProbModelMixGauss VLipFinderFeatureModels::inq_top_of_bottom_lip_error_distribution(const VPoint2DVec& points) const
{
    // The corners come first, so entries 2 and 3 of the result belong to 65.
    // get_top_of_bottom_lip_features puts 65 last; the two must not be matched index by index.
    return error(points, true, join({0, 1, 12, 13}, range(20, 25)), true, "inq_top_of_bottom_lip_error_distribution");
}

VProbModelMixGauss VLipFinderFeatureModels::inq_center_lip_error_distribution(const VPoint2DVec& points) const
{
    return error(points, false, join({0, 1}, range(12, 19)), true, "inq_center_lip_error_distribution");
}

VProbModelMixGauss VLipFinderFeatureModels::inq_bottom_lip_error_distribution(const VPoint2DVec& points,
                                                                              bool open) const
{
    // Again 59 and 65 lead and 76 ... 72 follow, unlike get_bottom_lip_features, which ends with
    // 65.
    return error(points, open, join({0, 1, 12, 13}, last_ten(open)), true, "inq_bottom_lip_error_distribution");
}

VProbModelMixGauss VLipFinderFeatureModels::inq_left_corner_error_distribution(const VPoint2DVec& points,
                                                                               bool open) const
{
    // Not shifted: the means remain errors relative to the corner, and a caller wanting positions
    // has to add the corner itself.
    return error(points, open, {0, 1}, false, "inq_left_corner_error_distribution");
}

VProbModelMixGauss VLipFinderFeatureModels::inq_right_corner_error_distribution(const VPoint2DVec& points,
                                                                                bool open) const
{
    // Entries 12 and 13 are point 65 in both mouth states, as the two tables agree on their first
    // seven points.
    return error(points, open, {12, 13}, false, "inq_right_corner_error_distribution");
}

VProbModelMVarGauss VLipFinderFeatureModels::s_most_likely_component(const VProbModelMixGauss& g)
{
    const unsigned int K = g.inq_no_gaussians();
    if (K == 0)
        return VProbModelMVarGauss();
    const VProbModelCat w = g.inq_weights();
    unsigned int best = 0;
    // The strict comparison keeps the first of equals: weights 0.2, 0.4, 0.4 select component 1.
    for (unsigned int k = 1; k < K; ++k)
        if (w.inq_prob(k) > w.inq_prob(best))
            best = k;
    return g.inq_gaussian(best);
}

}  // namespace HLXFaceLib
