#include "zrawbase64.h"

namespace zrawloader {

namespace {

// The six-bit value of an alphabet character, -1 for anything else.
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

bool is_space(unsigned char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

}  // namespace

bool decode_base64(const std::string& text, std::string* out)
{
    out->clear();
    std::string bytes;
    bytes.reserve(text.size() / 4 * 3 + 3);
    unsigned group = 0;   // bits of the group being read
    int in_group = 0;     // characters of the group read so far
    int padding = 0;      // "=" characters seen
    for (unsigned char c : text) {
        if (is_space(c))
            continue;
        if (c == '=') {
            // Padding fills the last one or two places of a group.
            if (in_group < 2 || in_group + padding >= 4)
                return false;
            ++padding;
            if (in_group + padding == 4) {
                // The spare bits must be 0, so each name has one encoding.
                if (in_group == 2) {   // 12 bits: one byte and 4 spare bits
                    if (group & 0xf)
                        return false;
                    bytes.push_back(static_cast<char>((group >> 4) & 0xff));
                } else {               // 18 bits: two bytes and 2 spare bits
                    if (group & 0x3)
                        return false;
                    bytes.push_back(static_cast<char>((group >> 10) & 0xff));
                    bytes.push_back(static_cast<char>((group >> 2) & 0xff));
                }
                in_group = 4;   // the group is closed; nothing may follow
            }
            continue;
        }
        if (padding > 0)
            return false;
        const int v = sextet(c);
        if (v < 0)
            return false;
        group = (group << 6) | static_cast<unsigned>(v);
        if (++in_group == 4) {
            bytes.push_back(static_cast<char>((group >> 16) & 0xff));
            bytes.push_back(static_cast<char>((group >> 8) & 0xff));
            bytes.push_back(static_cast<char>(group & 0xff));
            group = 0;
            in_group = 0;
        }
    }
    if (padding > 0 ? in_group != 4 : in_group != 0)
        return false;
    if (bytes.find('\0') != std::string::npos)
        return false;
    *out = bytes;
    return true;
}

}  // namespace zrawloader
