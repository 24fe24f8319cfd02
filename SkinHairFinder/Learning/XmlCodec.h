// XmlCodec: the value encodings of model documents.
//
// A vector element carries "rows" (the number of values, decimal) and
// "encoder", its text holding the values: with "base64" as 8-byte
// little-endian IEEE-754 doubles in Base64 (RFC 4648 alphabet, "=" padding,
// a line feed after every 72 characters; white space inside the text is
// skipped on reading, and the decoded length must be exactly rows x 8);
// with "text" as decimal numbers separated by white space. Encoder names
// compare without regard to case; a missing "encoder" reads as base64.
// Writers always use base64 unless asked for text. A byte block is the same
// without "rows", its length given by the reader.
//
// Readers never size anything from "rows" before the text has been
// decoded: a false answer leaves the output untouched.
#pragma once

#include "SkinHairFinder/Learning/XmlNode.h"

#include <cstddef>
#include <string>
#include <vector>

namespace SkinHair {

class XmlCodec
{
public:
    static std::string s_base64_encode(const unsigned char* bytes, size_t length);
    // False for a character outside the alphabet, misplaced padding or a
    // length (white space left out) that is not a multiple of 4.
    static bool s_base64_decode(const std::string& text, std::vector<unsigned char>& bytes);

    static std::string s_doubles_to_bytes(const std::vector<double>& values);
    // bytes.size() must be a multiple of 8.
    static std::vector<double> s_bytes_to_doubles(const std::vector<unsigned char>& bytes);

    static void s_write_vector(XmlNode& node, const std::vector<double>& values, bool as_text = false);
    static bool s_read_vector(const XmlNode& node, std::vector<double>& values);
    static void s_write_bytes(XmlNode& node, const void* bytes, size_t length);
    static bool s_read_bytes(const XmlNode& node, void* bytes, size_t length);

    // Whole-text conversions: false unless the text (surrounding white space
    // allowed) is one number.
    static bool s_parse_int(const char* text, long long& value);
    static bool s_parse_double(const char* text, double& value);
    // The number that begins the text (leading white space skipped), used =
    // the characters it took; false when none begins it.
    static bool s_parse_double_prefix(const char* text, double& value, size_t& used);
    // Whether every value is a finite number (the readers refuse others).
    static bool s_all_finite(const std::vector<double>& values);
    // Default-formatted (six significant digits), as an ostream writes.
    static std::string s_format_double(double value);

private:
    // 0 base64, 1 text, -1 unknown (warned).
    static int encoder_of(const XmlNode& node);
};

}  // namespace SkinHair
