// The program's A/B-test configuration: the handle, the product code
// (prefix, version, the interface language as the language manager has it
// now), and the upload the manager sends with it to a loopback server.
#include "Source/Application/KYBodyABZConfiguration.h"

#include "Source/Services/ABZManager.h"
#include "Source/Services/LanguageManager.h"
#include "Source/Services/LanguageSpec.h"
#include "tests/Source/Application/SettingsTestSupport.h"
#include "tests/Source/Services/ServiceStub.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

namespace {

class KYBodyABZConfigurationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        languages = LanguageManager::initialise("kelvarybody");
        for (LanguageSpec* spec : {LanguageSpec::EN, LanguageSpec::DE, LanguageSpec::ES, LanguageSpec::FR,
                                   LanguageSpec::IT})
            languages->add_language(spec);
        languages->set_active_language_index(languages->inq_language_id(LanguageSpec::EN));
    }
    void TearDown() override { languages->set_active_language_index(languages->inq_language_id(LanguageSpec::EN)); }

    kytest::ScratchSettings scratch;
    LanguageManager* languages = nullptr;
    KYBodyABZConfiguration configuration;
};

}  // namespace

// The language is read at each call: switching the interface to German
// gives "de" in the next code, while prefix and version stay.
TEST_F(KYBodyABZConfigurationTest, HandleAndProductCodeFollowTheInterfaceLanguage)
{
    EXPECT_EQ(configuration.inq_application_handle(), "kelvarybody");
    const ProductCode english = configuration.inq_product_code();
    EXPECT_EQ(english.prefix, "KD-L-en");
    EXPECT_EQ(english.version, "3.5");
    EXPECT_EQ(english.language, "en");
    ASSERT_TRUE(languages->set_active_language_index(languages->inq_language_id(LanguageSpec::DE)));
    const ProductCode german = configuration.inq_product_code();
    EXPECT_EQ(german.language, "de");
    EXPECT_EQ(german.version, "3.5");
    EXPECT_TRUE(german.prefix.startsWith("KD-L-")) << german.prefix.toStdString();
}

// What the manager uploads for this configuration: every field of the code
// as a form part of the POST the loopback server receives.
TEST_F(KYBodyABZConfigurationTest, TheUploadCarriesTheProgramsCode)
{
    servicetest::StubServer stub;
    KYTEST_REQUIRE(stub.start("ok"), "python3 http.server not available");
    const ProductCode code = configuration.inq_product_code();
    {
        ABZManager manager(&configuration);
        manager.set_host(stub.host());
        bool finished = false;
        QObject::connect(&manager, &ABZManager::upload_finished, [&](bool) { finished = true; });
        ASSERT_TRUE(manager.upload());
        ASSERT_TRUE(servicetest::spin_until([&] { return finished; }, 10000));
    }
    const QStringList requests = stub.wait_for(1, 5000);
    ASSERT_EQ(requests.size(), 1);
    const QByteArray body = servicetest::StubServer::unescape(requests[0].section(' ', 2));
    for (const QString& part : {QStringLiteral("kelvarybody"), code.prefix, code.version, code.language})
        EXPECT_TRUE(body.contains("\r\n\r\n" + part.toUtf8() + "\r\n")) << part.toStdString();
    for (const char* name : {"application", "product", "version", "language"})
        EXPECT_TRUE(body.contains(QByteArray("name=\"") + name + "\"")) << name;
}
