/*
 * Shows modal Qt boxes and waits in exec() until the user closes them. Each function first checks
 * that a QApplication exists and otherwise passes the text to VWarn. The titled box can be
 * diverted to a hook, which is shared by the whole process.
 */
#include "HLXVisionLib/Base/VMessageBox.h"

#include "HLXVisionLib/Base/VWarn.h"

#include <QApplication>
#include <QMessageBox>

#include <cstdarg>
#include <cstdio>

namespace {

bool have_widgets(const HLXVisionLib::VString& text)
{
    // The cast also gives null for a plain QCoreApplication, which cannot show widgets.
    if (qobject_cast<QApplication*>(QCoreApplication::instance()))
        return true;
    VWarn(HLXVisionLib::VString("VMessageWindow -- no application to show the message: ") + text +
          HLXVisionLib::VString("\n"));
    return false;
}

VMessageWindowHook& titled_hook()
{
    static VMessageWindowHook hook;
    return hook;
}

}  // namespace

void VMessageWindow(const HLXVisionLib::VString& text)
{
    if (!have_widgets(text))
        return;
    QMessageBox box;
    box.setText(text.to_q_string());
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
}

void VMessageWindow(const char* format, ...)
{
    char buffer[16384];
    buffer[0] = '\0';
    va_list args;
    va_start(args, format);
    // Longer text is cut to fit the buffer; after a formatting error its contents are unreliable,
    // so it is emptied.
    if (std::vsnprintf(buffer, sizeof buffer, format, args) < 0)
        buffer[0] = '\0';
    va_end(args);
    VMessageWindow(HLXVisionLib::VString(QString::fromUtf8(buffer)));
}

void VTitledMessageWindow(const HLXVisionLib::VString& title, const HLXVisionLib::VString& text)
{
    // Tested before the application check, so a hook also works without a QApplication.
    if (const VMessageWindowHook& hook = titled_hook()) {
        hook(title.to_q_string(), text.to_q_string());
        return;
    }
    if (!have_widgets(title + HLXVisionLib::VString(": ") + text))
        return;
    QMessageBox box;
    box.setWindowTitle(title.to_q_string());
    box.setText(text.to_q_string());
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
}

void VSetTitledMessageWindowHook(VMessageWindowHook hook)
{
    titled_hook() = std::move(hook);
}

bool VConfirmationBox(const HLXVisionLib::VString& text)
{
    // With nobody to ask, the answer is the same as Cancel.
    if (!have_widgets(text))
        return false;
    QMessageBox box;
    box.setText(text.to_q_string());
    box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
    box.setDefaultButton(QMessageBox::Cancel);
    return box.exec() == QMessageBox::Ok;
}
