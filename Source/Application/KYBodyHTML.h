// KYBodyHTML: the rich-text fragments of the canvas hints.
#pragma once

#include <QString>

class KYBodyHTML
{
public:
    // "<tag attributes>text</tag>"; no blank after the tag without
    // attributes.
    static QString wrap(const QString& text, const QString& tag, const QString& attributes);
    // White text in a font element, with size="N" when size is not 0.
    static QString white(const QString& text, int size);
    static QString bold(const QString& text);
};
