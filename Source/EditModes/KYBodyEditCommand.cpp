/*
 * Gives the edit commands their shared access to the controller, the session and the section
 * switches, all reached through the mode kept at construction; where one of these is null, the
 * step that needs it does nothing.
 */
#include "Source/EditModes/KYBodyEditCommand.h"

#include "Source/Application/KYBodyMain.h"
#include "Source/EditModes/KYBodyModeEditBase.h"
#include "Source/Session/KYBodySession.h"
#include "Source/Session/KYBodySessionInfo.h"

#include <vector>

using HLXVisionLib::VString;

// A null mode counts as a section that was on.
KYBodyEditCommand::KYBodyEditCommand(KYBodyModeEditBase* mode)
    : mode(mode), section_was_on(mode ? mode->inq_section_on() : true)
{
}

KYBodyMain* KYBodyEditCommand::inq_main() const
{
    return mode ? mode->inq_main() : nullptr;
}

void KYBodyEditCommand::mark_modified() const
{
    if (mode && mode->inq_session())
        mode->inq_session()->set_modified(true);
}

void KYBodyEditCommand::report(const VString& record,
                               std::initializer_list<std::pair<const char*, double>> parameters) const
{
    report_to(inq_main(), record, parameters);
}

void KYBodyEditCommand::report_to(KYBodyMain* main, const VString& record,
                                  std::initializer_list<std::pair<const char*, double>> parameters)
{
    if (!main || !main->inq_session_info())
        return;
    // Names and values grow together, so equal indices belong to one parameter.
    HLXVisionLib::VStringVector names;
    std::vector<double> values;
    for (const auto& p : parameters) {
        names.push_back(VString(p.first));
        values.push_back(p.second);
    }
    main->inq_session_info()->add_command(record, names, values);
}

void KYBodyEditCommand::set_warping_sections_on(bool on) const
{
    KYBodyMain* main = inq_main();
    KYBodyModeEditBase* shape =
        main ? qobject_cast<KYBodyModeEditBase*>(main->inq_mode(QStringLiteral("EDIT_SHAPE"))) : nullptr;
    KYBodyModeEditBase* tools =
        main ? qobject_cast<KYBodyModeEditBase*>(main->inq_mode(QStringLiteral("EDIT_TOOLS"))) : nullptr;
    // Without an "EDIT_SHAPE" mode the command's own mode takes its place; if that is the tools
    // mode, the comparison below keeps it from being switched twice.
    if (!shape)
        shape = mode;
    if (shape)
        shape->set_section_on(on);
    if (tools && tools != shape)
        tools->set_section_on(on);
}
