// VPipelineBase: an ordered list of model components (VPipelineComponentBase)
// that is itself a component: the base of the trainable tools of the
// application (a classifier or a feature cost learnt from annotated
// photographs). It holds its components, the discrete parameter search over
// their searchable parameters (VOptControl, hill climbing), the options a
// pipeline offers and the results of its last run, and loads and saves whole
// pipelines as XML files. A derived pipeline supplies its training, its run
// and its settings.
//
// Pipeline file: a root "configuration_file" with "number_of_components",
// the pipeline's own component element first (its settings, then its
// parameters), then one element per further component, then, after a run
// that gave a score, the "Results" element. A search file has another root
// (written by the training tools as "opt_configuration_file"):
// "number_of_components" counts the pipeline's own element too; after the
// component elements come the search's "optimiser" element and one
// searchable-parameter element per component, the pipeline's first.
//
// Components are owned by shared pointers; a pipeline that loads itself
// needs one too (otherwise it is not registered among its components, with
// a warning). One thread at a time.
#pragma once

#include "HLXVisionLib/Base/VString.h"
#include "HLXVisionLib/Models/VPipelineComponentBase.h"
#include "HLXVisionLib/Optimisation/VOptControl.h"
#include "HLXVisionLib/Processing/VPipelineResults.h"

#include <memory>
#include <vector>

namespace HLXVisionLib {

class VXmlDoc;
class VXmlNode;

class VPipelineBase : public VPipelineComponentBase
{
public:
    // No components, no options, a hill-climbing search, output folder "./".
    VPipelineBase();
    ~VPipelineBase() override;
    VPipelineBase(const VPipelineBase&) = delete;
    VPipelineBase& operator=(const VPipelineBase&) = delete;

    // Both "Main application".
    VString inq_component_name() const override;
    VString inq_sub_component_name() const override;
    // An empty element "Application_config".
    VXmlNode write_config_to_xml(VXmlDoc& doc) override;
    // An empty element "Application_params".
    VXmlNode write_params_to_xml(VXmlDoc& doc, VString path) override;
    // Nothing to read: true.
    bool read_config_from_xml(const VXmlNode& node) override;

    // Nothing to learn here: true.
    virtual bool train();
    virtual bool inq_needs_training() = 0;
    virtual VPipelineResults run_pipeline() = 0;
    // run_pipeline().
    virtual VPipelineResults apply_pipeline();
    // The parameter search: from the search's first state until it ends,
    // trains (when the pipeline needs it) and runs the pipeline and reports
    // the score; saves "BestParams_%d.xml" in the output folder for every
    // new best score (and "OptParams_%d.xml" for every state when
    // save_every_configuration is set). False when the search has no
    // parameters to vary.
    virtual bool optimise();
    // Clears the pipeline and reads the file (settings, and parameters when
    // read_params is set). False, with a warning, when the file does not
    // parse or a component element names no known component.
    virtual bool load_pipeline(const VString& file, bool read_params);
    // Writes the pipeline file; false when it cannot be saved.
    virtual bool save_pipeline(const VString& file);

    // Appends an option and the values it allows.
    void add_pipeline_option(const VString& name, const std::vector<VString>& values);
    // Appends the component (held weakly, and also owned unless it is this
    // pipeline), numbers it with its position and offers its searchable
    // parameters to the search. An empty pointer warns (false).
    bool add_pipeline_component(const std::shared_ptr<VPipelineComponentBase>& component);
    // Clears the options and the components and starts a fresh search.
    void clean_up();

    // The document of a pipeline file for file (the name side files are
    // derived from).
    bool save_to_xml(VXmlDoc& doc, const VString& file);
    bool load_from_xml(const VXmlNode& root, bool read_params);

    unsigned int inq_no_components() const { return static_cast<unsigned int>(components.size()); }
    // Component i; empty when out of range or gone.
    std::shared_ptr<VPipelineComponentBase> inq_component(unsigned int i) const;
    const std::vector<VString>& inq_option_names() const { return option_names; }
    const std::vector<std::vector<VString>>& inq_option_values() const { return option_values; }
    VOptControl& inq_opt_control() { return *opt_control; }
    const VPipelineResults& inq_results() const { return results; }

    VString config_file_name;
    VString output_directory = "./";
    bool save_every_configuration = false;

protected:
    std::vector<std::weak_ptr<VPipelineComponentBase>> components;
    std::vector<std::shared_ptr<VPipelineComponentBase>> owned_components;
    std::unique_ptr<VOptControl> opt_control;
    std::vector<VString> option_names;
    std::vector<std::vector<VString>> option_values;
    VPipelineResults results;

private:
    // Registers this pipeline as component 0 by a weak handle.
    void add_self();
};

}  // namespace HLXVisionLib
