/*
 * Fits one full-covariance Gaussian mixture to the columns labelled 0 and another to those
 * labelled 1, then scores new columns by comparing the two log-densities. Training replaces the
 * stored mixtures only after both fits succeed, and both scoring methods return early while either
 * mixture has no Gaussians. The iteration limit is held in gmm_max_iterations and also handed to
 * the mixtures, so a change to the field takes effect only through apply_iteration_limit.
 */
#include "HLXVisionLib/Features/VClassifyGMM.h"

#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/InputOutput/VXmlDoc.h"

#include <algorithm>
#include <cmath>

namespace HLXVisionLib {

VClassifyGMM::VClassifyGMM()
{
    apply_iteration_limit();
}

VClassifyGMM::~VClassifyGMM() = default;

void VClassifyGMM::apply_iteration_limit()
{
    // Clamping before the cast matters: a negative int would otherwise wrap to a huge unsigned
    // limit. With -5 the mixtures get 1, while the field keeps -5 and is written to XML as such.
    const unsigned int limit = static_cast<unsigned int>(std::max(gmm_max_iterations, 1));
    mixture_0.set_max_iterations(limit);
    mixture_1.set_max_iterations(limit);
}

void VClassifyGMM::set_no_components(unsigned int class_0, unsigned int class_1)
{
    no_components_0 = class_0;
    no_components_1 = class_1;
}

void VClassifyGMM::set_gmm_max_iterations(int n)
{
    gmm_max_iterations = n;
    apply_iteration_limit();
}

VXmlNode VClassifyGMM::write_config_to_xml(VXmlDoc& doc)
{
    VXmlNode node(doc, "classifier_config");
    node.add_property("no_components_0", no_components_0);
    node.add_property("no_components_1", no_components_1);
    node.add_property("max_samples", max_samples);
    node.add_property("gmm_max_iterations", gmm_max_iterations);
    return node;
}

VXmlNode VClassifyGMM::write_params_to_xml(VXmlDoc& doc, VString)
{
    return VXmlNode(doc, "classifier_params");
}

bool VClassifyGMM::read_config_from_xml(const VXmlNode& node)
{
    node.inq_prop_val("no_components_0", &no_components_0);
    node.inq_prop_val("no_components_1", &no_components_1);
    node.inq_prop_val("max_samples", &max_samples);
    node.inq_prop_val("gmm_max_iterations", &gmm_max_iterations);
    // The values were read straight into the fields, bypassing set_gmm_max_iterations, so the
    // mixtures would keep their old limit without this call.
    apply_iteration_limit();
    return true;
}

bool VClassifyGMM::read_params_from_xml(const VXmlNode&)
{
    return true;
}

bool VClassifyGMM::train_classifier(const VArray& data, const VArray& labels, unsigned int no_classes)
{
    if (no_classes != 2) {
        VWarn("VClassifyGMM::train_classifier - can only train with binary data\n");
        return false;
    }
    if (data.inq_is_empty() || !labels.inq_is_vector() || labels.inq_no_elements() != data.inq_no_cols() ||
        data.inq_no_dims() > 2) {
        VWarn("VClassifyGMM::train_classifier -- the labels must give one value per data column\n");
        return false;
    }
    // The comparison is exact: a column labelled 2 or -1 joins neither class and is left out
    // without a warning.
    VArray class_0 = data.inq_cols(labels == 0.0);
    VArray class_1 = data.inq_cols(labels == 1.0);
    if (class_0.inq_is_empty() || class_1.inq_is_empty()) {
        VWarn("VClassifyGMM::train_classifier -- each class needs at least one column\n");
        return false;
    }
    // The cap applies to each class separately: 5000 and 300 columns with a cap of 2000 are fitted
    // on 2000 and 300.
    if (class_0.inq_no_cols() > max_samples)
        class_0 = class_0.inq_cols_random(max_samples);
    if (class_1.inq_no_cols() > max_samples)
        class_1 = class_1.inq_cols_random(max_samples);
    // Working on copies means that a refused second fit cannot leave one new mixture paired with
    // an old one.
    VProbModelMixGauss fit_0(mixture_0), fit_1(mixture_1);
    if (!fit_1.fit_ml(class_1, no_components_1, V_GAUSS_FULL) ||
        !fit_0.fit_ml(class_0, no_components_0, V_GAUSS_FULL)) {
        VWarn("VClassifyGMM::train_classifier -- a class mixture could not be fitted\n");
        return false;
    }
    mixture_0 = fit_0;
    mixture_1 = fit_1;
    return true;
}

VArray VClassifyGMM::classify_one(const VArray& x)
{
    VArray out = VArray::zeros_array(2, 1);
    if (mixture_0.inq_no_gaussians() == 0 || mixture_1.inq_no_gaussians() == 0) {
        VWarn("VClassifyGMM::classify_one -- the classifier is not trained\n");
        return out;
    }
    const double l0 = mixture_0.inq_one_log_prob(x, 1e-10);
    const double l1 = mixture_1.inq_one_log_prob(x, 1e-10);
    // The posterior through the difference of the log-densities: exp of
    // each alone underflows for long feature vectors.
    const double d = l0 - l1;
    // Two equal infinities subtract to NaN, as does a NaN density. Even odds keep the outputs
    // summing to 1.
    if (std::isnan(d)) {
        VWarn("VClassifyGMM::classify_one -- the log-densities are not numbers\n");
        out.inq_data_ptr()[0] = 0.5;
        out.inq_data_ptr()[1] = 0.5;
        return out;
    }
    // A gap of d = 2 gives about 0.881 and 0.119. At d = 1000 the exponentials become 0 and
    // infinity, giving exactly 1 and 0, so large gaps stay finite.
    out.inq_data_ptr()[0] = 1.0 / (1.0 + std::exp(-d));
    out.inq_data_ptr()[1] = 1.0 / (1.0 + std::exp(d));
    return out;
}

VArray VClassifyGMM::log_likelihood_difference(const VArray& data) const
{
    if (mixture_0.inq_no_gaussians() == 0 || mixture_1.inq_no_gaussians() == 0) {
        VWarn("VClassifyGMM::log_likelihood_difference -- the classifier is not trained\n");
        return VArray();
    }
    const VArray l1 = mixture_1.inq_log_prob(data);
    const VArray l0 = mixture_0.inq_log_prob(data);
    if (l0.inq_is_empty() || l1.inq_is_empty())
        return VArray();
    // The sign is opposite to d in classify_one: a positive value favours class 1.
    return l1 - l0;
}

std::shared_ptr<VClassifyBase> VClassifyGMM::clone() const
{
    auto c = std::make_shared<VClassifyGMM>();
    // Fields are copied one by one, inherited ones included, so a new member must be added here or
    // clones will hold its default.
    c->n_labels = n_labels;
    c->results = results;
    c->roc = roc;
    c->component_index = component_index;
    c->no_components_0 = no_components_0;
    c->no_components_1 = no_components_1;
    c->max_samples = max_samples;
    c->gmm_max_iterations = gmm_max_iterations;
    c->mixture_0 = mixture_0;
    c->mixture_1 = mixture_1;
    return c;
}

}  // namespace HLXVisionLib
