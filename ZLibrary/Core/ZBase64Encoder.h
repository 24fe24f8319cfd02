// ZBase64Encoder: Base64 text (standard alphabet, "=" padding), optionally
// broken into lines of 76 characters separated by "\r\n", and a variant
// safe for file names. There is no decoder.
#pragma once

#include "ZLibrary/Core/ZString.h"

#include <QString>

class ZData;

class ZBase64Encoder
{
public:
    // Empty input gives the null string.
    static ZString encode(ZData const& data, bool line_breaks);
    // The bytes of the string without its NUL.
    static ZString encode(ZString const& text, bool line_breaks);
    // The Latin-1 bytes of the text (characters above U+00FF become "?").
    static QString encode(QString const& text, bool line_breaks);

    // One line: "/" becomes "-", "+" and "=" stay.
    static ZString encode_filename(ZString const& text);
    static QString encode_filename(QString const& text);

    // The encoded length of n bytes.
    static int find_encoded_length(int n, bool line_breaks);

private:
    static ZString encode_bytes(const unsigned char* bytes, int n, bool line_breaks);
    static void make_filename_safe(ZString* s);
};
