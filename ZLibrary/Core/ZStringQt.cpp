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
    // Code by code rather than through QString::fromUcs4, whose decoder
    // takes a leading U+FEFF for a byte order mark and drops it (and a
    // leading 0xFFFE0000 for a swapped one, turning the rest): text that
    // starts with either would not come back as it went. Codes beyond
    // Unicode become the replacement character.
    const int n = w.strlen();
    const wchar_t* codes = w;
    QString q;
    q.reserve(n);
    for (int i = 0; i < n; ++i) {
        const uint code = static_cast<uint>(codes[i]);
        if (code > 0x10FFFFu) {
            q.append(QChar(QChar::ReplacementCharacter));
        } else if (QChar::requiresSurrogates(code)) {
            q.append(QChar(QChar::highSurrogate(code)));
            q.append(QChar(QChar::lowSurrogate(code)));
        } else {
            q.append(QChar(static_cast<ushort>(code)));
        }
    }
    *out = q;
}
