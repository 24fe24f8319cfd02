// Helpers shared by the key-value document tests.
#pragma once

#include "ZLibrary/Core/ZData.h"
#include "ZLibrary/Core/ZKVD.h"
#include "ZLibrary/Core/ZKVDReader.h"
#include "ZLibrary/Core/ZKVDWriter.h"
#include "ZLibrary/Core/ZProgramErrorOutput.h"
#include "ZLibrary/Core/ZRMemory.h"
#include "ZLibrary/Core/ZUString.h"
#include "ZLibrary/Core/ZWStream.h"

#include <memory>
#include <string>
#include <vector>

namespace kvdtest {

// A write stream collecting its bytes; optionally refusing writes.
class ByteSink : public ZWStream
{
public:
    bool write_data(const unsigned char* data, int n) override
    {
        // A refused write sets the failure state and adds nothing, so bytes keeps what was
        // accepted before.
        if (refuse) {
            state = write_failed_state;
            return false;
        }
        // A count of zero or less succeeds without adding bytes; a negative one cast to size_t
        // would become a huge length.
        if (n > 0)
            bytes.append(reinterpret_cast<const char*>(data), static_cast<size_t>(n));
        return true;
    }
    std::string bytes;
    bool refuse = false;
};

inline std::string narrow(ZUString const& u)
{
    std::string s;
    const wchar_t* w = u;
    // A null pointer yields the empty string. Characters below 256 become one byte each, so 0xE9
    // stays a single byte and is not UTF-8; larger ones turn into '?'.
    if (w)
        for (; *w; ++w)
            s.push_back(*w < 256 ? static_cast<char>(*w) : '?');
    return s;
}

inline std::string narrow(ZString const& z)
{
    const char* p = z;
    return p ? std::string(p) : std::string();
}

inline std::string write_text(ZKVD const& kvd)
{
    ByteSink sink;
    ZKVDWriter writer(sink, false);
    // The result of write() is dropped, so a failure shows only in the bytes returned.
    writer.write(&kvd);
    return sink.bytes;
}

inline std::string write_binary(ZKVD const& kvd)
{
    ByteSink sink;
    ZKVDWriter writer(sink, true);
    writer.write(&kvd);
    return sink.bytes;
}

inline ZData to_data(std::string const& bytes)
{
    return ZData(reinterpret_cast<const unsigned char*>(bytes.data()),
                 static_cast<int>(bytes.size()));
}

// Reads the first document of the bytes (header included).
inline std::unique_ptr<ZKVD> read_doc(std::string const& bytes)
{
    ZData data = to_data(bytes);
    ZRMemory memory;
    // The reader's memory is given the address of data, so data is a named local that lives until
    // read() has returned.
    memory.add_data(&data);
    ZKVDReader reader(memory);
    return std::unique_ptr<ZKVD>(reader.read());
}

inline std::string text_header() { return std::string("ZKVD:A0\n"); }
// Seven characters and the byte 0x1A make 8, the same length as the text header.
inline std::string binary_header() { return std::string("ZKVD:B0\x1A", 8); }

// Records internal-error reports while it lives.
class WarningCatcher : public ZProgramErrorOutput
{
public:
    struct Report
    {
        std::string text;
        std::string file;
        int line;
    };

    // The previous output is saved before this one replaces it. Catchers that overlap must end in
    // reverse order, or a destroyed one could be installed again.
    WarningCatcher() : m_previous(ZProgramErrorOutput::inq_output()) { set_output(this); }
    ~WarningCatcher() override { set_output(m_previous); }

    int warn_impl(ZUString const& text, const char* file, int line) override
    {
        reports.push_back(Report{narrow(text), file ? file : "", line});
        return 0;
    }

    bool has(std::string const& file, int line) const
    {
        for (Report const& r : reports)
            if (r.file == file && r.line == line)
                return true;
        return false;
    }

    std::vector<Report> reports;

private:
    ZProgramErrorOutput* m_previous;
};

}  // namespace kvdtest
