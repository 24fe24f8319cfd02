#include "HLXVisionLib/Processing/VPreProcChain.h"

#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/InputOutput/VXmlNode.h"
#include "HLXVisionLib/Processing/VPreProcConvolver.h"
#include "HLXVisionLib/Processing/VPreProcImProc.h"

#include <algorithm>
#include <cmath>

namespace HLXVisionLib {

VPreProcChain::VPreProcChain()
{
    register_all_techniques();
    initialise("histogram");
}

VPreProcChain::VPreProcChain(const VPreProcChain& other) : VPipelineComponentBase(other)
{
    for (int i = 0; i < s_max_steps; ++i) {
        steps[i].name = other.steps[i].name;
        steps[i].params = other.steps[i].params;
        steps[i].no_params = other.steps[i].no_params;
    }
    no_steps = other.no_steps;
    register_all_techniques();
}

VPreProcChain& VPreProcChain::operator=(const VPreProcChain& other)
{
    if (this == &other)
        return *this;
    VPipelineComponentBase::operator=(other);
    for (int i = 0; i < s_max_steps; ++i) {
        steps[i].name = other.steps[i].name;
        steps[i].params = other.steps[i].params;
        steps[i].no_params = other.steps[i].no_params;
        steps[i].output = VArray();
    }
    no_steps = other.no_steps;
    return *this;
}

VPreProcChain::~VPreProcChain() = default;

bool VPreProcChain::add_technique(VString name, unsigned int n_params)
{
    if (static_cast<int>(technique_names.size()) >= s_max_techniques) {
        VPrint("VPreProcChain::add_technique - Reached maximum number of preprocessing methods");
        return false;
    }
    technique_names.push_back(name);
    technique_params.push_back(static_cast<int>(n_params));
    return true;
}

bool VPreProcChain::register_all_techniques()
{
    technique_names.clear();
    technique_params.clear();
    const char* plain[] = {"null",         "log_one_plus_x", "smooth",       "smooth_uchar",   "blur",
                           "blur_uchar",   "defocus",        "defocus_uchar", "variance",      "histogram",
                           "local_histogram", "local_variance", "impulse",    "sobelx",         "sobely",
                           "edge_enhance", "sharpen",        "smooth_more",  "blur_more",      "defocus_more",
                           "gaussian",     "mask",           "sum",          "sum_original",   "sum_saved"};
    for (const char* name : plain)
        add_technique(name, 0);
    add_technique("kernel3x3", 9);
    add_technique("kernel5x5", 25);
    add_technique("crop", 4);
    add_technique("log", 0);
    for (int n = 0; n < 8; ++n)
        add_technique(VString::format("append%d", n), 0);
    for (int n = 0; n < 8; ++n)
        add_technique(VString::format("copy%d", n), 0);
    return true;
}

bool VPreProcChain::initialise(VString description)
{
    no_steps = 0;
    if (description.inq_is_empty())
        description = "revert";
    for (const VString& part : description.tokenise(",", false)) {
        if (!load(part)) {
            VPrint(part + VString(" is an invalid pre-processing step"));
            return false;
        }
    }
    return true;
}

bool VPreProcChain::load(VString step)
{
    // Ten slots: an eleventh step is refused before anything is touched.
    if (no_steps >= s_max_steps) {
        VWarn("VPreProcChain::load -- the chain holds at most %d steps\n", s_max_steps);
        return false;
    }
    Step& slot = steps[no_steps];
    slot.params.clear();
    slot.no_params = 0;
    for (size_t t = 0; t < technique_names.size(); ++t) {
        const VString& name = technique_names[t];
        const int n = technique_params[t];
        if (n == 0) {
            if (step == name) {
                slot.name = step;
                ++no_steps;
                return true;
            }
            continue;
        }
        const std::vector<VString> parts = step.tokenise(";", false);
        if (parts.empty() || !(parts[0] == name))
            continue;
        const int given = static_cast<int>(parts.size()) - 1;
        if (given != n) {
            VPrint(VString::format("PreprocessingCore::load - Technique %s takes %d parameters but only %d supplied",
                                   step.to_char(), n, given));
            return false;
        }
        for (int k = 1; k <= n; ++k)
            slot.params.push_back(parts[static_cast<size_t>(k)].to_double());
        slot.no_params = n;
        slot.name = name;
        ++no_steps;
        return true;
    }
    return false;
}

const VArray& VPreProcChain::previous_output(unsigned int index) const
{
    return index == 0 ? chain_input : steps[index - 1].output;
}

int VPreProcChain::step_number(VString name, const char* prefix)
{
    name.replace(prefix, "");
    const double v = name.to_double();
    if (!(v >= 0.0) || v >= s_max_steps)
        return s_max_steps;
    return static_cast<int>(v);
}

bool VPreProcChain::append(VString step_name, unsigned int index)
{
    if (index >= static_cast<unsigned int>(s_max_steps))
        return false;
    const int n = step_number(step_name, "append");
    const int i = static_cast<int>(index);
    if (i == 0 || i - 1 <= n) {
        VWarn("VPreProcChain::Append -- can only append steps that have already been processed\n");
        steps[index].output = previous_output(index);
        return false;
    }
    const VArray& a = steps[index - 1].output;
    const VArray& b = steps[n].output;
    const unsigned int na = a.inq_no_rows() * a.inq_no_cols(), nb = b.inq_no_rows() * b.inq_no_cols();
    VArray column(na + nb, 1);
    if (na)
        std::copy(a.inq_data_ptr(), a.inq_data_ptr() + na, column.inq_data_ptr());
    if (nb)
        std::copy(b.inq_data_ptr(), b.inq_data_ptr() + nb, column.inq_data_ptr() + na);
    steps[index].output = column;
    return true;
}

bool VPreProcChain::copy(VString step_name, unsigned int index)
{
    if (index >= static_cast<unsigned int>(s_max_steps))
        return false;
    const int n = step_number(step_name, "copy");
    const int i = static_cast<int>(index);
    if (i >= 1 && i - 1 > n) {
        steps[index].output = steps[n].output;
        return true;
    }
    VWarn("VPreProcChain::Copy -- can only copy steps that have already been processed\n");
    steps[index].output = previous_output(index);
    return false;
}

VArray VPreProcChain::apply(VArray input)
{
    if (no_steps == 0)
        return input;
    chain_input = input;
    for (int b = 0; b < no_steps; ++b) {
        VArray in = b == 0 ? chain_input : steps[b - 1].output;
        Step& s = steps[b];
        VArray& out = s.output;
        out.zeros(in.inq_no_rows(), in.inq_no_cols(), in.inq_no_layers());
        const VString& name = s.name;
        auto conv = [&](const double* table, int size) {
            VPreProcConvolver::convolve_raw_kernel(in, &out, table, size, size);
        };
        if (name == "null")
            out = in;
        else if (name == "log_one_plus_x")
            out = (in + 1.0).inq_log();
        else if (name == "smooth")
            conv(VPreProcConvolver::FILTER_SMOOTH_3x3, 3);
        else if (name == "blur")
            conv(VPreProcConvolver::FILTER_BLUR_3x3, 3);
        else if (name == "defocus")
            conv(VPreProcConvolver::FILTER_DEFOCUS_3x3, 3);
        else if (name == "smooth_uchar") {
            conv(VPreProcConvolver::FILTER_SMOOTH_3x3, 3);
            out.force_to_uchar();
        } else if (name == "blur_uchar") {
            conv(VPreProcConvolver::FILTER_BLUR_3x3, 3);
            out.force_to_uchar();
        } else if (name == "defocus_uchar") {
            conv(VPreProcConvolver::FILTER_DEFOCUS_3x3, 3);
            out.force_to_uchar();
        } else if (name == "variance")
            VPreProcImProc::variance_normalise(&out, &in);
        else if (name == "histogram")
            VPreProcImProc::histogram_equalise(&out, &in);
        else if (name == "local_histogram")
            VPreProcImProc::local_histogram_equalise(&out, &in, 5, 5);
        else if (name == "local_variance")
            VPreProcImProc::local_variance_normalise(&out, &in, 5, 5);
        else if (name == "impulse")
            conv(VPreProcConvolver::FILTER_IMPULSE_3x3, 3);
        else if (name == "sobelx")
            conv(VPreProcConvolver::FILTER_SOBELX_3x3, 3);
        else if (name == "sobely")
            conv(VPreProcConvolver::FILTER_SOBELY_3x3, 3);
        else if (name == "edge_enhance")
            conv(VPreProcConvolver::FILTER_EDGE_ENHANCE_3x3, 3);
        else if (name == "sharpen")
            conv(VPreProcConvolver::FILTER_SHARPEN_3x3, 3);
        else if (name == "blur_more")
            conv(VPreProcConvolver::FILTER_BLUR_5x5, 5);
        else if (name == "defocus_more")
            conv(VPreProcConvolver::FILTER_DEFOCUS_5x5, 5);
        else if (name == "smooth_more")
            conv(VPreProcConvolver::FILTER_SMOOTH_5x5, 5);
        else if (name == "gaussian")
            conv(VPreProcConvolver::FILTER_GAUSSIAN_5x5, 5);
        else if (name == "kernel3x3" && s.params.size() == 9)
            conv(s.params.data(), 3);
        else if (name == "kernel5x5" && s.params.size() == 25) {
            VArray k(5, 5);
            std::copy(s.params.begin(), s.params.end(), k.inq_data_ptr());
            VPreProcConvolver::convolve(in, &out, k);
        } else if (name == "crop" && s.params.size() == 4)
            VPreProcImProc::crop(&out, &in, s.params[0], s.params[1], s.params[2], s.params[3]);
        else if (name == "cropEyes")
            VPreProcImProc::crop(&out, &in, 0.1, 0.9, 0.2, 0.5);
        else if (name == "log")
            VPreProcImProc::logarithm(&out, &in);
        else if (name.inq_contains("append"))
            append(name, static_cast<unsigned int>(b));
        else if (name.inq_contains("copy"))
            copy(name, static_cast<unsigned int>(b));
    }
    return steps[no_steps - 1].output;
}

void VPreProcChain::apply(std::vector<VArray>* arrays)
{
    if (arrays == nullptr)
        return;
    for (VArray& a : *arrays)
        a = apply(a);
}

bool VPreProcChain::inq_output_dimensions(unsigned int width, unsigned int height, unsigned int* out_width,
                                          unsigned int* out_height)
{
    const VArray out = apply(VArray(height, width));
    if (out_width)
        *out_width = no_steps ? out.inq_no_cols() : width;
    if (out_height)
        *out_height = no_steps ? out.inq_no_rows() : height;
    return true;
}

VString VPreProcChain::inq_step_name(int i) const
{
    return i >= 0 && i < no_steps ? steps[i].name : VString();
}

std::vector<double> VPreProcChain::inq_step_params(int i) const
{
    return i >= 0 && i < no_steps ? steps[i].params : std::vector<double>();
}

VXmlNode VPreProcChain::write_config_to_xml(VXmlDoc& doc)
{
    VXmlNode node(doc, "preprocessor_config");
    node.add_property("chain_length", VString::format("%d", no_steps));
    for (int i = 0; i < no_steps; ++i) {
        VXmlNode child(doc, VString::format("element_%d", i));
        child.add_property("technique", steps[i].name);
        if (steps[i].no_params > 0) {
            VString arguments;
            for (size_t k = 0; k < steps[i].params.size(); ++k) {
                if (k)
                    arguments += VString(";");
                arguments += VString::format("%f", steps[i].params[k]);
            }
            child.add_property("arguments", arguments);
        }
        node.add_child(child);
    }
    return node;
}

bool VPreProcChain::read_config_from_xml(const VXmlNode& node)
{
    if (!(node.inq_name() == "preprocessor_config")) {
        VWarn("VPreProcChain::read_from_xml - Cannot find preprocessor tag\n");
        return false;
    }
    unsigned int length = 0;
    if (!node.inq_prop_val("chain_length", &length)) {
        VWarn("VPreProcChain::read_from_xml - Could not read chain length\n");
        return false;
    }
    VString description;
    VXmlNode child = node.inq_first_child();
    for (unsigned int i = 0; i < length; ++i) {
        if (child.inq_name().inq_is_empty()) {
            VWarn("VPreProcChain::read_from_xml - Could not find all preprocessing steps\n");
            return false;
        }
        VString technique;
        if (!child.inq_prop_val("technique", &technique)) {
            VWarn("VPreProcChain::read_from_xml - Could not preprocessing technique\n");
            return false;
        }
        if (i)
            description += VString(",");
        description += technique;
        VString arguments;
        if (child.inq_field_exists("arguments")) {
            child.inq_prop_val("arguments", &arguments);
            description += VString(";") + arguments;
        }
        child = child.inq_next_sibling();
    }
    return initialise(description);
}

bool VPreProcChain::register_opt_parameters()
{
    if (opt_params.size() < static_cast<size_t>(s_max_steps))
        opt_params.resize(static_cast<size_t>(s_max_steps));
    for (int i = 0; i < s_max_steps; ++i)
        opt_params[static_cast<size_t>(i)].initialise(VString::format("chain_element_%d", i), technique_names,
                                                      VString("null"));
    return true;
}

bool VPreProcChain::update_from_opt_parameters()
{
    bool ok = true;
    VString description;
    const size_t n = std::min(opt_params.size(), static_cast<size_t>(s_max_steps));
    for (size_t i = 0; i < n; ++i) {
        VString value;
        opt_params[i].inq_current_val(&value);
        if (std::find(technique_names.begin(), technique_names.end(), value) != technique_names.end()) {
            if (i)
                description += VString(",");
            description += value;
        } else {
            VWarn(VString("VPreProcChain::update_fom_opt_parameters - Could not parse parameter: ") +
                  opt_params[i].inq_name() + VString("\n"));
            ok = false;
        }
    }
    const bool loaded = initialise(description);
    return ok && loaded;
}

}  // namespace HLXVisionLib
