// VPriority: a depth order of items, from the back (position 0) to the
// front (the last position). An item's position is found by a linear
// search from the back, so of equal entries the first counts. The
// constructors from a count, initialise and add make a permutation of
// 0 .. n - 1 and the moves keep the set of items; permute, the array
// constructor and the readers take the values as they come.
#pragma once

#include <vector>

class ZRStream;
class ZWStream;

namespace HLXVisionLib {

class VArray;
class VArrayInt;
class VFile;
class VXmlDoc;
class VXmlNode;

class VPriority
{
public:
    // The identity order 0 .. n - 1; empty for n <= 0.
    explicit VPriority(int n = 0);
    // The elements in storage order, each truncated towards zero.
    explicit VPriority(const VArray& values);

    void initialise(int n);
    // Appends n items numbered on from the current count.
    void add(int n);

    int inq_no_items() const { return static_cast<int>(order.size()); }
    const std::vector<int>& inq_order() const { return order; }

    // The item's position, or -1 with a warning when it is absent.
    int inq_priority(int item) const;
    // The item at the position, or -1 with a warning outside the order.
    int inq_item(int position) const;
    bool inq_can_move_forward(int item) const;
    bool inq_can_move_backward(int item) const;
    bool inq_can_move_forward(int item, std::vector<int> subset) const;
    bool inq_can_move_backward(int item, std::vector<int> subset) const;
    // The items lo .. hi in their relative order, renumbered from 0.
    VPriority inq_subset(int lo, int hi) const;
    void print() const;

    void send_forward(int item);
    void send_backward(int item);
    void send_to_front(int item);
    void send_to_back(int item);
    // Neighbour swaps until the item stands at the position, clamped to the
    // order.
    void set(int item, int position);
    // In front of (behind) the next member of the subset ahead of (behind)
    // the item.
    void send_forward(int item, std::vector<int> subset);
    void send_backward(int item, std::vector<int> subset);

    void invert();
    // Renumbers: the entry equal to i becomes map(i), all lookups in the
    // order as it was.
    void permute(const VArrayInt& map);

    // The count, then the items back to front, each an int32. A failed read
    // leaves the order unchanged and puts the stream into a failed state.
    void write_to_stream(ZWStream& stream) const;
    void read_from_stream(ZRStream& stream);
    // An element "priorities" with the integer list property "indices".
    VXmlNode write_to_xml(VXmlDoc& doc) const;
    // False, with the order unchanged, when "indices" cannot be read.
    bool read_from_xml(const VXmlNode& node);
    bool write(VFile* file) const;
    bool read(VFile* file);

private:
    int position_of(int item) const;
    std::vector<int> order;
};

}  // namespace HLXVisionLib
