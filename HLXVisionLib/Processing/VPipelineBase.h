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
// Configuration files (CONFIG) hold the settings elements alone: a root
// "configuration_file" whose "number_of_components" counts the elements
// (the pipeline's own first); search files (OPT_CONFIG) have the root
// "opt_configuration_file" with the settings elements, the search's
// element and the searchable-parameter elements.
//
// Command line (parse_command_line_arguments, the program's own name left
// out): CONFIG file.xml [choices], OPT_CONFIG file.xml [choices], TRAIN
// file.xml, OPT file.xml, RUN file.xml, APPLY file.xml, or -help, -?, -h.
// The choices are one value per pipeline option, asked on standard input
// when none are given. TRAIN saves "<file>_trained.xml", RUN and APPLY
// "<file>_results.xml". A mode whose pipeline file does not load stops
// there and reports failure.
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

    // Adds the components the chosen option values select (one value per
    // option, in option order).
    virtual bool create_pipeline_components(const std::vector<VString>& types) = 0;
    // The configuration file of the components (settings only); false when
    // it cannot be saved.
    virtual bool generate_config_file(const VString& file, const std::vector<VString>& types);
    // The search file: the settings elements, the search's element, then
    // every component's searchable parameters.
    virtual bool generate_opt_config_file(const VString& file, const std::vector<VString>& types);
    // Registers the pipeline's options (add_pipeline_option).
    virtual void add_pipeline_options() = 0;
    // Runs the mode the arguments name (see the header comment); false when
    // the arguments are refused or the mode fails, true for the help words.
    virtual bool parse_command_line_arguments(const std::vector<VString>& args);
    virtual bool train_called(const std::vector<VString>& args);

    bool config_called(const std::vector<VString>& args);
    bool opt_config_called(const std::vector<VString>& args);
    bool opt_called(const std::vector<VString>& args);
    bool run_called(const std::vector<VString>& args);
    bool apply_called(const std::vector<VString>& args);
    // The usage lines and every option with its values.
    VString inq_instructions();
    void show_instructions();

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
    // The chosen types of CONFIG and OPT_CONFIG (the arguments after the
    // file, or asked per option), each as its option spells it; false,
    // after the instructions, when they do not fit the options.
    bool choose_types(const std::vector<VString>& args, std::vector<VString>* types);
    // The settings elements of the pipeline and its components, the
    // pipeline's own first, under root; their number.
    unsigned int add_config_elements(VXmlDoc& doc, VXmlNode& root);
    // The pipeline's own element and the other components, in order; empty
    // when no shared pointer owns the pipeline.
    std::vector<std::shared_ptr<VPipelineComponentBase>> inq_elements_in_file_order();
    // The checks of TRAIN, OPT, RUN and APPLY: exactly two arguments, a
    // file ending in ".xml" that exists; then the load.
    bool check_and_load(const std::vector<VString>& args, const char* interpret, const char* extension,
                        const char* missing);
};

}  // namespace HLXVisionLib
