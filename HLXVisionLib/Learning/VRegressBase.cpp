#include "HLXVisionLib/Learning/VRegressBase.h"

#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/InputOutput/VXmlDoc.h"
#include "HLXVisionLib/Learning/VRegressBoostArcTan.h"
#include "HLXVisionLib/Learning/VRegressBoostRBFProj.h"
#include "HLXVisionLib/Learning/VRegressGPLinear.h"
#include "HLXVisionLib/Learning/VRegressGPPolynomial.h"
#include "HLXVisionLib/Learning/VRegressGPRBF.h"
#include "HLXVisionLib/Learning/VRegressMultiPredBase.h"
#include "HLXVisionLib/Learning/VTreeContinuousLogReg.h"
#include "HLXVisionLib/Learning/VTreeContinuousLogRegFixedVar.h"

#include <cmath>
#include <limits>

namespace HLXVisionLib {

VRegressBase::VRegressBase() = default;

VRegressBase::~VRegressBase() = default;

std::vector<VString> VRegressBase::inq_object_types()
{
    return {VString("VRegressLinear"),       VString("VRegressBoostArcTan"),   VString("VRegressBoostRBFProj"),
            VString("VRegressGPLinear"),     VString("VRegressGPPolynomial"),  VString("VRegressGPRBF"),
            VString("VTreeContinuousLogReg"), VString("VTreeContinuousLogRegFixedVar")};
}

std::shared_ptr<VRegressBase> VRegressBase::new_instance(const VString& type)
{
    const VString key = type.inq_lower_case();
    std::shared_ptr<VRegressBase> r;
    if (key == VString("vregressboostarctan"))
        r = std::make_shared<VRegressBoostArcTan>();
    if (key == VString("vregressboostrbfproj"))
        r = std::make_shared<VRegressBoostRBFProj>();
    if (key == VString("vregressgplinear"))
        r = std::make_shared<VRegressGPLinear>();
    if (key == VString("vregressgppolynomial"))
        r = std::make_shared<VRegressGPPolynomial>();
    if (key == VString("vregressgprbf"))
        r = std::make_shared<VRegressGPRBF>();
    if (key == VString("vtreecontinuouslogreg"))
        r = std::make_shared<VTreeContinuousLogReg>();
    if (key == VString("vtreecontinuouslogregfixedvar"))
        r = std::make_shared<VTreeContinuousLogRegFixedVar>();
    for (const char* held_elsewhere : {"vregresslinear", "vregressknn"})
        if (key == VString(held_elsewhere))
            VWarn("VRegressBase:: new instance -- proposed type is not available\n");
    if (type.inq_contains(VString("_Multi")))
        r = VRegressMultiPredBase::new_instance(type);
    return r;
}

bool VRegressBase::holds_nothing(const VXmlNode& node)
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

VXmlNode VRegressBase::write_to_xml(VXmlDoc& doc, VString path)
{
    VXmlNode root(doc, "regressor");
    root.add_property("type", inq_sub_component_name());
    root.add_child(write_config_to_xml(doc));
    const VXmlNode params = write_params_to_xml(doc, path);
    if (!holds_nothing(params))
        root.add_child(params);
    return root;
}

bool VRegressBase::save(VString path)
{
    VPrint("Saving regressor");
    VXmlDoc doc;
    doc.set_root(write_to_xml(doc, path));
    return doc.save(path);
}

bool VRegressBase::load(VString path)
{
    VXmlDoc doc;
    if (!doc.load(path)) {
        VWarn("VRegressBase::Load - Could not load Xml document");
        return false;
    }
    const VXmlNode root = doc.inq_root();
    if (root.is_empty() || root.inq_name() != VString("regressor")) {
        VWarn("VRegressBase::Load - Cannot find classifier tag in Xml file");
        return false;
    }
    VString type;
    if (!root.inq_prop_val("type", &type)) {
        VWarn("VRegressBase::load - Could not read regressor type");
        return false;
    }
    if (type != inq_sub_component_name()) {
        VWarn(VString("VRegressBase::load - regressor type is not ") + inq_sub_component_name());
        return false;
    }
    const VXmlNode config = root.inq_first_child();
    if (config.is_empty() || config.inq_name() != VString("regressor_config")) {
        VWarn("VRegressBase::load - Cannot find regressor config field");
        return false;
    }
    const bool config_ok = read_config_from_xml(config);
    const VXmlNode params = config.inq_next_sibling();
    if (params.is_empty() || params.inq_name() != VString("regressor_params")) {
        VWarn("VRegressBase::load - Cannot find classifier parameter field");
        return false;
    }
    return config_ok && read_params_from_xml(params);
}

std::shared_ptr<VRegressBase> VRegressBase::load_regressor(VString path)
{
    VXmlDoc doc;
    if (!doc.load(path)) {
        VWarn("VRegressBase::LoadVRegressBase - Could not load xml document");
        return nullptr;
    }
    VXmlNode root = doc.inq_root();
    return load_regressor(&root);
}

std::shared_ptr<VRegressBase> VRegressBase::load_regressor(VXmlNode* node)
{
    if (node == nullptr || node->is_empty() || node->inq_name() != VString("regressor")) {
        VWarn("VRegressBase::LoadVRegressBase -- expecting regressor node");
        return nullptr;
    }
    VString type;
    if (!node->inq_prop_val("type", &type))
        return nullptr;
    std::shared_ptr<VRegressBase> r = new_instance(type);
    if (!r)
        return r;
    if (type.inq_contains(VString("_Multi"))) {
        const VXmlNode first = node->inq_first_child();
        const VXmlNode second = first.is_empty() ? VXmlNode() : first.inq_next_sibling();
        if (!second.is_empty())
            r->read_params_from_xml(second);
        return r;
    }
    for (VXmlNode child = node->inq_first_child(); !child.is_empty(); child = child.inq_next_sibling()) {
        if (child.inq_name() == VString("regressor_config"))
            r->read_config_from_xml(child);
        else if (child.inq_name() == VString("regressor_params"))
            r->read_params_from_xml(child);
    }
    return r;
}

double VRegressBase::mean_of(const double* e, unsigned int n)
{
    if (n == 0)
        return std::numeric_limits<double>::quiet_NaN();
    double s = 0;
    for (unsigned int i = 0; i < n; ++i)
        s += e[i];
    return s / n;
}

double VRegressBase::mean_sq_of(const double* e, unsigned int n)
{
    if (n == 0)
        return std::numeric_limits<double>::quiet_NaN();
    double s = 0;
    for (unsigned int i = 0; i < n; ++i)
        s += e[i] * e[i];
    return s / n;
}

double VRegressBase::percentile_of(const double* e, unsigned int n, double p)
{
    if (n == 0)
        return std::numeric_limits<double>::quiet_NaN();
    // Percentiles outside 0 .. 100 take the smallest or the largest error.
    const double j = std::floor(n * p / 100.0);
    if (!(j >= 0.0))
        return e[0];
    if (j >= n)
        return e[n - 1];
    return e[static_cast<unsigned int>(j)];
}

double VRegressBase::percent_better_of(const double* e, unsigned int n, double x)
{
    if (n == 0)
        return 0.0;
    for (unsigned int i = 0; i < n; ++i)
        if (e[i] > x)
            return 100.0 * i / n;
    return 100.0;
}

VString VRegressBase::percentile_lines(const double* e, unsigned int n)
{
    VString out;
    for (int p = 0; p <= 100; ++p)
        out += VString::format("%3.3f\t\t%3.3f\n", static_cast<double>(p), percentile_of(e, n, p));
    return out;
}

}  // namespace HLXVisionLib
