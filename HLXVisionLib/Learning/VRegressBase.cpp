#include "HLXVisionLib/Learning/VRegressBase.h"

#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Learning/VLearningXmlFrame.h"
#include "HLXVisionLib/InputOutput/VXmlDoc.h"
#include "HLXVisionLib/Learning/VRegressBoostArcTan.h"
#include "HLXVisionLib/Learning/VRegressBoostRBFProj.h"
#include "HLXVisionLib/Learning/VRegressGPLinear.h"
#include "HLXVisionLib/Learning/VRegressGPPolynomial.h"
#include "HLXVisionLib/Learning/VRegressGPRBF.h"
#include "HLXVisionLib/Learning/VRegressKNN.h"
#include "HLXVisionLib/Learning/VRegressLinear.h"
#include "HLXVisionLib/Learning/VRegressMultiPredBase.h"
#include "HLXVisionLib/Learning/VTreeContinuousLogReg.h"
#include "HLXVisionLib/Learning/VTreeContinuousLogRegFixedVar.h"

#include <cmath>
#include <limits>

namespace HLXVisionLib {

namespace {
const VLearningXmlFrame::Names xml_names = {"regressor", "regressor_config", "regressor_params"};
}  // namespace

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
    if (key == VString("vregresslinear"))
        r = std::make_shared<VRegressLinear>();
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
    if (key == VString("vregressknn"))
        r = std::make_shared<VRegressKNN>();
    if (type.inq_contains(VString("_Multi")))
        r = VRegressMultiPredBase::new_instance(type);
    return r;
}

VXmlNode VRegressBase::write_to_xml(VXmlDoc& doc, VString path)
{
    return VLearningXmlFrame::write(doc, xml_names, inq_sub_component_name(), write_config_to_xml(doc),
                                    write_params_to_xml(doc, path));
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
    static const VLearningXmlFrame::LoadTexts texts = {
        "VRegressBase::Load - Could not load Xml document",
        "VRegressBase::Load - Cannot find classifier tag in Xml file",
        "VRegressBase::load - Could not read regressor type",
        "VRegressBase::load - regressor type is not ",
        "VRegressBase::load - Cannot find regressor config field",
        "VRegressBase::load - Cannot find classifier parameter field",
    };
    return VLearningXmlFrame::load(
        path, xml_names, texts, inq_sub_component_name(),
        [this](const VXmlNode& n) { return read_config_from_xml(n); },
        [this](const VXmlNode& n) { return read_params_from_xml(n); });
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
