// The multipart form post against a loopback stub server: parts in order
// with their names and exact bytes, and no request at all to an address
// that is neither https nor a loopback host.
#include "Source/Services/HttpPostRequest.h"

#include "tests/Source/Services/ServiceStub.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <memory>

namespace {

// The parts of a multipart body: (headers, body) each, in order.
std::vector<std::pair<QByteArray, QByteArray>> split_parts(const QByteArray& body)
{
    std::vector<std::pair<QByteArray, QByteArray>> parts;
    const int first_end = body.indexOf("\r\n");
    if (!body.startsWith("--") || first_end < 0)
        return parts;
    const QByteArray delimiter = "\r\n" + body.left(first_end);
    int pos = first_end + 2;
    while (true) {
        const int next = body.indexOf(delimiter, pos);
        if (next < 0)
            break;
        const QByteArray part = body.mid(pos, next - pos);
        const int blank = part.indexOf("\r\n\r\n");
        parts.emplace_back(part.left(blank), blank < 0 ? QByteArray() : part.mid(blank + 4));
        pos = next + delimiter.size();
        if (body.mid(pos, 2) == "--")
            break;
        pos += 2;
    }
    return parts;
}

TEST(HttpPostRequestTest, PartsArriveInOrderWithTheirExactBytes)
{
    servicetest::StubServer stub;
    KYTEST_REQUIRE(stub.start("ok"), "python3 http.server not available");
    QNetworkAccessManager manager;
    HttpPostRequest request(nullptr);
    QByteArray binary;
    for (int i = 0; i < 256; ++i)
        binary += char(i);
    binary += "\r\n--not-a-boundary\r\n";
    request.add_item("data", binary);
    request.add_item("hash", QString("0123456789abcdef0123456789abcdef"));
    request.add_item("version", QString::fromUtf8("3.5.1 \xc3\xa9"));
    request.add_item("odd\"name", QString("x"));
    EXPECT_EQ(request.inq_item_count(), 4);

    std::unique_ptr<QNetworkReply> reply(
        request.execute(&manager, QUrl(QString("http://%1/upload/").arg(stub.host()))));
    ASSERT_TRUE(reply);
    ASSERT_TRUE(servicetest::spin_until([&reply] { return reply->isFinished(); }, 10000));
    EXPECT_EQ(reply->error(), QNetworkReply::NoError);
    const QStringList got = stub.wait_for(1, 2000);
    ASSERT_EQ(got.size(), 1);
    ASSERT_TRUE(got[0].startsWith("POST /upload/ "));
    const QByteArray body = servicetest::StubServer::unescape(got[0].mid(QString("POST /upload/ ").size()));
    const auto parts = split_parts(body);
    ASSERT_EQ(parts.size(), 4u) << body.left(400).toStdString();
    EXPECT_TRUE(parts[0].first.contains("form-data; name=\"data\""));
    EXPECT_TRUE(parts[0].first.contains("application/octet-stream"));
    EXPECT_EQ(parts[0].second, binary);
    EXPECT_TRUE(parts[1].first.contains("form-data; name=\"hash\""));
    EXPECT_EQ(parts[1].second, "0123456789abcdef0123456789abcdef");
    EXPECT_TRUE(parts[2].first.contains("form-data; name=\"version\""));
    EXPECT_EQ(parts[2].second, QByteArray("3.5.1 \xc3\xa9"));
    EXPECT_TRUE(parts[3].first.contains("form-data; name=\"odd%22name\""));
}

TEST(HttpPostRequestTest, OnlyHttpsOrLoopbackHttpIsPosted)
{
    struct Row
    {
        const char* url;
        bool allowed;
    };
    for (const Row& row : {Row{"https://upload.example.test/data/", true}, Row{"http://127.0.0.1:8000/x", true},
                           Row{"http://localhost/x", true}, Row{"http://upload.example.test/data/", false},
                           Row{"ftp://upload.example.test/", false}, Row{"file:///tmp/x", false},
                           Row{"https://user:secret@upload.example.test/", false}, Row{"", false},
                           Row{"https:///nohost", false}})
        EXPECT_EQ(HttpPostRequest::is_allowed_url(QUrl(row.url)), row.allowed) << row.url;

    QNetworkAccessManager manager;
    HttpPostRequest request(nullptr);
    request.add_item("data", QByteArray("x"));
    EXPECT_EQ(request.execute(&manager, QUrl("http://upload.example.test/")), nullptr);
    EXPECT_EQ(request.execute(nullptr, QUrl("https://upload.example.test/")), nullptr);
}

}  // namespace
