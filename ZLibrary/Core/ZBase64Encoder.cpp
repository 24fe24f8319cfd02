/*
 * Turns bytes into Base64 text, with the public overloads reducing their input to a pointer and a
 * length for encode_bytes. That method sizes its buffer with find_encoded_length and gives a null
 * string for empty input or a result too long for an int. The file name variants encode in the
 * same way and then pass the text through make_filename_safe.
 */
#include "ZLibrary/Core/ZBase64Encoder.h"

#include "ZLibrary/Core/ZData.h"
#include "ZLibrary/Core/ZProgramErrorOutput.h"

#include <QByteArray>
#include <vector>

namespace {

const char k_alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// A new line starts before a group when the current line already holds
// more than this many characters, so full lines hold 19 groups.
constexpr int k_line_test = 72;

ZString string_of(const std::vector<char>& chars)
{
    ZString s;
    s.set_from_data(reinterpret_cast<const unsigned char*>(chars.data()), chars.size());
    return s;
}

}  // namespace

// Counts groups of three bytes, rounded up, in 64 bits because the result can exceed an int; -1
// reports that. For 58 bytes there are 20 groups, so 80 characters plus one two-character break
// give 82. Using groups - 1 leaves no break after a full last line.
int ZBase64Encoder::find_encoded_length(int n, bool line_breaks)
{
    if (n <= 0)
        return 0;
    const long long groups = (static_cast<long long>(n) + 2) / 3;
    long long length = groups * 4;
    if (line_breaks)
        length += ((groups - 1) / 19) * 2;
    return length > 0x7fffffffLL ? -1 : static_cast<int>(length);
}

ZString ZBase64Encoder::encode_bytes(const unsigned char* bytes, int n, bool line_breaks)
{
    if (bytes == nullptr || n <= 0)
        return ZString();
    const int total = find_encoded_length(n, line_breaks);
    if (total < 0) {
        ZProgramErrorOutput::do_warn(ZUString("Base64 text would not fit in a string."), "ZBase64Encoder", 41);
        return ZString();
    }
    std::vector<char> out;
    out.reserve(static_cast<size_t>(total));
    int on_line = 0;
    auto begin_group = [&]() {
        // After 18 groups the line holds 72 characters and takes one more; at 76 the next group
        // starts a new line.
        if (line_breaks && on_line > k_line_test) {
            out.push_back('\r');
            out.push_back('\n');
            on_line = 0;
        }
        on_line += 4;
    };

    int i = 0;
    // Each three bytes become four 6-bit indices: 77, 97, 110 give 19, 22, 5, 46, which is "TWFu".
    for (; i + 3 <= n; i += 3) {
        const unsigned b0 = bytes[i], b1 = bytes[i + 1], b2 = bytes[i + 2];
        begin_group();
        out.push_back(k_alphabet[b0 >> 2]);
        out.push_back(k_alphabet[((b0 & 3u) << 4) | (b1 >> 4)]);
        out.push_back(k_alphabet[((b1 & 15u) << 2) | (b2 >> 6)]);
        out.push_back(k_alphabet[b2 & 63u]);
    }
    // One or two bytes may remain, with the missing bits taken as zero: 77 alone gives "TQ==", and
    // 77, 97 give "TWE=".
    const int left = n - i;
    if (left > 0) {
        const unsigned b0 = bytes[i];
        const unsigned b1 = left == 2 ? bytes[i + 1] : 0u;
        begin_group();
        out.push_back(k_alphabet[b0 >> 2]);
        out.push_back(k_alphabet[((b0 & 3u) << 4) | (b1 >> 4)]);
        out.push_back(left == 2 ? k_alphabet[(b1 & 15u) << 2] : '=');
        out.push_back('=');
    }
    return string_of(out);
}

ZString ZBase64Encoder::encode(ZData const& data, bool line_breaks)
{
    return encode_bytes(data.inq_data(), data.inq_nbytes(), line_breaks);
}

ZString ZBase64Encoder::encode(ZString const& text, bool line_breaks)
{
    return encode_bytes(reinterpret_cast<const unsigned char*>(static_cast<const char*>(text)), text.strlen(),
                        line_breaks);
}

QString ZBase64Encoder::encode(QString const& text, bool line_breaks)
{
    const QByteArray bytes = text.toLatin1();
    const ZString encoded = encode_bytes(reinterpret_cast<const unsigned char*>(bytes.constData()), bytes.size(),
                                         line_breaks);
    const char* p = static_cast<const char*>(encoded);
    // Empty input comes back as a null string, which becomes an empty QString here.
    return p != nullptr ? QString::fromUtf8(p) : QString("");
}

void ZBase64Encoder::make_filename_safe(ZString* s)
{
    if (s->is_null())
        return;
    const int n = s->strlen();
    std::vector<char> out;
    out.reserve(static_cast<size_t>(n));
    const char* p = static_cast<const char*>(*s);
    for (int i = 0; i < n; ++i) {
        // Only a complete "\r\n" pair is dropped; the bounds test keeps the look-ahead inside the
        // text.
        if (p[i] == '\r' && i + 1 < n && p[i + 1] == '\n') {
            ++i;
            continue;
        }
        out.push_back(p[i] == '/' ? '-' : p[i]);
    }
    *s = string_of(out);
}

ZString ZBase64Encoder::encode_filename(ZString const& text)
{
    // The line breaks requested here are removed again by the next call, leaving one line.
    ZString s = encode(text, true);
    make_filename_safe(&s);
    return s;
}

QString ZBase64Encoder::encode_filename(QString const& text)
{
    const QByteArray bytes = text.toLatin1();
    ZString s = encode_bytes(reinterpret_cast<const unsigned char*>(bytes.constData()), bytes.size(), true);
    make_filename_safe(&s);
    const char* p = static_cast<const char*>(s);
    return p != nullptr ? QString::fromUtf8(p) : QString("");
}
