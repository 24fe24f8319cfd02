// CommandSkeletonMoveVertex: one move of a skeleton joint or of the belly
// button (joint 16) of the current body model. It keeps copies of the
// skeleton and the belly button before and after; a moveable joint is
// pinned at its new place and the project's positioner re-places the
// unpinned joints of the copy. Moves of one joint not started by a press
// merge into the previous command. Identifier 2.
#pragma once

#include "HLXVisionLib/Geometry/VPoint2D.h"

#include <QUndoCommand>

#include <memory>

class KYBodyModeMarkupSkeleton;
class KYBodySession;

namespace BodySculpting {
class Skeleton;
}

class CommandSkeletonMoveVertex : public QUndoCommand
{
public:
    static constexpr int s_id = 2;

    // Marks the session modified.
    CommandSkeletonMoveVertex(KYBodyModeMarkupSkeleton* mode, int vertex, const HLXVisionLib::VPoint2D& position,
                              bool started_by_press);
    ~CommandSkeletonMoveVertex() override;

    void redo() override;
    void undo() override;
    int id() const override { return s_id; }
    bool mergeWith(const QUndoCommand* other) override;

    KYBodyModeMarkupSkeleton* mode;
    bool started_by_press;
    int vertex;
    std::unique_ptr<BodySculpting::Skeleton> old_skeleton;
    std::unique_ptr<BodySculpting::Skeleton> new_skeleton;
    HLXVisionLib::VPoint2D old_belly_button;
    HLXVisionLib::VPoint2D new_belly_button;
    bool skeleton_changed_before = false;
    bool skeleton_changed_after = true;

private:
    void apply(const BodySculpting::Skeleton& skeleton, const HLXVisionLib::VPoint2D& belly_button,
               bool skeleton_changed);
};
