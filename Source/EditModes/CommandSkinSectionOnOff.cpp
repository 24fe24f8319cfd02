#include "Source/EditModes/CommandSkinSectionOnOff.h"

#include "Source/EditModes/KYBodyEditCommandIds.h"
#include "Source/EditModes/KYBodyModeEditSkin.h"
#include "Source/EditModes/SkinSectionSnapshot.h"

CommandSkinSectionOnOff::CommandSkinSectionOnOff(KYBodyModeEditSkin* mode, bool switch_on)
    : KYBodyEditCommand(mode), skin_mode(mode), on(switch_on)
{
    section_was_on = mode ? mode->inq_is_section_on() : true;
    // A switch-on after a switch-off brings back what that switch-off
    // kept; the state it finds is the neutral one.
    if (on && mode && mode->inq_section_off_snapshot()) {
        snapshot = mode->inq_section_off_snapshot();
    } else {
        snapshot = std::make_shared<SkinSectionSnapshot>();
        snapshot->take(mode);
    }
    mark_modified();
}

CommandSkinSectionOnOff::~CommandSkinSectionOnOff() = default;

int CommandSkinSectionOnOff::id() const
{
    return kCommandSkinSectionOnOff;
}

void CommandSkinSectionOnOff::switch_off()
{
    if (!skin_mode)
        return;
    skin_mode->set_section_on(false);
    // What the user has now is what the next switch-on brings back.
    auto fresh = std::make_shared<SkinSectionSnapshot>();
    fresh->take(skin_mode);
    snapshot = fresh;
    skin_mode->set_section_off_snapshot(snapshot);
    snapshot->neutralise(skin_mode);
}

void CommandSkinSectionOnOff::switch_on()
{
    if (!skin_mode)
        return;
    skin_mode->set_section_on(true);
    snapshot->restore(skin_mode);
}

void CommandSkinSectionOnOff::redo()
{
    if (on)
        switch_on();
    else
        switch_off();
}

void CommandSkinSectionOnOff::undo()
{
    if (on)
        switch_off();
    else
        switch_on();
}
