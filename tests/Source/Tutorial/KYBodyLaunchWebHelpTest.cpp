// The web help: nothing opens without the product site's host; with one,
// the topic's https page is handed to the browser, and only plain topic
// names and host names make an address.
#include "Source/Tutorial/KYBodyLaunchWebHelp.h"

#include "tests/Source/Tutorial/TutorialTestSupport.h"
#include "tests/ZLibrary/Core/QtLogCapture.h"

#include <QDesktopServices>
#include <QSettings>

#include <vector>

using tutorialtest::TutorialFixture;

namespace {

// Takes the place of the browser for one URL scheme while alive.
class BrowserStandIn : public QObject
{
    Q_OBJECT

public:
    explicit BrowserStandIn(const QString& scheme) : scheme(scheme)
    {
        QDesktopServices::setUrlHandler(scheme, this, "open");
    }
    ~BrowserStandIn() override { QDesktopServices::unsetUrlHandler(scheme); }

    std::vector<QUrl> opened;

public slots:
    void open(const QUrl& url) { opened.push_back(url); }

private:
    QString scheme;
};

}  // namespace

TEST_F(TutorialFixture, WebHelpOpensNothingWithoutTheSiteHost)
{
    BrowserStandIn https("https");
    BrowserStandIn http("http");
    KYBodyLaunchWebHelp help;
    EXPECT_EQ(help.inq_parent(), nullptr);
    EXPECT_FALSE(help.open_contents());
    EXPECT_FALSE(help.open_topic("quickstartguide"));
    EXPECT_TRUE(help.inq_topic_url("keyboardshortcuts").isEmpty());
    EXPECT_TRUE(https.opened.empty());
    EXPECT_TRUE(http.opened.empty());
}

TEST_F(TutorialFixture, WebHelpOpensTheTopicsHttpsPage)
{
    QSettings().setValue("WebsiteDomain", " help.example.org ");
    BrowserStandIn https("https");
    BrowserStandIn http("http");
    KYBodyLaunchWebHelp help;
    EXPECT_TRUE(help.open_topic("quickstartguide"));
    EXPECT_TRUE(help.open_topic("keyboardshortcuts"));
    EXPECT_TRUE(help.open_contents());
    ASSERT_EQ(https.opened.size(), 3u);
    EXPECT_EQ(https.opened[0], QUrl("https://help.example.org/help/quickstartguide"));
    EXPECT_EQ(https.opened[1], QUrl("https://help.example.org/help/keyboardshortcuts"));
    EXPECT_EQ(https.opened[2], QUrl("https://help.example.org/help/contents"));
    EXPECT_TRUE(http.opened.empty());

    // Topics that are not plain names never reach the browser.
    spinetest::QtLogCapture capture;
    for (const char* topic : {"../../admin", "a b", "x?y=1", "", "topic#frag"})
    {
        EXPECT_FALSE(help.open_topic(topic)) << topic;
        EXPECT_TRUE(help.inq_topic_url(topic).isEmpty()) << topic;
    }
    EXPECT_EQ(capture.messages().size(), 5u);
    EXPECT_EQ(https.opened.size(), 3u);
}

TEST_F(TutorialFixture, WebHelpRefusesAHostSettingThatIsNoHostName)
{
    BrowserStandIn https("https");
    KYBodyLaunchWebHelp help;
    for (const char* domain : {"evil.example/path", "user@host.example", "two words", "host:8080"})
    {
        QSettings().setValue("WebsiteDomain", domain);
        EXPECT_TRUE(help.inq_topic_url("contents").isEmpty()) << domain;
        EXPECT_FALSE(help.open_contents()) << domain;
    }
    EXPECT_TRUE(https.opened.empty());
}

#include "KYBodyLaunchWebHelpTest.moc"
