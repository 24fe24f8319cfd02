/*
 * Shows internal-error reports in a message box, or logs them where no box can be used. warn_impl
 * picks the wording and show_message the destination, both by asking inq_gui_thread, so markup
 * goes to the dialog and plain text to the log. Fatal reports keep the base class's wording but
 * still arrive through show_message. A hook, if set, takes the place of the box.
 */
#include "ZLibrary/Core/ZProgramErrorOutputQMsgBox.h"

#include "ZLibrary/Core/ZStringQt.h"
#include "ZLibrary/Core/ZUString.h"

#include <QCoreApplication>
#include <QDebug>
#include <QGuiApplication>
#include <QMessageBox>
#include <QMessageLogger>
#include <QThread>

namespace {

ZProgramErrorOutputQMsgBox::dialog_hook_t& dialog_hook()
{
    // A function-local static exists from its first use, so a hook can be set even during static
    // initialisation.
    static ZProgramErrorOutputQMsgBox::dialog_hook_t hook;
    return hook;
}

// A modal box on a platform without a screen would wait for ever.
bool platform_is_headless()
{
    // Without a QGuiApplication, as in a console program with a plain QCoreApplication, no widget
    // can be shown.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return true;
    const QString p = QGuiApplication::platformName();
    return p == QLatin1String("offscreen") || p == QLatin1String("minimal");
}

void to_debug_log(const QString& q)
{
    QMessageLogger(nullptr, 0, nullptr, "default").debug() << q;
}

}  // namespace

ZProgramErrorOutputQMsgBox::~ZProgramErrorOutputQMsgBox()
{
    // Resets only if this sink is still current, so one installed later stays in place.
    if (inq_output() == this)
        set_output(nullptr);
}

int ZProgramErrorOutputQMsgBox::warn_impl(const ZUString& text, const char* file, int line)
{
    ZUString m;
    if (inq_gui_thread()) {
        m << "<p><b>Warning: Internal program error</b></p>"
          << "<p>Please contact support for assistance.</p>"
          << "<hr>"
          << "<p>" << file << ":" << line << ": " << text << "</p>";
    } else {
        m << "Internal program error at " << file << ":" << line << ", " << text;
    }
    return show_message(m);
}

int ZProgramErrorOutputQMsgBox::show_message(const ZUString& text)
{
    const QString q = ZStringQt(text);
    if (inq_gui_thread()) {
        const dialog_hook_t& hook = dialog_hook();
        // Tested before the platform check, so a hook is also called on platforms without a
        // screen.
        if (hook) {
            hook(QStringLiteral("Program Error"), q);
            return 0;
        }
        if (!platform_is_headless()) {
            QMessageBox::warning(nullptr, QStringLiteral("Program Error"), q, QMessageBox::Ok,
                                 QMessageBox::NoButton);
            return 0;
        }
    }
    to_debug_log(q);
    return 0;
}

void ZProgramErrorOutputQMsgBox::install()
{
    // Destroyed at exit, when the destructor puts the default sink back and later reports do not
    // reach a dead object.
    static ZProgramErrorOutputQMsgBox s_instance;
    set_output(&s_instance);
}

bool ZProgramErrorOutputQMsgBox::inq_gui_thread() const
{
    QCoreApplication* app = QCoreApplication::instance();
    // Before the application object exists this is false, so early reports go to the log.
    return app != nullptr && QThread::currentThread() == app->thread();
}

void ZProgramErrorOutputQMsgBox::set_dialog_hook(dialog_hook_t hook)
{
    dialog_hook() = std::move(hook);
}
