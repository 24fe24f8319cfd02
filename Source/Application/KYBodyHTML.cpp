/*
 * Builds rich text by joining strings; the text goes in unescaped, so fragments nest:
 * white(bold("Hi"), 4) gives <font color="white" size="4"><b>Hi</b></font>.
 */
#include "Source/Application/KYBodyHTML.h"

QString KYBodyHTML::wrap(const QString& text, const QString& tag, const QString& attributes)
{
    QString out = "<" + tag;
    if (!attributes.isEmpty())
        out += " " + attributes;
    return out + ">" + text + "</" + tag + ">";
}

QString KYBodyHTML::white(const QString& text, int size)
{
    QString attributes = "color=\"white\"";
    if (size != 0)
        attributes += QString(" size=\"%1\"").arg(size);
    return wrap(text, "font", attributes);
}

QString KYBodyHTML::bold(const QString& text)
{
    return wrap(text, "b", "");
}
