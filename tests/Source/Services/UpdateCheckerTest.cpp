// The update check against a loopback stub server: the question asked, a
// newer version kept, bad replies changing nothing and asked once, the
// interval between checks, and no question at all without a host.
#include "Source/Application/KYBodyProductInfo.h"
#include "Source/Services/UpdateChecker.h"

#include "tests/Source/Application/SettingsTestSupport.h"
#include "tests/Source/Services/ServiceStub.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <QSettings>
#include <QDateTime>
#include <QUrlQuery>

#include <memory>

namespace {

class UpdateCheckerTest : public ::testing::Test
{
protected:
    std::unique_ptr<UpdateChecker> make(const QString& host)
    {
        return std::make_unique<UpdateChecker>(host, "/updates/check/", "KelvaryBody", "Kelvary Body", "3.5.1",
                                               "KD-L-en-3.5.1");
    }
    // Starts the check as start-up does and waits for its end; -1: no end.
    int run(UpdateChecker& checker)
    {
        int result = -1;
        auto c = QObject::connect(&checker, &UpdateChecker::check_finished, [&result](bool ok) { result = ok; });
        checker.set_check_interval_ndays(1);
        servicetest::spin_until([&result] { return result != -1; }, 10000);
        QObject::disconnect(c);
        return result;
    }

    kytest::ScratchSettings scratch;
};

TEST_F(UpdateCheckerTest, WithoutAHostNothingIsAsked)
{
    for (const char* host : {"", "http://example.test", "example.test/path", "a b"}) {
        auto checker = make(host);
        EXPECT_FALSE(checker->inq_check_url().isValid()) << host;
        checker->set_check_interval_ndays(1);
        servicetest::spin(50);
        EXPECT_FALSE(checker->inq_checking());
        EXPECT_EQ(checker->inq_update_result(), "no updates");
    }
    EXPECT_FALSE(QSettings().contains("UpdateLastCheck"));
}

TEST_F(UpdateCheckerTest, NewerVersionIsKeptAndNotAskedAgainWithinTheInterval)
{
    servicetest::StubServer stub;
    KYTEST_REQUIRE(stub.start("version:3.6.0"), "python3 http.server not available");
    auto checker = make(stub.host());
    EXPECT_EQ(checker->inq_update_result(), "no updates");
    EXPECT_EQ(run(*checker), 1);
    EXPECT_EQ(checker->inq_update_result(), "3.6.0");
    const QStringList asked = stub.wait_for(1, 1000);
    ASSERT_EQ(asked.size(), 1);
    ASSERT_TRUE(asked[0].startsWith("GET /updates/check/?")) << asked[0].toStdString();
    const QUrlQuery query(asked[0].section('?', 1));
    EXPECT_EQ(query.queryItemValue("product", QUrl::FullyDecoded), "KelvaryBody");
    EXPECT_EQ(query.queryItemValue("application", QUrl::FullyDecoded), "Kelvary Body");
    EXPECT_EQ(query.queryItemValue("version", QUrl::FullyDecoded), "3.5.1");
    EXPECT_EQ(query.queryItemValue("code", QUrl::FullyDecoded), "KD-L-en-3.5.1");

    // A later start within the day shows the answer without asking.
    auto again = make(stub.host());
    EXPECT_EQ(again->inq_update_result(), "3.6.0");
    again->set_check_interval_ndays(1);
    servicetest::spin(200);
    EXPECT_EQ(stub.wait_for(2, 0).size(), 1);

    // Once the day is over it asks again.
    QSettings().setValue("UpdateLastCheck", QDateTime::currentDateTimeUtc().addDays(-2));
    auto later = make(stub.host());
    EXPECT_EQ(run(*later), 1);
    EXPECT_EQ(stub.wait_for(2, 1000).size(), 2);
}

TEST_F(UpdateCheckerTest, BadRepliesChangeNothingAndAreAskedOnce)
{
    struct Row
    {
        const char* mode;
        int ok;
        const char* result;
    };
    const Row rows[] = {{"huge", 0, "3.7"},
                        {"malformed", 0, "3.7"},
                        {"error", 0, "3.7"},
                        {"version:3.6.0.1.2", 0, "3.7"},
                        {"version:", 0, "3.7"},
                        // Answers that are not newer than this version.
                        {"version:3.5.1", 1, "no updates"},
                        {"version:3.4", 1, "no updates"},
                        {"ok", 1, "no updates"}};
    for (const Row& row : rows) {
        servicetest::StubServer stub;
        KYTEST_REQUIRE(stub.start(row.mode), "python3 http.server not available");
        QSettings().clear();
        QSettings().setValue("UpdateResult", "3.7");
        auto checker = make(stub.host());
        EXPECT_EQ(checker->inq_update_result(), "3.7");
        EXPECT_EQ(run(*checker), row.ok) << row.mode;
        EXPECT_EQ(checker->inq_update_result(), row.result) << row.mode;
        EXPECT_EQ(QSettings().contains("UpdateLastCheck"), row.ok == 1) << row.mode;
        servicetest::spin(200);
        EXPECT_EQ(stub.wait_for(2, 0).size(), 1) << row.mode;
        EXPECT_FALSE(checker->inq_checking());
    }

    // Nobody listening.
    const QString host = servicetest::StubServer::closed_host();
    if (host.isEmpty())
        GTEST_SKIP();
    QSettings().clear();
    auto checker = make(host);
    EXPECT_EQ(run(*checker), 0);
    EXPECT_EQ(checker->inq_update_result(), "no updates");
}

TEST_F(UpdateCheckerTest, StoredAnswerNotNewerThanThisVersionIsNoUpdate)
{
    QSettings().setValue("UpdateResult", "3.5.1");
    EXPECT_EQ(make("127.0.0.1:9")->inq_update_result(), "no updates");
    QSettings().setValue("UpdateResult", "<script>");
    EXPECT_EQ(make("127.0.0.1:9")->inq_update_result(), "no updates");
    QSettings().setValue("UpdateResult", "3.5.2");
    EXPECT_EQ(make("127.0.0.1:9")->inq_update_result(), "3.5.2");
    EXPECT_EQ(make("")->inq_update_result(), "no updates");
}

TEST_F(UpdateCheckerTest, GlobalCheckerWithoutASiteSaysNoUpdates)
{
    KYBodyProductInfo::reload_website_domain();
    UpdateChecker* global = UpdateChecker::inq_global();
    ASSERT_NE(global, nullptr);
    EXPECT_EQ(UpdateChecker::inq_global(), global);
    EXPECT_EQ(UpdateChecker::s_global, global);
    EXPECT_EQ(global->inq_check_interval_ndays(), 1);
    EXPECT_EQ(global->inq_update_result(), "no updates");
    EXPECT_FALSE(global->inq_checking());
    KYBodyProductInfo::reload_website_domain();
}

}  // namespace
