/*
 * Completes, samples and scores skeleton columns with a Gaussian mixture, which is either fitted
 * from training data or read from a file. Each query conditions the stored mixture on the known
 * rows and leaves it unchanged. Sampling and scoring then reduce the conditional to the target
 * rows, and stop early if either step leaves no components. The component count is kept beside the
 * mixture: it is an input to training but an output of loading. The representation must be chosen
 * before training or loading, because it fixes the dimension the mixture has to match.
 */
#include "BodySculpting/Skeleton/SkeletonPositionerMoG.h"

#include "HLXVisionLib/Base/VException.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/InputOutput/VFile.h"

using namespace HLXVisionLib;

namespace BodySculpting {

namespace {

// Components lighter than this take no part in a confidence.
constexpr double min_component_weight = 1e-10;

}  // namespace

SkeletonPositionerMoG::SkeletonPositionerMoG() = default;

// The count is set in the initialiser list because build_model, called from the body, reads it.
SkeletonPositionerMoG::SkeletonPositionerMoG(const VString& representation_name, unsigned int components)
    : no_components(components)
{
    set_representation_type(representation_name);
    build_model();
}

SkeletonPositionerMoG::SkeletonPositionerMoG(const SkeletonPositionerMoG& other)
    : SkeletonPositionerBase(other), mixture(other.mixture), no_components(other.no_components)
{
}

// A member added to the class must be copied here and in the copy constructor; clone goes through
// the latter and would otherwise lose it.
SkeletonPositionerMoG& SkeletonPositionerMoG::operator=(const SkeletonPositionerMoG& other)
{
    if (this != &other) {
        SkeletonPositionerBase::operator=(other);
        mixture = other.mixture;
        no_components = other.no_components;
    }
    return *this;
}

SkeletonPositionerMoG::~SkeletonPositionerMoG() = default;

std::shared_ptr<SkeletonPositionerBase> SkeletonPositionerMoG::clone() const
{
    return std::make_shared<SkeletonPositionerMoG>(*this);
}

VArray SkeletonPositionerMoG::update_skeleton_data(const VArray& column, const VArray& missing) const
{
    if (missing.inq_sum_all() == 0.0)
        return column;
    return mixture.predict_missing(column, missing);
}

std::vector<VArray> SkeletonPositionerMoG::inq_skeleton_hypotheses(const VArray& column, const VArray& missing) const
{
    if (missing.inq_sum_all() == 0.0)
        return {column};
    std::vector<VArray> out;
    // The columns come in component order and carry no weights, so the first is not necessarily
    // the likeliest. An empty mixture gives an empty list.
    for (unsigned int k = 0; k < mixture.inq_no_gaussians(); ++k)
        out.push_back(mixture.inq_gaussian(k).predict_missing(column, missing));
    return out;
}

VString SkeletonPositionerMoG::inq_model_name() const
{
    // The count is printed as a signed number, so the all-bits-set default shows as "MoG_-1" on
    // two's complement platforms.
    return VString::format("MoG_%d", static_cast<int>(no_components));
}

VArray SkeletonPositionerMoG::inq_skeleton_vertex_hypothesies(const VArray& column, const VArray& known,
                                                              const VArray& target, unsigned int n,
                                                              VArray* log_probs) const
{
    const char* who = "SkeletonPositionerMoG::inq_skeleton_vertex_hypothesies";
    VArray selection;
    if (!target_selection(column, known, target, who, &selection))
        return VArray();
    const VProbModelMixGauss conditional = mixture.inq_conditional_distribution(known, column);
    // No components left means there is nothing to sample from; log_probs is not written on this
    // path.
    if (conditional.inq_no_gaussians() == 0)
        return VArray();
    VProbModelMixGauss marginal = conditional.inq_marginal_distribution(selection);
    if (marginal.inq_no_gaussians() == 0)
        return VArray();
    const VArray samples = marginal.inq_sample(n);
    if (log_probs)
        *log_probs = samples.inq_is_empty() ? VArray() : marginal.inq_log_prob(samples);
    return samples;
}

double SkeletonPositionerMoG::inq_skeleton_vertex_confidence(const VArray& column, const VArray& known,
                                                             const VArray& target) const
{
    const char* who = "SkeletonPositionerMoG::inq_skeleton_vertex_confidence";
    VArray selection;
    if (!target_selection(column, known, target, who, &selection))
        return no_log_prob;
    const VProbModelMixGauss conditional = mixture.inq_conditional_distribution(known, column);
    if (conditional.inq_no_gaussians() == 0)
        return no_log_prob;
    const VProbModelMixGauss marginal = conditional.inq_marginal_distribution(selection);
    if (marginal.inq_no_gaussians() == 0)
        return no_log_prob;
    // The weight limit applies to the components after conditioning on the known rows, not to the
    // trained weights. A component that the known values push down to 1e-12 is skipped even if it
    // was heavy in training.
    return marginal.inq_one_log_prob(target_values(column, known, target), min_component_weight);
}

bool SkeletonPositionerMoG::build_model()
{
    const VString path(inq_training_file_location().inq_path());
    const VArray data = load_training_data(path);
    if (data.inq_is_empty()) {
        VWarn(VString("SkeletonPositionerMoG::build_model -- no usable body in ") + path + VString("\n"));
        return false;
    }
    // The fit works directly on the member, so what mixture holds after a false result depends on
    // fit_ml.
    return mixture.fit_ml(data, no_components, V_GAUSS_FULL);
}

bool SkeletonPositionerMoG::save(const VString& path) const
{
    // The file layer throws when the file cannot be opened; the catch turns that into a warning
    // and false, so callers have one failure path for a VException. load has no such catch.
    try {
        VFile file(path, VFile::WRITE);
        // flush runs only after a good write, and its result counts too, since buffered data can
        // still fail to reach the file.
        const bool ok = mixture.write(&file) && file.flush();
        if (!ok)
            VWarn(VString("SkeletonPositionerMoG::save -- could not write ") + path + VString("\n"));
        return ok;
    } catch (const VException& e) {
        VWarn("SkeletonPositionerMoG::save -- %s\n", e.what());
        return false;
    }
}

bool SkeletonPositionerMoG::load(const VString& path)
{
    VFile file(path, VFile::READ);
    // Reading into a local keeps the current mixture and count intact until both checks below have
    // passed.
    VProbModelMixGauss read;
    if (!read.read(&file)) {
        VWarn(VString("SkeletonPositionerMoG::load -- no mixture in ") + path + VString("\n"));
        return false;
    }
    // The current representation decides what fits. With "orientation_distance" the modelled
    // length is 16 x 3 + 2 = 50, so a mixture of 48 dimensions is refused.
    if (read.inq_no_dims() != inq_modelled_length()) {
        // The temporary behind c_str lives until the whole call has ended, so the pointer stays
        // valid while the warning is formatted.
        VWarn("SkeletonPositionerMoG::load -- the mixture has %u dimensions, the %s representation %u\n",
              read.inq_no_dims(), inq_representation().inq_type_name().to_std_string().c_str(),
              inq_modelled_length());
        return false;
    }
    mixture = read;
    // The count follows the file, not the constructor: a positioner built with 8 components that
    // loads a mixture of 5 is then named "MoG_5".
    no_components = mixture.inq_no_gaussians();
    return true;
}

ZFileLocation SkeletonPositionerMoG::inq_model_file_location()
{
    return inq_data_file_location("skeleton_positioner.bin");
}

}  // namespace BodySculpting
