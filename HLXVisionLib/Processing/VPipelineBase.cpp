/*
 * Runs a pipeline of model components from command-line words and keeps it in XML files. A mode
 * word leads either to building components from chosen option values and writing a configuration,
 * or to loading a file and then training, searching, running or applying. Both paths share the
 * component list, the search object and the latest results. Position in the component list ties
 * the parts together: it gives each component its index, and it pairs searchable-parameter
 * elements with components when a search file is read. Loading starts by emptying the pipeline,
 * options included, so anything registered earlier is gone afterwards.
 */
#include "HLXVisionLib/Processing/VPipelineBase.h"

#include "HLXVisionLib/Base/VDir.h"
#include "HLXVisionLib/Base/VRandom.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/InputOutput/VXmlDoc.h"
#include "HLXVisionLib/InputOutput/VFile.h"
#include "HLXVisionLib/InputOutput/VXmlNode.h"

#include <string>

namespace HLXVisionLib {

namespace {

// The second argument hands the control's own start setting back to it, so that choosing the
// climbing method leaves that setting as it was.
std::unique_ptr<VOptControl> new_search()
{
    std::unique_ptr<VOptControl> control(new VOptControl());
    control->set_method(VOptControl::CLIMB, control->inq_start_from_initial_values());
    return control;
}

// The name needs at least one character before the extension, and the match is case-sensitive:
// "a.xml" passes, while ".xml" and "a.XML" do not.
bool ends_in_xml(const VString& file)
{
    const std::string f = file.to_std_string();
    return f.size() > 4 && f.compare(f.size() - 4, 4, ".xml") == 0;
}

// file.xml -> file<suffix>.xml (the name ends in ".xml").
VString with_suffix(const VString& file, const char* suffix)
{
    // Callers have checked the name with ends_in_xml, so cutting four characters removes exactly
    // the extension: "model.xml" with "_trained" keeps "model" and gives "model_trained.xml".
    const std::string f = file.to_std_string();
    return VString(f.substr(0, f.size() - 4) + suffix + ".xml");
}

}  // namespace

// The search exists from construction on and clean_up replaces it rather than dropping it, so the
// other methods use opt_control without a null test.
VPipelineBase::VPipelineBase() : opt_control(new_search()) {}

VPipelineBase::~VPipelineBase() = default;

VString VPipelineBase::inq_component_name() const
{
    return VString("Main application");
}

VString VPipelineBase::inq_sub_component_name() const
{
    return VString("Main application");
}

VXmlNode VPipelineBase::write_config_to_xml(VXmlDoc& doc)
{
    return VXmlNode(doc, "Application_config");
}

VXmlNode VPipelineBase::write_params_to_xml(VXmlDoc& doc, VString)
{
    return VXmlNode(doc, "Application_params");
}

bool VPipelineBase::read_config_from_xml(const VXmlNode&)
{
    return true;
}

bool VPipelineBase::train()
{
    return true;
}

// A separate virtual step lets a derived pipeline treat APPLY differently from RUN; by default
// both do the same work.
VPipelineResults VPipelineBase::apply_pipeline()
{
    return run_pipeline();
}

void VPipelineBase::add_pipeline_option(const VString& name, const std::vector<VString>& values)
{
    // The two vectors run in parallel: option_values[i] holds the values allowed for
    // option_names[i], so they must grow and be cleared together.
    option_names.push_back(name);
    option_values.push_back(values);
}

bool VPipelineBase::add_pipeline_component(const std::shared_ptr<VPipelineComponentBase>& component)
{
    if (!component) {
        VWarn("VPipelineBase::add_pipeline_component -- no component\n");
        return false;
    }
    // The full list is weak because the pipeline may be in it. Ownership sits in the second list,
    // which leaves the pipeline out: a shared pointer to itself would keep it alive for good.
    components.push_back(component);
    if (component.get() != this)
        owned_components.push_back(component);
    // The index is the position just filled, so the third component gets 2. Removing or reordering
    // entries later would break this match.
    component->component_index = static_cast<unsigned int>(components.size() - 1);
    // A refusal by the search is reported as false, but the component is already listed and owned
    // by then and stays so.
    return opt_control->add_opt_object(component->inq_opt_object());
}

// Unlike add_pipeline_component, this does not offer the pipeline's parameters to the search; for
// a search file the last loop of load_from_xml does that.
void VPipelineBase::add_self()
{
    // lock gives an empty pointer when no shared pointer owns the pipeline, for example when it is
    // a local variable. Loading then goes on without the pipeline in its own list.
    const std::weak_ptr<VOptObject> weak = weak_from_this();
    const std::shared_ptr<VOptObject> self = weak.lock();
    if (!self) {
        VWarn("VPipelineBase::load_from_xml -- the pipeline is not held by a shared pointer: it is not one of "
              "its components\n");
        return;
    }
    components.push_back(std::static_pointer_cast<VPipelineComponentBase>(self));
    component_index = static_cast<unsigned int>(components.size() - 1);
}

// Components that nobody else owns are destroyed here, and a reference obtained earlier from
// inq_opt_control no longer refers to a live object. The last results, the output folder and the
// configuration file name are kept.
void VPipelineBase::clean_up()
{
    option_names.clear();
    option_values.clear();
    components.clear();
    owned_components.clear();
    opt_control = new_search();
}

std::shared_ptr<VPipelineComponentBase> VPipelineBase::inq_component(unsigned int i) const
{
    if (i >= components.size())
        return nullptr;
    // The returned shared pointer keeps the component alive for the caller even if the pipeline is
    // cleared meanwhile.
    return components[i].lock();
}

bool VPipelineBase::save_to_xml(VXmlDoc& doc, const VString& file)
{
    VXmlNode root(doc, "configuration_file");
    root.add_property("number_of_components", static_cast<int>(components.size() + 1));
    // The pipeline's own element comes first whether or not it registered
    // itself, so that a reader finds its settings there.
    root.add_child(write_component_to_xml(doc, file));
    for (const std::weak_ptr<VPipelineComponentBase>& weak : components) {
        const std::shared_ptr<VPipelineComponentBase> c = weak.lock();
        // Components that have expired are skipped, and so is the pipeline itself, whose element
        // was already written above.
        if (c && c.get() != this)
            root.add_child(c->write_component_to_xml(doc, file));
    }
    // Named values are written only together with a score: results that hold values but no score
    // leave no element in the file.
    if (results.inq_has_score())
        root.add_child(results.write_to_xml(doc));
    return doc.set_root(root);
}

bool VPipelineBase::save_pipeline(const VString& file)
{
    VXmlDoc doc;
    // The document is complete in memory before the file is written, so a failure while building
    // it never reaches the save.
    if (!save_to_xml(doc, file) || !doc.save(file)) {
        VWarn(VString("VPipelineBase::save_pipeline -- could not save ") + file + VString("\n"));
        return false;
    }
    return true;
}

bool VPipelineBase::load_pipeline(const VString& file, bool read_params)
{
    // Clearing comes before the file is read, so a file that cannot be read leaves an empty
    // pipeline and not the previous one.
    clean_up();
    VXmlDoc doc;
    if (!doc.load(file)) {
        VWarn(VString("VPipelineBase::load pipeline-- could not read XML file: ") + file);
        return false;
    }
    return load_from_xml(doc.inq_root(), read_params);
}

// Reads both file layouts, which share their beginning: the pipeline's own element, then further
// components. On failure the components read up to that point stay registered, so the caller
// should not use the pipeline after false.
bool VPipelineBase::load_from_xml(const VXmlNode& root, bool read_params)
{
    const char* who = "VPipelineBase::load_from_xml";
    if (root.is_empty()) {
        VWarn("%s -- no pipeline element\n", who);
        return false;
    }
    // The count matters only for search files, where it tells components from the elements behind
    // them. A plain file is read to its last child whatever the count says.
    int count = 0;
    root.inq_prop_val("number_of_components", &count);
    // The root's name alone selects the layout; any name other than this one is read as a search
    // file.
    const bool plain = root.inq_name() == VString("configuration_file");

    VXmlNode child = root.inq_first_child();
    if (child.is_empty()) {
        VWarn("%s -- the pipeline has no element of its own\n", who);
        return false;
    }
    // The settings are the first child of the pipeline's own element and the parameters the
    // sibling after it. Parameters are read only from a plain file and only on request.
    const VXmlNode own_config = child.inq_first_child();
    if (!own_config.is_empty()) {
        read_config_from_xml(own_config);
        const VXmlNode own_params = own_config.inq_next_sibling();
        if (plain && read_params && !own_params.is_empty())
            read_params_from_xml(own_params);
    }
    // The pipeline registers before the components that follow it, as its element does in the
    // file. The pairing by position at the end of a search file relies on this.
    add_self();
    child = child.inq_next_sibling();

    if (plain) {
        for (; !child.is_empty(); child = child.inq_next_sibling()) {
            // The results of an earlier run are no component; handing them to the component reader
            // would be wrong, so they are passed over wherever they stand.
            if (child.inq_name() == VString("Results"))
                continue;
            const std::shared_ptr<VPipelineComponentBase> c =
                VPipelineComponentBase::read_component_from_xml(child, read_params);
            if (!c)
                return false;
            components.push_back(c);
            owned_components.push_back(c);
            c->component_index = static_cast<unsigned int>(components.size() - 1);
        }
        return true;
    }

    // A search file: the further components, the search, then each
    // component's searchable parameters.
    if (count < 1 || count > static_cast<int>(VOptControl::max_objects)) {
        VWarn("%s -- a search file of %d components\n", who, count);
        return false;
    }
    // Counting starts at 1 because the pipeline's own element is included in the count and already
    // read: a count of 3 reads two more elements. Afterwards child stands on the search's element.
    for (int i = 1; i < count; ++i, child = child.inq_next_sibling()) {
        if (child.is_empty()) {
            VWarn("%s -- the file holds fewer than %d components\n", who, count);
            return false;
        }
        const std::shared_ptr<VPipelineComponentBase> c = VPipelineComponentBase::read_component_from_xml(child, true);
        if (!c)
            return false;
        components.push_back(c);
        owned_components.push_back(c);
        c->component_index = static_cast<unsigned int>(components.size() - 1);
    }
    if (child.is_empty() || !opt_control->read_from_xml(child)) {
        VWarn("%s -- the file holds no search settings\n", who);
        return false;
    }
    child = child.inq_next_sibling();
    // Element i belongs to components[i]. The loop header advances both together, so a component
    // that is gone still uses up its element and the later pairs stay aligned. It ends quietly at
    // the shorter of the two.
    for (size_t i = 0; i < components.size() && !child.is_empty(); ++i, child = child.inq_next_sibling()) {
        const std::shared_ptr<VPipelineComponentBase> c = components[i].lock();
        if (!c)
            continue;
        // The component takes in its searchable parameters first, so that the object stored in the
        // search already reflects the file.
        c->read_opt_from_xml(child);
        opt_control->store_opt_object(c->inq_opt_object());
    }
    return true;
}

// Each pass works on the state the search has currently set: train if needed, run, save, then hand
// the score back so that the search can pick the next state. Results and files therefore belong to
// the state tried in that pass.
bool VPipelineBase::optimise()
{
    // Starts far below ordinary scores so that the first one counts as the best.
    double best = -1e100;
    if (!opt_control->inq_first_state()) {
        VWarn("VPipelineBase::optimise -- the search has no state to try\n");
        return false;
    }
    unsigned int iteration = 0;
    const VString folder = VDir::add_slash(output_directory);
    while (!opt_control->finished()) {
        opt_control->display_current_params();
        if (inq_needs_training())
            train();
        results = run_pipeline();
        VPrint("Optimized configuration %d:\n", static_cast<int>(iteration));
        results.print();
        if (save_every_configuration)
            save_pipeline(folder + VString::format("OptParams_%d.xml", static_cast<int>(iteration)));
        const double score = results.inq_score();
        // Only a strictly higher score saves, so a tie keeps the earlier file. Scores 0.5, 0.7,
        // 0.6 write BestParams_0.xml and BestParams_1.xml, and the highest number marks the best
        // state.
        if (score > best) {
            best = score;
            save_pipeline(folder + VString::format("BestParams_%d.xml", static_cast<int>(iteration)));
        }
        VPrint("Best results so far = %f\n", best);
        VSRandReset();
        ++iteration;
        if (!opt_control->inq_next_state(score))
            break;
    }
    return true;
}

// Gives the same order as add_config_elements, so that the settings elements and the
// searchable-parameter elements of a search file correspond one to one.
std::vector<std::shared_ptr<VPipelineComponentBase>> VPipelineBase::inq_elements_in_file_order()
{
    std::vector<std::shared_ptr<VPipelineComponentBase>> out;
    const std::shared_ptr<VOptObject> self = weak_from_this().lock();
    if (!self)
        return out;
    out.push_back(std::static_pointer_cast<VPipelineComponentBase>(self));
    for (const std::weak_ptr<VPipelineComponentBase>& weak : components) {
        const std::shared_ptr<VPipelineComponentBase> c = weak.lock();
        if (c && c.get() != this)
            out.push_back(c);
    }
    return out;
}

unsigned int VPipelineBase::add_config_elements(VXmlDoc& doc, VXmlNode& root)
{
    // The pipeline's own element first, whether or not it registered
    // itself: the loader reads its settings there.
    root.add_child(write_component_config_to_xml(doc));
    // Starts at 1 for the pipeline's own element and grows only when an element is written, so
    // expired components do not inflate the number stored in the file.
    unsigned int n = 1;
    for (const std::weak_ptr<VPipelineComponentBase>& weak : components) {
        const std::shared_ptr<VPipelineComponentBase> c = weak.lock();
        if (c && c.get() != this) {
            root.add_child(c->write_component_config_to_xml(doc));
            ++n;
        }
    }
    return n;
}

// The chosen types are not used here: the file describes the components already in the list, so
// create_pipeline_components must have run before.
bool VPipelineBase::generate_config_file(const VString& file, const std::vector<VString>&)
{
    VXmlDoc doc;
    VXmlNode root(doc, "configuration_file");
    const unsigned int n = add_config_elements(doc, root);
    // The count is added after the children because it is known only once they have been written.
    root.add_property("number_of_components", static_cast<int>(n));
    if (!doc.set_root(root) || !doc.save(file)) {
        VWarn(VString("VPipelineBase::generate_config_file -- could not save ") + file + VString("\n"));
        return false;
    }
    return true;
}

bool VPipelineBase::generate_opt_config_file(const VString& file, const std::vector<VString>&)
{
    VXmlDoc doc;
    VXmlNode root(doc, "opt_configuration_file");
    const unsigned int n = add_config_elements(doc, root);
    root.add_property("number_of_components", static_cast<int>(n));
    root.add_child(opt_control->write_to_xml(doc));
    const std::vector<std::shared_ptr<VPipelineComponentBase>> ordered = inq_elements_in_file_order();
    // This check comes before the save, so a pipeline without a shared owner produces no file at
    // all.
    if (ordered.empty()) {
        VWarn("VPipelineBase::generate_opt_config_file -- the pipeline is not held by a shared pointer\n");
        return false;
    }
    for (const std::shared_ptr<VPipelineComponentBase>& c : ordered)
        root.add_child(c->write_opt_to_xml(doc));
    if (!doc.set_root(root) || !doc.save(file)) {
        VWarn(VString("VPipelineBase::generate_opt_config_file -- could not save ") + file + VString("\n"));
        return false;
    }
    return true;
}

VString VPipelineBase::inq_instructions()
{
    VString names;
    // Builds the placeholders shown after both configuration modes: options "Kernel" and
    // "Features" give " <Kernel> <Features>", the order in which choose_types expects the values.
    for (const VString& n : option_names)
        names += VString(" <") + n + VString(">");
    VString text("Usage:\n");
    text += VString("  CONFIG <configuration file.xml>") + names + VString("\n");
    text += VString("  OPT_CONFIG <search configuration file.xml>") + names + VString("\n");
    if (inq_needs_training())
        text += VString("  TRAIN <configuration file.xml>\n");
    text += VString("  OPT <search configuration file.xml>\n");
    text += VString("  RUN <configuration file.xml>\n");
    text += VString("  APPLY <configuration file.xml>\n");
    for (size_t i = 0; i < option_names.size(); ++i) {
        text += option_names[i] + VString(" options \n");
        for (const VString& v : option_values[i])
            text += VString("\t") + v + VString("\n");
    }
    return text;
}

void VPipelineBase::show_instructions()
{
    VPrint(inq_instructions());
}

bool VPipelineBase::parse_command_line_arguments(const std::vector<VString>& args)
{
    // Options are registered on first use only; a second call with them still in place would
    // otherwise list each option twice.
    if (option_names.empty())
        add_pipeline_options();
    if (args.empty()) {
        VWarn("VPipelineBase::parse_command_line_arguments -- no arguments\n");
        show_instructions();
        return false;
    }
    const VString& mode = args[0];
    // "-help" is accepted in any case, the short forms and the mode words below only as spelled.
    if (mode.inq_lower_case() == VString("-help") || mode == VString("-?") || mode == VString("-h")) {
        show_instructions();
        return true;
    }
    const char* const modes[] = {"TRAIN", "CONFIG", "OPT_CONFIG", "OPT", "RUN", "APPLY"};
    bool known = false;
    for (const char* m : modes)
        known = known || mode == VString(m);
    if (!known) {
        VWarn("VPipelineBase::parse_command_line_arguments -- cannot interpret arguments. \n\n");
        show_instructions();
        return false;
    }
    // The name is recorded before the mode has checked it, so it is set even when the mode then
    // refuses the file.
    if (args.size() >= 2)
        config_file_name = args[1];
    if (mode == VString("TRAIN"))
        return train_called(args);
    if (mode == VString("OPT"))
        return opt_called(args);
    if (mode == VString("RUN"))
        return run_called(args);
    if (mode == VString("APPLY"))
        return apply_called(args);
    if (mode == VString("CONFIG"))
        return config_called(args);
    // The table above has admitted six words and five have returned, so this can only be
    // OPT_CONFIG. A word added to the table needs its own branch before this line.
    return opt_config_called(args);
}

// Needs at least two arguments, which both callers check first, since the choices are taken from
// the third one on.
bool VPipelineBase::choose_types(const std::vector<VString>& args, std::vector<VString>* types)
{
    std::vector<VString> chosen(args.begin() + 2, args.end());
    if (args.size() == 2)
        for (size_t i = 0; i < option_names.size(); ++i)
            chosen.push_back(VString::choose_from_string_vector(option_values[i], option_names[i]));
    types->clear();
    // The number of choices must equal the number of options, which also keeps the index into
    // option_values below in range.
    bool ok = chosen.size() == option_names.size();
    for (size_t i = 0; ok && i < chosen.size(); ++i) {
        const VString key = chosen[i].inq_lower_case();
        bool found = false;
        // Matching ignores case but the option's own spelling is passed on: with values "Linear"
        // and "Cubic", the argument "linear" yields "Linear". The first match wins, and a choice
        // without a match ends the outer loop.
        for (const VString& v : option_values[i])
            if (!found && v.inq_lower_case() == key) {
                types->push_back(v);
                found = true;
            }
        ok = found;
    }
    if (!ok) {
        VWarn("VPipelineBase::config_called -- the chosen types do not match the pipeline's options\n");
        show_instructions();
    }
    return ok;
}

bool VPipelineBase::config_called(const std::vector<VString>& args)
{
    if (args.size() < 2) {
        VWarn("VPipelineBase::config_called -- could not interpret command line\n");
        show_instructions();
        return false;
    }
    if (!ends_in_xml(args[1])) {
        VWarn("VPipeline::config_called-- second argument must be configuration filename ending in '.xml'\n");
        show_instructions();
        return false;
    }
    std::vector<VString> types;
    if (!choose_types(args, &types))
        return false;
    // The file is generated only if the components could be created, because its content comes
    // from them.
    return create_pipeline_components(types) && generate_config_file(args[1], types);
}

bool VPipelineBase::opt_config_called(const std::vector<VString>& args)
{
    if (args.size() < 2) {
        VWarn("VPipelineBase::opt_config_called -- could not interpret command line\n");
        show_instructions();
        return false;
    }
    if (!ends_in_xml(args[1])) {
        VWarn("VPipeline::opt_config_called-- second argument must be configuration filename ending in '.xml'\n");
        show_instructions();
        return false;
    }
    std::vector<VString> types;
    if (!choose_types(args, &types))
        return false;
    return create_pipeline_components(types) && generate_opt_config_file(args[1], types);
}

bool VPipelineBase::check_and_load(const std::vector<VString>& args, const char* interpret, const char* extension,
                                   const char* missing)
{
    // Tests run from cheap to costly, and the load comes last because it empties the pipeline. A
    // refused command line thus still has the options at hand for the instructions.
    if (args.size() != 2) {
        VWarn(interpret);
        show_instructions();
        return false;
    }
    if (!ends_in_xml(args[1])) {
        VWarn(extension);
        show_instructions();
        return false;
    }
    if (!VFile::exists(args[1])) {
        VWarn(missing);
        return false;
    }
    // A pipeline that did not load has nothing to act on.
    if (!load_pipeline(args[1], true)) {
        VWarn(VString("VPipelineBase -- ") + args[0] + VString(" stopped: the pipeline file did not load\n"));
        return false;
    }
    return true;
}

bool VPipelineBase::train_called(const std::vector<VString>& args)
{
    if (!inq_needs_training()) {
        VWarn("VPipelineBase::train called, but pipeline has no components that need training\n");
        show_instructions();
        return false;
    }
    if (!check_and_load(args, "VPipelineBase::train_called -- could not interpret command line\n",
                        "VPipeline::train_called-- second argument must be configuration filename ending in '.xml'\n",
                        "VPipeline::train_called -- configuration file doesn't exist\n"))
        return false;
    const bool trained = train();
    // Saving comes first in the expression so that it happens even when training reported failure;
    // success needs both.
    return save_pipeline(with_suffix(args[1], "_trained")) && trained;
}

bool VPipelineBase::opt_called(const std::vector<VString>& args)
{
    if (!check_and_load(args, "VPipelineBase::opt_called -- could not interpret command line\n",
                        "VPipeline::opt_called-- second argument must be configuration filename ending in '.xml'\n",
                        "VPipeline::opt_called -- configuration file doesn't exist\n"))
        return false;
    return optimise();
}

bool VPipelineBase::run_called(const std::vector<VString>& args)
{
    if (!check_and_load(args, "VPipelineBase::run_called -- could not interpret command line\n",
                        "VPipeline::run_called-- second argument must be configuration filename ending in '.xml'",
                        "VPipeline::run_called -- configuration file doesn't exist"))
        return false;
    // The results are stored in the member before saving because save_to_xml takes them from
    // there.
    results = run_pipeline();
    results.print();
    return save_pipeline(with_suffix(args[1], "_results"));
}

bool VPipelineBase::apply_called(const std::vector<VString>& args)
{
    if (!check_and_load(args, "VPipelineBase::apply_called -- could not interpret command line\n",
                        "VPipeline::apply_called-- second argument must be configuration filename ending in '.xml'",
                        "VPipeline::apply_called -- configuration file doesn't exist"))
        return false;
    results = apply_pipeline();
    return save_pipeline(with_suffix(args[1], "_results"));
}

}  // namespace HLXVisionLib
