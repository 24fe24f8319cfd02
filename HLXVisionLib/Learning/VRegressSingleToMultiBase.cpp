/*
 * Builds a regressor with several outputs out of single-output ones, where regressors[k] handles
 * output k. Configuration goes through template_regressor, while training and reading parameters
 * first call create_regressors for the wanted number of outputs and then fill the members one by
 * one. Row k of the targets, child k of the parameter element and element k of a prediction all
 * belong to the same member, so that order has to be kept throughout.
 */
#include "HLXVisionLib/Learning/VRegressSingleToMultiBase.h"

#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/InputOutput/VXmlDoc.h"

namespace HLXVisionLib {

VRegressSingleToMultiBase::VRegressSingleToMultiBase() = default;

VRegressSingleToMultiBase::~VRegressSingleToMultiBase() = default;

VXmlNode VRegressSingleToMultiBase::write_config_to_xml(VXmlDoc& doc)
{
    if (!template_regressor)
        return VXmlNode(doc, "regressor_config");
    return template_regressor->write_config_to_xml(doc);
}

bool VRegressSingleToMultiBase::read_config_from_xml(const VXmlNode& node)
{
    // Without a template the && stops before the call and the answer is false.
    return template_regressor && template_regressor->read_config_from_xml(node);
}

std::shared_ptr<VOptObject> VRegressSingleToMultiBase::inq_opt_object()
{
    // Hands out the template itself, not a copy, so options changed through the result change the
    // template.
    return template_regressor;
}

VXmlNode VRegressSingleToMultiBase::write_params_to_xml(VXmlDoc& doc, VString path)
{
    VXmlNode node(doc, inq_sub_component_name());
    node.add_property("no_predicted_dimensions", no_outputs);
    for (size_t k = 0; k < regressors.size(); ++k) {
        // Gives each member its own path, so that files named after it do not collide: "model.xml"
        // becomes "model_0.xml", "model_1.xml" and so on.
        const VString member_path = path.inq_replace(VString(".xml"), VString::format("_%d.xml", static_cast<int>(k)));
        node.add_child(regressors[k]->write_params_to_xml(doc, member_path));
    }
    return node;
}

bool VRegressSingleToMultiBase::read_params_from_xml(const VXmlNode& node)
{
    unsigned int n = no_outputs;
    node.inq_prop_val("no_predicted_dimensions", &n);
    // No more regressors than the element has children to read them from.
    unsigned int children = 0;
    // Counting stops at n, so surplus children are ignored. With a stored count of 3 and only 2
    // children the method returns false before no_outputs or the regressors change.
    for (VXmlNode c = node.inq_first_child(); !c.is_empty() && children < n; c = c.inq_next_sibling())
        ++children;
    if (children < n) {
        VWarn("VRegressSingleToMultiBase::read_params_from_xml -- fewer parameter elements than outputs\n");
        return false;
    }
    // From here on the old regressors are given up. A failure in the loop below leaves the members
    // before it already read.
    no_outputs = n;
    create_regressors(no_outputs);
    VXmlNode child = node.inq_first_child();
    for (size_t k = 0; k < regressors.size(); ++k, child = child.inq_next_sibling())
        if (child.is_empty() || !regressors[k]->read_params_from_xml(child))
            return false;
    return true;
}

bool VRegressSingleToMultiBase::train_regressor(const VArray& data, const VArray& targets)
{
    // The number of target rows decides the number of members, and each one sees the full data but
    // only its own row of targets. The first failure ends the training, leaving later members
    // untrained.
    no_outputs = targets.inq_no_rows();
    create_regressors(no_outputs);
    for (size_t k = 0; k < regressors.size(); ++k)
        if (!regressors[k]->train_regressor(data, targets.inq_row(static_cast<unsigned int>(k))))
            return false;
    return true;
}

bool VRegressSingleToMultiBase::train_regressor(const VArray& data, const VArray& targets, const VArray& valid_data,
                                                const VArray& valid_targets)
{
    no_outputs = targets.inq_no_rows();
    create_regressors(no_outputs);
    for (size_t k = 0; k < regressors.size(); ++k) {
        const unsigned int r = static_cast<unsigned int>(k);
        // Where the validation targets have fewer rows than the training targets, the remaining
        // members get an empty validation row instead of an out-of-range one.
        const VArray valid_row = r < valid_targets.inq_no_rows() ? valid_targets.inq_row(r) : VArray();
        if (!regressors[k]->train_regressor(data, targets.inq_row(r), valid_data, valid_row))
            return false;
    }
    return true;
}

bool VRegressSingleToMultiBase::inq_trained() const
{
    return !regressors.empty() && regressors[0]->inq_trained();
}

// Drops the members only. template_regressor and no_outputs stay, while inq_no_outputs counts the
// members and so answers 0 afterwards.
void VRegressSingleToMultiBase::reset()
{
    regressors.clear();
}

VArray VRegressSingleToMultiBase::predict(const VArray& x, VArray* second) const
{
    const unsigned int m = static_cast<unsigned int>(regressors.size());
    VArray out(m, 1);
    VArray s(m, 1);
    for (unsigned int k = 0; k < m; ++k)
        out.inq_data_ptr()[k] = regressors[k]->predict(x, s.inq_data_ptr() + k);
    // s is always filled, since each member needs a slot to write its second value to, and is
    // handed over only on request.
    if (second)
        *second = s;
    return out;
}

void VRegressSingleToMultiBase::flip_about(unsigned int k, double value)
{
    if (k >= regressors.size()) {
        VWarn("VRegressSingleToMultiBase::flip_about -- regressor index out of range\n");
        return;
    }
    regressors[k]->flip_about(value);
}

unsigned int VRegressSingleToMultiBase::inq_no_outputs() const
{
    return static_cast<unsigned int>(regressors.size());
}

// Loads one member from its own binary file. A member that does not override load_binary gives
// false, the same answer as an index out of range.
bool VRegressSingleToMultiBase::load(VString path, unsigned int k)
{
    if (k >= regressors.size())
        return false;
    return regressors[k]->load_binary(path);
}

}  // namespace HLXVisionLib
