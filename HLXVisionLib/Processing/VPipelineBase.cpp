#include "HLXVisionLib/Processing/VPipelineBase.h"

#include "HLXVisionLib/Base/VDir.h"
#include "HLXVisionLib/Base/VRandom.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/InputOutput/VXmlDoc.h"
#include "HLXVisionLib/InputOutput/VXmlNode.h"

namespace HLXVisionLib {

namespace {

std::unique_ptr<VOptControl> new_search()
{
    std::unique_ptr<VOptControl> control(new VOptControl());
    control->set_method(VOptControl::CLIMB, control->inq_start_from_initial_values());
    return control;
}

}  // namespace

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

VPipelineResults VPipelineBase::apply_pipeline()
{
    return run_pipeline();
}

void VPipelineBase::add_pipeline_option(const VString& name, const std::vector<VString>& values)
{
    option_names.push_back(name);
    option_values.push_back(values);
}

bool VPipelineBase::add_pipeline_component(const std::shared_ptr<VPipelineComponentBase>& component)
{
    if (!component) {
        VWarn("VPipelineBase::add_pipeline_component -- no component\n");
        return false;
    }
    components.push_back(component);
    if (component.get() != this)
        owned_components.push_back(component);
    component->component_index = static_cast<unsigned int>(components.size() - 1);
    return opt_control->add_opt_object(component->inq_opt_object());
}

void VPipelineBase::add_self()
{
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
        if (c && c.get() != this)
            root.add_child(c->write_component_to_xml(doc, file));
    }
    if (results.inq_has_score())
        root.add_child(results.write_to_xml(doc));
    return doc.set_root(root);
}

bool VPipelineBase::save_pipeline(const VString& file)
{
    VXmlDoc doc;
    if (!save_to_xml(doc, file) || !doc.save(file)) {
        VWarn(VString("VPipelineBase::save_pipeline -- could not save ") + file + VString("\n"));
        return false;
    }
    return true;
}

bool VPipelineBase::load_pipeline(const VString& file, bool read_params)
{
    clean_up();
    VXmlDoc doc;
    if (!doc.load(file)) {
        VWarn(VString("VPipelineBase::load pipeline-- could not read XML file: ") + file);
        return false;
    }
    return load_from_xml(doc.inq_root(), read_params);
}

bool VPipelineBase::load_from_xml(const VXmlNode& root, bool read_params)
{
    const char* who = "VPipelineBase::load_from_xml";
    if (root.is_empty()) {
        VWarn("%s -- no pipeline element\n", who);
        return false;
    }
    int count = 0;
    root.inq_prop_val("number_of_components", &count);
    const bool plain = root.inq_name() == VString("configuration_file");

    VXmlNode child = root.inq_first_child();
    if (child.is_empty()) {
        VWarn("%s -- the pipeline has no element of its own\n", who);
        return false;
    }
    const VXmlNode own_config = child.inq_first_child();
    if (!own_config.is_empty()) {
        read_config_from_xml(own_config);
        const VXmlNode own_params = own_config.inq_next_sibling();
        if (plain && read_params && !own_params.is_empty())
            read_params_from_xml(own_params);
    }
    add_self();
    child = child.inq_next_sibling();

    if (plain) {
        for (; !child.is_empty(); child = child.inq_next_sibling()) {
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
    for (size_t i = 0; i < components.size() && !child.is_empty(); ++i, child = child.inq_next_sibling()) {
        const std::shared_ptr<VPipelineComponentBase> c = components[i].lock();
        if (!c)
            continue;
        c->read_opt_from_xml(child);
        opt_control->store_opt_object(c->inq_opt_object());
    }
    return true;
}

bool VPipelineBase::optimise()
{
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

}  // namespace HLXVisionLib
