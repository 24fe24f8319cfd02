// Test helper: installs itself as the internal-error sink while it lives and
// records the reports it receives.
#pragma once

#include <string>

#include "ZLibrary/Core/ZProgramErrorOutput.h"
#include "ZLibrary/Core/ZUString.h"

class GeomWarnCapture : public ZProgramErrorOutput
{
public:
    // Remembers the sink in use before replacing it. The destructor puts it back, so captures can
    // be nested if they end in reverse order.
    GeomWarnCapture() : m_previous(ZProgramErrorOutput::inq_output())
    {
        ZProgramErrorOutput::set_output(this);
    }
    ~GeomWarnCapture() override { ZProgramErrorOutput::set_output(m_previous); }
    GeomWarnCapture(GeomWarnCapture const&) = delete;
    GeomWarnCapture& operator=(GeomWarnCapture const&) = delete;

    int warn_impl(const ZUString& t, const char* f, int l) override
    {
        ++count;
        text.clear();
        // Each character is narrowed to char, so only plain ASCII text is kept faithfully.
        for (int i = 0; i < t.inq_nchars(); ++i)
            text += char(t.inq_char_at(i));
        file = f ? f : "";
        line = l;
        return 0;
    }

    // The count covers all reports; text, file and line describe only the latest.
    int count = 0;
    std::string text;
    std::string file;
    int line = 0;

private:
    ZProgramErrorOutput* m_previous;
};
