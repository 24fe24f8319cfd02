#include "ZLibrary/Core/ZMBString.h"

#include "ZLibrary/Core/ZStringQt.h"

#include <QByteArray>

ZMBString::ZMBString(const ZUString& w)
{
    const QString q = ZStringQt(w);
    const QByteArray utf8 = q.toUtf8();
    // Up to the first NUL, as for any byte string.
    *static_cast<ZString*>(this) = ZString(utf8.constData());
}
