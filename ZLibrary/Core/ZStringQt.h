// ZStringQt: the bridge between ZUString and Qt's QString.
#pragma once

#include "ZLibrary/Core/ZUString.h"

#include <QString>

class ZStringQt
{
public:
    ZStringQt(const ZUString& w);
    ZStringQt(const QString& q);
    // Latin-1; a null s gives the empty text.
    ZStringQt(const char* s);

    operator QString() const;
    operator ZUString() const;

    // *out becomes the code points of q (a 0 character ends the text).
    static void convert(const QString& q, ZUString* out);
    // *out becomes the QString of w (up to its first 0 code).
    static void convert(const ZUString& w, QString* out);

private:
    ZUString text;
};
