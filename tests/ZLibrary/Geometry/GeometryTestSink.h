// Test helper: records internal-error reports while alive.
#pragma once

#include <string>
#include <vector>

#include "ZLibrary/Core/ZException.h"
#include "ZLibrary/Core/ZProgramErrorOutput.h"
#include "ZLibrary/Core/ZUString.h"

namespace geomtest {

struct Report
{
    bool fatal;
    std::string file;
    int line;
};

class SinkCapture : public ZProgramErrorOutput
{
public:
    SinkCapture() { ZProgramErrorOutput::set_output(this); }
    ~SinkCapture() { ZProgramErrorOutput::set_output(nullptr); }

    int warn_impl(const ZUString&, const char* file, int line) override
    {
        reports.push_back(Report{false, file ? file : "", line});
        return 0;
    }
    int fatal_impl(const ZUString&, const char* file, int line) override
    {
        reports.push_back(Report{true, file ? file : "", line});
        return 0;
    }

    int count() const { return int(reports.size()); }

    std::vector<Report> reports;
};

// True when e carries that category and number.
inline bool is_exception(ZException const& e, const char* tag, int id)
{
    return e.tag != nullptr && std::string(e.tag) == tag && e.error_id == id;
}

// True when f throws a ZException of the family with that category.
template <class F>
bool throws_tag(const char* tag, F f)
{
    try {
        f();
    } catch (ZException& e) {
        return e.tag != nullptr && std::string(e.tag) == tag;
    }
    return false;
}

}  // namespace geomtest
