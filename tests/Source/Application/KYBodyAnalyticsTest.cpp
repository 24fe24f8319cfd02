// The analytics front: every operation's category, action, label and value
// as one table of cases (the messages the client queues), the one-event-
// per-run rule, nothing with consent off, and the events reaching a
// loopback stub server in order.
#include "Source/Application/KYBodyAnalytics.h"
#include "Source/Services/GAnalytics.h"

#include "tests/Source/Application/SettingsTestSupport.h"
#include "tests/Source/Services/ServiceStub.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <QMetaMethod>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlExpression>
#include <QSettings>
#include <QUrlQuery>

#include <functional>
#include <limits>
#include <vector>

using HLXVisionLib::VString;

namespace {

// One queued message's fields of interest, "|"-joined:
// type|category|action|label|value (timings: type|category|variable|ms|label).
QString summary(const QByteArray& body)
{
    // The body is parsed as a URL query string, so fields are looked up by key and their order in
    // the message does not matter here.
    const QUrlQuery q(QString::fromUtf8(body));
    // A key that is absent gives "-", while one present with no text gives an empty field. That
    // keeps "event|Slider||Waist|-" readable: the action was sent empty, the value was not sent at
    // all. Percent escapes are undone before comparing.
    auto v = [&q](const char* key) { return q.hasQueryItem(key) ? q.queryItemValue(key, QUrl::FullyDecoded) : "-"; };
    const QString t = v("t");
    if (t == "event")
        return QStringList({t, v("ec"), v("ea"), v("el"), v("ev")}).join('|');
    if (t == "screenview")
        return t + '|' + v("cd");
    if (t == "timing")
        return QStringList({t, v("utc"), v("utv"), v("utt"), v("utl")}).join('|');
    // Any type not handled above ends here, so a session message reads "session|start" or
    // "session|end".
    return t + '|' + v("sc");
}

class KYBodyAnalyticsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The client is shared by the whole process. It is dropped first, so that the one a test
        // goes on to use comes up after the settings below are written.
        GAnalytics::release();
        // A host nobody answers on: messages are queued, the posts fail.
        QSettings s;
        s.setValue("AnalyticsEnabled", true);
        s.setValue("AnalyticsHost", "127.0.0.1:9");
        s.setValue("AnalyticsPropertyId", "UA-12345678-01");
    }
    void TearDown() override { GAnalytics::release(); }

    // The messages queued while the operations ran.
    QStringList record(KYBodyAnalytics& analytics, const std::function<void(KYBodyAnalytics&)>& operations)
    {
        QStringList queued;
        // With no receiver object the lambda is called directly from the signal, so each summary
        // is in the list before the operation returns and no event loop is needed.
        auto c = QObject::connect(GAnalytics::instance(), &GAnalytics::message_queued,
                                  [&queued](const QByteArray& body) { queued << summary(body); });
        operations(analytics);
        // The lambda holds a reference to the local list and the client outlives this call, so the
        // connection has to end before returning.
        QObject::disconnect(c);
        return queued;
    }

    // As a member it is built before SetUp writes its settings and destroyed only after TearDown
    // has released the client.
    kytest::ScratchSettings scratch;
};

// Each row compares the complete list of queued messages, so an extra, missing or reordered
// message fails as well as a wrong field.
TEST_F(KYBodyAnalyticsTest, OperationsAsSent)
{
    struct Row
    {
        const char* what;
        std::function<void(KYBodyAnalytics&)> operations;
        QStringList sent;
    };
    // Numbers are cut, not rounded: 1.2504 seconds is 1250.4 ms and is sent as 1250, and a skip at
    // 0.456 is 45.6 percent and is sent as 45. Input that is not finite has two outcomes: a NaN
    // loading time is sent as 0, whereas an infinite skip fraction leaves the value out and the
    // event is still sent.
    const std::vector<Row> rows = {
        {"session", [](KYBodyAnalytics& a) { a.start_session(); a.end_session(); },
         {"session|start", "session|end"}},
        {"mode change", [](KYBodyAnalytics& a) { a.mode_changed(VString("EDIT_SHAPE")); },
         {"screenview|Mode_EDIT_SHAPE"}},
        {"event as given", [](KYBodyAnalytics& a) { a.send_event("Cat", "Act", "Lab", 7); }, {"event|Cat|Act|Lab|7"}},
        {"event without label and value", [](KYBodyAnalytics& a) { a.send_event("Cat", "Act"); },
         {"event|Cat|Act|-|-"}},
        {"general event", [](KYBodyAnalytics& a) { a.send_general_event("Open", "jpg", 3); },
         {"event|General|Open|jpg|3"}},
        {"loading time truncated",
         [](KYBodyAnalytics& a) { a.send_loading_time(VString("OpenPhoto"), 1.25 + 0.0004); },
         {"timing|LoadTimings|OpenPhoto|1250|-"}},
        {"loading time not a number",
         [](KYBodyAnalytics& a) { a.send_loading_time(VString("Bad"), std::numeric_limits<double>::quiet_NaN()); },
         {"timing|LoadTimings|Bad|0|-"}},
        {"moving help", [](KYBodyAnalytics& a) { a.moving_help_shown("HelpMarkup", "arrow", 2); },
         {"event|MovingHelp|HelpMarkup|2:arrow|-"}},
        {"video start and end",
         [](KYBodyAnalytics& a) {
             // Start and end are separate events with the same label. Neither carries a value,
             // unlike a skip.
             a.video_started("tut1");
             a.video_ended("tut1");
         },
         {"event|Videos|Start|tut1|-", "event|Videos|End|tut1|-"}},
        {"video skipped", [](KYBodyAnalytics& a) { a.video_skipped("tut2", 0.456); },
         {"event|Videos|Skip|tut2|45"}},
        {"video skipped at the end", [](KYBodyAnalytics& a) { a.video_skipped("tut2", 1.0); },
         {"event|Videos|Skip|tut2|100"}},
        {"video skipped, no fraction",
         [](KYBodyAnalytics& a) { a.video_skipped("tut2", std::numeric_limits<double>::infinity()); },
         {"event|Videos|Skip|tut2|-"}},
        {"rendering method", [](KYBodyAnalytics& a) { a.rendering_method_used("linux"); },
         {"event|Settings|RenderingMethod|linux|-"}},
        {"one slider three times",
         [](KYBodyAnalytics& a) {
             // The mode comes first because its name becomes the action of later slider and tool
             // events. Three uses of Waist in a row then count as one run and give one event.
             a.mode_changed(VString("EDIT_SHAPE"));
             for (int i = 0; i < 3; ++i)
                 a.slider_used(QString("Waist"));
         },
         {"screenview|Mode_EDIT_SHAPE", "event|Slider|EDIT_SHAPE|Waist|-"}},
        {"slider, tool, slider",
         [](KYBodyAnalytics& a) {
             a.mode_changed(VString("EDIT_SHAPE"));
             a.slider_used(QString("Waist"));
             // Using a tool ends the slider's run, so the Waist that follows is reported again
             // although it is the same slider as before. The second Push continues the tool's own
             // run and adds nothing, so five calls give four messages.
             a.tool_used(QString("Push"));
             a.tool_used(QString("Push"));
             a.slider_used(QString("Waist"));
         },
         {"screenview|Mode_EDIT_SHAPE", "event|Slider|EDIT_SHAPE|Waist|-", "event|Tools|EDIT_SHAPE|Push|-",
          "event|Slider|EDIT_SHAPE|Waist|-"}},
        {"two sliders alternating, vision strings",
         [](KYBodyAnalytics& a) {
             // Only the name used immediately before matters: Waist, Hips, Waist gives three
             // events since each differs from its predecessor. The vision string overloads follow
             // the same rule as the QString ones above.
             a.slider_used(VString("Waist"));
             a.slider_used(VString("Hips"));
             a.slider_used(VString("Waist"));
             a.tool_used(VString("Pull"));
             a.tool_used(VString("Push"));
         },
         // No mode reported yet: the action is empty.
         {"event|Slider||Waist|-", "event|Slider||Hips|-", "event|Slider||Waist|-", "event|Tools||Pull|-",
          "event|Tools||Push|-"}},
    };
    for (const Row& row : rows) {
        // Client and front are both new for each row. A slider or mode remembered from the
        // previous row would otherwise suppress an event or fill in an action.
        GAnalytics::release();
        KYBodyAnalytics analytics;
        // Checked before recording, because record connects to the instance and needs one. A
        // client that is not sending would also show up as a confusing empty list.
        ASSERT_TRUE(GAnalytics::instance() && GAnalytics::instance()->inq_sending());
        EXPECT_EQ(record(analytics, row.operations), row.sent) << row.what;
    }
}

// The front remembers three names: mode, last slider and last tool. Slider and tool exclude each
// other, which is what ends a run when the user switches between them.
TEST_F(KYBodyAnalyticsTest, RememberedNamesChangeOnlyAsDescribed)
{
    KYBodyAnalytics analytics;
    EXPECT_TRUE(analytics.inq_current_mode().inq_is_empty());
    EXPECT_TRUE(analytics.inq_last_slider().inq_is_empty());
    EXPECT_TRUE(analytics.inq_last_tool().inq_is_empty());
    analytics.mode_changed(VString("MARKUP_FACE"));
    analytics.slider_used(QString("Waist"));
    EXPECT_TRUE(analytics.inq_last_slider() == VString("Waist"));
    // Recording the tool also empties the slider name, so the next use of Waist starts a new run.
    analytics.tool_used(QString("Push"));
    EXPECT_TRUE(analytics.inq_last_tool() == VString("Push"));
    EXPECT_TRUE(analytics.inq_last_slider().inq_is_empty());
    // A plain event bypasses the run rule even when its category is "Slider": the remembered tool
    // and mode stay as they were.
    analytics.send_event("Slider", "x", "Hips");
    EXPECT_TRUE(analytics.inq_last_tool() == VString("Push"));
    EXPECT_TRUE(analytics.inq_current_mode() == VString("MARKUP_FACE"));
}

TEST_F(KYBodyAnalyticsTest, NothingIsQueuedWithConsentOff)
{
    // Consent is switched off before the front is built, replacing the value SetUp wrote.
    QSettings().setValue("AnalyticsEnabled", false);
    KYBodyAnalytics analytics;
    // Without consent a client still exists and only its sending state is false, so record can
    // connect to it and prove that nothing is queued.
    ASSERT_NE(GAnalytics::instance(), nullptr);
    EXPECT_FALSE(GAnalytics::instance()->inq_sending());
    const QStringList sent = record(analytics, [](KYBodyAnalytics& a) {
        a.start_session();
        a.mode_changed(VString("EDIT_SHAPE"));
        a.slider_used(QString("Waist"));
        a.video_skipped("t", 0.5);
        a.send_loading_time(VString("x"), 1.0);
    });
    EXPECT_TRUE(sent.isEmpty());
    // The rule still runs: the slider is remembered.
    EXPECT_TRUE(analytics.inq_last_slider() == VString("Waist"));
}

TEST_F(KYBodyAnalyticsTest, QmlMethodsInOrderWithDefaults)
{
    KYBodyAnalytics analytics;
    const QMetaObject* meta = analytics.metaObject();
    QStringList names;
    // Starting at methodOffset skips what is inherited from QObject. A method with default
    // arguments appears once for each shorter form under the same name, hence the check for names
    // already seen.
    for (int i = meta->methodOffset(); i < meta->methodCount(); ++i)
        if (!names.contains(meta->method(i).name()))
            names << meta->method(i).name();
    // The session, mode and loading time calls are absent from this list, so QML cannot reach
    // them. Adding, removing or reordering an exposed method means changing the list too.
    EXPECT_EQ(names, QStringList({"send_event", "send_general_event", "slider_used", "tool_used", "moving_help_shown",
                                  "video_started", "video_ended", "video_skipped", "rendering_method_used"}));
    // Defaults may be left out from the end, as QML does.
    for (const char* signature : {"send_event(QString,QString)", "send_event(QString,QString,QString,QVariant,QVariantMap)",
                                  "send_general_event(QString)", "video_skipped(QString,double)"})
        EXPECT_GE(meta->indexOfMethod(signature), 0) << signature;
    QStringList queued;
    QObject::connect(GAnalytics::instance(), &GAnalytics::message_queued,
                     [&queued](const QByteArray& body) { queued << summary(body); });
    // One argument selects the shorter form of the method. The call is made directly, as both
    // sides live in this thread, so the message is queued on return, with "-" for the label and
    // value left out.
    ASSERT_TRUE(QMetaObject::invokeMethod(&analytics, "send_general_event", Q_ARG(QString, "Print")));
    EXPECT_EQ(queued, QStringList({"event|General|Print|-|-"}));
}

TEST_F(KYBodyAnalyticsTest, QmlCallsWithDefaultsLeftOut)
{
    // Declared before the engine, so it is destroyed after it. The context property below refers
    // to this object and does not take it over.
    KYBodyAnalytics analytics;
    QStringList queued;
    QObject::connect(GAnalytics::instance(), &GAnalytics::message_queued,
                     [&queued](const QByteArray& body) { queued << summary(body); });
    QQmlEngine engine;
    engine.rootContext()->setContextProperty("analytics", &analytics);
    // The closing "true" is the value of the whole script, so it is returned only if every
    // statement before it ran. Nine calls give eight messages, since the second Waist continues a
    // run.
    QQmlExpression expression(engine.rootContext(), nullptr,
                              "analytics.send_event('Cat', 'Act'); analytics.send_event('Cat', 'Act', 'L', 4); "
                              "analytics.send_general_event('Open'); analytics.slider_used('Waist'); "
                              "analytics.slider_used('Waist'); analytics.tool_used('Push'); "
                              "analytics.moving_help_shown('H', 'arrow', 2); analytics.video_skipped('t', 0.456); "
                              "analytics.rendering_method_used('linux'); true");
    EXPECT_TRUE(expression.evaluate().toBool());
    EXPECT_FALSE(expression.hasError()) << expression.error().toString().toStdString();
    EXPECT_EQ(queued, QStringList({"event|Cat|Act|-|-", "event|Cat|Act|L|4", "event|General|Open|-|-",
                                   "event|Slider||Waist|-", "event|Tools||Push|-", "event|MovingHelp|H|2:arrow|-",
                                   "event|Videos|Skip|t|45", "event|Settings|RenderingMethod|linux|-"}));
}

TEST_F(KYBodyAnalyticsTest, EventsReachTheServiceInOrder)
{
    servicetest::StubServer stub;
    KYTEST_REQUIRE(stub.start("ok"), "python3 http.server not available");
    // Replaces the unanswered host from SetUp. It has to be written before the front is built,
    // like the other settings.
    QSettings().setValue("AnalyticsHost", stub.host());
    KYBodyAnalytics analytics;
    analytics.start_session();
    analytics.mode_changed(VString("EDIT_SHAPE"));
    // Five uses of one slider add a single message, which makes five in all: session start, screen
    // view, slider, help and skipped video.
    for (int i = 0; i < 5; ++i)
        analytics.slider_used(QString("Waist"));
    analytics.moving_help_shown("Help", "arrow", 2);
    analytics.video_skipped("tut", 0.456);
    // Posting goes on after the calls return, so the test waits for the expected number of
    // requests before looking at them.
    const QStringList got = stub.wait_for(5, 10000);
    QStringList summaries;
    for (const QString& r : got) {
        EXPECT_TRUE(r.startsWith("POST /collect ")) << r.toStdString();
        // A recorded request reads "POST /collect body". Taking everything from the third
        // space-separated section on leaves the body, which then goes through the same summary as
        // the queued messages.
        summaries << summary(r.section(' ', 2).toUtf8());
        EXPECT_EQ(QUrlQuery(r.section(' ', 2)).queryItemValue("tid"), "UA-12345678-01");
    }
    EXPECT_EQ(summaries, QStringList({"session|start", "screenview|Mode_EDIT_SHAPE", "event|Slider|EDIT_SHAPE|Waist|-",
                                      "event|MovingHelp|Help|2:arrow|-", "event|Videos|Skip|tut|45"}));
}

}  // namespace
