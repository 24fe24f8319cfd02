#include "HLXVisionLib/Learning/VLearningXmlFrame.h"

#include "HLXVisionLib/Base/VWarn.h"

namespace HLXVisionLib {

bool VLearningXmlFrame::holds_nothing(const VXmlNode& node)
{
    if (node.is_empty())
        return true;
    // A node built on its own keeps its element in a document of its own:
    // read it through a document.
    VXmlDoc doc;
    doc.set_root(node);
    const VXmlNode root = doc.inq_root();
    return root.inq_property_names().empty() && root.inq_first_child().is_empty();
}

VXmlNode VLearningXmlFrame::write(VXmlDoc& doc, const Names& names, const VString& type, const VXmlNode& config,
                                  const VXmlNode& params)
{
    VXmlNode root(doc, names.root);
    root.add_property("type", type);
    root.add_child(config);
    if (!holds_nothing(params))
        root.add_child(params);
    return root;
}

bool VLearningXmlFrame::load(const VString& path, const Names& names, const LoadTexts& texts, const VString& type,
                             const std::function<bool(const VXmlNode&)>& read_config,
                             const std::function<bool(const VXmlNode&)>& read_params)
{
    VXmlDoc doc;
    if (!doc.load(path)) {
        VWarn(texts.no_document);
        return false;
    }
    const VXmlNode root = doc.inq_root();
    if (root.is_empty() || root.inq_name() != VString(names.root)) {
        VWarn(texts.no_root);
        return false;
    }
    VString stored;
    if (!root.inq_prop_val("type", &stored)) {
        VWarn(texts.no_type);
        return false;
    }
    if (stored != type) {
        VWarn(VString(texts.wrong_type) + type);
        return false;
    }
    const VXmlNode config = root.inq_first_child();
    if (config.is_empty() || config.inq_name() != VString(names.config)) {
        VWarn(texts.no_config);
        return false;
    }
    const bool config_ok = read_config(config);
    const VXmlNode params = config.inq_next_sibling();
    if (params.is_empty() || params.inq_name() != VString(names.params)) {
        VWarn(texts.no_params);
        return false;
    }
    return config_ok && read_params(params);
}

}  // namespace HLXVisionLib
