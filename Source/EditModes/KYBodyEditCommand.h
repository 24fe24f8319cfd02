// KYBodyEditCommand: the common base of the body edit commands on the main
// controller's undo stack. It keeps the mode that made the command (owned
// by the controller, alive for the whole run) and that mode's section-on
// flag at construction, and gives the derived commands the shared steps:
// marking the project modified, reporting a record to the session-data
// collector and switching the warping sections (shape and tools, which
// are on whenever either has an active warp).
//
// A derived constructor records its states, then calls mark_modified and,
// where it has one, report. redo applies the state after and switches its
// family's sections on; undo applies the state before and restores
// section_was_on. QUndoStack::push runs redo at once.
#pragma once

#include "HLXVisionLib/Base/VString.h"

#include <QUndoCommand>

#include <initializer_list>
#include <utility>

class KYBodyMain;
class KYBodyModeEditBase;

class KYBodyEditCommand : public QUndoCommand
{
public:
    explicit KYBodyEditCommand(KYBodyModeEditBase* mode);

    KYBodyModeEditBase* inq_mode() const { return mode; }

    // One record with its (name, value) parameters to the controller's
    // session-data collector, when it has one (also for the modes' own
    // reports during a drag).
    static void report_to(KYBodyMain* main, const HLXVisionLib::VString& record,
                          std::initializer_list<std::pair<const char*, double>> parameters);
    bool inq_section_was_on() const { return section_was_on; }

protected:
    // KYBodySession::set_modified(true) when there is a session.
    void mark_modified() const;
    // One record with its (name, value) parameters.
    void report(const HLXVisionLib::VString& record,
                std::initializer_list<std::pair<const char*, double>> parameters) const;
    // The shape section and, when the controller has one, "EDIT_TOOLS".
    void set_warping_sections_on(bool on) const;
    KYBodyMain* inq_main() const;

    KYBodyModeEditBase* mode;
    bool section_was_on;
};
