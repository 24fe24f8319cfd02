// The session-data sender against loopback stub servers (python3's
// http.server): the configuration request and its reply, the rules of
// maybe_write_info, and the upload, whose form is parsed by Python's email
// package, its hash checked by hashlib and its packet inflated by zlib and
// walked by struct.
#include "Source/Session/KYBodySessionInfoSender.h"

#include "HLXVisionLib/Base/VRandom.h"
#include "Source/Session/KYBodySessionInfo.h"
#include "tests/HLXVisionLib/ExternalTools.h"
#include "tests/Source/Services/ServiceStub.h"
#include "tests/Source/Session/SessionTestSupport.h"
#include "tests/Source/Application/SettingsTestSupport.h"

#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>

namespace {

// argv: bind address, mode ("config:<json>" with {port} for the port,
// "error", "redirect"), key. Prints the port, then one line per request:
// "GET <path>" or "POST <path> <summary of the checks>".
const char* const k_stub = R"PY(
import sys, json, zlib, struct, hashlib, http.server, email.parser, email.policy
address, mode, key = sys.argv[1], sys.argv[2], sys.argv[3].encode()
def walk(raw):
    if raw[:8] != b"!#KYBS\n\0" or raw[8:10] != b"\0\0":
        return "badhead"
    pos, types = 10, []
    while pos < len(raw):
        t = struct.unpack(">H", raw[pos:pos+2])[0]; pos += 2
        b = raw[pos]
        if b < 0x80: n, pos = b, pos + 1
        elif b < 0xC0: n, pos = ((b & 0x3F) << 8) | raw[pos+1], pos + 2
        else: n, pos = struct.unpack(">I", bytes([b & 0x3F]) + raw[pos+1:pos+4])[0], pos + 4
        if t == 0:
            return ",".join("%x" % x for x in types) + (" end" if pos + n == len(raw) else " trailing")
        types.append(t); pos += n
    return "unterminated"
class H(http.server.BaseHTTPRequestHandler):
    def log_message(self, *a): pass
    def reply(self, code, body, extra=()):
        self.send_response(code)
        for k, v in extra: self.send_header(k, v)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers(); self.wfile.write(body)
    def do_GET(self):
        print("GET " + self.path, flush=True)
        if mode == "error": self.reply(500, b"no")
        elif mode == "redirect": self.reply(302, b"", [("Location", "/config/other/")])
        else: self.reply(200, mode[7:].replace("{port}", str(port)).encode())
    def do_POST(self):
        body = self.rfile.read(int(self.headers.get("Content-Length", "0")))
        msg = email.parser.BytesParser(policy=email.policy.HTTP).parsebytes(
            b"Content-Type: " + self.headers["Content-Type"].encode() + b"\r\n\r\n" + body)
        parts = [(p.get_param("name", header="content-disposition"), p.get_payload(decode=True)) for p in msg.iter_parts()]
        names = ",".join(n for n, _ in parts)
        d = dict(parts)
        data = d.get("data", b"")
        hash_ok = d.get("hash", b"").decode() == hashlib.md5(data + key).hexdigest()
        c, u = struct.unpack("<II", data[:8])
        raw = zlib.decompress(data[8:])
        print("POST %s names=%s hash=%s frame=%s inflated=%s types=%s version=%s" % (
            self.path, names, hash_ok, c == len(data) - 8, u == len(raw), walk(raw).replace(" ", "/"),
            d.get("version", b"").decode()), flush=True)
        self.reply(200, b"ok")
server = http.server.HTTPServer((address, 0), H)
port = server.server_address[1]
print(port, flush=True)
server.serve_forever()
)PY";

class Stub
{
public:
    ~Stub()
    {
        if (process.state() != QProcess::NotRunning)
        {
            process.kill();
            process.waitForFinished(5000);
        }
    }
    bool start(const QString& address, const QString& mode, const QString& key = "0123456789abcdefghij")
    {
        const QString python = visiontest::find_tool("python3");
        if (python.isEmpty())
            return false;
        process.start(python, {"-c", k_stub, address, mode, key});
        if (!process.waitForStarted(10000))
            return false;
        QElapsedTimer t;
        t.start();
        while (!process.canReadLine() && t.elapsed() < 10000)
            process.waitForReadyRead(100);
        port = process.canReadLine() ? QString::fromUtf8(process.readLine()).trimmed().toInt() : 0;
        host = QStringLiteral("%1:%2").arg(address).arg(port);
        return port > 0;
    }
    QStringList wait_for(int n, int timeout_ms)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < timeout_ms)
        {
            collect();
            if (requests.size() >= n)
                break;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            process.waitForReadyRead(5);
        }
        collect();
        return requests;
    }
    QString host;
    int port = 0;

private:
    void collect()
    {
        while (process.canReadLine())
            requests << QString::fromUtf8(process.readLine()).trimmed();
    }
    QProcess process;
    QStringList requests;
};

const QString k_config_path = "/config/sessiondatasender/";

QString config(const char* json)
{
    return QStringLiteral("config:") + QString::fromUtf8(json);
}

TEST(SessionDataSenderConfig, RequestOnlyWithConsentAndAHost)
{
    kytest::ScratchSettings store;
    QSettings settings;
    struct Case
    {
        bool consent;
        const char* host;
        const char* url;
    };
    const Case cases[] = {
        {false, "127.0.0.1:8080", ""},
        {true, "", ""},
        {true, "127.0.0.1:8080", "http://127.0.0.1:8080/config/sessiondatasender/"},
        {true, "kelvary.example", "https://kelvary.example/config/sessiondatasender/"},
        {true, "http://kelvary.example", ""},
        {true, "user@kelvary.example", ""},
    };
    for (const Case& c : cases)
    {
        settings.setValue("AnalyticsEnabled", c.consent);
        settings.setValue("WebsiteDomain", QString::fromUtf8(c.host));
        EXPECT_EQ(KYBodySessionInfoSender::inq_configuration_url().toString().toStdString(), c.url)
            << c.consent << " " << c.host;
    }
}

TEST(SessionDataSenderConfig, NoRequestReachesTheStubWithoutConsent)
{
    kytest::ScratchSettings store;
    Stub stub;
    if (!stub.start("127.0.0.1", config(R"({"endpoint": "x", "enabled": true})")))
        KYTEST_REQUIRE(false, "no python3");
    QSettings().setValue("WebsiteDomain", stub.host);
    QSettings().setValue("AnalyticsEnabled", false);
    KYBodySessionInfoSender sender(nullptr);
    EXPECT_TRUE(stub.wait_for(1, 600).isEmpty());
    EXPECT_FALSE(sender.inq_enabled());
}

TEST(SessionDataSenderConfig, ReplyParserTakesOnlyAnObjectWithAnEndpointOnTheSite)
{
    const QUrl site("https://kelvary.example/config/sessiondatasender/");
    const QUrl local("http://127.0.0.1:5000/config/sessiondatasender/");
    struct Case
    {
        const char* body;
        bool local_site;
        bool ok;
        bool enabled;
    };
    const Case cases[] = {
        {R"({"endpoint": "https://kelvary.example/upload/", "enabled": true})", false, true, true},
        {R"({"endpoint": "https://kelvary.example/upload/"})", false, true, false},
        {R"({"endpoint": "https://kelvary.example/upload/", "enabled": "yes"})", false, true, false},
        {R"({"endpoint": "https://kelvary.example/upload/", "enabled": 1})", false, true, false},
        {R"({"endpoint": "http://kelvary.example/upload/", "enabled": true})", false, false, false},
        {R"({"endpoint": "https://elsewhere.example/upload/", "enabled": true})", false, false, false},
        {R"({"endpoint": "https://kelvary.example:444/upload/", "enabled": true})", false, false, false},
        {R"({"endpoint": "https://u:p@kelvary.example/upload/", "enabled": true})", false, false, false},
        {R"({"endpoint": 5, "enabled": true})", false, false, false},
        {R"({"enabled": true})", false, false, false},
        {R"({})", false, false, false},
        {R"([{"endpoint": "https://kelvary.example/upload/"}])", false, false, false},
        {R"("https://kelvary.example/upload/")", false, false, false},
        {R"({"endpoint": "https://kelvary.example/upload/", "enabled": true)", false, false, false},
        {"", false, false, false},
        {R"({"endpoint": "http://127.0.0.1:5000/up/", "enabled": true})", true, true, true},
        {R"({"endpoint": "http://127.0.0.2:5000/up/", "enabled": true})", true, false, false},
        {R"({"endpoint": "http://127.0.0.1:5001/up/", "enabled": true})", true, false, false},
    };
    for (const Case& c : cases)
    {
        QString endpoint = "before";
        bool enabled = true;
        const bool ok = KYBodySessionInfoSender::parse_configuration(QByteArray(c.body), c.local_site ? local : site,
                                                                     &endpoint, &enabled);
        EXPECT_EQ(ok, c.ok) << c.body;
        if (ok)
            EXPECT_EQ(enabled, c.enabled) << c.body;
        else
        {
            EXPECT_EQ(endpoint, "before") << c.body;
            EXPECT_TRUE(enabled) << c.body;
        }
    }
    // Longer than 64 KiB: refused, however well formed.
    QByteArray big = R"({"endpoint": "https://kelvary.example/upload/", "enabled": true, "pad": ")";
    big += QByteArray(70 * 1024, 'a') + "\"}";
    QString endpoint;
    bool enabled = false;
    EXPECT_FALSE(KYBodySessionInfoSender::parse_configuration(big, site, &endpoint, &enabled));
}

TEST(SessionDataSenderConfig, HttpErrorsAndRedirectsLeaveItDisabled)
{
    for (const char* mode : {"error", "redirect"})
    {
        kytest::ScratchSettings store;
        Stub stub;
        if (!stub.start("127.0.0.1", mode))
            KYTEST_REQUIRE(false, "no python3");
        QSettings().setValue("WebsiteDomain", stub.host);
        QSettings().setValue("AnalyticsEnabled", true);
        KYBodySessionInfoSender sender(nullptr);
        const QStringList got = stub.wait_for(2, 1500);
        ASSERT_GE(got.size(), 1) << mode;
        EXPECT_EQ(got[0], "GET " + k_config_path) << mode;
        EXPECT_EQ(got.size(), 1) << mode << ": a redirect is not followed";
        EXPECT_FALSE(sender.inq_enabled()) << mode;
        EXPECT_TRUE(sender.inq_endpoint().isEmpty()) << mode;
    }
}

// Seeds the vision generator so that a packet's three patch draws
// (skeleton, curve and overlap patches) stay at or below 0.5: the packets
// hold a fixed list of objects.
void seed_without_patches()
{
    for (int seed = 1;; ++seed)
    {
        HLXVisionLib::VSRand(seed);
        const bool none = HLXVisionLib::VRandUniform() <= 0.5 && HLXVisionLib::VRandUniform() <= 0.5 &&
                          HLXVisionLib::VRandUniform() <= 0.5;
        if (none)
        {
            HLXVisionLib::VSRand(seed);
            return;
        }
    }
}

// A document with consent, a run count, the stub as the site and a key.
struct SessionDataSender : ::testing::Test
{
    QTemporaryDir pictures;
    sessiontest::SessionFixture s;
    Stub stub;
    bool have_stub = false;

    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(s.make_document(sessiontest::write_picture(pictures, "two.png", 640, 420, false)));
        seed_without_patches();
    }
    // Starts the stub with a configuration naming its own upload path and
    // lets the sender fetch it.
    bool configure(const char* json = R"({"endpoint": "http://127.0.0.1:{port}/upload/", "enabled": true})",
                   bool enables = true)
    {
        if (!stub.start("127.0.0.1", config(json)))
            return false;
        QSettings settings;
        settings.setValue("AnalyticsEnabled", true);
        settings.setValue("no_times_run", 5);
        settings.setValue("WebsiteDomain", stub.host);
        settings.setValue("SessionDataKey", "0123456789abcdefghij");
        sender()->initialise();
        stub.wait_for(1, 3000);
        if (enables)
            servicetest::spin_until([this] { return sender()->inq_enabled(); }, 3000);
        else
            servicetest::spin(300);
        return true;
    }
    KYBodySessionInfo* info() const { return s.main()->inq_session_info(); }
    KYBodySessionInfoSender* sender() const { return info()->inq_sender(); }
};

TEST_F(SessionDataSender, FirstPacketIsRestrictedAndItsFormChecksOutInPython)
{
    if (!configure())
        KYTEST_REQUIRE(false, "no python3");
    ASSERT_TRUE(sender()->inq_enabled());
    QSettings settings;
    settings.setValue("session_info_type", "all");  // read as restricted
    settings.remove("session_info_type");
    info()->maybe_write_info(s.main(), true);
    EXPECT_EQ(settings.value("session_info_type").toString(), "restricted");
    EXPECT_EQ(settings.value("session_info_date").toInt(), QDate::currentDate().day());
    const QStringList got = stub.wait_for(2, 5000);
    ASSERT_EQ(got.size(), 2);
    EXPECT_EQ(got[0], "GET " + k_config_path);
    EXPECT_TRUE(got[1].startsWith("POST /upload/ names=data,hash,version hash=True frame=True inflated=True "
                                  "types=1000,1100,1200,1400,1201,1300,1501,1700,2000,2200/end version="))
        << got[1].toStdString();
    EXPECT_EQ(info()->inq_write_type(), KYBodySessionInfoWriteRestrictedEdit);

    // The same day again: nothing more.
    info()->maybe_write_info(s.main(), false);
    EXPECT_EQ(stub.wait_for(3, 800).size(), 2);
}

TEST_F(SessionDataSender, StoredAllStillSendsARestrictedMarkupPacket)
{
    if (!configure())
        KYTEST_REQUIRE(false, "no python3");
    QSettings().setValue("session_info_type", "all");
    info()->maybe_write_info(s.main(), false);
    const QStringList got = stub.wait_for(2, 5000);
    ASSERT_EQ(got.size(), 2);
    EXPECT_TRUE(got[1].contains(" types=1000,1100,1200,1400/end ")) << got[1].toStdString();
    EXPECT_EQ(info()->inq_write_type(), KYBodySessionInfoWriteRestrictedMarkup);
}

TEST_F(SessionDataSender, RulesThatStopAPacket)
{
    if (!configure())
        KYTEST_REQUIRE(false, "no python3");
    QSettings settings;
    // Four runs: nothing written, nothing stored.
    settings.setValue("no_times_run", 4);
    info()->maybe_write_info(s.main(), true);
    EXPECT_FALSE(settings.contains("session_info_type"));
    EXPECT_FALSE(settings.contains("session_info_date"));
    // Consent withdrawn.
    settings.setValue("no_times_run", 5);
    settings.setValue("AnalyticsEnabled", false);
    info()->maybe_write_info(s.main(), true);
    EXPECT_FALSE(settings.contains("session_info_date"));
    // This day of the month already used (a later month's same day too).
    settings.setValue("AnalyticsEnabled", true);
    settings.setValue("session_info_date", QDate::currentDate().day());
    info()->maybe_write_info(s.main(), true);
    // No key: the day is used up, nothing is posted.
    settings.remove("session_info_date");
    settings.setValue("SessionDataKey", "");
    info()->maybe_write_info(s.main(), true);
    EXPECT_EQ(settings.value("session_info_date").toInt(), QDate::currentDate().day());
    EXPECT_EQ(stub.wait_for(2, 1000).size(), 1) << "only the configuration request";
}

TEST_F(SessionDataSender, NoPacketFromATutorial)
{
    if (!configure())
        KYTEST_REQUIRE(false, "no python3");
    ASSERT_TRUE(s.session()->save_project(s.url("tutorial.kyw")));
    ASSERT_TRUE(s.session()->open(s.url("tutorial.kyw"), false, "some_tutorial"));
    ASSERT_TRUE(s.session()->using_tutorial());
    info()->maybe_write_info(s.main(), true);
    QSettings settings;
    EXPECT_FALSE(settings.contains("session_info_date"));
    EXPECT_EQ(stub.wait_for(2, 1000).size(), 1) << "only the configuration request";
}

TEST_F(SessionDataSender, EndpointOnAnotherLoopbackHostGetsNothing)
{
    Stub other;
    if (!other.start("127.0.0.2", config("{}")))
        GTEST_SKIP() << "no python3 or no 127.0.0.2";
    const std::string json = "{\"endpoint\": \"http://" + other.host.toStdString() + "/upload/\", \"enabled\": true}";
    if (!configure(json.c_str(), false))
        KYTEST_REQUIRE(false, "no python3");
    EXPECT_FALSE(sender()->inq_enabled());
    info()->maybe_write_info(s.main(), true);
    sender()->send_data(QByteArray(16, 'x'));
    EXPECT_TRUE(other.wait_for(1, 1000).isEmpty());
    EXPECT_EQ(stub.wait_for(2, 300).size(), 1);
}

TEST_F(SessionDataSender, DisabledByTheServiceDropsPackets)
{
    if (!configure(R"({"endpoint": "http://127.0.0.1:{port}/upload/", "enabled": false})", false))
        KYTEST_REQUIRE(false, "no python3");
    EXPECT_FALSE(sender()->inq_enabled());
    EXPECT_TRUE(sender()->inq_endpoint().endsWith("/upload/"));
    info()->maybe_write_info(s.main(), true);
    EXPECT_EQ(stub.wait_for(2, 800).size(), 1);
}

}  // namespace
