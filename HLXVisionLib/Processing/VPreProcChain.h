// VPreProcChain: a pipeline component holding a chain of at most ten named
// preprocessing steps applied one after the other to an array. The chain
// is described by text: steps separated by ",", each a technique name and,
// for techniques with parameters, its values separated by ";":
//
//   VPreProcChain chain;
//   chain.initialise("crop;0.1;0.9;0.2;0.5,histogram,blur_uchar");
//   VArray out = chain.apply(face);
//
// The 5 x 5 kernels are not normalised (they scale by their sums); "mask"
// and the "sum" steps give zeros. "appendN" stacks the previous step's
// output and step N's, flattened, into one column; "copyN" passes step N's
// output on; both refer only to steps before the previous one and, when
// they cannot, warn and pass the previous output (at the first step the
// chain's input) on.
//
// The configuration element is "preprocessor_config" with "chain_length"
// and one child "element_%d" per step ("technique", and "arguments" as
// "%f" values joined by ";"). One chain must not apply from two threads at
// once: the stage outputs are kept in the chain.
#pragma once

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Base/VString.h"
#include "HLXVisionLib/Models/VPipelineComponentBase.h"

#include <vector>

namespace HLXVisionLib {

class VPreProcChain : public VPipelineComponentBase
{
public:
    static constexpr int s_max_steps = 10;
    static constexpr int s_max_techniques = 200;

    // Registers the techniques; the chain is the one step "histogram".
    VPreProcChain();
    // The steps and their values; the stage outputs start empty.
    VPreProcChain(const VPreProcChain& other);
    VPreProcChain& operator=(const VPreProcChain& other);
    ~VPreProcChain() override;

    // Empties the registry and adds the 45 techniques; true.
    bool register_all_techniques();
    // False, with a message, when 200 techniques are registered.
    bool add_technique(VString name, unsigned int n_params);

    // Replaces the chain by the steps of description. At the first step
    // that does not load (an unknown one, wrong values, an eleventh)
    // prints it followed by " is an invalid pre-processing step" and gives
    // false, keeping the steps before it. An empty description loads none.
    bool initialise(VString description);
    // Appends one step given as text; false when it is no step or the chain
    // already holds ten.
    bool load(VString step);

    // The chain's last output; a copy of the input without steps.
    VArray apply(VArray input);
    void apply(std::vector<VArray>* arrays);
    // The stage-combining steps at index (see above).
    bool append(VString step_name, unsigned int index);
    bool copy(VString step_name, unsigned int index);
    // Columns and rows of the chain's output for a zero input of height
    // rows and width columns; true.
    bool inq_output_dimensions(unsigned int width, unsigned int height, unsigned int* out_width,
                               unsigned int* out_height);

    int inq_no_steps() const { return no_steps; }
    // Name and values of step i (empty outside the chain).
    VString inq_step_name(int i) const;
    std::vector<double> inq_step_params(int i) const;
    const std::vector<VString>& inq_technique_names() const { return technique_names; }

    VString inq_component_name() const override { return "VPreProcChain"; }
    VString inq_sub_component_name() const override { return "VPreProcChain"; }
    VXmlNode write_config_to_xml(VXmlDoc& doc) override;
    // Warns and gives false for another element, no "chain_length" or
    // missing children; otherwise initialises the chain from the
    // description read and gives that result.
    bool read_config_from_xml(const VXmlNode& node) override;

    // One searchable choice per step, "chain_element_%d" among the technique
    // names (default "null").
    unsigned int inq_opt_no_params() override { return s_max_steps; }
    bool register_opt_parameters() override;
    // The chain of the chosen names; false when a value names no technique
    // or the chain does not load.
    bool update_from_opt_parameters() override;

private:
    struct Step {
        VString name;
        std::vector<double> params;
        int no_params = 0;
        VArray output;
    };

    // The previous stage's output of step index (the chain's input at 0).
    const VArray& previous_output(unsigned int index) const;
    // N of "appendN" / "copyN".
    static int step_number(VString name, const char* prefix);

    Step steps[s_max_steps];
    int no_steps = 0;
    std::vector<VString> technique_names;
    std::vector<int> technique_params;
    VArray chain_input;
};

}  // namespace HLXVisionLib
