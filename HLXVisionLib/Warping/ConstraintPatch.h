// ConstraintPatch<T>: the patch interface with the copy and split of the
// concrete patch class T. Both hand new patches to the caller, without
// listeners.
#pragma once

#include "HLXVisionLib/Warping/ConstraintPatchBase.h"

#include <vector>

template <typename T>
class ConstraintPatch : public ConstraintPatchBase
{
public:
    // The same parameters and selection state.
    virtual T* create_copy() const = 0;
    // One new unselected patch per separate piece.
    virtual std::vector<T*> split() const = 0;
};
