// ConstraintPatchListeningView<T>: a patch view that listens to its patch
// from construction to destruction.
#pragma once

#include "Source/ConstrainedWarping/ConstraintPatchView.h"

template <typename T>
class ConstraintPatchListeningView : public ConstraintPatchView<T>
{
public:
    ConstraintPatchListeningView(ConstrainedWarpingInterface* interface, T* viewed)
        : ConstraintPatchView<T>(interface, viewed)
    {
        if (this->patch)
            this->patch->add_patch_change_listener(this);
    }
    ~ConstraintPatchListeningView() override
    {
        if (this->patch)
            this->patch->remove_patch_change_listener(this);
    }
};
