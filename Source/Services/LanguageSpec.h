// LanguageSpec: one interface language the program offers: its code (the
// suffix of its translation file and its path segment on the web site), its
// English name and its name in itself. The five process-wide languages
// EN, DE, ES, FR and IT live until the process ends.
#pragma once

#include <QObject>
#include <QString>

class LanguageSpec : public QObject
{
    Q_OBJECT

public:
    LanguageSpec(const QString& code, const QString& canonical_name, const QString& localised_name);

    LanguageSpec(const LanguageSpec&) = delete;
    LanguageSpec& operator=(const LanguageSpec&) = delete;

    // "en", "de", ...
    Q_INVOKABLE QString inq_code() const { return code; }
    // The language's English name: "German".
    Q_INVOKABLE QString inq_canonical_name() const { return canonical_name; }
    // The language's name in itself: "Deutsch".
    Q_INVOKABLE QString inq_localised_name() const { return localised_name; }

    static LanguageSpec* const EN;
    static LanguageSpec* const DE;
    static LanguageSpec* const ES;
    static LanguageSpec* const FR;
    static LanguageSpec* const IT;

private:
    ~LanguageSpec() override = default;

    const QString code;
    const QString canonical_name;
    const QString localised_name;
};
