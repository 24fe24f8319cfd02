#include "ZLibrary/Core/ZStringQt.h"

#include <QVector>

ZStringQt::ZStringQt(const ZUString& w) : text(w) {}

ZStringQt::ZStringQt(const QString& q)
{
    convert(q, &text);
}

ZStringQt::ZStringQt(const char* s) : text(s) {}

ZStringQt::operator QString() const
{
    QString q;
    convert(text, &q);
    return q;
}

ZStringQt::operator ZUString() const
{
    return text;
}

void ZStringQt::convert(const QString& q, ZUString* out)
{
    static_assert(sizeof(wchar_t) == sizeof(uint), "wide characters must be 32-bit");
    // Surrogate pairs become one code, so there may be fewer codes than
    // UTF-16 units; a 0 character ends the text.
    QVector<uint> codes = q.toUcs4();
    codes.append(0u);
    *out = ZUString(reinterpret_cast<const wchar_t*>(codes.constData()));
}

void ZStringQt::convert(const ZUString& w, QString* out)
{
    if (w.strlen() == 0) {
        *out = QString();
        return;
    }
    *out = QString::fromUcs4(reinterpret_cast<const uint*>(static_cast<const wchar_t*>(w)), w.strlen());
}
