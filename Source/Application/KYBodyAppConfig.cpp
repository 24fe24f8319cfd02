#include "Source/Application/KYBodyAppConfig.h"

#include "Source/Application/KYBodyProductInfo.h"
#include "ZLibrary/Image/ZRawImageConvertor.h"

#include <QCoreApplication>
#include <QStringList>
#include <QSysInfo>
#include <QUrlQuery>

namespace {

// The check byte of an operating-system code: the web site recomputes it
// from the three fields and ignores codes whose byte differs.
unsigned check_byte(unsigned major, unsigned minor, unsigned is_64_bit)
{
    return ((major * 7u + minor * 13u + is_64_bit * 29u) ^ 0x5Au) & 0xFFu;
}

}  // namespace

QString KYBodyAppConfig::inq_product_code()
{
    return KYBodyProductInfo::inq_product_code();
}

QString KYBodyAppConfig::inq_language_code()
{
    return QCoreApplication::translate("KYBodyAppConfig", "en");
}

double KYBodyAppConfig::inq_language_width_factor()
{
    const QString code = inq_language_code();
    if (code == QLatin1String("ja") || code == QLatin1String("ko") || code == QLatin1String("zh"))
        return 0.7;
    if (code == QLatin1String("de") || code == QLatin1String("it"))
        return 1.25;
    return 1.0;
}

QUrl KYBodyAppConfig::inq_website_url()
{
    const QString base = KYBodyProductInfo::inq_website_base_url();
    return base.isEmpty() ? QUrl() : QUrl(base);
}

QUrl KYBodyAppConfig::inq_support_url()
{
    return KYBodyProductInfo::inq_website_url("support/");
}

QUrl KYBodyAppConfig::inq_forum_url()
{
    return KYBodyProductInfo::inq_website_url("forum/");
}

QUrl KYBodyAppConfig::inq_updates_url()
{
    QUrl url = KYBodyProductInfo::inq_website_url("updates/");
    if (url.isEmpty())
        return url;
    QUrlQuery query;
    query.addQueryItem("p", inq_product_code());
    query.addQueryItem("o", inq_os_code());
    const QString raw = inq_raw_loader_version();
    if (!raw.isEmpty())
        query.addQueryItem("r", raw);
    url.setQuery(query);
    return url;
}

QString KYBodyAppConfig::encode_os_code(int major, int minor, bool is_64_bit)
{
    const unsigned ma = unsigned(major) & 0xFFu;
    const unsigned mi = unsigned(minor) & 0xFFu;
    const unsigned b = is_64_bit ? 1u : 0u;
    const quint32 packed = (ma << 24) | (mi << 16) | (b << 8) | check_byte(ma, mi, b);
    return QString::number(packed, 36);
}

bool KYBodyAppConfig::decode_os_code(const QString& code, int* major, int* minor, bool* is_64_bit)
{
    bool ok = false;
    const qulonglong packed = code.toULongLong(&ok, 36);
    if (!ok || packed > 0xFFFFFFFFull || code != code.toLower())
        return false;
    const unsigned ma = unsigned(packed >> 24) & 0xFFu;
    const unsigned mi = unsigned(packed >> 16) & 0xFFu;
    const unsigned b = unsigned(packed >> 8) & 0xFFu;
    if (b > 1u || (unsigned(packed) & 0xFFu) != check_byte(ma, mi, b))
        return false;
    if (major)
        *major = int(ma);
    if (minor)
        *minor = int(mi);
    if (is_64_bit)
        *is_64_bit = b == 1u;
    return true;
}

QString KYBodyAppConfig::inq_os_code()
{
    // The kernel version ("6.1.0-13-amd64"): its first two numbers.
    const QStringList parts = QSysInfo::kernelVersion().split('.');
    const int major = parts.size() > 0 ? parts[0].toInt() : 0;
    const int minor = parts.size() > 1 ? parts[1].toInt() : 0;
    const bool is_64_bit = QSysInfo::currentCpuArchitecture().contains("64");
    return encode_os_code(major, minor, is_64_bit);
}

QString KYBodyAppConfig::inq_raw_loader_version()
{
    static const QString version = [] {
        ZRawImageConvertor convertor;
        const char* text = convertor.inq_raw_loader_version();
        return text ? QString::fromUtf8(text).trimmed() : QString();
    }();
    return version;
}
