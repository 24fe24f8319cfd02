// Test helpers for the strings, the write stream and the error sinks: a
// byte-recording stream and a recording internal-error sink.
#pragma once

#include "ZLibrary/Core/ZMBString.h"
#include "ZLibrary/Core/ZProgramErrorOutput.h"
#include "ZLibrary/Core/ZUString.h"
#include "ZLibrary/Core/ZWStream.h"

#include <clocale>
#include <string>
#include <vector>

namespace spinetest {

// Keeps every byte written (NULs included); can be told to refuse writes.
class ByteSink : public ZWStream
{
public:
    bool write_data(const unsigned char* data, int n) override
    {
        ++calls;
        if (fail) {
            state = write_failed_state;
            return false;
        }
        if (n > 0)
            bytes.insert(bytes.end(), data, data + n);
        return true;
    }

    std::string text() const { return std::string(bytes.begin(), bytes.end()); }

    std::vector<unsigned char> bytes;
    int calls = 0;
    bool fail = false;
};

struct Report
{
    bool fatal;
    std::string text;  // UTF-8
    std::string file;
    int line;
};

// Records internal-error reports while alive, then restores the default.
class RecordingSink : public ZProgramErrorOutput
{
public:
    RecordingSink() : previous(ZProgramErrorOutput::inq_output()) { set_output(this); }
    ~RecordingSink() override { set_output(previous); }

    int warn_impl(const ZUString& text, const char* file, int line) override
    {
        reports.push_back(Report{false, utf8(text), file ? file : "", line});
        return 0;
    }
    int fatal_impl(const ZUString& text, const char* file, int line) override
    {
        reports.push_back(Report{true, utf8(text), file ? file : "", line});
        return 0;
    }

    static std::string utf8(const ZUString& text)
    {
        const ZMBString mb(text);
        const char* s = mb;
        return s ? s : "";
    }

    std::vector<Report> reports;
    ZProgramErrorOutput* previous;
};

// Switches the whole C locale to German (decimal comma) for one scope.
class GermanLocale
{
public:
    GermanLocale()
    {
        const char* old = std::setlocale(LC_ALL, nullptr);
        saved = old ? old : "C";
        ok = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    }
    ~GermanLocale() { std::setlocale(LC_ALL, saved.c_str()); }

    bool ok = false;

private:
    std::string saved;
};

}  // namespace spinetest
