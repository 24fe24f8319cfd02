// CommandSkinSectionOnOff: the skin section's switch. Off sets the three
// values to 0 and resets every brush of the current person; on brings back
// what the user had. The mode keeps the snapshot of its last switch-off: a
// switch-on made later takes that snapshot (not the neutral state it finds)
// and keeps it for its undo, so off and on again restores every brushed
// pixel, the three values and the belly blur. Before each reset the command
// refreshes its snapshot from the current data. Marks the project modified;
// reports nothing; never merges.
#pragma once

#include "Source/EditModes/KYBodyEditCommand.h"

#include <memory>

class KYBodyModeEditSkin;
class SkinSectionSnapshot;

class CommandSkinSectionOnOff : public KYBodyEditCommand
{
public:
    CommandSkinSectionOnOff(KYBodyModeEditSkin* mode, bool on);
    ~CommandSkinSectionOnOff() override;

    int id() const override;
    void redo() override;
    void undo() override;

    bool inq_on() const { return on; }
    const SkinSectionSnapshot* inq_snapshot() const { return snapshot.get(); }

private:
    void switch_off();
    void switch_on();

    KYBodyModeEditSkin* skin_mode;
    bool on;
    std::shared_ptr<SkinSectionSnapshot> snapshot;
};
