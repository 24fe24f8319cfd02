// VClassifyBinaryBaggingBase: a two-label classifier made of members of one
// binary kind, each trained on its own random subset (without replacement,
// a share prop_data_train of the samples); its probability is the mean of
// the probabilities of the members it holds. The canonical member carries
// the settings every new member receives and is never trained.
//
// XML (component scheme): "<kind>_config" with "no_classifiers" and
// "prop_data_train" holding the canonical member's settings element;
// "<kind>_params" with one child per member, member k written for the path
// with ".xml" replaced by "_k.xml".
#pragma once

#include "HLXVisionLib/Learning/VClassifyBinaryBase.h"

#include <memory>
#include <vector>

namespace HLXVisionLib {

class VClassifyBinaryBaggingBase : public VClassifyBinaryBase
{
public:
    VClassifyBinaryBaggingBase();
    ~VClassifyBinaryBaggingBase() override;

    unsigned int inq_opt_no_params() override { return 0; }
    bool update_from_opt_parameters() override { return true; }
    bool register_opt_parameters() override { return true; }
    VXmlNode write_config_to_xml(VXmlDoc& doc) override;
    VXmlNode write_params_to_xml(VXmlDoc& doc, VString path) override;
    bool read_config_from_xml(const VXmlNode& node) override;
    // One member per child, at most no_classifiers; fewer children than
    // no_classifiers warns and gives false (the members read are kept).
    bool read_params_from_xml(const VXmlNode& node) override;
    std::shared_ptr<VOptObject> inq_opt_object() override { return canonical; }

    bool train_classifier(const VArray& data, const VArray& labels, unsigned int no_labels) override;
    using VClassifyBinaryBase::train_classifier;
    // [1 - p, p], p the mean over the members held; without members a
    // warning and [0.5, 0.5].
    VArray classify_one(const VArray& x) override;

    virtual bool initialise_canonical() = 0;
    virtual bool create_classifiers(unsigned int n) = 0;
    void delete_classifiers() { members.clear(); }
    // Replaces every member and the canonical one of copy by clones.
    void copy_classifiers(const std::shared_ptr<VClassifyBinaryBaggingBase>& copy) const;

    int inq_no_classifiers() const { return no_classifiers; }
    void set_no_classifiers(int n) { no_classifiers = n < 0 ? 0 : n; }
    double inq_prop_data_train() const { return prop_data_train; }
    void set_prop_data_train(double p) { prop_data_train = p; }
    const std::vector<std::shared_ptr<VClassifyBinaryBase>>& inq_members() const { return members; }
    const std::shared_ptr<VClassifyBinaryBase>& inq_canonical() const { return canonical; }

protected:
    // The fields of this base copied into a new object of the kind.
    void copy_base_to(VClassifyBinaryBaggingBase* c) const;

    std::vector<std::shared_ptr<VClassifyBinaryBase>> members;
    std::shared_ptr<VClassifyBinaryBase> canonical;
    int no_classifiers = 10;
    double prop_data_train = 0.8;
};

}  // namespace HLXVisionLib
