// An internal-error sink that counts reports and keeps the last one, and a
// guard that installs a sink for a scope, shared by the Core tests.
#pragma once

#include "ZLibrary/Core/ZProgramErrorOutput.h"
#include "ZLibrary/Core/ZString.h"
#include "ZLibrary/Core/ZUString.h"

#include <string>

namespace kycoretest {

class WarnSink : public ZProgramErrorOutput
{
public:
    int warn_impl(const ZUString& text, const char* file, int line) override
    {
        ++count;
        last_file = file ? file : "";
        last_line = line;
        ZString bytes;
        bytes.set_from_ztstring(text);
        last_text = bytes.strlen() ? static_cast<const char*>(bytes) : "";
        return 0;
    }
    int count = 0;
    std::string last_file;
    int last_line = 0;
    std::string last_text;
};

// Sends internal-error reports to the sink while alive; to the default
// output afterwards.
class SinkGuard
{
public:
    explicit SinkGuard(ZProgramErrorOutput* sink) { ZProgramErrorOutput::set_output(sink); }
    ~SinkGuard() { ZProgramErrorOutput::set_output(nullptr); }
};

}  // namespace kycoretest
