// ZMBString: the UTF-8 bytes of a wide string, in the form handed to
// byte-string interfaces (file names, standard output).
#pragma once

#include "ZLibrary/Core/ZString.h"

class ZUString;

class ZMBString : public ZString
{
public:
    // A null or empty w gives the empty byte string.
    explicit ZMBString(const ZUString& w);
};
