// VClassifyOAABase: one-against-all ensembles. Member i is a two-label
// classifier of label i against all others; the class probabilities are the
// members' probabilities of their label 1, normalised to sum 1 (1/n each
// when every member answers 0). The canonical member carries the settings
// every new member receives; it is never trained, and configuration and
// parameter search act on it.
//
// Training runs the members in parallel (OpenMP, one label per step). With
// balanced training, member i sees its h positives and, of every other
// label present, all samples or ceil(h / (m - 1)) of them chosen at random
// (m the number of labels present); the choices are drawn on the calling
// thread before the members train, so they do not depend on the threads. A
// member that fails (or throws) makes training report false; the others
// are still trained.
//
// Settings element "oaa_classifier_config" (property "balanced_training")
// around the canonical member's own; parameter element named by the kind
// with "no_labels" and one child per member, whose side files are named
// with "_<i>" before ".xml".
#pragma once

#include "HLXVisionLib/Learning/VClassifyBinaryBase.h"
#include "HLXVisionLib/Learning/VClassifyMultiClassBase.h"

#include <memory>
#include <vector>

namespace HLXVisionLib {

class VClassifyOAABase : public VClassifyMultiClassBase
{
public:
    VClassifyOAABase();
    ~VClassifyOAABase() override;

    VXmlNode write_config_to_xml(VXmlDoc& doc) override;
    VXmlNode write_params_to_xml(VXmlDoc& doc, VString path) override;
    // A member's own settings element is taken too (balanced training off).
    bool read_config_from_xml(const VXmlNode& node) override;
    // "no_labels" members (refused, unchanged, when the element has fewer
    // children), every child read even after a failure; true only when all
    // read.
    bool read_params_from_xml(const VXmlNode& node) override;
    std::shared_ptr<VOptObject> inq_opt_object() override;

    bool train_classifier(const VArray& data, const VArray& labels, unsigned int no_labels) override;
    // Member i on data set i with label vector i (labels 0/1), in order; the
    // first failure stops (false).
    bool train_classifier(const std::vector<VArray>& data, const std::vector<VArray>& labels,
                          unsigned int no_labels);
    // The normalised probabilities (n rows); empty without members.
    VArray classify_one(const VArray& x) override;
    // Member label's probability of label 1, unnormalised; -1 with a
    // warning outside 0 .. n-1.
    double classify_one(const VArray& x, int label);

    virtual bool initialise() = 0;
    virtual bool create_classifiers(unsigned int n) = 0;

    void delete_classifiers();
    // Replaces target's members and canonical member by clones of this one's.
    void copy_classifiers(const std::shared_ptr<VClassifyOAABase>& target) const;

    // "VClassifyLogRegOAA", "VClassifyLogBoostArcTanOAA",
    // "VClassifyLogBoostRBFProjOAA", character for character; another name
    // warns "VClassifyOAABase::new_instance -- proposed type is not
    // valid\n" and gives an empty pointer.
    static std::shared_ptr<VClassifyOAABase> new_instance(const VString& type);
    static std::vector<VString> inq_object_types();

    const std::vector<std::shared_ptr<VClassifyBinaryBase>>& inq_members() const { return members; }
    const std::shared_ptr<VClassifyBinaryBase>& inq_canonical() const { return canonical; }

    bool balanced_training = false;

protected:
    // Replaces the members by n new ones of kind T, each given the
    // canonical member's settings 0 .. no_params-1 (enumeration P).
    template <typename T, typename P>
    void make_members(unsigned int n, int no_params)
    {
        if (!canonical)
            canonical = std::make_shared<T>();
        const auto* model = dynamic_cast<const T*>(canonical.get());
        members.clear();
        for (unsigned int i = 0; i < n; ++i) {
            auto m = std::make_shared<T>();
            for (int p = 0; model && p < no_params; ++p)
                m->set_parameter(static_cast<P>(p), model->inq_parameter(static_cast<P>(p)));
            members.push_back(m);
        }
    }
    // A copy of this kind's fields into c (members and canonical cloned).
    std::shared_ptr<VClassifyBase> finish_clone(const std::shared_ptr<VClassifyOAABase>& c) const;

    std::vector<std::shared_ptr<VClassifyBinaryBase>> members;
    std::shared_ptr<VClassifyBinaryBase> canonical;
};

}  // namespace HLXVisionLib
