// KYBodySystemInfo: the text of the About dialog and the web addresses as
// strings, for QML (the context property "ky_system_info").
#pragma once

#include <QObject>
#include <QString>

class KYBodySystemInfo : public QObject
{
    Q_OBJECT

public:
    explicit KYBodySystemInfo(QObject* parent = nullptr);

    // Lines, each ending in a line feed: application and word size,
    // version, product code (and the RAW converter's version when it
    // reports one), platform, the machine's description, Qt's compile-time
    // and run-time versions.
    Q_INVOKABLE QString inq_system_info() const;
    Q_INVOKABLE QString inq_updates_url() const;
    Q_INVOKABLE QString inq_support_url() const;
    Q_INVOKABLE QString inq_forum_url() const;
    // Puts inq_system_info() on the clipboard as plain text.
    Q_INVOKABLE void copy_to_clipboard() const;

    // Puts text on the system clipboard as plain text.
    static void copy_text_to_clipboard(const QString& text);
    // The text for a given RAW converter version (empty: none) and machine
    // description.
    static QString compose_system_info(const QString& raw_loader_version, const QString& machine);
};
