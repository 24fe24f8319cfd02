// CommandAddLinePatch: a new line patch. The regions it overlaps (indices)
// and the line become one region at the end of the list; a line that
// overlaps none makes a new region of the default type. The command owns
// the line until its first redo hands it to the merged region's patch.
#pragma once

#include "Source/ConstrainedWarping/CommandMergeRegions.h"

class ConstraintLinePatch;

class CommandAddLinePatch : public CommandMergeRegions
{
public:
    CommandAddLinePatch(ConstrainedWarpingInterface* interface, std::vector<int> indices, ConstraintLinePatch* line);
    ~CommandAddLinePatch() override;

    void initialise() override;

private:
    ConstraintLinePatch* line;
};
