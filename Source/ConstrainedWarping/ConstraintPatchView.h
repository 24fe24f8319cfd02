// ConstraintPatchView<T>: a patch view of one viewed object (not owned).
#pragma once

#include "Source/ConstrainedWarping/ConstraintPatchViewBase.h"

template <typename T>
class ConstraintPatchView : public ConstraintPatchViewBase
{
public:
    ConstraintPatchView(ConstrainedWarpingInterface* interface, T* viewed)
        : ConstraintPatchViewBase(interface), patch(viewed)
    {
    }

    T* inq_patch() const { return patch; }

protected:
    T* patch;
};
