// LanguageManager: the process-wide choice of the interface language (the
// QML context property "language_manager").
//
// The languages offered are those added with add_language, in that order;
// English alone while none was added. The active language is the one stored
// under "Language" in the settings store when it is offered, else English
// when offered, else the first one. Its translation is the file
// "<base name>_<code>.qm" in the translation folder (the application data
// folder unless set otherwise); English needs none, and a language whose
// file is missing or unreadable falls back to English.
//
// GUI thread.
#pragma once

#include <QObject>
#include <QString>
#include <QVector>

#include <memory>

class LanguageSpec;
class QCoreApplication;
class QTranslator;

class LanguageManager : public QObject
{
    Q_OBJECT

public:
    // Creates the process-wide manager on the first call (later calls
    // return it unchanged, whatever their name).
    static LanguageManager* initialise(const QString& base_name);
    // The manager, or null before initialise.
    static LanguageManager* instance();

    LanguageManager(const LanguageManager&) = delete;
    LanguageManager& operator=(const LanguageManager&) = delete;

    // Offers a language (once; null and repeats are ignored).
    void add_language(LanguageSpec* language);
    // Loads the active language's translation and installs it into app,
    // replacing the one installed before. False when the interface is
    // English afterwards (English chosen, or its file missing).
    bool install_translator(QCoreApplication* app);
    // The folder the translation files are read from.
    void set_translation_folder(const QString& folder);
    QString inq_translation_folder() const;

    Q_INVOKABLE QString inq_language_code() const;
    Q_INVOKABLE int inq_available_language_count() const;
    // Null outside 0..count-1.
    Q_INVOKABLE LanguageSpec* inq_available_language(int i) const;
    // The language's index among those offered, -1 when not offered.
    Q_INVOKABLE int inq_language_id(LanguageSpec* language) const;
    Q_INVOKABLE int inq_active_language_id() const;
    // Makes the offered language i active, stores its code and, once a
    // translator was installed, installs the new translation. True when the
    // active language changed.
    Q_INVOKABLE bool set_active_language_index(int i);
    Q_INVOKABLE int inq_explicitly_added_language_count() const;
    // name with "_<code>" before its extension for languages other than
    // English ("help.html" -> "help_de.html"); name itself for English.
    Q_INVOKABLE QString inq_localized_filename(const QString& name) const;
    // The same for a file path; with only_existing set, the path itself
    // unless the localized file exists.
    QString inq_localized_filename(const QString& path, bool only_existing) const;

    // scheme ("https" or "http") "://" host "/", then the current
    // language's code and "/" for languages other than English (English
    // when there is no manager). Empty for an empty host.
    static QString get_localized_base_url_string(const QString& host, bool https);

signals:
    void active_language_changed();

private:
    explicit LanguageManager(const QString& base_name);
    ~LanguageManager() override;

    LanguageSpec* active_language() const;
    QString translation_path(const QString& code) const;

    const QString base_name;
    QVector<LanguageSpec*> languages;
    int active = -1;
    bool translator_wanted = false;
    QCoreApplication* translated_app = nullptr;
    std::unique_ptr<QTranslator> translator;
    QString translation_folder;
};
