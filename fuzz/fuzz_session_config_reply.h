// Feeds arbitrary bytes to the session-data sender's configuration reply
// parser: the first byte picks the site the reply came from (odd: a
// loopback test server over plain HTTP, even: the product site over
// HTTPS); the rest is the reply body. A refused body leaves both outputs
// exactly as they were; an accepted one is at most 64 KiB, a JSON object,
// and names an upload address on the site's own scheme, host and port.
// Shared by the libFuzzer harness and the regression test over its corpus;
// any inconsistency aborts.
#pragma once

#include "Source/Services/ServiceHost.h"
#include "Source/Session/KYBodySessionInfoSender.h"
#include "fuzz/fuzz_support.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QString>
#include <QUrl>

#include <cstddef>
#include <cstdint>

inline void fuzz_session_config_reply_one(const uint8_t* data, size_t size)
{
    using fuzz_support::check;
    if (size == 0)
        return;
    const QUrl site((data[0] & 1) ? QStringLiteral("http://127.0.0.1:8080/config/sessiondatasender/")
                                  : QStringLiteral("https://kelvary.example/config/sessiondatasender/"));
    const QByteArray body(reinterpret_cast<const char*>(data + 1), static_cast<int>(size - 1));
    const QString before = QStringLiteral("unchanged");
    QString endpoint = before;
    bool enabled = true;
    const bool ok = KYBodySessionInfoSender::parse_configuration(body, site, &endpoint, &enabled);
    if (!ok)
    {
        check(endpoint == before);
        check(enabled);
        return;
    }
    check(body.size() <= ServiceHost::s_max_reply_bytes);
    check(QJsonDocument::fromJson(body).isObject());
    const QUrl address(endpoint, QUrl::StrictMode);
    check(KYBodySessionInfoSender::is_allowed_endpoint(address, site));
    check(address.scheme() == site.scheme() && address.host() == site.host() && address.port(-1) == site.port(-1));
    check(address.userInfo().isEmpty());
}
