/*
 * Keeps a list of item numbers in which the place is the priority: the last place is the front and
 * place 0 the back. Lookups search the list from the start and give -1 for an absent item, which
 * the moving methods test before they touch the list. Moves within a subset find where its members
 * stand and then repeat single steps on the full list, so the items passed keep their relative
 * order. Readers fill a local list and swap it in only after success.
 */
#include "HLXVisionLib/Graphs/VPriority.h"

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Arrays/VArrayInt.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/InputOutput/VFile.h"
#include "HLXVisionLib/InputOutput/VXmlDoc.h"
#include "HLXVisionLib/InputOutput/VXmlNode.h"
#include "ZLibrary/Core/ZRStream.h"
#include "ZLibrary/Core/ZWStream.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <utility>

namespace HLXVisionLib {

namespace {

// Stream items take four bytes each; an unsized stream still gets no more
// than this many.
const long long max_stream_items = 1LL << 24;
// The most items an order may hold.
const int max_items = 1 << 26;

void warn_not_found()
{
    VWarn("VPriority::inq_priority -- priority not found\n");
}

void warn_not_in_subset()
{
    VWarn("VPriority::send_forward -- index not in subset\n");
}

// (position, index in the subset) of every member of the subset, sorted by
// position, and where the item (its last match in the subset) stands among
// them; false when the item is not in the subset.
bool sorted_subset_members(const VPriority& priority, int item, const std::vector<int>& subset,
                           std::vector<std::pair<int, int>>& members, size_t& at)
{
    members.clear();
    // The index in the subset identifies the item after the sort, which moves the entries. For
    // order 4, 1, 3, 0, 2 and subset 2, 1, 4, the sorted pairs are (0, 2), (1, 1), (4, 0), and
    // item 1 gives at = 1. A member missing from the order has position -1 and sorts first.
    int k = -1;
    for (size_t i = 0; i < subset.size(); ++i) {
        members.emplace_back(priority.inq_priority(subset[i]), static_cast<int>(i));
        if (subset[i] == item)
            k = static_cast<int>(i);
    }
    if (k < 0)
        return false;
    std::stable_sort(members.begin(), members.end(),
                     [](const std::pair<int, int>& a, const std::pair<int, int>& b) { return a.first < b.first; });
    at = 0;
    while (members[at].second != k)
        ++at;
    return true;
}

}  // namespace

VPriority::VPriority(int n)
{
    initialise(n);
}

VPriority::VPriority(const VArray& values)
{
    const unsigned int n = values.inq_no_elements();
    const double* v = values.inq_data_ptr();
    order.reserve(n);
    bool clamped = false;
    for (unsigned int i = 0; i < n; ++i) {
        const double t = std::trunc(v[i]);
        // The range is tested before the cast, as converting a double that does not fit an int is
        // undefined. 2.9 becomes 2 and -2.9 becomes -2; a NaN becomes 0.
        if (std::isnan(t) || t < static_cast<double>(INT_MIN) || t > static_cast<double>(INT_MAX)) {
            clamped = true;
            order.push_back(std::isnan(t) ? 0 : (t < 0 ? INT_MIN : INT_MAX));
        } else {
            order.push_back(static_cast<int>(t));
        }
    }
    if (clamped)
        VWarn("VPriority::VPriority -- values outside the integer range were clamped\n");
}

void VPriority::initialise(int n)
{
    order.clear();
    add(n);
}

void VPriority::add(int n)
{
    if (n <= 0)
        return;
    const int first = static_cast<int>(order.size());
    // Subtracting from the limit avoids an overflow in first + n.
    if (n > max_items - first) {
        VWarn("VPriority::add -- too many items\n");
        return;
    }
    order.reserve(order.size() + static_cast<size_t>(n));
    // Numbering goes on from the current size: three items and n = 2 append 3 and 4.
    for (int i = 0; i < n; ++i)
        order.push_back(first + i);
}

int VPriority::position_of(int item) const
{
    for (size_t i = 0; i < order.size(); ++i)
        if (order[i] == item)
            return static_cast<int>(i);
    return -1;
}

int VPriority::inq_priority(int item) const
{
    const int p = position_of(item);
    if (p < 0)
        warn_not_found();
    return p;
}

int VPriority::inq_item(int position) const
{
    if (position < 0 || position >= inq_no_items()) {
        VWarn("VPriority::inq_item -- invalid index\n");
        return -1;
    }
    return order[static_cast<size_t>(position)];
}

bool VPriority::inq_can_move_forward(int item) const
{
    return inq_priority(item) != inq_no_items() - 1;
}

bool VPriority::inq_can_move_backward(int item) const
{
    return inq_priority(item) != 0;
}

bool VPriority::inq_can_move_forward(int item, std::vector<int> subset) const
{
    const int p = inq_priority(item);
    // The strict comparison keeps the item itself from counting when it is in the subset.
    for (int m : subset)
        if (inq_priority(m) > p)
            return true;
    return false;
}

bool VPriority::inq_can_move_backward(int item, std::vector<int> subset) const
{
    const int p = inq_priority(item);
    for (int m : subset)
        if (inq_priority(m) < p)
            return true;
    return false;
}

VPriority VPriority::inq_subset(int lo, int hi) const
{
    VPriority out;
    const int n = inq_no_items();
    if (lo < 0 || lo >= n || hi < lo || hi >= n) {
        VWarn("VPriority::inq_subset -- arguments not valid\n");
        return out;
    }
    // lo and hi bound item numbers, not places, and the kept items are renumbered from 0: order 4,
    // 1, 3, 0, 2 with 1 to 3 gives 0, 2, 1.
    for (int item : order)
        if (item >= lo && item <= hi)
            out.order.push_back(item - lo);
    return out;
}

void VPriority::print() const
{
    for (size_t i = 0; i < order.size(); ++i)
        std::printf("Priority %d: %d\n", static_cast<int>(i), order[i]);
    std::fflush(stdout);
}

void VPriority::send_forward(int item)
{
    const int p = inq_priority(item);
    // An absent item and one already at the front are left alone.
    if (p < 0 || p + 1 >= inq_no_items())
        return;
    std::swap(order[static_cast<size_t>(p)], order[static_cast<size_t>(p) + 1]);
}

void VPriority::send_backward(int item)
{
    const int p = inq_priority(item);
    if (p <= 0)
        return;
    std::swap(order[static_cast<size_t>(p)], order[static_cast<size_t>(p) - 1]);
}

void VPriority::send_to_front(int item)
{
    const int p = inq_priority(item);
    if (p < 0)
        return;
    // Closing the gap first moves the later items down one place and keeps their order.
    order.erase(order.begin() + p);
    order.push_back(item);
}

void VPriority::send_to_back(int item)
{
    const int p = inq_priority(item);
    if (p < 0)
        return;
    order.erase(order.begin() + p);
    order.insert(order.begin(), item);
}

void VPriority::set(int item, int position)
{
    const int n = inq_no_items();
    // Positions out of range go to the nearest end; for an empty order this gives 0 and the failed
    // search below then returns.
    const int target = std::max(0, std::min(position, n - 1));
    const int start = inq_priority(item);
    if (start < 0)
        return;
    // One step per place of the distance at the start: an order that holds
    // the item twice swaps equal entries and would never arrive.
    const int steps = start < target ? target - start : start - target;
    for (int step = 0; step < steps; ++step) {
        // The position is looked up again because the previous step has moved the item.
        const int p = inq_priority(item);
        if (p == target)
            return;
        if (p < target)
            send_forward(item);
        else
            send_backward(item);
    }
}

void VPriority::send_forward(int item, std::vector<int> subset)
{
    std::vector<std::pair<int, int>> members;
    size_t at = 0;
    if (!sorted_subset_members(*this, item, subset, members, at)) {
        warn_not_in_subset();
        return;
    }
    const int p = members[at].first;
    if (at + 1 == members.size() || p < 0)
        return;
    // The item goes to the place of the next member, which slides back by one. In order 4, 1, 3,
    // 0, 2 with subset 2, 1, 4, item 1 takes three steps from 1 to 4, giving 4, 3, 0, 2, 1.
    const int d = members[at + 1].first;
    for (int step = p; step < d; ++step)
        send_forward(item);
}

void VPriority::send_backward(int item, std::vector<int> subset)
{
    std::vector<std::pair<int, int>> members;
    size_t at = 0;
    if (!sorted_subset_members(*this, item, subset, members, at)) {
        warn_not_in_subset();
        return;
    }
    const int p = members[at].first;
    if (at == 0 || p < 0)
        return;
    // A missing member stands at -1; the clamp makes the item stop at the back.
    const int c = std::max(members[at - 1].first, 0);
    for (int step = p; step > c; --step)
        send_backward(item);
}

void VPriority::invert()
{
    std::reverse(order.begin(), order.end());
}

void VPriority::permute(const VArrayInt& map)
{
    // Searching the copy keeps an entry already replaced from being found again. Order 2, 0, 1
    // with map 1, 2, 0 gives 0, 1, 2; searching the changed list would find the new 1 in place 1
    // instead.
    const std::vector<int> before = order;
    const unsigned int n = map.inq_no_elements();
    const int* m = map.inq_data_ptr();
    for (unsigned int i = 0; i < n; ++i) {
        const auto it = std::find(before.begin(), before.end(), static_cast<int>(i));
        if (it == before.end()) {
            warn_not_found();
            continue;
        }
        order[static_cast<size_t>(it - before.begin())] = m[i];
    }
}

void VPriority::write_to_stream(ZWStream& stream) const
{
    stream.put(static_cast<int>(order.size()));
    for (int item : order)
        stream.put(item);
}

void VPriority::read_from_stream(ZRStream& stream)
{
    int n = 0;
    if (!stream.get(&n)) {
        VWarn("VPriority::read_from_stream -- the order cannot be read\n");
        return;
    }
    const long long left = stream.inq_known_nbytes_left();
    if (n < 0 || n > max_stream_items || (left >= 0 && n > left / 4)) {
        VWarn("VPriority::read_from_stream -- invalid item count %d\n", n);
        stream.set_state(rstreamerr_too_large);
        return;
    }
    std::vector<int> items;
    // Room is reserved only when the count was checked against the bytes left; otherwise the list
    // grows as items arrive.
    if (left >= 0)
        items.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        int item = 0;
        if (!stream.get(&item)) {
            VWarn("VPriority::read_from_stream -- the order cannot be read\n");
            return;
        }
        items.push_back(item);
    }
    order.swap(items);
}

VXmlNode VPriority::write_to_xml(VXmlDoc& doc) const
{
    VXmlNode node(doc, "priorities");
    // read_from_xml looks for the same property name, so both must change together.
    node.add_property("indices", order, doc);
    return node;
}

bool VPriority::read_from_xml(const VXmlNode& node)
{
    std::vector<int> items;
    if (!node.inq_prop_val("indices", &items))
        return false;
    order.swap(items);
    return true;
}

bool VPriority::write(VFile* file) const
{
    if (file == nullptr) {
        VWarn("VPriority::write -- no file\n");
        return false;
    }
    return file->write(order);
}

bool VPriority::read(VFile* file)
{
    if (file == nullptr) {
        VWarn("VPriority::read -- no file\n");
        return false;
    }
    std::vector<int> items;
    if (!file->read(&items))
        return false;
    order.swap(items);
    return true;
}

}  // namespace HLXVisionLib
