// KYBodyTutorialMarkup: what a tutorial's prepared project settles in
// advance for the markup stages: the bone depth order the overlap stage
// checks the user's answers against (back-most first, items numbered
// 15 x person + bone). An empty order means the tutorial prescribes none.
#pragma once

#include "HLXVisionLib/Graphs/VPriority.h"

#include <vector>

class KYBodyTutorialMarkup
{
public:
    KYBodyTutorialMarkup() = default;
    // order: a permutation of 0 .. n - 1, back-most first; anything else
    // gives the empty order.
    explicit KYBodyTutorialMarkup(const std::vector<int>& order);

    // Items a stored order may hold at most (15 bones of 64 people).
    static constexpr int max_items = 15 * 64;
    // True for a permutation of 0 .. n - 1 with n at most max_items.
    static bool is_valid_order(const std::vector<int>& order);

    bool has_priority() const { return priority.inq_no_items() > 0; }
    HLXVisionLib::VPriority inq_priority() const { return priority; }

private:
    HLXVisionLib::VPriority priority;
};
