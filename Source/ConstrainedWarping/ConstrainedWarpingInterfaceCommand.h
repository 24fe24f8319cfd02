// ConstrainedWarpingInterfaceCommand: the base of the warp fixer's undo
// commands. Each command records what it needs to undo at its first redo
// (initialise()), not when it is built: a command inside a compound sees
// the state the earlier commands of the compound left. Nothing merges.
#pragma once

#include <QUndoCommand>

#include <memory>

class ConstrainedRegionsModel;
class ConstrainedWarpingInterface;
class ConstraintCompositePatch;

namespace HLXVisionLib {
class VConstrainedWarpRegionBase;
}

class ConstrainedWarpingInterfaceCommand : public QUndoCommand
{
public:
    explicit ConstrainedWarpingInterfaceCommand(ConstrainedWarpingInterface* interface);
    ~ConstrainedWarpingInterfaceCommand() override;

    void undo() override;
    void redo() override;

    virtual void initialise() = 0;
    virtual void redo_command() = 0;
    virtual void undo_command() = 0;

    ConstrainedWarpingInterface* inq_interface() const { return interface; }
    bool is_initialised() const { return initialised_flag; }

protected:
    ConstrainedRegionsModel* model() const;
    ConstraintCompositePatch* composite(int index) const;
    // The manager's constraint of region index follows its edited patch.
    void process(int index) const;
    // A deep copy of region index.
    std::shared_ptr<HLXVisionLib::VConstrainedWarpRegionBase> copy_region(int index) const;
    static void delete_maps(const std::shared_ptr<HLXVisionLib::VConstrainedWarpRegionBase>& region);
    // For the commands that keep a whole region when they take all it
    // holds: the kept region goes (redo) or comes back at index (undo).
    // False when no region is kept.
    bool apply_kept_region(const std::shared_ptr<HLXVisionLib::VConstrainedWarpRegionBase>& kept, int index,
                           bool redo) const;

    ConstrainedWarpingInterface* interface;

private:
    bool initialised_flag = false;
};
