#include "ImagingCore/ZGeneralPixelMapFiller.h"

#include "HLXVisionLib/Base/VWarn.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

// The fixed circular queue of pending seeds.
class SeedQueue
{
public:
    bool empty() const { return head == tail; }
    void push(int x, int y)
    {
        if (wrap(tail + 2) == head)
            return;  // full: the seed is dropped
        xs[tail] = x;
        ys[tail] = y;
        tail = wrap(tail + 1);
    }
    void pop(int* x, int* y)
    {
        *x = xs[head];
        *y = ys[head];
        head = wrap(head + 1);
    }

private:
    // Positions stay below queue_size, so one subtraction wraps them.
    static int wrap(int i) { return i >= ZGeneralPixelMapFiller::queue_size ? i - ZGeneralPixelMapFiller::queue_size : i; }

    int xs[ZGeneralPixelMapFiller::queue_size];
    int ys[ZGeneralPixelMapFiller::queue_size];
    int head = 0, tail = 0;
};

bool usable(const ZGeneralPixelMap* map, const char* method)
{
    if (!map || map->inq_is_empty()) {
        VWarn("ZGeneralPixelMapFiller::%s -- the map is missing or empty\n", method);
        return false;
    }
    if (map->inq_bytes_per_pixel() != 1) {
        VWarn("ZGeneralPixelMapFiller::%s -- only maps of one byte per pixel can be filled\n", method);
        return false;
    }
    return true;
}

// One run flag per neighbour row: queue the first qualifying pixel of each
// stretch of qualifying pixels.
struct RunFlag
{
    bool on = false;
    template <class Qualifies>
    void look(Qualifies&& qualifies, SeedQueue* queue, int x, int y)
    {
        const bool q = qualifies(x, y);
        if (!on && q) {
            queue->push(x, y);
            on = true;
        } else if (on && !q) {
            on = false;
        }
    }
};

// Queues, for a filled run [s, e) of row y, the first pixel holding `value` of
// each stretch of such pixels in the row above and in the row below, in the
// order a pixel-by-pixel walk finds them: by column, the row above first at
// the same column. The order matters once the queue is full. Stretches of
// eight pixels in which neither row changes between holding and not holding
// the value are passed over a word at a time.
void queue_run_starts(const unsigned char* above, const unsigned char* below, int s, int e, int y,
                      unsigned char value, SeedQueue* queue)
{
    constexpr std::uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
    const std::uint64_t pattern = ones * value;
    // For a word of eight pixels: all hold the value, or none does.
    auto all_hold = [&](const unsigned char* p) {
        std::uint64_t v;
        std::memcpy(&v, p, 8);
        return v == pattern;
    };
    auto none_holds = [&](const unsigned char* p) {
        std::uint64_t v;
        std::memcpy(&v, p, 8);
        v ^= pattern;
        return ((v - ones) & ~v & highs) == 0;
    };
    auto unchanged = [&](const unsigned char* r, bool on, int px) {
        return !r || (on ? all_hold(r + px) : none_holds(r + px));
    };
    bool above_on = false, below_on = false;
    int px = s;
    while (px < e) {
        if (px + 8 <= e && unchanged(above, above_on, px) && unchanged(below, below_on, px)) {
            px += 8;
            continue;
        }
        const int end = std::min(e, px + 8);
        for (; px < end; ++px) {
            if (above) {
                const bool q = above[px] == value;
                if (q && !above_on)
                    queue->push(px, y - 1);
                above_on = q;
            }
            if (below) {
                const bool q = below[px] == value;
                if (q && !below_on)
                    queue->push(px, y + 1);
                below_on = q;
            }
        }
    }
}

}  // namespace

void ZGeneralPixelMapFiller::fill(ZGeneralPixelMap* map, int x, int y, unsigned char new_value,
                                  unsigned char old_value)
{
    if (!usable(map, "fill") || new_value == old_value)
        return;
    const int w = map->inq_width(), h = map->inq_height();
    const std::ptrdiff_t stride = map->inq_bytes_per_row();
    unsigned char* const data = map->inq_data();

    SeedQueue queue;
    queue.push(std::clamp(x, 0, w - 1), std::clamp(y, 0, h - 1));
    while (!queue.empty()) {
        int sx, sy;
        queue.pop(&sx, &sy);
        unsigned char* const row = data + sy * stride;
        int s = sx;
        while (s >= 0 && row[s] == old_value)
            --s;
        ++s;
        if (s >= w || row[s] != old_value)
            continue;
        int e = s + 1;
        while (e < w && row[e] == old_value)
            ++e;
        std::memset(row + s, new_value, size_t(e - s));
        queue_run_starts(sy >= 1 ? row - stride : nullptr, sy < h - 1 ? row + stride : nullptr, s, e, sy,
                         old_value, &queue);
    }
}

int ZGeneralPixelMapFiller::guided_fill(ZGeneralPixelMap* target, const ZGeneralPixelMap* guide, int x, int y,
                                        unsigned char guide_threshold, unsigned char fill_value, int step)
{
    if (!usable(target, "guided_fill") || !usable(guide, "guided_fill"))
        return 0;
    const int w = target->inq_width(), h = target->inq_height();
    if (guide->inq_width() != w || guide->inq_height() != h) {
        VWarn("ZGeneralPixelMapFiller::guided_fill -- the guide map is not of the target's size\n");
        return 0;
    }
    if (step < 1) {
        VWarn("ZGeneralPixelMapFiller::guided_fill -- step %d is below 1\n", step);
        return 0;
    }
    if (x < 0 || x >= w || y < 0 || y >= h)
        return 0;
    const std::ptrdiff_t tstride = target->inq_bytes_per_row(), gstride = guide->inq_bytes_per_row();
    unsigned char* const tdata = target->inq_data();
    const unsigned char* const gdata = guide->inq_data();
    auto passes = [&](int px, int py) {
        return tdata[py * tstride + px] < fill_value && gdata[py * gstride + px] < guide_threshold;
    };

    int count = 0;
    SeedQueue queue;
    queue.push(x, y);
    while (!queue.empty()) {
        int sx, sy;
        queue.pop(&sx, &sy);
        int s = sx;
        while (s >= 0 && passes(s, sy))
            s -= step;
        s += step;
        RunFlag above, below;
        for (int px = s; px < w && passes(px, sy); px += step) {
            tdata[sy * tstride + px] = fill_value;
            ++count;
            if (sy >= step)
                above.look(passes, &queue, px, sy - step);
            if (sy < h - step)
                below.look(passes, &queue, px, sy + step);
        }
    }
    return count;
}
