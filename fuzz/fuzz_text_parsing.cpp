// Feeds arbitrary bytes to the byte- and wide-string parsers, slicing and
// editing operations, and checks that results stay consistent: a parsed
// integer prints back to text that parses to the same value, slices never
// exceed their source, and edits keep the text NUL-terminated.
#include "ZLibrary/Core/ZMBString.h"
#include "ZLibrary/Core/ZProgramErrorOutput.h"
#include "ZLibrary/Core/ZString.h"
#include "ZLibrary/Core/ZStringQt.h"
#include "ZLibrary/Core/ZUString.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void check(bool ok)
{
    if (!ok)
        std::abort();
}

// Misuse reports are expected for some inputs; keep them quiet.
class QuietSink : public ZProgramErrorOutput
{
public:
    int show_message(const ZUString&) override { return 0; }
    void print_impl(const ZUString&) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QuietSink quiet;
    ZProgramErrorOutput::set_output(&quiet);
    if (size < 2 || size > 4096)
        return 0;
    const int start = int(int8_t(data[0]));
    const int count = int(int8_t(data[1]));
    std::string text(reinterpret_cast<const char*>(data + 2), size - 2);
    text = text.c_str();

    const ZString s(text.c_str());
    long long v = 0;
    int base = 0;
    if (s.to_int64(&v, &base)) {
        check(base == 2 || base == 10 || base == 16);
        ZString back;
        back << v;
        long long again = 0;
        check(back.to_int64(&again, nullptr) && again == v);
    }
    double d = 0;
    (void)s.to_float(&d);

    const ZString slice = s.substr(start, count);
    check(slice.strlen() <= s.strlen());
    if (count >= 0)
        check(slice.strlen() <= count);

    ZString edit(s);
    edit.strip_whitespace();
    check(edit.strlen() <= s.strlen());
    edit.substring_replace(ZString("a"), ZString("bcd"));
    edit.expand_nl();
    edit.strip_cr();
    check(edit.strpos('\r', 0) == -1);

    const ZUString w(text.c_str());
    check(w.strlen() == s.strlen());
    const ZUString wslice = w.substr(start, count);
    check(wslice.strlen() == slice.strlen());
    bool ascii = true;
    for (unsigned char c : text)
        ascii = ascii && c < 128;
    long long wv = 0;
    // Above 127 the two kinds classify white space differently.
    if (ascii && w.to_int64(&wv, nullptr)) {
        long long bv = 0;
        check(s.to_int64(&bv, nullptr) && bv == wv);
    }
    ZUString round;
    ZStringQt::convert(ZStringQt(w), &round);
    check(round == w);
    const ZMBString mb(w);
    check(mb.strlen() >= w.strlen());
    return 0;
}
