// VRegressSingleToMultiBase: a multi-output regressor made of one
// single-output regressor per output. The template regressor carries the
// settings (configuration and parameter search act on it) that every
// created regressor receives. Output k's parameters are written for the
// path with ".xml" replaced by "_k.xml", so each side file has its own name.
#pragma once

#include "HLXVisionLib/Learning/VRegressMultiPredBase.h"
#include "HLXVisionLib/Learning/VRegressSinglePredBase.h"

#include <memory>
#include <vector>

namespace HLXVisionLib {

class VRegressSingleToMultiBase : public VRegressMultiPredBase
{
public:
    VRegressSingleToMultiBase();
    ~VRegressSingleToMultiBase() override;

    VXmlNode write_config_to_xml(VXmlDoc& doc) override;
    // An element named by the sub-component name with
    // "no_predicted_dimensions" and one child per output.
    VXmlNode write_params_to_xml(VXmlDoc& doc, VString path) override;
    bool read_config_from_xml(const VXmlNode& node) override;
    // Creates the regressors for "no_predicted_dimensions" (at most the
    // number of children) and reads the children into them in order,
    // stopping at the first failure.
    bool read_params_from_xml(const VXmlNode& node) override;
    std::shared_ptr<VOptObject> inq_opt_object() override;

    // Output k from row k of the targets; after the first failure no
    // further regressor is trained (false).
    bool train_regressor(const VArray& data, const VArray& targets) override;
    bool train_regressor(const VArray& data, const VArray& targets, const VArray& valid_data,
                         const VArray& valid_targets) override;
    bool inq_trained() const override;
    void reset() override;
    VArray predict(const VArray& x, VArray* second) const override;
    using VRegressMultiPredBase::predict;
    void flip_about(unsigned int output, double value) override;
    // The number of regressors held.
    unsigned int inq_no_outputs() const override;
    // load_binary of regressor k; false when k is beyond them.
    bool load(VString path, unsigned int k);
    using VRegressBase::load;

    virtual bool initialise() = 0;
    // n new regressors with the template's settings.
    virtual bool create_regressors(unsigned int n) = 0;

    const std::vector<std::shared_ptr<VRegressSinglePredBase>>& inq_regressors() const { return regressors; }

protected:
    // The template of kind T when it is missing.
    template <typename T>
    void ensure_template()
    {
        if (!template_regressor)
            template_regressor = std::make_shared<T>();
    }
    // Replaces the regressors by n new ones of kind T, each given the
    // template's parameters 0 .. no_params-1 (enumeration P of the kind).
    template <typename T, typename P>
    bool make_regressors(unsigned int n, int no_params)
    {
        ensure_template<T>();
        const auto* model = dynamic_cast<const T*>(template_regressor.get());
        regressors.clear();
        for (unsigned int i = 0; i < n; ++i) {
            auto r = std::make_shared<T>();
            for (int p = 0; model && p < no_params; ++p)
                r->set_parameter(static_cast<P>(p), model->inq_parameter(static_cast<P>(p)));
            regressors.push_back(r);
        }
        return true;
    }

    std::vector<std::shared_ptr<VRegressSinglePredBase>> regressors;
    std::shared_ptr<VRegressSinglePredBase> template_regressor;
};

}  // namespace HLXVisionLib
