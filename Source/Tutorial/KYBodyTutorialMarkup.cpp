/*
 * Checks a stored depth order and turns it into the priority, where each item gets its index in
 * the order as its position; a refused order leaves the priority as it was default-built.
 */
#include "Source/Tutorial/KYBodyTutorialMarkup.h"

#include <cstddef>

KYBodyTutorialMarkup::KYBodyTutorialMarkup(const std::vector<int>& order)
{
    if (!is_valid_order(order))
        return;
    const int n = static_cast<int>(order.size());
    priority.initialise(n);
    // Placing the items front to back position by position leaves the
    // positions already filled alone.
    for (int position = 0; position < n; ++position)
        priority.set(order[static_cast<std::size_t>(position)], position);
}

bool KYBodyTutorialMarkup::is_valid_order(const std::vector<int>& order)
{
    if (order.empty() || order.size() > static_cast<std::size_t>(max_items))
        return false;
    std::vector<bool> seen(order.size(), false);
    // In range and without repeats, n items must cover 0 to n - 1. So 2, 0, 1 passes, 0, 0, 2
    // fails at the second 0, and 0, 3, 1 fails at the 3.
    for (int item : order) {
        if (item < 0 || static_cast<std::size_t>(item) >= order.size() || seen[static_cast<std::size_t>(item)])
            return false;
        seen[static_cast<std::size_t>(item)] = true;
    }
    return true;
}
