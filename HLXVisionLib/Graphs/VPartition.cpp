/*
 * Keeps a true or false state along the real line and edits, combines and measures it. A walk from
 * the left begins with the start state and flips it at each change point, so complementing the
 * whole line only flips that one flag. Several operations use this: negative edits and filters
 * complement, run the positive version and complement back, and the other combinations are built
 * from the union and the complement. Readers fill local values first and swap them in after
 * validation.
 */
#include "HLXVisionLib/Graphs/VPartition.h"

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/InputOutput/VFile.h"
#include "ZLibrary/Core/ZRStream.h"
#include "ZLibrary/Core/ZWStream.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace HLXVisionLib {

namespace {

// Stream change points take four bytes each; an unsized stream still gets
// no more than this many.
const long long max_stream_change_points = 1LL << 26;

// Equal neighbours dropped in pairs (a run of equal values keeps one when
// it is odd), then the list must ascend strictly, hold only finite values
// and have an even length. False, with a warning and points unchanged,
// when it does not.
bool accept_change_points(std::list<double>* points, const char* reader)
{
    std::list<double> kept;
    for (auto it = points->begin(); it != points->end();) {
        // A run flips the state once per entry, so only its parity counts: 1, 2, 2, 3 becomes 1,
        // 3, while 1, 2, 2, 2 becomes 1, 2. A NaN never equals its neighbour, so it forms its own
        // run and reaches the finite test.
        auto run_end = std::next(it);
        size_t run = 1;
        while (run_end != points->end() && *run_end == *it) {
            ++run_end;
            ++run;
        }
        if (run % 2 == 1)
            kept.push_back(*it);
        it = run_end;
    }
    double previous = 0.0;
    bool first = true;
    for (double p : kept) {
        if (!std::isfinite(p)) {
            VWarn("%s -- a change point is not finite\n", reader);
            return false;
        }
        // Values such as 1, 2, 2, 1 leave two equal neighbours after the pair is dropped and are
        // refused here.
        if (!first && !(previous < p)) {
            VWarn("%s -- the change points are not in ascending order\n", reader);
            return false;
        }
        previous = p;
        first = false;
    }
    if (kept.size() % 2 != 0) {
        VWarn("%s -- odd number of change points\n", reader);
        return false;
    }
    points->swap(kept);
    return true;
}

// A parameter strictly below (above) x, one unit away where doubles allow.
double below(double x)
{
    const double y = x - 1.0;
    // Far above 2 to the 53rd, subtracting 1 rounds back to x; the next lower double is then used
    // so that the result stays strictly below.
    return y < x ? y : std::nextafter(x, -HUGE_VAL);
}

double above(double x)
{
    const double y = x + 1.0;
    return y > x ? y : std::nextafter(x, HUGE_VAL);
}

}  // namespace

VPartition::VPartition(bool state) : start_state(state) {}

VPartition::VPartition(const VArray& values)
{
    const unsigned int n = values.inq_no_elements();
    const double* v = values.inq_data_ptr();
    bool inside = false;
    for (unsigned int i = 0; i < n; ++i) {
        // A change point is stored where the state differs from that of the previous element: 0,
        // 3, 3, 0, 1 gives 1, 3, 4, 5, the last one closing the run that reaches the end.
        const bool positive = v[i] != 0.0;
        if (positive != inside)
            change_points.push_back(static_cast<double>(i));
        inside = positive;
    }
    if (inside)
        change_points.push_back(static_cast<double>(n));
}

void VPartition::init(bool state)
{
    start_state = state;
    change_points.clear();
}

bool VPartition::inq(double x) const
{
    bool s = start_state;
    for (double p : change_points) {
        // A point equal to x has already flipped the state: with 2, 5 and a negative start, 2 is
        // positive and 5 is negative.
        if (p > x)
            break;
        s = !s;
    }
    return s;
}

void VPartition::set_positive_region(double a, double b)
{
    // The negated test also refuses a NaN bound.
    if (!(a < b)) {
        VWarn("VPartition::set_positve_region -- invalid region\n");
        return;
    }
    // The state just before a and the state at b, both before the edit.
    bool before_a = start_state;
    auto it = change_points.begin();
    // The strict comparison takes a point at a into the erased range, so touching stretches merge:
    // points 2, 5 with a negative start and [5, 8) become 2, 8. The inserted points have the same
    // parity as the erased ones, which keeps the count even.
    for (; it != change_points.end() && *it < a; ++it)
        before_a = !before_a;
    bool at_b = before_a;
    auto last = it;
    for (; last != change_points.end() && *last <= b; ++last)
        at_b = !at_b;
    // [it, last) are the change points in [a, b]; they give way to at most
    // one at a (when the state before a is negative) and one at b (when the
    // state from b on is negative).
    change_points.erase(it, last);
    if (!before_a)
        change_points.insert(last, a);
    if (!at_b)
        change_points.insert(last, b);
}

void VPartition::set_negative_region(double a, double b)
{
    if (!(a < b)) {
        VWarn("VPartition::set_negative_region -- invalid region\n");
        return;
    }
    start_state = !start_state;
    set_positive_region(a, b);
    start_state = !start_state;
}

void VPartition::set_not()
{
    start_state = !start_state;
}

VPartition VPartition::inq_not() const
{
    VPartition out(*this);
    out.set_not();
    return out;
}

void VPartition::set_not(double a, double b)
{
    if (!(a < b)) {
        VWarn("VPartition::and -- invalid region\n");
        return;
    }
    for (double x : {a, b}) {
        auto it = change_points.begin();
        while (it != change_points.end() && *it < x)
            ++it;
        // A point already at x is removed because two flips at one place cancel: 2, 5 flipped on
        // [5, 8) becomes 2, 8.
        if (it != change_points.end() && *it == x)
            change_points.erase(it);
        else
            change_points.insert(it, x);
    }
}

void VPartition::remove_positive_segments_smaller_than(double length)
{
    bool before = start_state;
    auto it = change_points.begin();
    while (it != change_points.end()) {
        auto next = std::next(it);
        // Erasing both ends leaves the state ahead of the next point unchanged, so before is not
        // flipped. With length 1, points 1, 2, 2.5, 9 and a negative start lose 1 and 2, and the
        // stretch from 2.5 stays.
        if (!before && next != change_points.end() && *next - *it <= length) {
            it = change_points.erase(it, std::next(next));
            continue;
        }
        before = !before;
        it = next;
    }
}

VPartition VPartition::inq_remove_positive_segments_smaller_than(double length) const
{
    VPartition out(*this);
    out.remove_positive_segments_smaller_than(length);
    return out;
}

void VPartition::remove_negative_segments_smaller_than(double length)
{
    set_not();
    remove_positive_segments_smaller_than(length);
    set_not();
}

VPartition VPartition::inq_remove_negative_segments_smaller_than(double length) const
{
    VPartition out(*this);
    out.remove_negative_segments_smaller_than(length);
    return out;
}

VPartition VPartition::inq_or(const VPartition& other) const
{
    VPartition result(*this);
    if (other.change_points.empty()) {
        if (other.start_state)
            result.init(true);
        return result;
    }
    // The window must reach past the points of both partitions, or the two helper points added
    // later could not be told from real ones and removed.
    double lo = other.change_points.front();
    double hi = other.change_points.back();
    if (!change_points.empty()) {
        lo = std::min(lo, change_points.front());
        hi = std::max(hi, change_points.back());
    }
    // The other partition on [lo', hi'), negative outside it.
    const double outer_lo = below(lo), outer_hi = above(hi);
    VPartition aux(!other.start_state);
    aux.change_points = other.change_points;
    aux.change_points.push_front(outer_lo);
    aux.change_points.push_back(outer_hi);
    // When the other partition starts negative, aux is positive outside the window, and the cut to
    // the window discards that.
    for (const VPartitionSegment& s : aux.inq_positive_segments(outer_lo, outer_hi))
        result.set_positive_region(s.inq_start(), s.inq_end());
    // Outer stretches positive in the other partition: the edit above
    // opened [outer_lo, ...) and closed (..., outer_hi); they become the
    // unbounded positive stretches.
    if (other.start_state && !result.start_state && result.change_points.size() >= 2) {
        // Points 2, 5 with a negative start, joined with 3, 4 and a positive start, use the window
        // 1 to 6. The edits [1, 3) and [4, 6) leave 1, 6; dropping both gives a line positive
        // throughout.
        result.change_points.pop_front();
        result.change_points.pop_back();
        result.start_state = true;
    }
    return result;
}

void VPartition::set_or(const VPartition& other)
{
    *this = inq_or(other);
}

VPartition VPartition::inq_nand(const VPartition& other) const
{
    // "Not both" holds where at least one side is negative, so the union of the complements gives
    // the result.
    return inq_not().inq_or(other.inq_not());
}

void VPartition::set_nand(const VPartition& other)
{
    *this = inq_nand(other);
}

VPartition VPartition::inq_and(const VPartition& other) const
{
    return inq_nand(other).inq_not();
}

void VPartition::set_and(const VPartition& other)
{
    *this = inq_and(other);
}

VPartition VPartition::inq_nor(const VPartition& other) const
{
    return inq_or(other).inq_not();
}

void VPartition::set_nor(const VPartition& other)
{
    *this = inq_nor(other);
}

std::vector<VPartitionSegment> VPartition::inq_positive_segments(double a, double b) const
{
    std::vector<VPartitionSegment> out;
    if (!(a < b))
        return out;
    if (change_points.empty() || change_points.front() > b) {
        if (start_state)
            out.emplace_back(a, b);
        return out;
    }
    bool s = start_state;
    double start = a;
    auto it = change_points.begin();
    // Points at or before a only set the state at a, so no empty stretch is emitted there.
    for (; it != change_points.end() && *it <= a; ++it)
        s = !s;
    for (; it != change_points.end() && *it <= b; ++it) {
        if (s)
            out.emplace_back(start, *it);
        s = !s;
        start = *it;
    }
    // A point exactly at b has moved start to b; the second test keeps out an empty stretch.
    if (s && start != b)
        out.emplace_back(start, b);
    return out;
}

std::vector<VPartitionSegment> VPartition::inq_negative_segments(double a, double b) const
{
    return inq_not().inq_positive_segments(a, b);
}

double VPartition::inq_total_positive(double a, double b) const
{
    double total = 0.0;
    for (const VPartitionSegment& s : inq_positive_segments(a, b))
        total += s.inq_end() - s.inq_start();
    return total;
}

bool VPartition::inq_no_segments(int a, int b) const
{
    return a < b;
}

void VPartition::write_to_stream(ZWStream& stream) const
{
    stream.put(start_state);
    stream.put(static_cast<int>(change_points.size()));
    // Narrowing loses precision, so a partition read back can differ slightly.
    for (double p : change_points)
        stream.put(static_cast<float>(p));
}

void VPartition::read_from_stream(ZRStream& stream)
{
    bool state = false;
    int n = 0;
    if (!stream.get(&state) || !stream.get(&n)) {
        VWarn("VPartition::read_from_stream -- the partition cannot be read\n");
        return;
    }
    const long long left = stream.inq_known_nbytes_left();
    // A negative remainder stands for a stream of unknown size; otherwise the points must fit at
    // four bytes each, so 40 bytes left allow at most 10.
    if (n < 0 || n > max_stream_change_points || (left >= 0 && n > left / 4)) {
        VWarn("VPartition::read_from_stream -- invalid change point count %d\n", n);
        stream.set_state(rstreamerr_too_large);
        return;
    }
    std::list<double> points;
    for (int i = 0; i < n; ++i) {
        float p = 0.0f;
        if (!stream.get(&p)) {
            VWarn("VPartition::read_from_stream -- the partition cannot be read\n");
            return;
        }
        points.push_back(static_cast<double>(p));
    }
    if (!accept_change_points(&points, "VPartition::read_from_stream")) {
        stream.set_state(rstreamerr_bad_float);
        return;
    }
    start_state = state;
    change_points.swap(points);
}

bool VPartition::write(VFile& file) const
{
    return file.write(start_state) && file.write(change_points);
}

bool VPartition::read(VFile& file)
{
    bool state = false;
    std::list<double> points;
    if (!file.read(&state) || !file.read(&points))
        return false;
    if (!accept_change_points(&points, "VPartition::read"))
        return false;
    start_state = state;
    change_points.swap(points);
    return true;
}

}  // namespace HLXVisionLib
