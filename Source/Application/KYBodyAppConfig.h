// KYBodyAppConfig: the interface language as the translation states it, the
// width factor of its texts, and the support, forum and updates addresses
// of the web site (all empty without a web-site domain).
#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

class KYBodyAppConfig : public QObject
{
    Q_OBJECT

public:
    static QString inq_product_code();
    // tr("en"): each translation names its own language code.
    static QString inq_language_code();
    // 0.7 for "ja", "ko", "zh"; 1.25 for "de", "it"; 1.0 otherwise.
    static double inq_language_width_factor();
    static QUrl inq_website_url();
    static QUrl inq_support_url();
    static QUrl inq_forum_url();
    // "updates/" with the query items p (product code), o (operating-system
    // code) and, when the RAW converter reports a version, r.
    static QUrl inq_updates_url();

    // The operating-system code "o": the kernel's major and minor version
    // and the 64-bit flag packed with a check byte, in base 36 (lower case).
    static QString inq_os_code();
    static QString encode_os_code(int major, int minor, bool is_64_bit);
    // The inverse; false for a text that is not a code (check byte wrong).
    static bool decode_os_code(const QString& code, int* major, int* minor, bool* is_64_bit);

    // The RAW converter's version text, asked once per process (trimmed;
    // empty when the converter is missing or reports none).
    static QString inq_raw_loader_version();
};
