#include "Source/Services/LanguageSpec.h"

#include <QQmlEngine>

LanguageSpec::LanguageSpec(const QString& c, const QString& canonical, const QString& localised)
    : QObject(nullptr), code(c), canonical_name(canonical), localised_name(localised)
{
    // Handed to QML by the language manager without a parent: without this
    // the engine would own and collect them.
    QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);
}

// Never deleted: QML and the language manager hold them by pointer for the
// life of the process.
LanguageSpec* const LanguageSpec::EN = new LanguageSpec("en", "English", "English");
LanguageSpec* const LanguageSpec::DE = new LanguageSpec("de", "German", QString::fromUtf8("Deutsch"));
LanguageSpec* const LanguageSpec::ES = new LanguageSpec("es", "Spanish", QString::fromUtf8("Español"));
LanguageSpec* const LanguageSpec::FR = new LanguageSpec("fr", "French", QString::fromUtf8("Français"));
LanguageSpec* const LanguageSpec::IT = new LanguageSpec("it", "Italian", QString::fromUtf8("Italiano"));
