// Feeds arbitrary text to the RAW converter's Base64 name decoding (compiled
// in from the program's source). Whatever it accepts must be the library
// encoding of what it returns once white space is dropped, and a name
// encoded by the library, with or without line breaks, must come back.
#include "ZLibrary/Core/ZBase64Encoder.h"
#include "ZLibrary/Core/ZString.h"

#include "ZRawLoader/zrawbase64.cpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void check(bool ok)
{
    if (!ok)
        std::abort();
}

std::string library_encoding(const std::string& bytes, bool line_breaks)
{
    ZString s;
    s.set_from_data(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    const ZString e = ZBase64Encoder::encode(s, line_breaks);
    const char* text = e;
    return text ? std::string(text) : std::string();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 4096)
        return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);

    std::string decoded = "stale";
    if (zrawloader::decode_base64(text, &decoded)) {
        check(decoded.find('\0') == std::string::npos);
        std::string compact;
        for (char c : text)
            if (c != ' ' && c != '\t' && c != '\r' && c != '\n' && c != '\v' && c != '\f')
                compact += c;
        check(library_encoding(decoded, false) == compact);
    } else {
        check(decoded.empty());
    }

    // The input's bytes as a name (a name holds no zero byte).
    std::string name;
    for (char c : text)
        if (c != '\0')
            name += c;
    for (bool line_breaks : {false, true}) {
        std::string back = "stale";
        check(zrawloader::decode_base64(library_encoding(name, line_breaks), &back));
        check(back == name);
    }
    return 0;
}
