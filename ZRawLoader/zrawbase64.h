// Base64 decoding of the converter's file-name arguments: the standard
// alphabet with "=" padding, as the convertor encodes the names, with any
// line breaks and other white space between the characters ignored.
#pragma once

#include <string>

namespace zrawloader {

// The decoded bytes of text in *out. False for a character outside the
// alphabet, a group cut short, data after the padding, spare bits that are
// not 0 in front of the padding, or a decoded zero byte (a name cannot
// hold one); *out is then empty. An empty or
// all-white-space text decodes to the empty name.
bool decode_base64(const std::string& text, std::string* out);

}  // namespace zrawloader
