// The usage-statistics client against a loopback stub server: messages
// arrive in order with their fields; nothing is queued without consent,
// host or property; failures and oversized replies are dropped, never
// retried; the host setting only ever yields HTTPS or loopback HTTP.
#include "Source/Services/GAnalytics.h"
#include "Source/Services/ServiceHost.h"

#include "tests/Source/Application/SettingsTestSupport.h"
#include "tests/Source/Services/ServiceStub.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <QSettings>
#include <QUrlQuery>
#include <QUuid>

namespace {

// The fields of one recorded post, decoded.
QUrlQuery fields_of(const QString& request)
{
    const QStringList parts = request.split(' ');
    QUrlQuery query;
    if (parts.size() >= 3)
        query.setQuery(parts.mid(2).join(' '));
    return query;
}

QString field(const QUrlQuery& q, const char* key)
{
    return q.queryItemValue(key, QUrl::FullyDecoded);
}

class GAnalyticsTest : public ::testing::Test
{
protected:
    void SetUp() override { GAnalytics::release(); }
    void TearDown() override { GAnalytics::release(); }

    void preset(bool consent, const QString& host)
    {
        QSettings s;
        s.setValue("AnalyticsEnabled", consent);
        if (!host.isEmpty())
            s.setValue("AnalyticsHost", host);
    }

    kytest::ScratchSettings scratch;
    servicetest::StubServer stub;
};

TEST_F(GAnalyticsTest, MessagesArriveInOrderWithTheirFields)
{
    KYTEST_REQUIRE(stub.start("ok"), "python3 http.server not available");
    preset(true, stub.host());
    GAnalytics* client = GAnalytics::initialise(GAnalyticsConfiguration("UA-12345678-01", true, false));
    ASSERT_TRUE(client->inq_sending());
    EXPECT_EQ(client->inq_endpoint().toString(), QString("http://%1/collect").arg(stub.host()));

    client->startSession();
    client->sendEvent("Cat & Co", "Act=1", "Label+x", 45, {{"cd2", "extra"}, {"tid", "forged"}});
    client->sendEvent("General", "NoLabel");
    client->sendScreenView("Mode_EDIT_SHAPE");
    client->sendTiming("LoadTimings", "open", 1250, "big");
    client->endSession();
    const QStringList got = stub.wait_for(6, 10000);
    ASSERT_EQ(got.size(), 6) << got.join('\n').toStdString();

    std::vector<QUrlQuery> q;
    for (const QString& r : got) {
        EXPECT_TRUE(r.startsWith("POST /collect ")) << r.toStdString();
        q.push_back(fields_of(r));
    }
    const QString cid = field(q[0], "cid");
    EXPECT_FALSE(QUuid(cid).isNull());
    EXPECT_EQ(QSettings().value("AnalyticsClientId").toString(), cid);
    for (const QUrlQuery& m : q) {
        EXPECT_EQ(field(m, "v"), "1");
        EXPECT_EQ(field(m, "tid"), "UA-12345678-01");
        EXPECT_EQ(field(m, "cid"), cid);
        EXPECT_EQ(m.allQueryItemValues("tid").size(), 1);
    }
    EXPECT_EQ(field(q[0], "t"), "session");
    EXPECT_EQ(field(q[0], "sc"), "start");
    EXPECT_EQ(field(q[1], "t"), "event");
    EXPECT_EQ(field(q[1], "ec"), "Cat & Co");
    EXPECT_EQ(field(q[1], "ea"), "Act=1");
    EXPECT_EQ(field(q[1], "el"), "Label+x");
    EXPECT_EQ(field(q[1], "ev"), "45");
    EXPECT_EQ(field(q[1], "cd2"), "extra");
    EXPECT_EQ(field(q[2], "ec"), "General");
    EXPECT_FALSE(q[2].hasQueryItem("el"));
    EXPECT_FALSE(q[2].hasQueryItem("ev"));
    EXPECT_EQ(field(q[3], "t"), "screenview");
    EXPECT_EQ(field(q[3], "cd"), "Mode_EDIT_SHAPE");
    EXPECT_EQ(field(q[4], "t"), "timing");
    EXPECT_EQ(field(q[4], "utc"), "LoadTimings");
    EXPECT_EQ(field(q[4], "utv"), "open");
    EXPECT_EQ(field(q[4], "utt"), "1250");
    EXPECT_EQ(field(q[4], "utl"), "big");
    EXPECT_EQ(field(q[5], "sc"), "end");
    EXPECT_TRUE(servicetest::spin_until([client] { return client->inq_pending() == 0; }, 5000));
}

TEST_F(GAnalyticsTest, NothingIsQueuedWithoutConsentHostOrProperty)
{
    KYTEST_REQUIRE(stub.start("ok"), "python3 http.server not available");
    struct Row
    {
        const char* what;
        int consent;  // -1: absent
        bool host;
        const char* property;
    };
    const Row rows[] = {{"consent absent", -1, true, "UA-12345678-01"},
                        {"consent false", 0, true, "UA-12345678-01"},
                        {"no host", 1, false, "UA-12345678-01"},
                        {"no property", 1, true, ""}};
    for (const Row& row : rows) {
        QSettings().clear();
        if (row.consent >= 0)
            QSettings().setValue("AnalyticsEnabled", row.consent == 1);
        if (row.host)
            QSettings().setValue("AnalyticsHost", stub.host());
        GAnalytics* client = GAnalytics::initialise(GAnalyticsConfiguration(row.property, true, false));
        int queued = 0;
        QObject::connect(client, &GAnalytics::message_queued, [&queued] { ++queued; });
        EXPECT_FALSE(client->inq_sending()) << row.what;
        client->startSession();
        client->sendEvent("General", "Start");
        client->sendScreenView("Mode_NULL");
        client->sendTiming("LoadTimings", "x", 5);
        EXPECT_EQ(queued, 0) << row.what;
        EXPECT_EQ(client->inq_pending(), 0) << row.what;
        GAnalytics::release();
    }
    servicetest::spin(300);
    EXPECT_TRUE(stub.wait_for(1, 0).isEmpty());
    // The client id is not even made.
    EXPECT_FALSE(QSettings().contains("AnalyticsClientId"));
}

TEST_F(GAnalyticsTest, ConsentIsReadOnceWhenTheClientIsCreated)
{
    KYTEST_REQUIRE(stub.start("ok"), "python3 http.server not available");
    preset(false, stub.host());
    GAnalytics* client = GAnalytics::initialise(GAnalyticsConfiguration("UA-12345678-01", true, false));
    QSettings().setValue("AnalyticsEnabled", true);
    EXPECT_EQ(GAnalytics::initialise(GAnalyticsConfiguration("UA-12345678-01", true, false)), client);
    client->sendEvent("General", "Start");
    EXPECT_EQ(client->inq_pending(), 0);
}

TEST_F(GAnalyticsTest, FailedAndOversizedPostsAreDroppedNotRetried)
{
    for (const char* mode : {"error", "huge"}) {
        servicetest::StubServer server;
        KYTEST_REQUIRE(server.start(mode), "python3 http.server not available");
        QSettings().clear();
        preset(true, server.host());
        GAnalytics* client = GAnalytics::initialise(GAnalyticsConfiguration("UA-12345678-01", true, false));
        int failed = 0, succeeded = 0;
        QObject::connect(client, &GAnalytics::message_posted, [&](bool ok) { ok ? ++succeeded : ++failed; });
        client->sendEvent("General", "One");
        client->sendEvent("General", "Two");
        ASSERT_TRUE(servicetest::spin_until([&] { return failed + succeeded == 2; }, 10000)) << mode;
        EXPECT_EQ(failed, 2) << mode;
        servicetest::spin(300);
        // Each message was posted once.
        EXPECT_EQ(server.wait_for(3, 0).size(), 2) << mode;
        EXPECT_EQ(client->inq_pending(), 0);
        GAnalytics::release();
    }

    // Nobody listening: the posts fail and the queue empties.
    const QString host = servicetest::StubServer::closed_host();
    if (host.isEmpty())
        GTEST_SKIP();
    QSettings().clear();
    preset(true, host);
    GAnalytics* client = GAnalytics::initialise(GAnalyticsConfiguration("UA-12345678-01", true, false));
    int posted = 0;
    QObject::connect(client, &GAnalytics::message_posted, [&](bool ok) {
        EXPECT_FALSE(ok);
        ++posted;
    });
    for (int i = 0; i < 3; ++i)
        client->sendEvent("General", "Lost");
    ASSERT_TRUE(servicetest::spin_until([&] { return posted == 3; }, 10000));
    servicetest::spin(200);
    EXPECT_EQ(posted, 3);
}

TEST_F(GAnalyticsTest, DebugEndpointAndABoundedQueue)
{
    const QString host = servicetest::StubServer::closed_host();
    KYTEST_REQUIRE(!host.isEmpty(), "python3 http.server not available");
    preset(true, host);
    GAnalytics* client = GAnalytics::initialise(GAnalyticsConfiguration("UA-12345678-01", true, true));
    EXPECT_EQ(client->inq_endpoint().path(), "/debug/collect");
    int queued = 0;
    QObject::connect(client, &GAnalytics::message_queued, [&queued] { ++queued; });
    // Posting starts from the event loop: all of these wait at first.
    for (int i = 0; i < GAnalytics::s_max_queue + 100; ++i)
        client->sendEvent("General", "Flood", QString::number(i));
    EXPECT_EQ(queued, GAnalytics::s_max_queue);
    EXPECT_EQ(client->inq_pending(), GAnalytics::s_max_queue);
}

TEST(ServiceHostTest, HostSettingsGiveHttpsOrLoopbackHttpOnly)
{
    struct Row
    {
        const char* host;
        bool https;
        const char* url;  // "" : refused
    };
    const Row rows[] = {
        {"stats.example.test", true, "https://stats.example.test/collect"},
        {"stats.example.test:8443", true, "https://stats.example.test:8443/collect"},
        {"stats.example.test", false, ""},
        {"127.0.0.1:8000", true, "http://127.0.0.1:8000/collect"},
        {"127.0.0.1:8000", false, "http://127.0.0.1:8000/collect"},
        {"localhost:9", false, "http://localhost:9/collect"},
        {"[::1]:8000", false, "http://[::1]:8000/collect"},
        {"", true, ""},
        {"   ", true, ""},
        {"http://stats.example.test", true, ""},
        {"stats.example.test/evil", true, ""},
        {"user@stats.example.test", true, ""},
        {"stats.example.test?x=1", true, ""},
        {"stats example", true, ""},
        {"127.0.0.1.evil.test", false, ""},
    };
    for (const Row& row : rows) {
        const QUrl url = ServiceHost::make_url(row.host, "/collect", row.https);
        EXPECT_EQ(url.isValid() ? url.toString() : QString(), row.url) << row.host;
    }
}

}  // namespace
