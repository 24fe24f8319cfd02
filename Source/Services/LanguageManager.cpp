#include "Source/Services/LanguageManager.h"

#include "HLXVisionLib/Base/VWarn.h"
#include "Source/Services/LanguageSpec.h"
#include "ZLibrary/Core/ZDataPath.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QTranslator>

namespace {

const char* const k_language_key = "Language";

LanguageManager*& global_manager()
{
    static LanguageManager* manager = nullptr;
    return manager;
}

}  // namespace

LanguageManager* LanguageManager::initialise(const QString& base_name)
{
    LanguageManager*& manager = global_manager();
    if (!manager)
        manager = new LanguageManager(base_name);
    return manager;
}

LanguageManager* LanguageManager::instance()
{
    return global_manager();
}

LanguageManager::LanguageManager(const QString& name) : QObject(nullptr), base_name(name)
{
    // QML reads the languages through inq_available_language.
    qRegisterMetaType<LanguageSpec*>("LanguageSpec*");
    const QString data = QString::fromWCharArray(ZDataPath::inq_app_folder_path().inq_path());
    translation_folder = data.isEmpty() ? QCoreApplication::applicationDirPath() : data;
}

LanguageManager::~LanguageManager() = default;

void LanguageManager::add_language(LanguageSpec* language)
{
    if (!language || languages.contains(language))
        return;
    const QString previous = inq_language_code();
    languages.push_back(language);
    const QString stored = QSettings().value(k_language_key).toString();
    // The stored choice, once it is offered; else English, else the first.
    int chosen = -1;
    for (int i = 0; i < languages.size() && chosen < 0; ++i)
        if (languages[i]->inq_code() == stored)
            chosen = i;
    for (int i = 0; i < languages.size() && chosen < 0; ++i)
        if (languages[i] == LanguageSpec::EN)
            chosen = i;
    active = chosen < 0 ? 0 : chosen;
    if (previous != inq_language_code() && translator_wanted)
        install_translator(translated_app);
}

LanguageSpec* LanguageManager::active_language() const
{
    if (active >= 0 && active < languages.size())
        return languages[active];
    return LanguageSpec::EN;
}

QString LanguageManager::inq_language_code() const
{
    return active_language()->inq_code();
}

int LanguageManager::inq_available_language_count() const
{
    return languages.isEmpty() ? 1 : languages.size();
}

LanguageSpec* LanguageManager::inq_available_language(int i) const
{
    if (languages.isEmpty())
        return i == 0 ? LanguageSpec::EN : nullptr;
    return i >= 0 && i < languages.size() ? languages[i] : nullptr;
}

int LanguageManager::inq_language_id(LanguageSpec* language) const
{
    if (languages.isEmpty())
        return language == LanguageSpec::EN ? 0 : -1;
    return languages.indexOf(language);
}

int LanguageManager::inq_active_language_id() const
{
    return languages.isEmpty() ? 0 : active;
}

bool LanguageManager::set_active_language_index(int i)
{
    if (i < 0 || i >= languages.size() || i == active)
        return false;
    active = i;
    QSettings().setValue(k_language_key, languages[i]->inq_code());
    if (translator_wanted)
        install_translator(translated_app);
    emit active_language_changed();
    return true;
}

int LanguageManager::inq_explicitly_added_language_count() const
{
    return languages.size();
}

QString LanguageManager::inq_localized_filename(const QString& name) const
{
    const QString code = inq_language_code();
    if (code == QLatin1String("en"))
        return name;
    const int slash = name.lastIndexOf('/');
    const int dot = name.lastIndexOf('.');
    if (dot <= slash + 1)
        return name + '_' + code;
    return name.left(dot) + '_' + code + name.mid(dot);
}

QString LanguageManager::inq_localized_filename(const QString& path, bool only_existing) const
{
    const QString localized = inq_localized_filename(path);
    if (!only_existing || localized == path)
        return localized;
    return QFileInfo::exists(localized) ? localized : path;
}

void LanguageManager::set_translation_folder(const QString& folder)
{
    translation_folder = folder;
}

QString LanguageManager::inq_translation_folder() const
{
    return translation_folder;
}

QString LanguageManager::translation_path(const QString& code) const
{
    return QDir(translation_folder).filePath(QStringLiteral("%1_%2.qm").arg(base_name, code));
}

bool LanguageManager::install_translator(QCoreApplication* app)
{
    translator_wanted = true;
    translated_app = app;
    if (translator) {
        QCoreApplication::removeTranslator(translator.get());
        translator.reset();
    }
    const QString code = inq_language_code();
    if (code == QLatin1String("en") || !app)
        return false;
    const QString path = translation_path(code);
    auto loaded = std::make_unique<QTranslator>();
    if (!QFileInfo(path).isFile() || !loaded->load(path)) {
        VWarn("LanguageManager::install_translator -- no usable translation %s, the interface stays English\n",
              path.toUtf8().constData());
        return false;
    }
    translator = std::move(loaded);
    QCoreApplication::installTranslator(translator.get());
    return true;
}

QString LanguageManager::get_localized_base_url_string(const QString& host, bool https)
{
    if (host.isEmpty())
        return QString();
    const LanguageManager* manager = instance();
    const QString code = manager ? manager->inq_language_code() : QStringLiteral("en");
    QString url = QStringLiteral("%1://%2/").arg(https ? "https" : "http", host);
    if (code != QLatin1String("en"))
        url += code + '/';
    return url;
}
