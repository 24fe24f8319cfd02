// ZProgramErrorOutputQMsgBox: the internal-error sink of the application. On
// the GUI thread it shows a modal warning dialog; on other threads it writes
// to the Qt debug log.
#pragma once

#include "ZLibrary/Core/ZProgramErrorOutput.h"

#include <functional>

class QString;

class ZProgramErrorOutputQMsgBox : public ZProgramErrorOutput
{
public:
    ZProgramErrorOutputQMsgBox() = default;
    // Restores the default sink.
    ~ZProgramErrorOutputQMsgBox() override;

    int warn_impl(const ZUString& text, const char* file, int line) override;
    int show_message(const ZUString& text) override;

    // Creates the single instance on first call and makes it current.
    static void install();

    // True on the thread of the QCoreApplication instance.
    bool inq_gui_thread() const;

    // Replaces the dialog: when set, a GUI-thread report calls the hook with
    // the title and the text instead of showing the modal box. Without a hook
    // the box is also not shown on the "offscreen" and "minimal" platforms
    // (nobody could close it); the text goes to the debug log there. Pass an
    // empty function to remove the hook.
    typedef std::function<void(const QString& title, const QString& text)> dialog_hook_t;
    static void set_dialog_hook(dialog_hook_t hook);
};
