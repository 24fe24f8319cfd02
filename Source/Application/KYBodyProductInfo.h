// KYBodyProductInfo: what the program is and where its web site is: the
// application name, the product identifier and product code, and the site's
// addresses.
//
// The site's domain is the setting "WebsiteDomain" (empty by default: then
// every address is empty and nothing points off the machine), passed through
// the translation so that a language can name a site of its own. It is read
// on the first call of inq_website_domain and kept for the life of the
// process; the language path of the base URL follows the current language.
#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

class KYBodyProductInfo : public QObject
{
    Q_OBJECT

public:
    // The domain; with with_www set, "www." in front of it. Empty when no
    // domain is set.
    static QString inq_website_domain(bool with_www);
    // Forgets the domain read before: the next inq_website_domain reads the
    // setting again (for a store that was replaced, as the tests do).
    static void reload_website_domain();
    // https, the www domain, "/" and the language path for languages other
    // than English (LanguageManager::get_localized_base_url_string).
    static QString inq_website_base_url();
    // The base URL directly followed by path; an empty URL without a domain.
    static QUrl inq_website_url(const QString& path);
    // tr("Kelvary Body") when translated, else "Kelvary Body".
    static QString inq_application_name(bool translated);
    // "KD".
    static QString inq_product_identifier_code();
    // "KD-" build code "-" interface language code: "KD-L-en".
    static QString inq_product_code_prefix();
    // The prefix, "-" and the short version: "KD-L-en-3.5.1".
    static QString inq_product_code();

    static const char* const s_version;        // "3.5.1.0"
    static const char* const s_short_version;  // "3.5.1"
    static const char* const s_build_code;     // "L": the Linux build
};
