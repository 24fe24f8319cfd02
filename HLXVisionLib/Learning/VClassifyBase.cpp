/*
 * Holds the parts of a classifier that do not depend on its kind: picking a kind by type name,
 * classifying a whole set column by column, and moving a classifier to and from XML. Saving
 * collects the settings and parameter nodes of the concrete classifier and has VLearningXmlFrame
 * join them in one frame. There are two ways back: load fills an object that already exists, while
 * load_classifier picks the kind from the type in the XML and then lets the new object read its
 * own nodes.
 */
#include "HLXVisionLib/Learning/VClassifyBase.h"

#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Learning/VLearningXmlFrame.h"
#include "HLXVisionLib/InputOutput/VXmlDoc.h"
#include "HLXVisionLib/Learning/VClassifyBinaryBase.h"
#include "HLXVisionLib/Learning/VClassifyLogBoostArcTan.h"
#include "HLXVisionLib/Learning/VClassifyLogBoostRBFProj.h"
#include "HLXVisionLib/Learning/VClassifyLogReg.h"
#include "HLXVisionLib/Learning/VClassifyMultiClassBase.h"

namespace HLXVisionLib {

namespace {
const VLearningXmlFrame::Names xml_names = {"classifier", "classifier_config", "classifier_params"};
}  // namespace

namespace {

// The kinds of the older files by their lower-case type names ("vbinclass"
// and the kind); the Bayesian kind is not part of the library yet.
VClassifyBase* create_legacy(const VString& key)
{
    // The key must already be in lower case; load_classifier lowers "VBinClassLogReg" to
    // "vbinclasslogreg" before it asks.
    if (key == VString("vbinclasslogreg"))
        return new VClassifyLogReg();
    if (key == VString("vbinclasslogboostarctan"))
        return new VClassifyLogBoostArcTan();
    if (key == VString("vbinclasslogboostrbfproj"))
        return new VClassifyLogBoostRBFProj();
    return nullptr;
}

}  // namespace

VClassifyBase::VClassifyBase() = default;

VClassifyBase::~VClassifyBase() = default;

std::shared_ptr<VClassifyBase> VClassifyBase::new_instance(const VString& type)
{
    // A name known to both factories gives the binary kind, since the multi-class one is asked
    // only after a null.
    std::shared_ptr<VClassifyBase> c = VClassifyBinaryBase::new_instance(type);
    if (!c)
        c = VClassifyMultiClassBase::new_instance(type);
    return c;
}

std::vector<VString> VClassifyBase::inq_object_types()
{
    std::vector<VString> out = VClassifyBinaryBase::inq_object_types();
    for (const VString& t : VClassifyMultiClassBase::inq_object_types())
        out.push_back(t);
    return out;
}

void VClassifyBase::classify_all(const VArray& data, const VArray&)
{
    const unsigned int n = data.inq_no_cols();
    results = VArray::zeros_array(n_labels, n);
    for (unsigned int i = 0; i < n; ++i) {
        const VArray p = classify_one(data.inq_col(i));
        // The second bound covers an answer shorter than n_labels: with three labels and two
        // values, row 2 keeps the zero it was created with.
        for (unsigned int r = 0; r < n_labels && r < p.inq_no_elements(); ++r)
            *results.inq_data_ptr(r, i) = p.inq_data_ptr()[r];
    }
}

VXmlNode VClassifyBase::write_to_xml(VXmlDoc& doc)
{
    // A kind with a side file derives that file's name from this default, so it becomes
    // "classifier.bin" in the working directory.
    return write_to_xml(doc, VString("classifier.xml"));
}

VXmlNode VClassifyBase::write_to_xml(VXmlDoc& doc, VString path)
{
    return VLearningXmlFrame::write(doc, xml_names, inq_sub_component_name(), write_config_to_xml(doc),
                                    write_params_to_xml(doc, path));
}

bool VClassifyBase::save(VString path)
{
    VPrint("Saving classifier");
    VXmlDoc doc;
    // Building the tree also writes any side file, so that file is on disk before the XML is.
    doc.set_root(write_to_xml(doc, path));
    return doc.save(path);
}

bool VClassifyBase::load(VString path)
{
    // The texts are matched to the fields of LoadTexts by position, so their order must follow
    // that struct.
    static const VLearningXmlFrame::LoadTexts texts = {
        "VClassifyBase::Load - Could not load Xml document",
        "VClassifyBase::Load - Cannot find classifier tag in Xml file",
        "VClassifyBase::Load - Could not read classifier type",
        "VClassifyBase::Load - Classifier type is not ",
        "VClassifyBase::Load - Cannot find classifier config field",
        "VClassifyBase::Load - Cannot find classifier parameter field",
    };
    return VLearningXmlFrame::load(
        path, xml_names, texts, inq_sub_component_name(),
        [this](const VXmlNode& n) { return read_config_from_xml(n); },
        [this](const VXmlNode& n) { return read_params_from_xml(n); });
}

VClassifyBase* VClassifyBase::load_classifier(VString path)
{
    VXmlDoc doc;
    if (!doc.load(path)) {
        VWarn("VClassifyBase::load_classifier - Could not load Xml document");
        return nullptr;
    }
    VXmlNode root = doc.inq_root();
    return load_classifier(root);
}

VClassifyBase* VClassifyBase::load_classifier(VXmlNode& node)
{
    if (node.is_empty() || node.inq_name() != VString("classifier")) {
        VWarn("VClassifyBase::load_classifier -- expecting classifier node");
        return nullptr;
    }
    VString type;
    if (!node.inq_prop_val("type", &type))
        return nullptr;
    VClassifyBase* c = create_legacy(type.inq_lower_case());
    if (c == nullptr)
        return nullptr;
    // Nodes are read in document order, and children with other names are skipped.
    for (VXmlNode child = node.inq_first_child(); !child.is_empty(); child = child.inq_next_sibling()) {
        if (child.inq_name() == VString("classifier_config"))
            c->read_config_from_xml(child);
        else if (child.inq_name() == VString("classifier_params"))
            c->read_params_from_xml(child);
    }
    return c;
}

}  // namespace HLXVisionLib
