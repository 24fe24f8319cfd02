// The A/B-test manager: defaults while off, the once-per-installation
// upload against a loopback server, nothing sent without a host.
#include "Source/Services/ABZ.h"
#include "Source/Services/ABZConfiguration.h"
#include "Source/Services/ABZManager.h"
#include "tests/Source/Application/SettingsTestSupport.h"
#include "tests/Source/Services/ServiceStub.h"
#include "tests/TestSupport.h"

#include <QRegularExpression>
#include <QSettings>
#include <gtest/gtest.h>

namespace {

class FixedConfiguration : public ABZConfiguration
{
public:
    QString inq_application_handle() const override { return QStringLiteral("kelvarybody"); }
    ProductCode inq_product_code() override { return {QStringLiteral("KB"), QStringLiteral("3.5"), QStringLiteral("de")}; }
};

class ABZTest : public ::testing::Test
{
protected:
    kytest::ScratchSettings scratch;
    FixedConfiguration configuration;
};

}  // namespace

TEST_F(ABZTest, InitialiseMakesOneManagerForTheProcess)
{
    ABZ::shutdown();
    EXPECT_EQ(ABZ::instance(), nullptr);
    FixedConfiguration other;
    ABZManager* first = ABZ::initialise(&configuration);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(ABZ::initialise(&other), first);
    EXPECT_EQ(ABZ::instance(), first);
    ABZ::shutdown();
    EXPECT_EQ(ABZ::instance(), nullptr);
}

TEST_F(ABZTest, SwitchedOffEveryTestGivesItsDefault)
{
    QSettings().setValue("ABZChoice/home_page_layout", 2);
    ABZManager manager(&configuration);
    EXPECT_EQ(manager.inq_choice("home_page_layout", 0), 2);
    EXPECT_EQ(manager.inq_choice("unknown_test", 1), 1);
    manager.set_enabled(false);
    EXPECT_EQ(manager.inq_choice("home_page_layout", 0), 0);
    EXPECT_EQ(manager.inq_choice("unknown_test", 1), 1);
}

TEST_F(ABZTest, WithoutAHostUploadSendsAndStoresNothing)
{
    ABZManager manager(&configuration);
    EXPECT_FALSE(manager.upload());
    manager.set_host("not a host/with a path");
    EXPECT_FALSE(manager.upload());
    servicetest::spin(50);
    EXPECT_FALSE(manager.inq_uploaded());
    EXPECT_FALSE(QSettings().contains(ABZManager::s_uploaded_key));
}

TEST_F(ABZTest, UploadGoesOncePerInstallation)
{
    servicetest::StubServer stub;
    KYTEST_REQUIRE(stub.start("ok"), "python3 http.server not available");
    QSettings().setValue("ABZChoice/home_page_layout", 2);
    {
        ABZManager manager(&configuration);
        manager.set_enabled(false);
        manager.set_host(stub.host());
        bool finished = false, ok = false;
        QObject::connect(&manager, &ABZManager::upload_finished, [&](bool result) { finished = true; ok = result; });
        ASSERT_TRUE(manager.upload());
        EXPECT_FALSE(manager.upload()) << "a second call while the first runs sends nothing";
        ASSERT_TRUE(servicetest::spin_until([&] { return finished; }, 10000));
        EXPECT_TRUE(ok);
        EXPECT_TRUE(manager.inq_uploaded());
    }
    const QStringList requests = stub.wait_for(1, 5000);
    ASSERT_EQ(requests.size(), 1);
    EXPECT_TRUE(requests[0].startsWith("POST /abz/upload ")) << requests[0].toStdString();
    const QByteArray body = servicetest::StubServer::unescape(requests[0].section(' ', 2));
    for (const char* part : {"kelvarybody", "KB", "3.5", "de"})
        EXPECT_TRUE(body.contains(QByteArray("\r\n\r\n") + part + "\r\n")) << part;
    const QRegularExpression choice(QStringLiteral("(?s)name=\"choice_home_page_layout\"[^\\n]*\\r\\n"
                                                   "(?:[^\\r\\n]+\\r\\n)*\\r\\n2\\r\\n"));
    EXPECT_TRUE(choice.match(QString::fromUtf8(body)).hasMatch()) << body.toStdString();

    // A later start of the program: the flag is stored, nothing goes again.
    ABZManager again(&configuration);
    again.set_host(stub.host());
    EXPECT_FALSE(again.upload());
    servicetest::spin(200);
    EXPECT_EQ(stub.wait_for(2, 300).size(), 1);
}

TEST_F(ABZTest, FailedUploadIsNotMarkedDone)
{
    servicetest::StubServer stub;
    KYTEST_REQUIRE(stub.start("error"), "python3 http.server not available");
    ABZManager manager(&configuration);
    manager.set_host(stub.host());
    bool finished = false, ok = true;
    QObject::connect(&manager, &ABZManager::upload_finished, [&](bool result) { finished = true; ok = result; });
    ASSERT_TRUE(manager.upload());
    ASSERT_TRUE(servicetest::spin_until([&] { return finished; }, 10000));
    EXPECT_FALSE(ok);
    EXPECT_FALSE(manager.inq_uploaded());
}
