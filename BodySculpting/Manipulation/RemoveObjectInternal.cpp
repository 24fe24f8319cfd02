/*
 * Implements the three steps of a pull-push fill, which talk to each other through the marker in
 * each pixel's fourth sample and through a list of rim coordinates. Marking sets both up on the
 * finest level, reducing carries both to the next coarser level, and expanding needs only the
 * markers. Colours are averaged in an accumulator type wider than the sample, so each sample type
 * must be paired with a suitable one.
 */
#include "BodySculpting/Manipulation/RemoveObjectInternal.h"

#include "ZLibrary/Image/ZGeneralPixelMap.h"

#include <algorithm>

namespace BodySculpting {

// Outer products of (2, 3, 1) (even) and (1, 3, 2) (odd), times 4.
const int RemoveObjectInternal::blur_kernels[4][3][3] = {
    {{16, 24, 8}, {24, 36, 12}, {8, 12, 4}},  // even row, even column
    {{8, 12, 4}, {24, 36, 12}, {16, 24, 8}},  // odd row, even column
    {{8, 24, 16}, {12, 36, 24}, {4, 12, 8}},  // even row, odd column
    {{4, 12, 8}, {12, 36, 24}, {8, 24, 16}},  // odd row, odd column
};

RemoveObjectInternal::~RemoveObjectInternal() = default;

namespace {

// Four samples make a pixel, hence 4 * x. Nothing is checked here, so callers must keep x and y
// inside the map.
template <typename Sample>
inline Sample* pixel(ZGeneralPixelMap* map, int x, int y)
{
    return map->inq_row_as<Sample>(y) + 4 * x;
}

template <typename Sample>
inline const Sample* pixel(const ZGeneralPixelMap* map, int x, int y)
{
    return map->inq_row_as<Sample>(y) + 4 * x;
}

}  // namespace

// Writes a marker into the alpha of every image pixel, replacing what was there, and appends the
// rim as x, y pairs in row order. The reduce step relies on both the pairing and the order.
template <typename Sample, typename Acc, typename WideAcc>
void RemoveObjectInternalTyped<Sample, Acc, WideAcc>::mark_region(ZGeneralPixelMap* image,
                                                                   const ZGeneralPixelMap* mask, int low, int high,
                                                                   std::vector<int>* rim)
{
    const int iw = image->inq_width(), ih = image->inq_height();
    const int mw = mask->inq_width(), mh = mask->inq_height();
    const int w = std::min(iw, mw), h = std::min(ih, mh);
    // Pixels beyond the common area are no part of the region.
    for (int y = 0; y < ih; ++y)
        for (int x = (y < h ? w : 0); x < iw; ++x)
            pixel<Sample>(image, x, y)[3] = s_outside;
    // Clamping makes a neighbour beyond the mask's edge repeat the edge pixel. At x = 0 the left
    // neighbour reads column 0 again, so a region touching the mask's edge gets no rim on that
    // side.
    auto in_range = [&](int x, int y) {
        const int v = mask->inq_row(std::clamp(y, 0, mh - 1))[4 * std::clamp(x, 0, mw - 1)];
        return v >= low && v <= high;
    };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            Sample* p = pixel<Sample>(image, x, y);
            // Stricter than in_range: with a range of 1 to 2, a pixel of value 2 is outside the
            // region but does not turn its neighbours into rim.
            if (mask->inq_row(y)[4 * x] != low) {
                p[3] = s_outside;
                continue;
            }
            if (in_range(x, y - 1) && in_range(x, y + 1) && in_range(x - 1, y) && in_range(x + 1, y)) {
                p[3] = s_inside;
            } else {
                p[3] = s_rim;
                rim->push_back(x);
                rim->push_back(y);
            }
        }
}

// Halves the markers first and then writes the rim colours, so a rim marker wins over the inside
// or outside one copied to the same coarse pixel. Coarse pixels that get no rim keep the colour
// they had.
template <typename Sample, typename Acc, typename WideAcc>
void RemoveObjectInternalTyped<Sample, Acc, WideAcc>::reduce_image(const ZGeneralPixelMap* fine,
                                                                    ZGeneralPixelMap* coarse, std::vector<int>* rim)
{
    const int fw = fine->inq_width(), fh = fine->inq_height();
    const int cw = coarse->inq_width(), ch = coarse->inq_height();
    for (int y = 0; y < ch; ++y)
        for (int x = 0; x < cw; ++x)
            pixel<Sample>(coarse, x, y)[3] =
                pixel<Sample>(fine, std::min(2 * x, fw - 1), std::min(2 * y, fh - 1))[3];
    std::vector<int> next;
    next.reserve(rim->size() / 2 + 8);
    for (size_t i = 0; i + 1 < rim->size(); i += 2) {
        const int x = (*rim)[i], y = (*rim)[i + 1];
        // The coarse position is halved, but the block read below starts at the rim point itself:
        // (5, 2) goes to (2, 1) and averages over columns 5 and 6, rows 2 and 3.
        const int cx = x / 2, cy = y / 2;
        if (cx >= cw || cy >= ch)
            continue;
        // Compares with the last entry only. For rim points (4, 2), (6, 2), (4, 3) the coarse
        // pixel (2, 1) is written twice, the later mean replaces the earlier, and it appears twice
        // in the new list.
        if (!next.empty() && next[next.size() - 2] == cx && next.back() == cy)
            continue;
        Acc sum[3] = {0, 0, 0};
        int n = 0;
        for (int dy = 0; dy < 2; ++dy)
            for (int dx = 0; dx < 2; ++dx) {
                if (x + dx >= fw || y + dy >= fh)
                    continue;
                const Sample* p = pixel<Sample>(fine, x + dx, y + dy);
                // Inside pixels have no known colour yet and outside ones are not part of the
                // region, so neither may enter the mean.
                if (p[3] != s_rim)
                    continue;
                for (int k = 0; k < 3; ++k)
                    sum[k] = static_cast<Acc>(sum[k] + p[k]);
                ++n;
            }
        if (n == 0)
            continue;
        Sample* q = pixel<Sample>(coarse, cx, cy);
        for (int k = 0; k < 3; ++k)
            q[k] = static_cast<Sample>(sum[k] / n);
        q[3] = s_rim;
        next.push_back(cx);
        next.push_back(cy);
    }
    // From here the list describes the coarse level and is ready for the next call.
    rim->swap(next);
}

// Fills inside pixels from the coarser level and leaves rim and outside pixels as they are. The
// coarse level's own inside pixels are read as colours, so it has to be expanded into before it
// serves as a source.
template <typename Sample, typename Acc, typename WideAcc>
void RemoveObjectInternalTyped<Sample, Acc, WideAcc>::expand_image(const ZGeneralPixelMap* coarse,
                                                                    ZGeneralPixelMap* fine, float, float known_weight,
                                                                    bool)
{
    const int fw = fine->inq_width(), fh = fine->inq_height();
    const int cw = coarse->inq_width(), ch = coarse->inq_height();
    // A known_weight of 0 gives 2, so a centre weight of 36 counts as 18 for an inside coarse
    // pixel.
    const float divisor = 2.0f + 10.0f * known_weight;
    const Sample grey = static_cast<Sample>(sizeof(Sample) == 1 ? 127 : 32767);
    for (int y = 0; y < fh; ++y)
        for (int x = 0; x < fw; ++x) {
            Sample* p = pixel<Sample>(fine, x, y);
            if (p[3] != s_inside)
                continue;
            // The parity picks the kernel that leans towards the nearer coarse pixels. For x = 5,
            // y = 4 the index is 2: coarse columns 1, 2, 3 weigh 1 : 3 : 2 and rows 1, 2, 3 weigh
            // 2 : 3 : 1.
            const int (*kernel)[3] = blur_kernels[(y & 1) + 2 * (x & 1)];
            Acc sum[3] = {0, 0, 0};
            Acc weights = 0;
            for (int r = 0; r < 3; ++r) {
                const int cy = y / 2 - 1 + r;
                if (cy < 0 || cy >= ch)
                    continue;
                for (int c = 0; c < 3; ++c) {
                    const int cx = x / 2 - 1 + c;
                    if (cx < 0 || cx >= cw)
                        continue;
                    const Sample* q = pixel<Sample>(coarse, cx, cy);
                    if (q[3] == s_outside)
                        continue;
                    const int k = kernel[r][c];
                    const Acc wgt = static_cast<Acc>(q[3] == s_rim ? k : static_cast<int>(k / divisor));
                    // A kernel adds up to 144, so an 8-bit sum reaches at most 144 * 255 = 36720
                    // and fits unsigned short. Larger kernel entries could overflow it.
                    for (int s = 0; s < 3; ++s)
                        sum[s] = static_cast<Acc>(sum[s] + wgt * q[s]);
                    weights = static_cast<Acc>(weights + wgt);
                }
            }
            // Dividing by the weights really used keeps the brightness right where coarse
            // neighbours were skipped.
            for (int s = 0; s < 3; ++s)
                p[s] = weights == 0 ? grey : static_cast<Sample>(sum[s] / weights);
        }
}

// The header declares these instances extern, so another sample type needs a line both there and
// here.
template class RemoveObjectInternalTyped<unsigned char, unsigned short, unsigned int>;
template class RemoveObjectInternalTyped<unsigned short, unsigned int, unsigned long long>;

}  // namespace BodySculpting
