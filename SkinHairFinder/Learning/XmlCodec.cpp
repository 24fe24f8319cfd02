/*
 * Turns vectors of doubles and raw byte blocks into the text of an XML element and back. Writing
 * packs doubles into little-endian bytes, encodes them as Base64 and sets the text together with
 * the attributes that describe it; reading picks the decoder from the "encoder" attribute and
 * compares the number of values decoded with the number expected. The readers and parsers build
 * their result in a local and hand it over in their last step, which is how a failed call leaves
 * the caller's data alone. Nothing is kept between calls except one cached locale.
 */
#include "SkinHairFinder/Learning/XmlCodec.h"

#include "SkinHairFinder/Learning/LearningLog.h"

#include <cctype>
#include <cmath>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <locale>
#include <locale.h>
#include <sstream>
#include <strings.h>

namespace SkinHair {

namespace {

const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// A multiple of 4, so line feeds fall between groups and not inside them. 72 characters carry 54
// bytes, which is where the 54 in the encoder's reserve comes from.
constexpr size_t line_length = 72;

// Inverse of alphabet: 'A' gives 0, 'a' 26, '0' 52. The padding sign also gives -1, so the decoder
// has to handle it before calling this.
int sextet(unsigned char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

void warn(const std::string& text)
{
    LearningLog::s_message(LearningLog::WARNING, text, "XmlCodec");
}

}  // namespace

std::string XmlCodec::s_base64_encode(const unsigned char* bytes, size_t length)
{
    std::string out;
    // Four characters per started group of three bytes, plus the line feeds: 100 bytes need 136
    // characters and one line feed, and 138 are reserved.
    out.reserve((length + 2) / 3 * 4 + (length / 54) + 1);
    size_t on_line = 0;
    auto put = [&](char c) {
        out += c;
        if (++on_line == line_length) {
            out += '\n';
            on_line = 0;
        }
    };
    for (size_t i = 0; i < length; i += 3) {
        const size_t left = length - i;
        // The bytes missing from the last group count as zero and show up as '=' below. The single
        // byte 0x4D makes the group 0x4D0000, whose first two sextets are 19 and 16, so the text
        // is "TQ==".
        const std::uint32_t b0 = bytes[i], b1 = left > 1 ? bytes[i + 1] : 0u, b2 = left > 2 ? bytes[i + 2] : 0u;
        const std::uint32_t group = (b0 << 16) | (b1 << 8) | b2;
        put(alphabet[(group >> 18) & 63u]);
        put(alphabet[(group >> 12) & 63u]);
        put(left > 1 ? alphabet[(group >> 6) & 63u] : '=');
        put(left > 2 ? alphabet[group & 63u] : '=');
    }
    return out;
}

bool XmlCodec::s_base64_decode(const std::string& text, std::vector<unsigned char>& bytes)
{
    std::string clean;
    clean.reserve(text.size());
    // The character is taken as unsigned because std::isspace is undefined for negative values
    // other than EOF.
    for (unsigned char c : text)
        if (!std::isspace(c))
            clean += static_cast<char>(c);
    // Empty text passes this test and decodes to zero bytes, which is a success.
    if (clean.size() % 4 != 0)
        return false;
    std::vector<unsigned char> out;
    out.reserve(clean.size() / 4 * 3);
    for (size_t i = 0; i < clean.size(); i += 4) {
        const bool last = i + 4 == clean.size();
        int v[4];
        int pads = 0;
        for (int k = 0; k < 4; ++k) {
            const unsigned char c = static_cast<unsigned char>(clean[i + static_cast<size_t>(k)]);
            if (c == '=') {
                // One byte already needs two sextets, so padding can stand only in the third or
                // fourth place of the last group.
                if (!last || k < 2)
                    return false;
                v[k] = 0;
                ++pads;
            } else {
                if (pads > 0)
                    return false;  // data after padding
                v[k] = sextet(c);
                if (v[k] < 0)
                    return false;
            }
        }
        const std::uint32_t group = (std::uint32_t(v[0]) << 18) | (std::uint32_t(v[1]) << 12) |
                                    (std::uint32_t(v[2]) << 6) | std::uint32_t(v[3]);
        // Each padding sign drops one byte from the end of the 24-bit group: "TQ==" has two and
        // yields the single byte 0x4D.
        out.push_back(static_cast<unsigned char>(group >> 16));
        if (pads < 2)
            out.push_back(static_cast<unsigned char>((group >> 8) & 255u));
        if (pads < 1)
            out.push_back(static_cast<unsigned char>(group & 255u));
    }
    bytes.swap(out);
    return true;
}

std::string XmlCodec::s_doubles_to_bytes(const std::vector<double>& values)
{
    std::string out(values.size() * 8, '\0');
    for (size_t i = 0; i < values.size(); ++i) {
        std::uint64_t bits = 0;
        std::memcpy(&bits, &values[i], 8);
        for (int b = 0; b < 8; ++b)
            out[i * 8 + static_cast<size_t>(b)] = static_cast<char>((bits >> (8 * b)) & 255u);
    }
    return out;
}

// The division rounds down, so a trailing partial value would be dropped silently; s_read_vector
// tests the length before it calls this.
std::vector<double> XmlCodec::s_bytes_to_doubles(const std::vector<unsigned char>& bytes)
{
    std::vector<double> out(bytes.size() / 8);
    for (size_t i = 0; i < out.size(); ++i) {
        std::uint64_t bits = 0;
        for (int b = 0; b < 8; ++b)
            bits |= std::uint64_t(bytes[i * 8 + static_cast<size_t>(b)]) << (8 * b);
        std::memcpy(&out[i], &bits, 8);
    }
    return out;
}

int XmlCodec::encoder_of(const XmlNode& node)
{
    const char* name = node.inq_attribute("encoder");
    if (!name || strcasecmp(name, "base64") == 0)
        return 0;
    if (strcasecmp(name, "text") == 0)
        return 1;
    warn("XmlCodec -- unknown encoder \"" + std::string(name) + "\" in <" + node.inq_name() + ">\n");
    return -1;
}

void XmlCodec::s_write_vector(XmlNode& node, const std::vector<double>& values, bool as_text)
{
    // An empty vector is written as rows "0" with no values, and s_read_vector accepts that as an
    // empty vector.
    node.add_attribute("rows", std::to_string(values.size()));
    if (as_text) {
        node.add_attribute("encoder", "text");
        std::ostringstream text;
        text.imbue(std::locale::classic());
        // Seventeen significant digits are enough for a finite double to read back as the same
        // value. The classic locale keeps the decimal point and avoids digit grouping.
        text.precision(17);
        for (size_t i = 0; i < values.size(); ++i)
            text << (i ? " " : "") << values[i];
        node.set_text(text.str());
        return;
    }
    node.add_attribute("encoder", "base64");
    const std::string bytes = s_doubles_to_bytes(values);
    node.set_text(s_base64_encode(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()));
}

bool XmlCodec::s_read_vector(const XmlNode& node, std::vector<double>& values)
{
    // An absent element fails without a warning, unlike the malformed ones below, so callers can
    // probe for optional data.
    if (node.is_empty())
        return false;
    long long rows = 0;
    const char* rows_text = node.inq_attribute("rows");
    if (!rows_text || !s_parse_int(rows_text, rows) || rows < 0) {
        warn("XmlCodec::s_read_vector -- <" + node.inq_name() + "> has no valid \"rows\"\n");
        return false;
    }
    const int encoder = encoder_of(node);
    if (encoder < 0)
        return false;
    const std::string text = node.inq_text();
    std::vector<double> decoded;
    if (encoder == 0) {
        std::vector<unsigned char> bytes;
        // The byte count is divided by 8 rather than rows multiplied, because a huge "rows" could
        // overflow the product. rows is known not to be negative here, so the cast keeps its
        // value.
        if (!s_base64_decode(text, bytes) || bytes.size() % 8 != 0 ||
            static_cast<unsigned long long>(bytes.size() / 8) != static_cast<unsigned long long>(rows)) {
            warn("XmlCodec::s_read_vector -- <" + node.inq_name() + "> does not decode to " +
                 std::to_string(rows) + " values\n");
            return false;
        }
        decoded = s_bytes_to_doubles(bytes);
    } else {
        std::istringstream in(text);
        std::string token;
        while (in >> token) {
            double v = 0.0;
            // The whole token has to convert: "1.5x" fails the read instead of giving 1.5.
            if (!s_parse_double(token.c_str(), v)) {
                warn("XmlCodec::s_read_vector -- <" + node.inq_name() + "> holds \"" + token +
                     "\", not a number\n");
                return false;
            }
            decoded.push_back(v);
        }
        if (static_cast<unsigned long long>(decoded.size()) != static_cast<unsigned long long>(rows)) {
            warn("XmlCodec::s_read_vector -- <" + node.inq_name() + "> holds " + std::to_string(decoded.size()) +
                 " values, not " + std::to_string(rows) + "\n");
            return false;
        }
    }
    values.swap(decoded);
    return true;
}

// The block is encoded as it lies in memory, so numbers wider than a byte keep the host's byte
// order, unlike the doubles of s_write_vector.
void XmlCodec::s_write_bytes(XmlNode& node, const void* bytes, size_t length)
{
    node.add_attribute("encoder", "base64");
    node.set_text(s_base64_encode(static_cast<const unsigned char*>(bytes), length));
}

bool XmlCodec::s_read_bytes(const XmlNode& node, void* bytes, size_t length)
{
    if (node.is_empty())
        return false;
    const int encoder = encoder_of(node);
    std::vector<unsigned char> decoded;
    if (encoder == 0) {
        if (!s_base64_decode(node.inq_text(), decoded)) {
            warn("XmlCodec::s_read_bytes -- <" + node.inq_name() + "> is not valid base64\n");
            return false;
        }
    } else if (encoder == 1) {
        std::istringstream in(node.inq_text());
        std::string token;
        while (in >> token) {
            long long v = 0;
            if (!s_parse_int(token.c_str(), v) || v < 0 || v > 255) {
                warn("XmlCodec::s_read_bytes -- <" + node.inq_name() + "> holds \"" + token + "\", not a byte\n");
                return false;
            }
            decoded.push_back(static_cast<unsigned char>(v));
        }
    } else {
        // encoder_of has already warned about the unknown name.
        return false;
    }
    // The caller's buffer holds length bytes, so this exact match is what keeps the copy below
    // within it.
    if (decoded.size() != length) {
        warn("XmlCodec::s_read_bytes -- <" + node.inq_name() + "> holds " + std::to_string(decoded.size()) +
             " bytes, not " + std::to_string(length) + "\n");
        return false;
    }
    // For a length of zero the pointers may be null, which memcpy does not allow even when it
    // copies nothing.
    if (length > 0)
        std::memcpy(bytes, decoded.data(), length);
    return true;
}

bool XmlCodec::s_parse_int(const char* text, long long& value)
{
    if (!text)
        return false;
    // strtoll sets errno on overflow but does not clear it on success, so a stale ERANGE would
    // reject a good number. " 12 " gives 12, while "12x" and text without digits fail.
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(text, &end, 10);
    if (end == text || errno == ERANGE)
        return false;
    while (*end && std::isspace(static_cast<unsigned char>(*end)))
        ++end;
    if (*end)
        return false;
    value = v;
    return true;
}

bool XmlCodec::s_parse_double(const char* text, double& value)
{
    if (!text)
        return false;
    double v = 0.0;
    size_t used = 0;
    if (!s_parse_double_prefix(text, v, used))
        return false;
    // Only white space may follow the number; s_parse_double_prefix is the variant that tolerates
    // a tail and reports where it starts.
    for (const char* end = text + used; *end; ++end)
        if (!std::isspace(static_cast<unsigned char>(*end)))
            return false;
    value = v;
    return true;
}

bool XmlCodec::s_parse_double_prefix(const char* text, double& value, size_t& used)
{
    used = 0;
    if (!text)
        return false;
    // The C library's conversion in the "C" locale whatever the program's:
    // a model file reads the same under any language setting.
    static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    char* end = nullptr;
    // Should the "C" locale not be available, strtod is used, which follows the program's own
    // locale.
    const double v = c_locale ? strtod_l(text, &end, c_locale) : std::strtod(text, &end);
    if (end == text)
        return false;
    used = static_cast<size_t>(end - text);
    value = v;
    return true;
}

// s_read_vector does not call this, and strtod turns "nan" or "1e999" into values that are not
// finite, so a caller that needs finite numbers has to ask here.
bool XmlCodec::s_all_finite(const std::vector<double>& values)
{
    for (double v : values)
        if (!std::isfinite(v))
            return false;
    return true;
}

std::string XmlCodec::s_format_double(double value)
{
    // Six digits suit messages and settings, not exact storage: 1234567 comes out as 1.23457e+06.
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out << value;
    return out.str();
}

}  // namespace SkinHair
