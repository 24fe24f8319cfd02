// Feeds arbitrary bytes, parsed as an XML document, to the pipeline loader
// (load_from_xml) as a configuration file ("configuration_file") and as a
// search file (any other root): a load that succeeds holds the pipeline
// itself first and one component per element read, its search holds no
// more objects than components, and the configuration file generated from
// it loads back to the same kinds. Shared by the libFuzzer harness and the
// regression test over its corpus. Any inconsistency aborts.
#pragma once

#include "fuzz/fuzz_support.h"

#include "HLXVisionLib/InputOutput/VXmlDoc.h"
#include "HLXVisionLib/InputOutput/VXmlNode.h"
#include "HLXVisionLib/Processing/VPipelineBase.h"

#include <QtGlobal>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace fuzz_pipeline_files_detail {

using namespace HLXVisionLib;
using fuzz_support::check;

// A pipeline with nothing of its own to train or run.
class PlainPipeline : public VPipelineBase
{
public:
    bool inq_needs_training() override { return false; }
    VPipelineResults run_pipeline() override { return VPipelineResults(); }
    bool create_pipeline_components(const std::vector<VString>&) override { return true; }
    void add_pipeline_options() override {}
};

inline std::vector<std::string> kinds_of(const PlainPipeline& p)
{
    std::vector<std::string> out;
    for (unsigned int i = 0; i < p.inq_no_components(); ++i) {
        const std::shared_ptr<VPipelineComponentBase> c = p.inq_component(i);
        check(c != nullptr);
        check(c->component_index == i);
        out.push_back(c->inq_sub_component_name().to_std_string());
    }
    return out;
}

inline void load_one(const VXmlNode& root, bool read_params, const std::string& folder)
{
    auto p = std::make_shared<PlainPipeline>();
    if (!p->load_from_xml(root, read_params))
        return;
    check(p->inq_no_components() >= 1);
    check(p->inq_component(0).get() == p.get());
    check(p->inq_opt_control().inq_no_objects() <= p->inq_no_components() + 1);
    const std::vector<std::string> kinds = kinds_of(*p);
    // The settings alone, written and read back.
    const std::string file = folder + "/generated.xml";
    if (!p->generate_config_file(VString(file.c_str()), {}))
        return;
    auto back = std::make_shared<PlainPipeline>();
    check(back->load_pipeline(VString(file.c_str()), false));
    check(kinds_of(*back) == kinds);
}

}  // namespace fuzz_pipeline_files_detail

inline QtMessageHandler fuzz_pipeline_files_silence()
{
    return qInstallMessageHandler(fuzz_support::quiet_messages);
}

inline void fuzz_pipeline_files_one(const uint8_t* data, size_t size, const std::string& folder)
{
    using namespace fuzz_pipeline_files_detail;
    VXmlDoc doc;
    if (!doc.load_data(data, size))
        return;
    const VXmlNode root = doc.inq_root();
    load_one(root, false, folder);
    load_one(root, true, folder);
}
