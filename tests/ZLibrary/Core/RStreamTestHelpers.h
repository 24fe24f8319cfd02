// Helpers for the byte-buffer and read-stream tests.
#pragma once

#include "ZLibrary/Core/ZData.h"
#include "ZLibrary/Core/ZProgramErrorOutput.h"
#include "ZLibrary/Core/ZUString.h"

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace rstest {

inline ZData bytes(std::initializer_list<int> list)
{
    ZData d;
    for (int b : list)
        d.append(static_cast<unsigned char>(b));
    return d;
}

inline ZData text_bytes(const std::string& s)
{
    return ZData(reinterpret_cast<const unsigned char*>(s.data()), static_cast<int>(s.size()));
}

inline std::vector<int> to_vector(const ZData& d)
{
    std::vector<int> v;
    for (int i = 0; i < d.inq_nbytes(); ++i)
        v.push_back(d.inq_data()[i]);
    return v;
}

// Latin-1 view of a wide string (tests use ASCII texts).
inline std::string narrow(const ZUString& w)
{
    std::string s;
    for (int i = 0; i < w.inq_nchars(); ++i)
        s.push_back(static_cast<char>(w.inq_char_at(i)));
    return s;
}

// Splits bytes into chunks of the given size, kept alive by the owner.
inline std::vector<std::unique_ptr<ZData>> split(const ZData& d, int size)
{
    std::vector<std::unique_ptr<ZData>> parts;
    for (int pos = 0; pos < d.inq_nbytes(); pos += size)
        parts.push_back(std::make_unique<ZData>(d, pos, size));
    return parts;
}

// Records internal-error reports while it is installed.
class WarningRecorder : public ZProgramErrorOutput
{
public:
    struct Report
    {
        std::string text;
        std::string file;
        int line;
    };

    WarningRecorder() { ZProgramErrorOutput::set_output(this); }
    ~WarningRecorder() { ZProgramErrorOutput::set_output(nullptr); }

    int warn_impl(const ZUString& text, const char* file, int line) override
    {
        reports.push_back({narrow(text), file != nullptr ? file : "", line});
        return 0;
    }

    std::vector<Report> reports;
};

}  // namespace rstest
