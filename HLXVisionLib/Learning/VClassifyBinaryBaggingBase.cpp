/*
 * Trains, runs and stores an ensemble of two-label classifiers that answers with the average of
 * its members' probabilities. Training and reading parameters both begin with create_classifiers,
 * supplied by the derived kind, and then let each member fill itself from a random subset or from
 * its own child element. Settings travel through the canonical member's element. Copying takes two
 * steps: copy_base_to shares the members, and copy_classifiers then replaces them by clones.
 */
#include "HLXVisionLib/Learning/VClassifyBinaryBaggingBase.h"

#include "HLXVisionLib/Base/VRandPerm.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/InputOutput/VXmlDoc.h"

#include <algorithm>
#include <cmath>

namespace HLXVisionLib {

VClassifyBinaryBaggingBase::VClassifyBinaryBaggingBase() = default;

VClassifyBinaryBaggingBase::~VClassifyBinaryBaggingBase() = default;

VXmlNode VClassifyBinaryBaggingBase::write_config_to_xml(VXmlDoc& doc)
{
    VXmlNode node(doc, inq_sub_component_name() + VString("_config"));
    node.add_property("no_classifiers", static_cast<unsigned int>(no_classifiers));
    node.add_property("prop_data_train", prop_data_train);
    if (canonical)
        node.add_child(canonical->write_config_to_xml(doc));
    return node;
}

VXmlNode VClassifyBinaryBaggingBase::write_params_to_xml(VXmlDoc& doc, VString path)
{
    VXmlNode node(doc, inq_sub_component_name() + VString("_params"));
    // Both bounds matter, since set_no_classifiers changes the count without touching the members.
    // For "a.xml", member 2 gets "a_2.xml".
    for (size_t k = 0; k < members.size() && k < static_cast<size_t>(no_classifiers); ++k)
        node.add_child(members[k]->write_params_to_xml(
            doc, path.inq_replace(VString(".xml"), VString::format("_%d.xml", static_cast<int>(k)))));
    return node;
}

bool VClassifyBinaryBaggingBase::read_config_from_xml(const VXmlNode& node)
{
    unsigned int n = 0;
    // The cap keeps a count above the int range from turning negative.
    if (node.inq_prop_val("no_classifiers", &n))
        no_classifiers = static_cast<int>(std::min(n, 0x7fffffffu));
    node.inq_prop_val("prop_data_train", &prop_data_train);
    // The canonical settings are taken from the first child, where write_config_to_xml puts them.
    // Without a canonical member the result is false, though the two properties above have been
    // read.
    return canonical && canonical->read_config_from_xml(node.inq_first_child());
}

bool VClassifyBinaryBaggingBase::read_params_from_xml(const VXmlNode& node)
{
    n_labels = 2;
    // No more members than the element has children.
    unsigned int children = 0;
    // Counting stops at no_classifiers, so the configuration has to be read before the parameters;
    // further children are ignored.
    for (VXmlNode c = node.inq_first_child(); !c.is_empty() && children < static_cast<unsigned int>(no_classifiers);
         c = c.inq_next_sibling())
        ++children;
    create_classifiers(children);
    bool ok = true;
    VXmlNode child = node.inq_first_child();
    // Child k fills member k. After a failure the later members stay as they were created.
    for (size_t k = 0; k < members.size() && ok; ++k, child = child.inq_next_sibling())
        ok = members[k]->read_params_from_xml(child);
    if (children < static_cast<unsigned int>(no_classifiers)) {
        VWarn("VClassifyBinaryBaggingBase::read_params_from_xml -- fewer members than the configuration names\n");
        return false;
    }
    return ok;
}

bool VClassifyBinaryBaggingBase::train_classifier(const VArray& data, const VArray& labels, unsigned int no_labels)
{
    n_labels = no_labels;
    create_classifiers(static_cast<unsigned int>(no_classifiers));
    bool ok = true;
    const unsigned int n = data.inq_no_cols();
    for (int k = 1; k <= no_classifiers; ++k) {
        VPrint("Training classifier %d of %d\n", k, no_classifiers);
        const VRandPerm perm(n);
        // Inclusive last position in the permutation: 10 samples at 0.8 give 7, so 8 samples are
        // used. One sample gives -0.2, which truncates to zero and still uses it; no samples give
        // -1. A share above 1 is held to n - 1.
        const double last = std::trunc(n * prop_data_train - 1);
        const VArray idx = last >= 0 && n > 0 ? perm.inq(0, static_cast<unsigned int>(std::min<double>(last, n - 1)))
                                              : perm.inq(1, 0);
        // The same indices pick samples and labels, which keeps the pairs together. After one
        // failure the remaining rounds train nothing.
        if (ok)
            ok = members[static_cast<size_t>(k - 1)]->train_classifier(data.inq_cols_by_index(idx),
                                                                       labels.inq_cols_by_index(idx), 2);
    }
    return ok;
}

VArray VClassifyBinaryBaggingBase::classify_one(const VArray& x)
{
    double p = 0.5;
    if (members.empty()) {
        VWarn("VClassifyBinaryBaggingBase::classify_one -- the ensemble holds no members\n");
    } else {
        double sum = 0.0;
        for (const std::shared_ptr<VClassifyBinaryBase>& m : members)
            sum += m->inq_probability(x);
        p = sum / members.size();
    }
    const double v[] = {1.0 - p, p};
    return VArray(v, 2, 1);
}

// Copies pointers, not classifiers: both objects then hold the same members and canonical one
// until copy_classifiers is called.
void VClassifyBinaryBaggingBase::copy_base_to(VClassifyBinaryBaggingBase* c) const
{
    c->n_labels = n_labels;
    c->results = results;
    c->roc = roc;
    c->no_classifiers = no_classifiers;
    c->prop_data_train = prop_data_train;
    c->members = members;
    c->canonical = canonical;
}

// The copy must be a different object, because its members are cleared before these are read.
void VClassifyBinaryBaggingBase::copy_classifiers(const std::shared_ptr<VClassifyBinaryBaggingBase>& copy) const
{
    copy->members.clear();
    for (const std::shared_ptr<VClassifyBinaryBase>& m : members)
        copy->members.push_back(std::static_pointer_cast<VClassifyBinaryBase>(m->clone()));
    copy->canonical = canonical ? std::static_pointer_cast<VClassifyBinaryBase>(canonical->clone()) : nullptr;
}

}  // namespace HLXVisionLib
