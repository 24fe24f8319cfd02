// The language manager: the languages offered and the active one, the
// localized names and addresses, and translations loaded from real .qm
// files (made by lrelease at test time), with English whenever the file is
// missing or unusable.
#include "Source/Application/KYBodyAppConfig.h"
#include "Source/Services/LanguageManager.h"
#include "Source/Services/LanguageSpec.h"

#include "tests/HLXVisionLib/ExternalTools.h"
#include "tests/Source/Application/SettingsTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QJSValue>
#include <QPointer>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlExpression>
#include <QSettings>

namespace {

class LanguageManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        manager = LanguageManager::initialise("kelvarybody");
        for (LanguageSpec* spec : {LanguageSpec::EN, LanguageSpec::DE, LanguageSpec::ES, LanguageSpec::FR,
                                   LanguageSpec::IT})
            manager->add_language(spec);
        old_folder = manager->inq_translation_folder();
        manager->set_active_language_index(manager->inq_language_id(LanguageSpec::EN));
    }
    void TearDown() override
    {
        manager->set_active_language_index(manager->inq_language_id(LanguageSpec::EN));
        manager->install_translator(nullptr);
        manager->set_translation_folder(old_folder);
    }

    // kelvarybody_<code>.qm in the scratch folder, translating the language
    // code to code; false when lrelease is missing.
    bool make_translation(const QString& code)
    {
        const QString lrelease = visiontest::find_tool("lrelease");
        if (lrelease.isEmpty())
            return false;
        const QString ts = QString::fromStdString(folder.file("kelvarybody_" + code.toStdString() + ".ts"));
        QFile f(ts);
        if (!f.open(QIODevice::WriteOnly))
            return false;
        f.write(QString("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE TS>\n"
                        "<TS version=\"2.1\" language=\"%1\"><context><name>KYBodyAppConfig</name>"
                        "<message><source>en</source><translation>%1</translation></message>"
                        "</context></TS>\n")
                    .arg(code)
                    .toUtf8());
        f.close();
        QString qm = ts;
        qm.replace(".ts", ".qm");
        const visiontest::ProcessResult r = visiontest::run_process(lrelease, {ts, "-qm", qm});
        return r.code == 0 && QFile::exists(qm);
    }

    kytest::ScratchSettings scratch;
    kytest::ScratchDir folder;
    LanguageManager* manager = nullptr;
    QString old_folder;
};

TEST_F(LanguageManagerTest, OffersTheAddedLanguagesOnceInOrder)
{
    EXPECT_EQ(LanguageManager::instance(), manager);
    EXPECT_EQ(LanguageManager::initialise("other"), manager);
    manager->add_language(LanguageSpec::DE);
    manager->add_language(nullptr);
    ASSERT_EQ(manager->inq_available_language_count(), 5);
    EXPECT_EQ(manager->inq_explicitly_added_language_count(), 5);
    const char* codes[] = {"en", "de", "es", "fr", "it"};
    const char* canonical[] = {"English", "German", "Spanish", "French", "Italian"};
    const char* localised[] = {"English", "Deutsch", "Español", "Français", "Italiano"};
    for (int i = 0; i < 5; ++i) {
        LanguageSpec* spec = manager->inq_available_language(i);
        ASSERT_NE(spec, nullptr);
        EXPECT_EQ(spec->inq_code(), codes[i]);
        EXPECT_EQ(spec->inq_canonical_name(), canonical[i]);
        EXPECT_EQ(spec->inq_localised_name(), QString::fromUtf8(localised[i]));
        EXPECT_EQ(manager->inq_language_id(spec), i);
    }
    EXPECT_EQ(manager->inq_available_language(-1), nullptr);
    EXPECT_EQ(manager->inq_available_language(5), nullptr);
    EXPECT_EQ(manager->inq_language_id(nullptr), -1);
}

TEST_F(LanguageManagerTest, QmlReadsTheLanguagesAndNeverCollectsThem)
{
    QPointer<LanguageSpec> german = LanguageSpec::DE;
    {
        QQmlEngine engine;
        engine.rootContext()->setContextProperty("language_manager", manager);
        QQmlExpression expression(engine.rootContext(), nullptr,
                                  "language_manager.inq_available_language(1).inq_localised_name() + '/' + "
                                  "language_manager.inq_language_code() + '/' + "
                                  "language_manager.inq_available_language_count()");
        EXPECT_EQ(expression.evaluate().toString(), "Deutsch/en/5");
        EXPECT_FALSE(expression.hasError()) << expression.error().toString().toStdString();
        engine.collectGarbage();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(german.isNull());
    EXPECT_EQ(german->inq_code(), "de");
}

TEST_F(LanguageManagerTest, ChoosingALanguageIsStoredAndReported)
{
    EXPECT_EQ(manager->inq_language_code(), "en");
    int changes = 0;
    QObject::connect(manager, &LanguageManager::active_language_changed, [&changes] { ++changes; });
    const int de = manager->inq_language_id(LanguageSpec::DE);
    EXPECT_TRUE(manager->set_active_language_index(de));
    EXPECT_FALSE(manager->set_active_language_index(de));
    EXPECT_FALSE(manager->set_active_language_index(-1));
    EXPECT_FALSE(manager->set_active_language_index(5));
    EXPECT_EQ(manager->inq_active_language_id(), de);
    EXPECT_EQ(manager->inq_language_code(), "de");
    EXPECT_EQ(QSettings().value("Language").toString(), "de");
    EXPECT_EQ(changes, 1);
    QObject::disconnect(manager, &LanguageManager::active_language_changed, nullptr, nullptr);
}

TEST_F(LanguageManagerTest, LocalizedFileNamesAndAddresses)
{
    EXPECT_EQ(manager->inq_localized_filename("help.html"), "help.html");
    EXPECT_EQ(LanguageManager::get_localized_base_url_string("www.example.test", true), "https://www.example.test/");
    EXPECT_EQ(LanguageManager::get_localized_base_url_string("www.example.test", false), "http://www.example.test/");
    EXPECT_EQ(LanguageManager::get_localized_base_url_string("", true), "");

    manager->set_active_language_index(manager->inq_language_id(LanguageSpec::FR));
    struct Row
    {
        const char* name;
        const char* localized;
    };
    for (const Row& row : {Row{"help.html", "help_fr.html"}, Row{"a/b.c/readme", "a/b.c/readme_fr"},
                           Row{"archive.tar.gz", "archive.tar_fr.gz"}, Row{".hidden", ".hidden_fr"},
                           Row{"", "_fr"}})
        EXPECT_EQ(manager->inq_localized_filename(row.name), row.localized) << row.name;
    EXPECT_EQ(LanguageManager::get_localized_base_url_string("www.example.test", true),
              "https://www.example.test/fr/");
}

TEST_F(LanguageManagerTest, TranslationFilesFromTheFolderElseEnglish)
{
    KYTEST_REQUIRE(make_translation("de"), "lrelease not available");
    manager->set_translation_folder(QString::fromStdString(folder.path()));
    QFile garbage(QString::fromStdString(folder.file("kelvarybody_it.qm")));
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    garbage.write("this is not a translation file");
    garbage.close();

    struct Row
    {
        LanguageSpec* language;
        bool installed;
        const char* interface_code;
        double factor;
    };
    // German has its file; French none; Italian an unusable one; English
    // needs none.
    const Row rows[] = {{LanguageSpec::DE, true, "de", 1.25},
                        {LanguageSpec::FR, false, "en", 1.0},
                        {LanguageSpec::IT, false, "en", 1.0},
                        {LanguageSpec::DE, true, "de", 1.25},
                        {LanguageSpec::EN, false, "en", 1.0}};
    for (const Row& row : rows) {
        manager->set_active_language_index(manager->inq_language_id(row.language));
        EXPECT_EQ(manager->install_translator(QCoreApplication::instance()), row.installed)
            << row.language->inq_code().toStdString();
        EXPECT_EQ(KYBodyAppConfig::inq_language_code(), row.interface_code);
        EXPECT_DOUBLE_EQ(KYBodyAppConfig::inq_language_width_factor(), row.factor);
    }

    // Once installed, a change of language follows without another call.
    manager->set_active_language_index(manager->inq_language_id(LanguageSpec::DE));
    EXPECT_EQ(KYBodyAppConfig::inq_language_code(), "de");
    manager->set_active_language_index(manager->inq_language_id(LanguageSpec::EN));
    EXPECT_EQ(KYBodyAppConfig::inq_language_code(), "en");
}

}  // namespace

TEST_F(LanguageManagerTest, LocalizedFilePathsThatExist)
{
    const QString plain = QString::fromStdString(folder.file("instructions.svg"));
    const QString german = QString::fromStdString(folder.file("instructions_de.svg"));
    // English: the path itself, with or without the check.
    EXPECT_EQ(manager->inq_localized_filename(plain, true), plain);
    EXPECT_EQ(manager->inq_localized_filename(plain, false), plain);
    manager->set_active_language_index(manager->inq_language_id(LanguageSpec::DE));
    // No German file: the path itself when only existing files count.
    EXPECT_EQ(manager->inq_localized_filename(plain, true), plain);
    EXPECT_EQ(manager->inq_localized_filename(plain, false), german);
    QFile f(german);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    EXPECT_EQ(manager->inq_localized_filename(plain, true), german);
    EXPECT_EQ(manager->inq_localized_filename(QString(), true), QString());
}
