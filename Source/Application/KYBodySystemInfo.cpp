/*
 * Assembles a plain-text description of the program and its machine, and hands out web addresses
 * as strings. The composing method is static and takes the converter version and machine text as
 * parameters; inq_system_info feeds it the real values, and copy_to_clipboard passes that result
 * on.
 */
#include "Source/Application/KYBodySystemInfo.h"

#include "Source/Application/KYBodyAppConfig.h"
#include "Source/Application/KYBodyProductInfo.h"
#include "ZLibrary/Core/ZSysInfo.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QtGlobal>

KYBodySystemInfo::KYBodySystemInfo(QObject* parent) : QObject(parent) {}

QString KYBodySystemInfo::compose_system_info(const QString& raw_loader_version, const QString& machine)
{
    QString text;
    text += QStringLiteral("Application: %1 (%2-bit)\n").arg(KYBodyProductInfo::inq_application_name(false)).arg(64);
    text += QStringLiteral("Version: %1\n").arg(KYBodyProductInfo::s_version);
    // The line is left open here because the converter's version may join it. With the prefix
    // "KD-L-en" and converter version "2.1" it reads "Product code: KD-L-en-v3.5.1 / ZRaw-v2.1".
    text += QStringLiteral("Product code: ") + KYBodyProductInfo::inq_product_code_prefix() +
            QStringLiteral("-v%1").arg(KYBodyProductInfo::s_short_version);
    if (!raw_loader_version.isEmpty())
        text += QStringLiteral(" / ") + QStringLiteral("ZRaw-v%1").arg(raw_loader_version);
    text += '\n';
    text += QStringLiteral("Platform: Linux\n");
    text += machine;
    // Adds a line feed only if the machine text lacks its last one; an empty text leaves no blank
    // line.
    if (!machine.isEmpty() && !machine.endsWith('\n'))
        text += '\n';
    text += QStringLiteral("Qt: ") + QStringLiteral(QT_VERSION_STR) + '/' + QString::fromLatin1(qVersion()) + '\n';
    return text;
}

QString KYBodySystemInfo::inq_system_info() const
{
    ZSysInfo info;
    // The wide characters are copied into a QString, so the result outlives info.
    return compose_system_info(KYBodyAppConfig::inq_raw_loader_version(),
                               QString::fromWCharArray(info.inq_all_sys_info()));
}

QString KYBodySystemInfo::inq_updates_url() const
{
    return KYBodyAppConfig::inq_updates_url().toString();
}

QString KYBodySystemInfo::inq_support_url() const
{
    return KYBodyAppConfig::inq_support_url().toString();
}

QString KYBodySystemInfo::inq_forum_url() const
{
    return KYBodyAppConfig::inq_forum_url().toString();
}

void KYBodySystemInfo::copy_to_clipboard() const
{
    copy_text_to_clipboard(inq_system_info());
}

void KYBodySystemInfo::copy_text_to_clipboard(const QString& text)
{
    // This mode is the clipboard of explicit copy and paste; the mouse selection of X11 stays as
    // it was.
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setText(text, QClipboard::Clipboard);
}
