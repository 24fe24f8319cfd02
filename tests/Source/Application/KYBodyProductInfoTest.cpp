// Product, configuration and system information: the product code and the
// language code as translations state them, the width factors, the web
// addresses with and without a domain, the operating-system code, the
// About text and the clipboard.
#include "Source/Application/KYBodyAppConfig.h"
#include "Source/Application/KYBodyProductInfo.h"
#include "Source/Application/KYBodySystemInfo.h"
#include "Source/Services/LanguageManager.h"
#include "Source/Services/LanguageSpec.h"

#include "tests/HLXVisionLib/ExternalTools.h"
#include "tests/Source/Application/SettingsTestSupport.h"
#include "ZLibrary/Core/ZSysInfo.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMap>
#include <QMetaMethod>
#include <QSettings>
#include <QTranslator>
#include <QUrlQuery>

namespace {

// Translates the language code in the context "KYBodyAppConfig" and any
// texts given, nothing else.
class TableTranslator : public QTranslator
{
public:
    // The parameters hide the members of the same names: code(code) copies the argument into the
    // member, and std::move takes the argument's table, not the member's.
    TableTranslator(const QString& code, QMap<QString, QString> extra = {}) : code(code), extra(std::move(extra)) {}
    // A QTranslator that has loaded no file reports itself empty, and installTranslator returns
    // false for an empty one. The table here lives in memory, so the override has to say
    // otherwise.
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* source, const char*, int) const override
    {
        if (QByteArray(context) == "KYBodyAppConfig" && QByteArray(source) == "en")
            return code;
        // The context is not looked at here, so a listed text is translated wherever it is asked
        // for. A text missing from the table gives a null QString, which Qt takes as no
        // translation and falls back to the source text.
        return extra.value(QString::fromUtf8(source));
    }

private:
    QString code;
    QMap<QString, QString> extra;
};

// Installs a translator for its lifetime.
class Installed
{
public:
    // The translator is not owned. It has to be declared before its Installed object, so that the
    // reverse order of destruction takes it out of the application while it still exists.
    explicit Installed(QTranslator* t) : translator(t) { QCoreApplication::installTranslator(translator); }
    ~Installed() { QCoreApplication::removeTranslator(translator); }

private:
    QTranslator* translator;
};

// The text without its memory lines, whose free-memory figure changes from
// one call to the next.
QString without_memory(const QString& text)
{
    QStringList kept;
    int memory_lines = 0;
    // split keeps the empty piece after a final line feed, so join puts that line feed back:
    // "a\nMemory: 1\n" is split into "a", "Memory: 1" and "", and comes out as "a\n".
    for (const QString& line : text.split('\n')) {
        if (line.contains("Memory:"))
            ++memory_lines;
        else
            kept << line;
    }
    // The marker makes a comparison fail when just one of the two texts has lost its memory lines.
    return memory_lines > 0 ? kept.join('\n') : QString("(no memory lines)");
}

// The settings member is built before SetUp and destroyed after TearDown, so both reloads run with
// it in place. A reload drops the domain held so far and the next query reads it again, which is
// why a test can store WebsiteDomain after SetUp and still see it.
class ProductInfoTest : public ::testing::Test
{
protected:
    void SetUp() override { KYBodyProductInfo::reload_website_domain(); }
    void TearDown() override { KYBodyProductInfo::reload_website_domain(); }
    kytest::ScratchSettings scratch;
};

TEST_F(ProductInfoTest, UntranslatedProgramIsEnglish)
{
    // With no translator installed the source text "en" is itself the language code, and the
    // product code below carries it between "KD-L-" and the version.
    EXPECT_EQ(KYBodyAppConfig::inq_language_code(), "en");
    EXPECT_DOUBLE_EQ(KYBodyAppConfig::inq_language_width_factor(), 1.0);
    EXPECT_EQ(KYBodyProductInfo::inq_product_identifier_code(), "KD");
    EXPECT_EQ(KYBodyProductInfo::inq_product_code_prefix(), "KD-L-en");
    EXPECT_EQ(KYBodyProductInfo::inq_product_code(), "KD-L-en-3.5.1");
    EXPECT_EQ(KYBodyAppConfig::inq_product_code(), KYBodyProductInfo::inq_product_code());
    EXPECT_EQ(KYBodyProductInfo::inq_application_name(false), "Kelvary Body");
    EXPECT_EQ(KYBodyProductInfo::inq_application_name(true), "Kelvary Body");
}

TEST_F(ProductInfoTest, TranslationsGiveTheirCodeAndWidthFactor)
{
    struct Row
    {
        const char* code;
        double factor;
    };
    // "JA" shows that the width factor is looked up with regard to case: it gets 1.0 where "ja"
    // gets 0.7, yet goes into the product code unchanged.
    for (const Row& row : {Row{"ja", 0.7}, Row{"de", 1.25}, Row{"fr", 1.0}, Row{"it", 1.25}, Row{"ko", 0.7},
                           Row{"zh", 0.7}, Row{"es", 1.0}, Row{"JA", 1.0}}) {
        TableTranslator translator(row.code, {{"Kelvary Body", "KB translated"}});
        Installed installed(&translator);
        EXPECT_EQ(KYBodyAppConfig::inq_language_code(), row.code);
        EXPECT_DOUBLE_EQ(KYBodyAppConfig::inq_language_width_factor(), row.factor) << row.code;
        EXPECT_EQ(KYBodyProductInfo::inq_product_code(), QString("KD-L-%1-3.5.1").arg(row.code));
        EXPECT_EQ(KYBodyProductInfo::inq_application_name(true), "KB translated");
        EXPECT_EQ(KYBodyProductInfo::inq_application_name(false), "Kelvary Body");
    }
    // The last turn's Installed has removed its translator, so the source text counts again. A
    // language code kept from an earlier query would fail here.
    EXPECT_EQ(KYBodyAppConfig::inq_language_code(), "en");
}

TEST_F(ProductInfoTest, NoDomainGivesNoAddresses)
{
    EXPECT_EQ(KYBodyProductInfo::inq_website_domain(false), "");
    EXPECT_EQ(KYBodyProductInfo::inq_website_domain(true), "");
    EXPECT_EQ(KYBodyProductInfo::inq_website_base_url(), "");
    // Without a domain the path must not come back alone as a relative address.
    EXPECT_TRUE(KYBodyProductInfo::inq_website_url("support/").isEmpty());
    for (const QUrl& url : {KYBodyAppConfig::inq_website_url(), KYBodyAppConfig::inq_support_url(),
                            KYBodyAppConfig::inq_forum_url(), KYBodyAppConfig::inq_updates_url()})
        EXPECT_TRUE(url.isEmpty()) << url.toString().toStdString();
    KYBodySystemInfo info;
    EXPECT_EQ(info.inq_updates_url(), "");
    EXPECT_EQ(info.inq_support_url(), "");
    EXPECT_EQ(info.inq_forum_url(), "");
}

TEST_F(ProductInfoTest, AddressesOfADomain)
{
    QSettings().setValue("WebsiteDomain", "example.test");
    EXPECT_EQ(KYBodyProductInfo::inq_website_domain(false), "example.test");
    EXPECT_EQ(KYBodyProductInfo::inq_website_domain(true), "www.example.test");
    EXPECT_EQ(KYBodyProductInfo::inq_website_base_url(), "https://www.example.test/");
    KYBodySystemInfo info;
    EXPECT_EQ(info.inq_support_url(), "https://www.example.test/support/");
    EXPECT_EQ(info.inq_forum_url(), "https://www.example.test/forum/");

    const QUrl updates = KYBodyAppConfig::inq_updates_url();
    // The address is compared in pieces to leave out the query, whose second value depends on the
    // machine and is checked by decoding it.
    EXPECT_EQ(updates.scheme() + "://" + updates.host() + updates.path(), "https://www.example.test/updates/");
    const QUrlQuery query(updates);
    const auto items = query.queryItems();
    // Stops the test before items[0] and items[1] are read from a shorter list; the exact count
    // follows once the RAW loader version is known to be empty.
    ASSERT_GE(items.size(), 2);
    EXPECT_EQ(items[0].first, "p");
    EXPECT_EQ(items[0].second, "KD-L-en-3.5.1");
    EXPECT_EQ(items[1].first, "o");
    // The three outputs may be null when just the validity of the code is wanted.
    EXPECT_TRUE(KYBodyAppConfig::decode_os_code(items[1].second, nullptr, nullptr, nullptr));
    // No RAW converter in the test folder: no "r".
    EXPECT_EQ(KYBodyAppConfig::inq_raw_loader_version(), "");
    EXPECT_EQ(items.size(), 2);
    EXPECT_EQ(info.inq_updates_url(), updates.toString());
}

TEST_F(ProductInfoTest, DomainIsReadOnceButTheLanguagePathFollowsTheLanguage)
{
    QSettings().setValue("WebsiteDomain", "example.test");
    EXPECT_EQ(KYBodyProductInfo::inq_website_domain(false), "example.test");

    // A translation naming another site, installed later, is not seen.
    TableTranslator translator("de", {{"example.test", "beispiel.test"}});
    Installed installed(&translator);
    QSettings().setValue("WebsiteDomain", "other.test");
    EXPECT_EQ(KYBodyProductInfo::inq_website_domain(false), "example.test");

    // The language path does follow the language manager.
    LanguageManager* manager = LanguageManager::initialise("kelvarybody");
    manager->add_language(LanguageSpec::EN);
    manager->add_language(LanguageSpec::DE);
    // The addresses follow the manager's active language without being handed it, so the former
    // language is kept here and put back below.
    const int before = manager->inq_active_language_id();
    ASSERT_TRUE(manager->set_active_language_index(manager->inq_language_id(LanguageSpec::DE)));
    EXPECT_EQ(KYBodyProductInfo::inq_website_base_url(), "https://www.example.test/de/");
    EXPECT_EQ(KYBodyAppConfig::inq_forum_url().toString(), "https://www.example.test/de/forum/");
    manager->set_active_language_index(before);
    EXPECT_EQ(KYBodyProductInfo::inq_website_base_url(), "https://www.example.test/");

    // Read again, through the translation.
    QSettings().setValue("WebsiteDomain", "example.test");
    KYBodyProductInfo::reload_website_domain();
    EXPECT_EQ(KYBodyProductInfo::inq_website_domain(true), "www.beispiel.test");
}

TEST(KYBodyAppConfigTest, OperatingSystemCodeRoundTripsAndRejectsForgeries)
{
    struct Row
    {
        int major, minor;
        bool is_64_bit;
    };
    // The rows take both version numbers to 0 and 255, the ends of one byte. For 255.255, 64-bit,
    // the value is above the largest signed 32-bit number; for 0.0, 32-bit, only the check byte is
    // left.
    for (const Row& row : {Row{6, 1, true}, Row{5, 15, false}, Row{0, 0, false}, Row{255, 255, true}}) {
        const QString code = KYBodyAppConfig::encode_os_code(row.major, row.minor, row.is_64_bit);
        EXPECT_EQ(code, code.toLower());
        int major = -1, minor = -1;
        // The outputs start with values the row does not hold, so a decoder that returned true
        // without filling them would fail.
        bool is_64_bit = !row.is_64_bit;
        ASSERT_TRUE(KYBodyAppConfig::decode_os_code(code, &major, &minor, &is_64_bit)) << code.toStdString();
        EXPECT_EQ(major, row.major);
        EXPECT_EQ(minor, row.minor);
        EXPECT_EQ(is_64_bit, row.is_64_bit);
        // Any other last digit breaks the check byte.
        QString forged = code;
        // For 6.1, 64-bit, the code 1nyz2m becomes 1nyz20. The value falls by 22, from 0x0601010E
        // to 0x060100F8, so the change also reaches the byte above the check byte, and the decoder
        // has to refuse that too.
        forged[forged.size() - 1] = forged.back() == QChar('0') ? QChar('1') : QChar('0');
        EXPECT_FALSE(KYBodyAppConfig::decode_os_code(forged, nullptr, nullptr, nullptr)) << forged.toStdString();
    }
    // Base 36 by hand: 6.1, 64-bit is 0x06010100 plus its check byte.
    const unsigned check = ((6u * 7u + 1u * 13u + 29u) ^ 0x5Au) & 0xFFu;
    // 42 + 13 + 29 is 84, or 0x54, and XOR with 0x5A gives 0x0E. The low byte of 0x06010100 is
    // zero, so the OR puts the check there: 0x0601010E, written 1nyz2m.
    EXPECT_EQ(KYBodyAppConfig::encode_os_code(6, 1, true), QString::number(0x06010100u | check, 36));
    // The empty text has no digits, ten times "z" exceeds 32 bits, "!" is no base 36 digit, and
    // "1" is a readable number with the wrong check byte.
    for (const char* bad : {"", "zzzzzzzzzz", "hello!", "1"})
        EXPECT_FALSE(KYBodyAppConfig::decode_os_code(bad, nullptr, nullptr, nullptr)) << bad;

    // The running kernel, as uname reports it.
    const visiontest::ProcessResult uname = visiontest::run_process("uname", {"-r"});
    if (uname.code == 0) {
        int major = -1, minor = -1;
        bool is_64_bit = false;
        ASSERT_TRUE(KYBodyAppConfig::decode_os_code(KYBodyAppConfig::inq_os_code(), &major, &minor, &is_64_bit));
        // A release such as "6.1.0-13" splits into "6", "1" and "0-13"; only the first two pieces
        // are converted, so a suffix further on does no harm.
        const QStringList parts = QString::fromStdString(uname.out).trimmed().split('.');
        ASSERT_GE(parts.size(), 2);
        EXPECT_EQ(major, parts[0].toInt());
        EXPECT_EQ(minor, parts[1].toInt());
        const visiontest::ProcessResult arch = visiontest::run_process("uname", {"-m"});
        if (arch.code == 0) {
            EXPECT_EQ(is_64_bit, QString::fromStdString(arch.out).contains("64"));
        }
    }
}

TEST_F(ProductInfoTest, SystemInformationLines)
{
    const QString machine = "OS: test\nHost: box\n";
    const QString expected_tail = QString("Platform: Linux\n") + machine + "Qt: " + QT_VERSION_STR + "/" + qVersion() + "\n";
    // Here the version follows "-v", unlike in inq_product_code. An empty RAW converter version
    // also drops the " / ZRaw-v" part.
    EXPECT_EQ(KYBodySystemInfo::compose_system_info("", machine),
              "Application: Kelvary Body (64-bit)\nVersion: 3.5.1.0\nProduct code: KD-L-en-v3.5.1\n" + expected_tail);
    EXPECT_EQ(KYBodySystemInfo::compose_system_info("2.4", machine),
              "Application: Kelvary Body (64-bit)\nVersion: 3.5.1.0\nProduct code: KD-L-en-v3.5.1 / ZRaw-v2.4\n" +
                  expected_tail);
    {
        TableTranslator translator("de", {{"Kelvary Body", "KB translated"}});
        Installed installed(&translator);
        // The application name stays untranslated in this text, while the language code in the
        // product code does follow the translator.
        EXPECT_TRUE(KYBodySystemInfo::compose_system_info("", machine)
                        .startsWith("Application: Kelvary Body (64-bit)\nVersion: 3.5.1.0\nProduct code: KD-L-de-v3.5.1\n"));
    }

    // The real text carries the machine's description as the core library
    // gives it, and every line ends in a line feed.
    KYBodySystemInfo info;
    const QString text = info.inq_system_info();
    ZSysInfo sys;
    const QString description = QString::fromWCharArray(sys.inq_all_sys_info());
    // The description was fetched by a separate call, so both sides lose their memory lines before
    // one is looked for in the other.
    EXPECT_EQ(without_memory(text).contains(without_memory(description)), true) << text.toStdString();
    EXPECT_TRUE(text.endsWith("\n"));
    const QStringList lines = text.split('\n');
    EXPECT_EQ(lines.last(), "");
    EXPECT_TRUE(lines[2].endsWith("-v3.5.1")) << "no RAW converter: nothing after the short version";
    EXPECT_EQ(lines[3], "Platform: Linux");
    // The final line feed leaves an empty last piece, so the Qt line is the last but one.
    EXPECT_EQ(lines[lines.size() - 2], QString("Qt: %1/%2").arg(QT_VERSION_STR, qVersion()));
}

TEST_F(ProductInfoTest, CopyThenPasteGivesExactlyTheText)
{
    KYBodySystemInfo info;
    QClipboard* clipboard = QGuiApplication::clipboard();
    ASSERT_NE(clipboard, nullptr);
    // Other text goes in first, so a copy that did nothing would be noticed.
    clipboard->setText("something else");
    info.copy_to_clipboard();
    const QString pasted = clipboard->text();
    // The free-memory figure may move between two calls; all else is equal.
    EXPECT_EQ(without_memory(pasted), without_memory(info.inq_system_info()));
    EXPECT_TRUE(pasted.startsWith("Application: Kelvary Body (64-bit)\n"));

    // As QML calls it.
    clipboard->setText("something else");
    // invokeMethod finds the method by name in the meta-object and returns false when it is not
    // listed there.
    ASSERT_TRUE(QMetaObject::invokeMethod(&info, "copy_to_clipboard"));
    EXPECT_EQ(without_memory(clipboard->text()), without_memory(info.inq_system_info()));

    // The clipboard keeps the text exactly: line feeds, tabs, non-Latin text.
    const QString exact = QString::fromUtf8("Line one\n\tTabbed: \xc3\xa9\xe6\x97\xa5\n\nend\n");
    KYBodySystemInfo::copy_text_to_clipboard(exact);
    EXPECT_EQ(clipboard->text(), exact);
}

TEST_F(ProductInfoTest, QmlSeesTheMethodsInOrder)
{
    KYBodySystemInfo info;
    const QMetaObject* meta = info.metaObject();
    QStringList names;
    // Starting at methodOffset passes over what QObject itself brings. The list must match in
    // full, so an added, renamed or reordered method fails the test.
    for (int i = meta->methodOffset(); i < meta->methodCount(); ++i)
        names << meta->method(i).name();
    EXPECT_EQ(names, QStringList({"inq_system_info", "inq_updates_url", "inq_support_url", "inq_forum_url",
                                  "copy_to_clipboard"}));
}

}  // namespace
