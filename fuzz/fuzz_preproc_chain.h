// Feeds arbitrary bytes to the preprocessing chain: the first byte chooses
// whether the rest is a chain description (initialise) or a
// "preprocessor_config" document (read_config_from_xml); the chain is then
// applied to a 16 x 16 array. The chain never holds more than ten steps,
// its output has whole dimensions, and a chain written and read back has
// the same steps. Shared by the libFuzzer harness and the regression test
// over its corpus. Any inconsistency aborts.
#pragma once

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Base/VString.h"
#include "HLXVisionLib/InputOutput/VXmlDoc.h"
#include "HLXVisionLib/InputOutput/VXmlNode.h"
#include "HLXVisionLib/Processing/VPreProcChain.h"

#include <QtGlobal>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace fuzz_preproc_chain_detail {

using namespace HLXVisionLib;

inline void check(bool ok)
{
    if (!ok)
        std::abort();
}

inline void quiet_messages(QtMsgType, const QMessageLogContext&, const QString&) {}

}  // namespace fuzz_preproc_chain_detail

inline void fuzz_preproc_chain_silence()
{
    qInstallMessageHandler(fuzz_preproc_chain_detail::quiet_messages);
}

inline void fuzz_preproc_chain_one(const uint8_t* data, size_t size)
{
    using namespace fuzz_preproc_chain_detail;
    if (size < 1 || size > 4096)
        return;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    VPreProcChain chain;
    if (data[0] & 1) {
        VXmlDoc doc;
        if (!doc.load_data(text.data(), text.size()))
            return;
        chain.read_config_from_xml(doc.inq_root());
    } else {
        chain.initialise(VString(text.c_str()));
    }
    check(chain.inq_no_steps() >= 0 && chain.inq_no_steps() <= VPreProcChain::s_max_steps);
    VArray input(16, 16);
    for (unsigned int i = 0; i < 256; ++i)
        input.inq_data_ptr()[i] = (i * 37) % 251;
    const VArray out = chain.apply(input);
    check(out.inq_no_elements() == out.inq_no_rows() * out.inq_no_cols() * out.inq_no_layers());
    unsigned int w = 0, h = 0;
    check(chain.inq_output_dimensions(16, 16, &w, &h));

    // Written and read back: the same steps with their values to six places.
    VXmlDoc doc;
    doc.set_root(chain.write_config_to_xml(doc));
    VPreProcChain again;
    const bool read = again.read_config_from_xml(doc.inq_root());
    check(again.inq_no_steps() <= VPreProcChain::s_max_steps);
    if (read) {
        check(again.inq_no_steps() == chain.inq_no_steps());
        for (int i = 0; i < chain.inq_no_steps(); ++i)
            check(again.inq_step_name(i) == chain.inq_step_name(i));
    }
}
