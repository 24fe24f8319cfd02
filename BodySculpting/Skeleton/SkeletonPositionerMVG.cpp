/*
 * Fills in, samples and scores skeleton columns with a single Gaussian. Training replaces that
 * Gaussian only after a successful fit, and the queries are const and condition it afresh on each
 * call, so no query affects the next. Sampling and scoring take the same path: target_selection
 * checks the input and picks the rows, the Gaussian is conditioned on the known values, and the
 * result is cut down to the target rows.
 */
#include "BodySculpting/Skeleton/SkeletonPositionerMVG.h"

#include "HLXVisionLib/Base/VWarn.h"

#include <vector>

using namespace HLXVisionLib;

namespace BodySculpting {

SkeletonPositionerMVG::SkeletonPositionerMVG() = default;

SkeletonPositionerMVG::SkeletonPositionerMVG(const VString& representation_name)
{
    // The representation has to be in place before build_model loads the training columns. The
    // result of build_model is not passed on, so after a failed fit the object exists with its
    // Gaussian still as default-built.
    set_representation_type(representation_name);
    build_model();
}

SkeletonPositionerMVG::SkeletonPositionerMVG(const SkeletonPositionerMVG& other)
    : SkeletonPositionerBase(other), gaussian(other.gaussian)
{
}

SkeletonPositionerMVG& SkeletonPositionerMVG::operator=(const SkeletonPositionerMVG& other)
{
    if (this != &other) {
        SkeletonPositionerBase::operator=(other);
        gaussian = other.gaussian;
    }
    return *this;
}

SkeletonPositionerMVG::~SkeletonPositionerMVG() = default;

std::shared_ptr<SkeletonPositionerBase> SkeletonPositionerMVG::clone() const
{
    return std::make_shared<SkeletonPositionerMVG>(*this);
}

VArray SkeletonPositionerMVG::update_skeleton_data(const VArray& column, const VArray& missing) const
{
    // Nonzero entries mark missing rows, so a sum of 0 means there is nothing to fill and the
    // model is not consulted.
    if (missing.inq_sum_all() == 0.0)
        return column;
    return gaussian.predict_missing(column, missing);
}

VString SkeletonPositionerMVG::inq_model_name() const
{
    return VString("MVG");
}

VArray SkeletonPositionerMVG::inq_skeleton_vertex_hypothesies(const VArray& column, const VArray& known,
                                                              const VArray& target, unsigned int n,
                                                              VArray* log_probs) const
{
    const char* who = "SkeletonPositionerMVG::inq_skeleton_vertex_hypothesies";
    VArray selection;
    if (!target_selection(column, known, target, who, &selection))
        return VArray();
    // Conditioning takes the mask of known rows, the opposite sense of the missing mask that
    // predict_missing gets in update_skeleton_data.
    VProbModelMVarGauss marginal =
        gaussian.inq_conditional_distribution(known, column, false).inq_marginal_distribution(selection);
    if (marginal.inq_no_dims() == 0)
        return VArray();
    const VArray samples = marginal.inq_samples(n);
    // log_probs may be null. The earlier empty returns leave the caller's array as it was.
    if (log_probs)
        *log_probs = samples.inq_is_empty() ? VArray() : marginal.inq_log_prob(samples);
    return samples;
}

double SkeletonPositionerMVG::inq_skeleton_vertex_confidence(const VArray& column, const VArray& known,
                                                             const VArray& target) const
{
    const char* who = "SkeletonPositionerMVG::inq_skeleton_vertex_confidence";
    VArray selection;
    if (!target_selection(column, known, target, who, &selection))
        return no_log_prob;
    const VProbModelMVarGauss marginal =
        gaussian.inq_conditional_distribution(known, column, false).inq_marginal_distribution(selection);
    if (marginal.inq_no_dims() == 0)
        return no_log_prob;
    return marginal.inq_one_log_prob(target_values(column, known, target));
}

bool SkeletonPositionerMVG::build_model()
{
    const VString path(inq_training_file_location().inq_path());
    const VArray data = load_training_data(path);
    if (data.inq_is_empty()) {
        VWarn(VString("SkeletonPositionerMVG::build_model -- no usable body in ") + path + VString("\n"));
        return false;
    }
    VProbModelMVarGauss fitted;
    fitted.fit_ml(data, V_GAUSS_FULL, 0.0);
    // Each row of data is one dimension, so a fit whose dimension differs from the row count is
    // taken as failed. Fitting into a local keeps the earlier Gaussian in that case.
    if (fitted.inq_no_dims() != data.inq_no_rows()) {
        VWarn("SkeletonPositionerMVG::build_model -- the Gaussian could not be fitted\n");
        return false;
    }
    gaussian = fitted;
    return true;
}

}  // namespace BodySculpting
