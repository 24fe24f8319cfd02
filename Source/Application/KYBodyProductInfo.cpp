/*
 * Builds the program's names, codes and web addresses from constants, one setting and the
 * interface language. The addresses form a chain: the cached domain goes into the base URL, and
 * the base URL into the full one.
 */
#include "Source/Application/KYBodyProductInfo.h"

#include "Source/Application/KYBodyAppConfig.h"
#include "Source/Services/LanguageManager.h"

#include <QCoreApplication>
#include <QSettings>

const char* const KYBodyProductInfo::s_version = "3.5.1.0";
const char* const KYBodyProductInfo::s_short_version = "3.5.1";
const char* const KYBodyProductInfo::s_build_code = "L";

namespace {

// The flag is kept apart from the domain because an empty domain is a valid result; testing the
// string alone would read the settings again on each call.
struct CachedDomain
{
    bool read = false;
    QString domain;
};

CachedDomain& cached_domain()
{
    static CachedDomain cache;
    return cache;
}

}  // namespace

QString KYBodyProductInfo::inq_website_domain(bool with_www)
{
    // Read once: a later language change keeps the domain.
    CachedDomain& cache = cached_domain();
    if (!cache.read) {
        // The stored text itself is the translation key: a language with an entry for it supplies
        // its own domain, otherwise translate returns the text unchanged.
        const QByteArray stored = QSettings().value("WebsiteDomain").toString().trimmed().toUtf8();
        cache.domain =
            stored.isEmpty() ? QString() : QCoreApplication::translate("KYBodyProductInfo", stored.constData());
        cache.read = true;
    }
    const QString& domain = cache.domain;
    if (domain.isEmpty())
        return QString();
    return with_www ? QStringLiteral("www.") + domain : domain;
}

void KYBodyProductInfo::reload_website_domain()
{
    cached_domain() = CachedDomain();
}

QString KYBodyProductInfo::inq_website_base_url()
{
    return LanguageManager::get_localized_base_url_string(inq_website_domain(true), true);
}

QUrl KYBodyProductInfo::inq_website_url(const QString& path)
{
    const QString base = inq_website_base_url();
    if (base.isEmpty())
        return QUrl();
    // Nothing is put between the two parts, so path must bring any separator the base does not end
    // with.
    return QUrl(base + path);
}

QString KYBodyProductInfo::inq_application_name(bool translated)
{
    return translated ? tr("Kelvary Body") : QStringLiteral("Kelvary Body");
}

QString KYBodyProductInfo::inq_product_identifier_code()
{
    return QStringLiteral("KD");
}

QString KYBodyProductInfo::inq_product_code_prefix()
{
    // One arg call fills all three places in a single pass, so a percent sign inside a value is
    // not taken for a place marker.
    return QStringLiteral("%1-%2-%3")
        .arg(inq_product_identifier_code(), QString(s_build_code), KYBodyAppConfig::inq_language_code());
}

QString KYBodyProductInfo::inq_product_code()
{
    return inq_product_code_prefix() + QStringLiteral("-%1").arg(s_short_version);
}
