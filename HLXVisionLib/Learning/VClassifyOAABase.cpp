/*
 * Builds a multi-class classifier from two-label members and combines their separate answers into
 * one probability column. Settings flow from the canonical member into new members when
 * create_classifiers runs, so both training and reading parameters begin by rebuilding the
 * members. Training then prepares the targets, and with balancing the sample choices, one label
 * after another before the members train in parallel. Classification asks the members in turn and
 * uses their position as the class index, so the order of members must match the labels.
 */
#include "HLXVisionLib/Learning/VClassifyOAABase.h"

#include "HLXVisionLib/Base/VRandPerm.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/InputOutput/VXmlDoc.h"
#include "HLXVisionLib/Learning/VClassifyLogBoostArcTanOAA.h"
#include "HLXVisionLib/Learning/VClassifyLogBoostRBFProjOAA.h"
#include "HLXVisionLib/Learning/VClassifyLogRegOAA.h"

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <set>

namespace HLXVisionLib {

VClassifyOAABase::VClassifyOAABase() = default;

VClassifyOAABase::~VClassifyOAABase() = default;

std::vector<VString> VClassifyOAABase::inq_object_types()
{
    return {VString("VClassifyLogRegOAA"), VString("VClassifyLogBoostArcTanOAA"),
            VString("VClassifyLogBoostRBFProjOAA")};
}

std::shared_ptr<VClassifyOAABase> VClassifyOAABase::new_instance(const VString& type)
{
    const std::vector<VString> types = inq_object_types();
    // This exact comparison comes first, so the lower-case tests below do not make the factory
    // tolerant of other spellings. It also leaves just one possible name for the final return.
    if (std::find(types.begin(), types.end(), type) == types.end()) {
        VWarn("VClassifyOAABase::new_instance -- proposed type is not valid\n");
        return nullptr;
    }
    const VString key = type.inq_lower_case();
    if (key == VString("vclassifylogregoaa"))
        return std::make_shared<VClassifyLogRegOAA>();
    if (key == VString("vclassifylogboostarctanoaa"))
        return std::make_shared<VClassifyLogBoostArcTanOAA>();
    return std::make_shared<VClassifyLogBoostRBFProjOAA>();
}

std::shared_ptr<VOptObject> VClassifyOAABase::inq_opt_object()
{
    // The caller shares the canonical object itself. Changes made to it reach members created
    // afterwards; existing members keep the settings they were given.
    return canonical;
}

VXmlNode VClassifyOAABase::write_config_to_xml(VXmlDoc& doc)
{
    VXmlNode node(doc, "oaa_classifier_config");
    node.add_property("balanced_training", balanced_training);
    if (canonical)
        node.add_child(canonical->write_config_to_xml(doc));
    return node;
}

bool VClassifyOAABase::read_config_from_xml(const VXmlNode& node)
{
    // Both layouts below end in a call on the canonical member, so it has to exist first.
    if (!canonical)
        initialise();
    if (node.inq_name() == VString("oaa_classifier_config")) {
        // Starting from the present value means that an element without the property leaves
        // balancing as it was.
        bool b = balanced_training;
        if (node.inq_prop_val("balanced_training", &b))
            balanced_training = b;
        const VXmlNode first = node.inq_first_child();
        if (first.is_empty()) {
            VWarn("VClassifyOAABase::read_config_from_xml -- no member settings\n");
            return false;
        }
        return canonical->read_config_from_xml(first);
    }
    balanced_training = false;
    return canonical->read_config_from_xml(node);
}

VXmlNode VClassifyOAABase::write_params_to_xml(VXmlDoc& doc, VString path)
{
    VXmlNode node(doc, inq_sub_component_name());
    node.add_property("no_labels", n_labels);
    for (unsigned int i = 0; i < n_labels && i < members.size(); ++i) {
        // Each member gets its own path so that side files do not overwrite one another: for
        // "model.xml", member 2 receives "model_2.xml".
        const VString member_path = path.inq_replace(VString(".xml"), VString::format("_%d.xml", static_cast<int>(i)));
        node.add_child(members[i]->write_params_to_xml(doc, member_path));
    }
    return node;
}

bool VClassifyOAABase::read_params_from_xml(const VXmlNode& node)
{
    unsigned int n = 0;
    if (!node.inq_prop_val("no_labels", &n)) {
        VWarn("VClassifyOAABase::read_params_from_xml -- no label count\n");
        return false;
    }
    // No more members than the element has children to read them from.
    unsigned int children = 0;
    // Counting stops at n, so surplus children are ignored and a large element is not walked to
    // its end.
    for (VXmlNode c = node.inq_first_child(); !c.is_empty() && children < n; c = c.inq_next_sibling())
        ++children;
    if (children < n) {
        VWarn("VClassifyOAABase::read_params_from_xml -- fewer parameter elements than labels\n");
        return false;
    }
    n_labels = n;
    create_classifiers(n);
    bool ok = true;
    VXmlNode child = node.inq_first_child();
    // Children are matched to members by position alone. The read stands before &&, so it still
    // runs for the remaining members after one has failed.
    for (unsigned int i = 0; i < n; ++i, child = child.inq_next_sibling())
        ok = members[i]->read_params_from_xml(child) && ok;
    return ok;
}

bool VClassifyOAABase::train_classifier(const VArray& data, const VArray& labels, unsigned int no_labels)
{
    const unsigned int N = data.inq_no_cols();
    if (data.inq_no_dims() > 2 || labels.inq_no_elements() != N) {
        VWarn("VClassifyOAABase::train_classifier -- the labels must hold one value per sample\n");
        return false;
    }
    n_labels = no_labels;
    create_classifiers(no_labels);
    const double* lab = labels.inq_data_ptr();
    // The set removes duplicates and sorts, so U lists the labels that really occur. Its size m
    // can be smaller than no_labels when some label has no samples.
    std::set<double> present(lab, lab + N);
    const std::vector<double> U(present.begin(), present.end());
    const unsigned int m = static_cast<unsigned int>(U.size());

    // Each member's training set: the columns it sees and their 0/1 labels.
    std::vector<VArray> sets(no_labels), targets(no_labels);
    for (unsigned int i = 0; i < no_labels; ++i) {
        // Without balancing a member needs only its own 0/1 targets; sets[i] stays empty and the
        // training loop uses the shared data array directly.
        if (!balanced_training) {
            VArray t(1, N);
            for (unsigned int s = 0; s < N; ++s)
                t.inq_data_ptr()[s] = lab[s] == i ? 1.0 : 0.0;
            targets[i] = t;
            continue;
        }
        std::vector<unsigned int> cols;
        for (unsigned int s = 0; s < N; ++s)
            if (lab[s] == i)
                cols.push_back(s);
        const size_t h = cols.size();
        // Rounds h / (m - 1) up in whole numbers. With h = 10 positives and m = 4 labels present,
        // c = (10 + 2) / 3 = 4, giving up to 12 negatives from three labels. With a single label
        // present there are no others to draw from, and the test avoids a division by zero.
        const size_t c = m > 1 ? (h + (m - 2)) / (m - 1) : 0;
        for (unsigned int j = 0; j < m; ++j) {
            if (U[j] == i)
                continue;
            std::vector<unsigned int> of_label;
            for (unsigned int s = 0; s < N; ++s)
                if (lab[s] == U[j])
                    of_label.push_back(s);
            // A label with no more than c samples gives all of them: with c = 4, one having 3
            // samples adds 3, and the shortfall is not made up from other labels.
            if (of_label.size() <= c) {
                cols.insert(cols.end(), of_label.begin(), of_label.end());
                continue;
            }
            // Taking the first c places of a permutation picks different samples, with no column
            // used twice.
            const VRandPerm perm(static_cast<unsigned int>(of_label.size()));
            for (size_t q = 0; q < c; ++q)
                cols.push_back(of_label[perm.inq(static_cast<unsigned int>(q))]);
        }
        const unsigned int d = data.inq_no_rows();
        VArray X(d, static_cast<unsigned int>(cols.size()));
        VArray t(1, static_cast<unsigned int>(cols.size()));
        for (size_t q = 0; q < cols.size(); ++q) {
            for (unsigned int r = 0; r < d; ++r)
                *X.inq_data_ptr(r, static_cast<unsigned int>(q)) = data.inq_new(r, cols[q]);
            // The positives were put into cols first, so the first h columns are the ones with
            // target 1. Reordering cols would break this.
            t.inq_data_ptr()[q] = q < h ? 1.0 : 0.0;
        }
        sets[i] = X;
        targets[i] = t;
    }

    // One int per member lets the threads write their results without a lock. A std::vector<bool>
    // would not do, because its neighbouring entries can share a byte.
    std::vector<int> done(no_labels, 0);
    const int n = static_cast<int>(no_labels);
#pragma omp parallel for schedule(static)
    for (int i = 0; i < n; ++i) {
        // An exception must not leave the parallel region: the member counts
        // as failed.
        try {
            // The reference binds to either array without copying, so unbalanced members all read
            // the same data.
            const VArray& X = balanced_training ? sets[i] : data;
            done[i] = members[i]->train_classifier(X, targets[i], 2) ? 1 : 0;
        } catch (const std::exception& e) {
            VWarn("VClassifyOAABase::train_classifier -- member %d failed: %s\n", i, e.what());
            done[i] = 0;
        } catch (...) {
            VWarn("VClassifyOAABase::train_classifier -- member %d failed\n", i);
            done[i] = 0;
        }
    }
    int total = 0;
    for (int v : done)
        total += v;
    return total == n;
}

bool VClassifyOAABase::train_classifier(const std::vector<VArray>& data, const std::vector<VArray>& labels,
                                        unsigned int no_labels)
{
    n_labels = no_labels;
    create_classifiers(no_labels);
    if (data.size() < no_labels || labels.size() < no_labels) {
        VWarn("VClassifyOAABase::train_classifier -- one data set and one label vector per member are needed\n");
        return false;
    }
    for (unsigned int i = 0; i < no_labels; ++i)
        if (!members[i]->train_classifier(data[i], labels[i], 2))
            return false;
    return true;
}

VArray VClassifyOAABase::classify_one(const VArray& x)
{
    // delete_classifiers empties the members but leaves n_labels, so the smaller of the two counts
    // is what can really be asked.
    const unsigned int n = std::min<unsigned int>(n_labels, static_cast<unsigned int>(members.size()));
    if (n == 0)
        return VArray();
    VArray q(n, 1);
    double total = 0;
    for (unsigned int i = 0; i < n; ++i) {
        const VArray p = members[i]->classify_one(x);
        // Entry 1 is the probability of the member's own label. A member that returns an empty
        // array counts as 0 rather than stopping the whole classification.
        const double v = p.inq_no_elements() >= 2 ? p.inq_data_ptr()[1] : 0.0;
        // A NaN, infinite or negative answer becomes 0; otherwise one bad member would spoil the
        // total and with it every class.
        q.inq_data_ptr()[i] = std::isfinite(v) && v > 0 ? v : 0.0;
        total += q.inq_data_ptr()[i];
    }
    // Answers 0.6, 0.3 and 0.3 add up to 1.2 and become 0.5, 0.25 and 0.25. Three zeros become 1/3
    // each, which avoids dividing by zero.
    for (unsigned int i = 0; i < n; ++i)
        q.inq_data_ptr()[i] = total > 0 ? q.inq_data_ptr()[i] / total : 1.0 / n;
    return q;
}

double VClassifyOAABase::classify_one(const VArray& x, int label)
{
    if (label < 0 || label >= static_cast<int>(n_labels) || label >= static_cast<int>(members.size())) {
        VWarn("VClassifyOAABase::classify_one -- input label is outside valid range\n");
        return -1;
    }
    const VArray p = members[label]->classify_one(x);
    // A member without an answer gives 0 here, which callers can tell apart from the -1 for a
    // label out of range.
    return p.inq_no_elements() >= 2 ? p.inq_data_ptr()[1] : 0.0;
}

void VClassifyOAABase::delete_classifiers()
{
    members.clear();
}

void VClassifyOAABase::copy_classifiers(const std::shared_ptr<VClassifyOAABase>& target) const
{
    if (!target)
        return;
    target->members.clear();
    // clone returns the general base type, so the cast is needed to store the copy as a two-label
    // member.
    for (const std::shared_ptr<VClassifyBinaryBase>& m : members)
        target->members.push_back(std::dynamic_pointer_cast<VClassifyBinaryBase>(m->clone()));
    target->canonical = canonical ? std::dynamic_pointer_cast<VClassifyBinaryBase>(canonical->clone()) : nullptr;
}

// Expects a fresh object of the caller's own kind. The canonical member its constructor made is
// replaced by a clone of this one's, so later changes of settings do not cross between the two
// ensembles.
std::shared_ptr<VClassifyBase> VClassifyOAABase::finish_clone(const std::shared_ptr<VClassifyOAABase>& c) const
{
    c->n_labels = n_labels;
    c->results = results;
    c->balanced_training = balanced_training;
    copy_classifiers(c);
    return c;
}

}  // namespace HLXVisionLib
